// Esc and Cancel never throw work away: Esc in a lookup's pop-up closes the pop-up and nothing
// else; Esc on the form is Cancel; Cancel on a new record of every kind drops it without a
// message and leaves the row the user had chosen current, unchanged.
#include "controls/ui/uPnDbEdit.h"
#include "controls/ui/uPnFkey.h"
#include "controls/ui/uPnFkeyForm.h"
#include "records/uTreeView.h"
#include "sales/ui/uArTran.h"
#include "sales/ui/uCBTran.h"
#include "sales/ui/uCust.h"
#include "sales/ui/uICBatch.h"
#include "tests/common/TestSupport.h"
#include "tests/common/UiInput.h"
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <functional>

namespace {
using namespace ui_input;

class EscCancel : public ::testing::Test {
protected:
    TestDb t;
    ScriptedPrompt p;
    void SetUp() override {
        TLookupRegistry::Instance().Clear();
        t.exec("INSERT INTO AR_ACCT (ID, SYS_TREEVIEW_ID, NICKNAME, NAME) VALUES (3, 205, 'ALP', 'Alpha Trading')");
        t.exec("INSERT INTO AR_TRAN (ID, SYS_TREEVIEW_ID, INVOICENO, AR_TRANTYPE_ID, AR_ACCT_ID, REF1, AMTTOTAL) "
               "VALUES (50, 220, 'INV50', 1, 3, 'kept', 100)");
        t.exec("INSERT INTO CB_TRAN (ID, SYS_TREEVIEW_ID, TRANNO, CB_TRANTYPE_ID, AR_ACCT_ID, TRANDESC) "
               "VALUES (60, 240, 'R60', 1, 3, 'kept')");
    }
    void TearDown() override { TLookupRegistry::Instance().Clear(); }
    template <typename F>
    std::unique_ptr<F> open() {
        auto f = std::make_unique<F>(*t.dm);
        f->resize(1200, 800);
        f->show();
        f->FirstBringUp();
        QApplication::setActiveWindow(f.get());  // the window's keys need it in front
        return f;
    }
    // Types the search into the control's pop-up, then presses Esc in its search box.
    static void escInPopup(TPnFkey* fk, const QString& search) {
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* fm = qobject_cast<TfmPnFKey*>(QApplication::activePopupWidget());
            if (!fm) return;
            seen = true;
            QTest::keyClicks(fm->edLookFor, search.mid(1));
            QTest::keyClick(fm->edLookFor, Qt::Key_Escape);
            if (fm->isVisible()) {
                ADD_FAILURE() << "Esc left the pop-up open";
                fm->reject();
            }
        });
        fk->BtnEdit()->setFocus();
        QTest::keyClick(fk->BtnEdit(), search.at(0).toLatin1());
        EXPECT_TRUE(seen) << "no lookup pop-up";
    }
};

// What the form shows of the current row and its state, to compare before and after.
struct Snapshot {
    TDataSetState state;
    int count;
    QVariant id;
    bool operator==(const Snapshot&) const = default;
};
Snapshot snap(TfmChild* f) {
    return {f->Child_CDS.State(), f->Child_CDS.RecordCount(), f->Child_CDS.IsEmpty() ? QVariant() : f->Child_CDS.Value("ID")};
}

}  // namespace

TEST_F(EscCancel, EscInALookupOfANewInvoiceClosesThePopupOnly) {
    auto f = open<TfmArTran>();
    SelectTreeNodeById(f->TreeView1, 220);
    const qint64 gen = t.generator("AR_TRAN");
    QTest::mouseClick(f->btnNew, Qt::LeftButton);
    const QString number = f->pnInvoiceNo->DbEdit()->text();
    ASSERT_FALSE(number.isEmpty());
    escInPopup(f->PnFkeyCust, "Alp");
    EXPECT_TRUE(p.records.empty()) << p.texts().join('|').toStdString();
    EXPECT_EQ(f->Child_CDS.State(), TDataSetState::Insert) << "the new invoice is still being typed";
    EXPECT_EQ(f->Child_CDS.Value("INVOICENO").toString(), number);
    EXPECT_TRUE(f->Child_CDS.FieldByName("AR_ACCT_ID")->IsNull());
    // The invoice goes on as if nothing happened.
    pick(f->PnFkeyCust, "Alp");
    QTest::mouseClick(f->btnSave, Qt::LeftButton);
    ASSERT_TRUE(p.records.empty()) << p.texts().join('|').toStdString();
    EXPECT_EQ(t.scalar("SELECT INVOICENO FROM AR_TRAN WHERE ID=?", {gen + 1}).toString(), number);
    EXPECT_EQ(t.scalar("SELECT REF1 FROM AR_TRAN WHERE ID=50").toString(), "kept");
}

// Cancel (the button or Esc on the form) on a new record of each kind: no message, nothing
// written, the list as before with the row the user had chosen current and unchanged.
TEST_F(EscCancel, CancelOnANewRecordOfEveryKindDropsItCleanly) {
    struct Case {
        const char* what;
        std::function<std::unique_ptr<TfmChild>()> make;
        int folder;
        const char* table;
        bool byKey;
    };
    const Case cases[] = {
        {"invoice", [&] { return std::unique_ptr<TfmChild>(open<TfmArTran>()); }, 220, "AR_TRAN", false},
        {"invoice, Esc", [&] { return std::unique_ptr<TfmChild>(open<TfmArTran>()); }, 220, "AR_TRAN", true},
        {"customer", [&] { return std::unique_ptr<TfmChild>(open<TfmCust>()); }, 205, "AR_ACCT", false},
        {"customer, Esc", [&] { return std::unique_ptr<TfmChild>(open<TfmCust>()); }, 205, "AR_ACCT", true},
        {"receipt", [&] { return std::unique_ptr<TfmChild>(open<TfmCBTran>()); }, 240, "CB_TRAN", false},
        {"receipt, Esc", [&] { return std::unique_ptr<TfmChild>(open<TfmCBTran>()); }, 240, "CB_TRAN", true},
        {"purchase", [&] { return std::unique_ptr<TfmChild>(open<TfmICBatch>()); }, -1, "IC_BATCH", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        p.clear();
        auto f = c.make();
        if (c.folder >= 0) SelectTreeNodeById(f->TreeView1, c.folder);
        const Snapshot before = snap(f.get());
        const int rows = t.rows(c.table);
        for (int round = 0; round < 3; ++round) {
            QTest::mouseClick(f->btnNew, Qt::LeftButton);
            ASSERT_EQ(f->Child_CDS.State(), TDataSetState::Insert);
            QWidget* focused = QApplication::focusWidget();
            if (auto* e = qobject_cast<QLineEdit*>(focused)) QTest::keyClicks(e, "9");  // something typed
            if (c.byKey) QTest::keyClick(focused ? focused : f.get(), Qt::Key_Escape);
            else QTest::mouseClick(f->btnCancel, Qt::LeftButton);
            EXPECT_TRUE(p.records.empty()) << p.texts().join('|').toStdString();
            EXPECT_EQ(snap(f.get()), before) << "round " << round;
            // The next keys go nowhere near the saved row: it stays as it was.
            if (auto* e = qobject_cast<QLineEdit*>(QApplication::focusWidget())) QTest::keyClicks(e, "x");
            EXPECT_EQ(f->Child_CDS.State(), TDataSetState::Browse) << "round " << round;
            EXPECT_EQ(f->Child_CDS.ChangeCount(), 0);
        }
        EXPECT_EQ(t.rows(c.table), rows);
    }
    EXPECT_EQ(t.scalar("SELECT REF1 FROM AR_TRAN WHERE ID=50").toString(), "kept");
    EXPECT_EQ(t.scalar("SELECT TRANDESC FROM CB_TRAN WHERE ID=60").toString(), "kept");
    EXPECT_EQ(t.scalar("SELECT NAME FROM AR_ACCT WHERE ID=3").toString(), "Alpha Trading");
}
