// Bad numbers typed into the invoice and product windows offscreen: each is refused at the save
// with a message naming the field, and nothing of the record is written.
#include "controls/ui/uPnDbEdit.h"
#include "controls/ui/uPnFkey.h"
#include "controls/ui/uPnFkeyForm.h"
#include "core/uDmMain.h"
#include "core/uLibProc.h"
#include "data/uValueRules.h"
#include "sales/ui/uArTran.h"
#include "sales/ui/uProd.h"
#include "sales/ui/uSysOptions.h"
#include "records/uTreeView.h"
#include "tests/common/TestSupport.h"
#include "tests/common/UiInput.h"
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {
using namespace ui_input;

// Each test gets its own database and scripted prompt. Windows are locals of the test body, so
// they are destroyed before these members, whose data module they use.
struct BadInput : ::testing::Test {
    TestDb t;
    ScriptedPrompt p;
    void SetUp() override {
        TLookupRegistry::Instance().Clear();
        // A rate other than 1 makes an unwanted write to the currency's default rate visible in
        // state().
        t.exec("UPDATE SYS_CURRENCY SET XRATE=1.2 WHERE ID=1");
        t.exec("INSERT INTO AR_ACCT (ID, SYS_TREEVIEW_ID, NICKNAME, NAME, SYS_CURRENCY_ID) VALUES (3, 205, 'C3', 'Globex', 1)");
        t.exec("INSERT INTO IC_ITEM (ID, SYS_TREEVIEW_ID, ITEMNO, NAME, PRICE0, SYS_CURRENCY_ID, TAXABLE) "
               "VALUES (8, 200, 'W1', 'Widget', 150, 0, 1)");
    }
    // The lookup registry is one shared instance. Clearing it before and after each test keeps
    // lookups made on one test's database from reaching the next.
    void TearDown() override { TLookupRegistry::Instance().Clear(); }
    template <typename F>
    std::unique_ptr<F> open() {
        // F can be any window that takes the data module and has FirstBringUp, which is called
        // once the window is sized and shown. The caller owns the window.
        auto f = std::make_unique<F>(*t.dm);
        f->resize(1200, 800);
        f->show();
        f->FirstBringUp();
        return f;
    }
    // What the database holds that the cases could have changed.
    QString state() {
        // The values are joined into one text so that a single comparison covers them all. With
        // one plain invoice it begins "1|0|1.2|150|": one invoice, no lines, the currency's rate
        // and the product's price.
        return QStringLiteral("%1|%2|%3|%4|%5")
            .arg(t.rows("AR_TRAN"))
            .arg(t.rows("AR_TRANITEM"))
            .arg(t.scalar("SELECT XRATE FROM SYS_CURRENCY WHERE ID=1").toString())
            .arg(t.scalar("SELECT PRICE0 FROM IC_ITEM WHERE ID=8").toString())
            .arg(t.scalar("SELECT SUM(AMTADD1) FROM AR_TRAN").toString());
    }
};
}  // namespace

TEST_F(BadInput, InvoiceHeaderAndLineNumbersOutOfRangeAreRefusedByName) {
    // refusal is the whole message, so the field's title, the value as reformatted and the limits
    // are all checked. A typed 1e308 comes back as 1e+308.
    struct Case {
        const char* name;
        bool line;                 // typed into a line rather than the header
        // A pointer to member, because this table is built before the window exists. It is bound
        // to the window inside the loop.
        TPnDbEdit* TfmArTran::*box;
        QString text, refusal;
    };
    // The limits differ in kind: the rate must be above 0, freight and discount accept 0 itself,
    // and a price may be negative down to its lower limit.
    const Case cases[] = {
        {"rate 0", false, &TfmArTran::pnXRate, "0",
         "Exchange Rate: 0 is out of range; it must be more than 0 and at most 1000000. Nothing was saved."},
        {"rate negative", false, &TfmArTran::pnXRate, "-1",
         "Exchange Rate: -1 is out of range; it must be more than 0 and at most 1000000. Nothing was saved."},
        {"rate huge", false, &TfmArTran::pnXRate, "1e308",
         "Exchange Rate: 1e+308 is out of range; it must be more than 0 and at most 1000000. Nothing was saved."},
        {"negative freight", false, &TfmArTran::pnAmtAdd1, "-5",
         "Add (Freight etc.): -5 is out of range; it must be from 0 to 1000000000. Nothing was saved."},
        {"discount 1000", true, &TfmArTran::pnDisctRate, "1000",
         "Discount %: 1000 is out of range; it must be from 0 to 100. Nothing was saved."},
        {"discount -50", true, &TfmArTran::pnDisctRate, "-50",
         "Discount %: -50 is out of range; it must be from 0 to 100. Nothing was saved."},
        {"price 1e300", true, &TfmArTran::pnPrice, "1e300",
         "Unit Price: 1e+300 is out of range; it must be from -1000000000 to 1000000000. Nothing was saved."},
    };
    auto f = open<TfmArTran>();
    SelectTreeNodeById(f->TreeView1, 220);
    // One saved invoice for the line cases.
    QTest::mouseClick(f->btnNew, Qt::LeftButton);
    pick(f->PnFkeyCust, "Globex");
    QTest::mouseClick(f->btnSave, Qt::LeftButton);
    // The ordinary save must pass without a message; otherwise the refusals below would prove
    // nothing about the bad number.
    ASSERT_TRUE(p.records.empty()) << p.texts().join('|').toStdString();
    // Taken after the good invoice is saved, so the saved invoice is part of what must stay
    // unchanged.
    const QString before = state();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        p.clear();
        if (c.line) {
            // Lines go onto the invoice saved above. The header cases come first in the table and
            // are cancelled, which leaves that invoice as the current record.
            f->pg->setCurrentWidget(f->pgTsItems);
            QTest::mouseClick(f->SubBtnNew, Qt::LeftButton);
            pick(f->pnFkeyItemNo, "Widget");
            // unique_ptr has no ->* operator, so the window is dereferenced before the member
            // pointer is applied.
            type((*f).*c.box, c.text);
            QTest::mouseClick(f->SubBtnSave, Qt::LeftButton);
        } else {
            QTest::mouseClick(f->btnNew, Qt::LeftButton);
            pick(f->PnFkeyCust, "Globex");
            type((*f).*c.box, c.text);
            QTest::mouseClick(f->btnSave, Qt::LeftButton);
        }
        ASSERT_FALSE(p.records.empty());
        // The last record is the one examined, so an earlier prompt during the same save would not
        // disturb the check.
        EXPECT_EQ(p.records.back().kind, "error");
        EXPECT_EQ(p.records.back().text, c.refusal);
        EXPECT_EQ(state(), before) << "nothing written, the currency's default rate included";
        // The refused record is still being edited. Cancelling it drops the bad value and lets the
        // next case begin with New.
        if (c.line) QTest::mouseClick(f->SubBtnCancel, Qt::LeftButton);
        else QTest::mouseClick(f->btnCancel, Qt::LeftButton);
        p.clear();
    }
}

TEST_F(BadInput, ProductPriceAndTheHomeCurrencysRateStaySane) {
    auto prod = open<TfmProd>();
    ASSERT_TRUE(prod->Child_CDS.Locate("ID", 8));
    type(prod->pnPrice0, "1e300");
    QTest::mouseClick(prod->btnSave, Qt::LeftButton);
    ASSERT_FALSE(p.records.empty());
    EXPECT_EQ(p.records.back().text,
              "Standard Price: 1e+300 is out of range; it must be from -1000000000 to 1000000000. Nothing was saved.");
    // The price from SetUp must still be in the database, read there and not from the window,
    // which may go on showing the refused value.
    EXPECT_DOUBLE_EQ(t.scalar("SELECT PRICE0 FROM IC_ITEM WHERE ID=8").toDouble(), 150);

    // The home currency's rate is 1, whatever the currency page says.
    p.clear();
    TfmSysOptions fm(*t.dm);
    fm.SelectNode(4);
    TClientDataSet& cur = fm.Core.Currency_CDS;
    // The record with ID 0 is the home currency.
    ASSERT_TRUE(cur.Locate("ID", 0));
    cur.Edit();
    // The value is set in the data set and not typed into a control, so it is the save that has to
    // refuse it.
    cur.SetValue("XRATE", 2);
    fm.btnSave->click();
    ASSERT_FALSE(p.records.empty());
    // Just the end of the message is compared, because its beginning depends on how the record is
    // named.
    EXPECT_TRUE(p.records.back().text.endsWith(": the home currency's exchange rate is always 1, not 2. Nothing was saved."))
        << p.records.back().text.toStdString();
    // The 2 must not have reached the table, where the rate is still 1.
    EXPECT_DOUBLE_EQ(t.scalar("SELECT XRATE FROM SYS_CURRENCY WHERE ID=0").toDouble(), 1);
}

TEST_F(BadInput, TextsCountCharactersAsTheColumnDoesAndACutPasteIsSaid) {
    auto f = open<TfmArTran>();
    SelectTreeNodeById(f->TreeView1, 220);
    QTest::mouseClick(f->btnNew, Qt::LeftButton);
    pick(f->PnFkeyCust, "Globex");
    QLineEdit* box = f->pnRef1->DbEdit();
    // A hundred emoji fit a column of a hundred characters, whole.
    QString emoji;
    // This character lies outside the 16-bit range, so it takes two QChars. The finished text has
    // a size() of 200 but 100 characters, and a limit that counted QChars would cut it to 50
    // emoji.
    for (int i = 0; i < 100; ++i) emoji += QString::fromUcs4(U"\U0001F600", 1);
    box->setFocus();
    QApplication::clipboard()->setText(emoji);
    // The paste goes through the keyboard shortcut, so it takes the box's own paste handling, as a
    // user's would.
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(p.records.empty()) << p.texts().join('|').toStdString();
    EXPECT_EQ(f->Child_CDS.Value("REF1").toString(), emoji);
    // Five hundred characters are cut to a hundred, and the user is told.
    box->selectAll();
    // The old text is selected first, so the paste replaces it and the whole limit of 100 is
    // available to the new one.
    QApplication::clipboard()->setText(QString(500, QLatin1Char('x')));
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    // Comparing the complete list shows that the cut is reported once, with the field's title and
    // its limit.
    EXPECT_EQ(p.texts(), QStringList({TextCutToFitText.arg("Reference 1").arg(100)}));
    EXPECT_EQ(f->Child_CDS.Value("REF1").toString(), QString(100, QLatin1Char('x')));
    // A key typed at the limit just does nothing.
    p.clear();
    // The box already holds 100 characters, so the y is dropped. Unlike the cut paste, this gives
    // no message.
    QTest::keyClicks(box, "y");
    EXPECT_TRUE(p.records.empty());
    EXPECT_EQ(box->text(), QString(100, QLatin1Char('x')));
    QTest::mouseClick(f->btnSave, Qt::LeftButton);
    // The table holds this one invoice, so the query needs no condition. The shortened text is
    // stored at its full hundred characters.
    EXPECT_EQ(t.scalar("SELECT REF1 FROM AR_TRAN").toString(), QString(100, QLatin1Char('x')));
}
