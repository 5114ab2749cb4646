// Windows show what was just saved, without a reload: a new bank's name in the receipts list, a
// quick-added customer in the invoice list, the receipts of the invoice on screen only.
#include "controls/ui/uPnDbEdit.h"
#include "controls/ui/uPnFkey.h"
#include "core/ui/uMain.h"
#include "records/uTreeView.h"
#include "records/ui/uDbGrid.h"
#include "records/ui/uQuickAdd.h"
#include "sales/ui/uArTran.h"
#include "sales/ui/uCBAcct.h"
#include "sales/ui/uCBTran.h"
#include "tests/common/TestSupport.h"
#include "tests/common/UiInput.h"
#include <QApplication>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {
using namespace ui_input;

// Each test starts from one customer, two invoices and one receipt whose single line pays invoice
// 50. A form opened on that data stays open while a record is saved elsewhere or the current row
// moves, and the test then compares what the form displays.
class ViewsFollow : public ::testing::Test {
protected:
    TestDb t;
    // The tests assert that records is empty after saving, so an unexpected message fails them and
    // its text is printed.
    ScriptedPrompt p;
    void SetUp() override {
        // The registry is one shared instance that outlives a test, so it is emptied before and
        // after; otherwise lookups from one test's database could reach the next.
        TLookupRegistry::Instance().Clear();
        t.exec("INSERT INTO AR_ACCT (ID, SYS_TREEVIEW_ID, NICKNAME, NAME) VALUES (3, 205, 'C3', 'Globex')");
        // arg() replaces both places of %1, so 50 gives ID 50 and INV50.
        for (int i : {50, 51})
            t.exec(QStringLiteral("INSERT INTO AR_TRAN (ID, SYS_TREEVIEW_ID, INVOICENO, AR_TRANTYPE_ID, AR_ACCT_ID, "
                                  "SYS_CURRENCY_ID, AMTTOTAL) VALUES (%1, 220, 'INV%1', 1, 3, 0, 100)").arg(i));
        // No bank is given, so the first test's pick is what fills CB_ACCT_ID.
        t.exec("INSERT INTO CB_TRAN (ID, SYS_TREEVIEW_ID, TRANNO, CB_TRANTYPE_ID, AR_ACCT_ID, SYS_CURRENCY_ID) "
               "VALUES (60, 240, 'R60', 1, 3, 0)");
        // Only invoice 50 gets a line; the last test relies on 51 having none.
        t.exec("INSERT INTO CB_TRANITEM (CB_TRAN_ID, LINE, AR_TRAN_ID, ITEMDESC, AMOUNT) VALUES (60, 1, 50, 'for INV50', 40)");
    }
    void TearDown() override { TLookupRegistry::Instance().Clear(); }
    template <typename F>
    std::unique_ptr<F> open(int folder) {
        auto f = std::make_unique<F>(*t.dm);
        f->resize(1280, 800);
        f->show();
        f->FirstBringUp();
        // A negative folder leaves the tree selection as FirstBringUp set it.
        if (folder >= 0) SelectTreeNodeById(f->TreeView1, folder);
        return f;
    }
    // The text the list shows for the current row's field.
    static QString shown(TfmChild* f, const QString& field) {
        TDBGrid* g = f->DBGrid1;
        // RecNo counts from 1 and model rows from 0, so record 1 is read from row 0. Reading the
        // grid's model rather than the dataset field tests the text the user sees.
        return g->model()->index(f->Child_CDS.RecNo() - 1, g->LogicalColumnOfField(field)).data().toString();
    }
};
}  // namespace

TEST_F(ViewsFollow, ANewBankShowsByNameInTheReceiptsList) {
    // The receipts form opens before the bank exists, so the name cannot come from its first load.
    auto receipts = open<TfmCBTran>(240);
    auto banks = open<TfmCBAcct>(-1);
    QTest::mouseClick(banks->btnNew, Qt::LeftButton);
    type(banks->pnName, "Zurich Bank");
    QTest::mouseClick(banks->btnSave, Qt::LeftButton);
    ASSERT_TRUE(p.records.empty()) << p.texts().join('|').toStdString();
    const qint64 bank = banks->Child_CDS.Value("ID").toLongLong();

    ASSERT_TRUE(receipts->Child_CDS.Locate("ID", 60));
    pick(receipts->PnFkeyCBAcct, "Zurich");
    EXPECT_EQ(receipts->Child_CDS.Value("CB_ACCT_ID").toLongLong(), bank);
    QTest::mouseClick(receipts->btnSave, Qt::LeftButton);
    ASSERT_TRUE(p.records.empty()) << p.texts().join('|').toStdString();
    EXPECT_EQ(shown(receipts.get(), "CB_ACCT_ID_LOOKUP"), "Zurich Bank");
}

TEST_F(ViewsFollow, AQuickAddedCustomerShowsInTheInvoiceList) {
    InstallQuickAdd();
    TfmMain fm(*t.dm);
    auto inv = open<TfmArTran>(220);
    QTest::mouseClick(inv->btnNew, Qt::LeftButton);
    // Queued before the call below, because that call waits in a modal dialog; the zero timer
    // fires once the dialog's event loop runs.
    QTimer::singleShot(0, [] {
        auto* dlg = qobject_cast<TfmQuickAdd*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        QTest::keyClicks(dlg->findChild<TPnDbEdit*>("pnNAME")->DbEdit(), "Walk-in Buyer");
        QTest::mouseClick(dlg->btnSave, Qt::LeftButton);
    });
    fm.QuickAddArAcct(inv->Child_CDS);  // what the customer box's new-button does
    QTest::mouseClick(inv->btnSave, Qt::LeftButton);
    ASSERT_TRUE(p.records.empty()) << p.texts().join('|').toStdString();
    EXPECT_EQ(shown(inv.get(), "AR_ACCT_ID_LOOKUP"), "Walk-in Buyer");
}

TEST_F(ViewsFollow, TheReceiptsPageShowsTheInvoiceOnScreenOnly) {
    auto inv = open<TfmArTran>(220);
    ASSERT_TRUE(inv->Child_CDS.Locate("ID", 50));
    inv->pg->setCurrentWidget(inv->pgTsReceipts);
    QTest::mouseClick(inv->SpeedButton1, Qt::LeftButton);
    ASSERT_EQ(inv->Receipt_CDS.RecordCount(), 1);
    ASSERT_TRUE(inv->Child_CDS.Locate("ID", 51));
    // Closed or open and empty both pass: what must not remain is the line of INV50.
    EXPECT_TRUE(!inv->Receipt_CDS.Active() || inv->Receipt_CDS.IsEmpty()) << "INV51 has no receipts";
    ASSERT_TRUE(inv->Child_CDS.Locate("ID", 50));
    // Coming back to INV50 has to fill the list again without another button click.
    ASSERT_TRUE(inv->Receipt_CDS.Active());
    ASSERT_EQ(inv->Receipt_CDS.RecordCount(), 1);
    EXPECT_EQ(inv->Receipt_CDS.Value("ITEMDESC").toString(), "for INV50");
    // Another page in front: the list waits until the page is shown again.
    inv->pg->setCurrentIndex(0);
    ASSERT_TRUE(inv->Child_CDS.Locate("ID", 51));
    // The row changed while another page was in front, so showing this page must do the load. A
    // closed list is not enough here: it has to be open, and empty for INV51.
    inv->pg->setCurrentWidget(inv->pgTsReceipts);
    EXPECT_TRUE(inv->Receipt_CDS.Active());
    EXPECT_TRUE(inv->Receipt_CDS.IsEmpty());
    EXPECT_TRUE(p.records.empty()) << p.texts().join('|').toStdString();
}
