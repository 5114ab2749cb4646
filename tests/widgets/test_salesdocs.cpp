// The invoice, bank and receipt windows offscreen on a real database: an invoice issued through
// the window with every stored amount checked, the price converted once, the receipts that settle
// invoices, and failed saves that leave nothing half-written.
#include "controls/ui/uPnDbEdit.h"
#include "controls/ui/uPnFkey.h"
#include "controls/ui/uPnFkeyForm.h"
#include "core/DbError.h"
#include "core/ui/uMain.h"
#include "records/uTreeView.h"
#include "sales/uArTranCalc.h"
#include "sales/ui/uArTran.h"
#include "sales/ui/uCBAcct.h"
#include "sales/ui/uCBTran.h"
#include "sales/uCBTranCore.h"
#include "sales/ui/uSalesDocWindows.h"
#include "tests/common/TestSupport.h"
#include "tests/common/UiInput.h"
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {
using namespace ui_input;

// GoogleTest builds a new fixture for each test, so every test gets its own database object and
// message log. The windows are locals of the tests and are destroyed before these members, which
// they refer to.
class SalesDocs : public ::testing::Test {
protected:
    TestDb t;
    // Collects the messages shown and answers questions from confirmAnswers. Records pile up until
    // clear(), so a test that expects a message clears it before it next asserts that there were
    // none.
    ScriptedPrompt p;
    void SetUp() override {
        // The registry is one instance for the whole process. It is emptied here and in TearDown
        // so that lookups of one test are not met by the next.
        TLookupRegistry::Instance().Clear();
        // Set before any window is opened, because the invoices below expect the customer's second
        // tax as well as the first.
        SetMultiTax(*t.dm, 1);
        // Euro defaults to 1.20; the pound to 1.50. Home currency 0 has rate 1.
        t.exec("UPDATE SYS_CURRENCY SET XRATE=1.2 WHERE ID=1");
        // A rate is the home currency's worth of one foreign unit: a home price is divided by the
        // invoice's rate, and a pound price is first multiplied by 1.5.
        t.exec("UPDATE SYS_CURRENCY SET XRATE=1.5 WHERE ID=2");
        // A customer in euros at the second price level with 10 % discount, GST 5 % and PST 7 %.
        t.exec("INSERT INTO AR_ACCT (ID, SYS_TREEVIEW_ID, NICKNAME, NAME, SYS_CURRENCY_ID, PRICENO, DISCTRATE, "
               "SYS_TAX_ID, SYS_TAX_ID_1) VALUES (3, 205, 'C3', 'Globex', 1, 2, 10, 1, 2)");
        // Widget: home currency, taxable. Gizmo: priced in pounds, not taxable.
        t.exec("INSERT INTO IC_ITEM (ID, SYS_TREEVIEW_ID, ITEMNO, NAME, PRICE0, PRICE1, PRICE2, SYS_CURRENCY_ID, TAXABLE) "
               "VALUES (8, 200, 'W1', 'Widget', 150, 140, 125, 0, 1)");
        // Its currency differs from both the home currency and the customer's euros, so its price
        // needs both rates. Being untaxed, it also separates the taxable amount from the goods
        // amount.
        t.exec("INSERT INTO IC_ITEM (ID, SYS_TREEVIEW_ID, ITEMNO, NAME, PRICE0, PRICE1, PRICE2, SYS_CURRENCY_ID, TAXABLE) "
               "VALUES (9, 200, 'G1', 'Gizmo', 70, 60, 50, 2, 0)");
    }
    void TearDown() override { TLookupRegistry::Instance().Clear(); }
    // Shows the window before bringing it up, since the tests go on to check focus and visibility,
    // which need a shown window. The caller owns the result.
    template <typename F>
    std::unique_ptr<F> open() {
        auto f = std::make_unique<F>(*t.dm);
        f->resize(1200, 800);
        f->show();
        f->FirstBringUp();
        return f;
    }
    // A new invoice for Globex at rate 1.25, saved, with the Items page in front.
    void newInvoice(TfmArTran* f, const QString& ref1 = QString()) {
        QTest::mouseClick(f->btnNew, Qt::LeftButton);
        pick(f->PnFkeyCust, "Globex");
        type(f->pnXRate, "1.25");
        if (!ref1.isEmpty()) type(f->pnRef1, ref1);
        QTest::mouseClick(f->btnSave, Qt::LeftButton);
        f->pg->setCurrentWidget(f->pgTsItems);
    }
    // Adds and saves one line on the open Items page. The product is picked first because picking
    // fills in the price, which would replace one typed earlier. Without a price argument the
    // proposed one stays.
    void addLine(TfmArTran* f, const QString& product, const QString& qty, const QString& price = QString()) {
        QTest::mouseClick(f->SubBtnNew, Qt::LeftButton);
        pick(f->pnFkeyItemNo, product);
        type(f->pnQty, qty);
        if (!price.isEmpty()) type(f->pnPrice, price);
        QTest::mouseClick(f->SubBtnSave, Qt::LeftButton);
    }
    // A new receipt from Globex into the euro account (bank 4), saved, in the receipts window.
    std::unique_ptr<TfmCBTran> newReceipt() {
        // The caller must have inserted the euro account first, or there is nothing for the bank
        // box to pick.
        auto r = open<TfmCBTran>();
        SelectTreeNodeById(r->TreeView1, 240);
        QTest::mouseClick(r->btnNew, Qt::LeftButton);
        // The type comes before the customer because it decides whether the customer or the
        // supplier box is shown.
        pick(r->PnFkeyTranType, "Receipt");
        pick(r->edArAcct, "Globex");
        pick(r->PnFkeyCBAcct, "Euro");
        QTest::mouseClick(r->btnSave, Qt::LeftButton);
        return r;
    }
    // Makes the database refuse an invoice whose REF1 is 'FAIL' or whose total passes 1000.
    void refuseInvoices() {
        // The trigger guards updates as well as inserts, so it can refuse both a header save and
        // the change of totals that comes with a line. A null REF1 compares as unknown and lets
        // the invoice through.
        t.exec("CREATE EXCEPTION E_REFUSED 'refused'");
        t.exec("CREATE TRIGGER T_REFUSE FOR AR_TRAN BEFORE INSERT OR UPDATE AS BEGIN "
               "IF (NEW.REF1 = 'FAIL' OR NEW.AMTTOTAL > 1000) THEN EXCEPTION E_REFUSED; END");
    }
};

}  // namespace

// Follows one invoice from the new button to a deleted line. Values are checked in the window's
// datasets as they are filled in, then in the tables with separate queries, so a figure that is
// right on screen but stored wrongly still fails.
TEST_F(SalesDocs, InvoiceInForeignCurrencyWithPriceLevelDiscountAndTwoTaxes) {
    auto f = open<TfmArTran>();
    EXPECT_EQ(f->lbChildName->text(), "Invoices");
    // The selected folder becomes the new invoice's SYS_TREEVIEW_ID, read back as 220 further
    // down.
    SelectTreeNodeById(f->TreeView1, 220);
    QTest::mouseClick(f->btnNew, Qt::LeftButton);
    ASSERT_EQ(f->Child_CDS.State(), TDataSetState::Insert);
    EXPECT_FALSE(f->pnInvoiceNo->DbEdit()->text().isEmpty());
    EXPECT_EQ(f->focusWidget(), f->pnInvoiceNo->DbEdit());
    EXPECT_EQ(f->Child_CDS.Value("AR_TRANTYPE_ID").toInt(), 1);
    EXPECT_EQ(f->Child_CDS.Value("SYS_USER_ID").toInt(), 0);
    // Picking the customer fills in both taxes with their rates, the currency and its default
    // exchange rate, as the next checks show.
    pick(f->PnFkeyCust, "Globex");
    EXPECT_EQ(f->Child_CDS.Value("SYS_TAX_ID").toInt(), 1);
    EXPECT_EQ(f->Child_CDS.Value("SYS_TAX_ID_1").toInt(), 2);
    EXPECT_DOUBLE_EQ(f->Child_CDS.FieldByName("TAXRATE")->AsFloat(), 5);
    EXPECT_DOUBLE_EQ(f->Child_CDS.FieldByName("TAXRATE1")->AsFloat(), 7);
    EXPECT_EQ(f->Child_CDS.Value("SYS_CURRENCY_ID").toInt(), 1);
    EXPECT_DOUBLE_EQ(f->Child_CDS.FieldByName("XRATE")->AsFloat(), 1.2);
    // Differs from the default of 1.2 so that the prices show which rate was used: 125 at 1.2
    // would give 104.17 and not 100.
    type(f->pnXRate, "1.25");
    QTest::mouseClick(f->btnSave, Qt::LeftButton);
    ASSERT_TRUE(p.records.empty()) << p.texts().join('|').toStdString();
    EXPECT_DOUBLE_EQ(t.scalar("SELECT XRATE FROM SYS_CURRENCY WHERE ID=1").toDouble(), 1.25)
        << "the saved rate is the currency's new default";

    f->pg->setCurrentWidget(f->pgTsItems);
    // Widget: PRICE2 125 in home currency at 1.25 = 100; two at 10 % off.
    QTest::mouseClick(f->SubBtnNew, Qt::LeftButton);
    pick(f->pnFkeyItemNo, "Widget");
    EXPECT_DOUBLE_EQ(f->Sub_CDS.FieldByName("PRICE")->AsFloat(), 100);
    // The discount comes from the customer, not from the product.
    EXPECT_DOUBLE_EQ(f->Sub_CDS.FieldByName("DISCTRATE")->AsFloat(), 10);
    EXPECT_EQ(f->Sub_CDS.Value("ITEMDESC").toString(), "Widget");
    EXPECT_EQ(f->Sub_CDS.Value("IC_ITEM_ITEMNO").toString(), "W1");
    type(f->pnQty, "2");
    QTest::mouseClick(f->SubBtnSave, Qt::LeftButton);
    ASSERT_TRUE(p.records.empty()) << p.texts().join('|').toStdString();
    // Gizmo: PRICE2 50 pounds x 1.5 / 1.25 = 60; the user types 45, and leaving the product
    // field again does not divide the typed price.
    QTest::mouseClick(f->SubBtnNew, Qt::LeftButton);
    pick(f->pnFkeyItemNo, "Gizmo");
    EXPECT_DOUBLE_EQ(f->Sub_CDS.FieldByName("PRICE")->AsFloat(), 60);
    type(f->pnPrice, "45");
    // The product box gains and loses focus twice with its value unchanged. Converting the typed
    // price again on leaving would turn 45 into 45 x 1.5 / 1.25 = 54.
    f->pnFkeyItemNo->BtnEdit()->setFocus();
    f->pnQty->SetFocus();
    f->pnFkeyItemNo->BtnEdit()->setFocus();
    f->pnPrice->SetFocus();
    EXPECT_DOUBLE_EQ(f->Sub_CDS.FieldByName("PRICE")->AsFloat(), 45);
    // No quantity was typed for this line, so the stored 1 expected below is the default of a new
    // line.
    QTest::mouseClick(f->SubBtnSave, Qt::LeftButton);
    ASSERT_TRUE(p.records.empty()) << p.texts().join('|').toStdString();

    // Gross 245, discount 24.50, goods 220.50 of which 180 taxable: GST 9.00, PST 12.60.
    QSqlQuery q = ExecSql(t.db(), "SELECT SYS_TREEVIEW_ID, AR_TRANTYPE_ID, AR_ACCT_ID, SYS_CURRENCY_ID, XRATE, AMTGROSS, "
                                  "AMTDISCT, AMTGOODS, AMTTAX, AMTTAX1, AMTTOTAL, ID FROM AR_TRAN");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 220);
    EXPECT_EQ(q.value(1).toInt(), 1);
    EXPECT_EQ(q.value(2).toInt(), 3);
    EXPECT_EQ(q.value(3).toInt(), 1);
    EXPECT_DOUBLE_EQ(q.value(4).toDouble(), 1.25);
    EXPECT_DOUBLE_EQ(q.value(5).toDouble(), 245);
    EXPECT_DOUBLE_EQ(q.value(6).toDouble(), 24.5);
    EXPECT_DOUBLE_EQ(q.value(7).toDouble(), 220.5);
    EXPECT_DOUBLE_EQ(q.value(8).toDouble(), 9);
    // Both taxes are taken on the same 180: 7 % of it is 12.60, whereas taxing the first tax as
    // well would give 13.23. The total is then 220.50 + 9.00 + 12.60 = 242.10.
    EXPECT_DOUBLE_EQ(q.value(9).toDouble(), 12.6);
    EXPECT_DOUBLE_EQ(q.value(10).toDouble(), 242.1);
    const qint64 id = q.value(11).toLongLong();
    // Saving the lines must update the one invoice row, not add another.
    EXPECT_FALSE(q.next());
    EXPECT_DOUBLE_EQ(f->Child_CDS.FieldByName("AMTTOTAL")->AsFloat(), 242.1) << "the window shows the stored totals";

    QSqlQuery l = ExecSql(t.db(), "SELECT AR_TRAN_ID, LINE, IC_ITEM_ID, IC_ITEM_ITEMNO, TAXABLE, QTY, PRICE, DISCTRATE, "
                                  "AMOUNT FROM AR_TRANITEM ORDER BY LINE");
    // AMOUNT is after discount and before tax: 2 x 100 less 10 % is 180, and 1 x 45 less 10 % is
    // 40.50. The two add up to the 220.50 of goods.
    const struct {
        int line, item;
        const char* itemNo;
        int taxable;
        double qty, price, disct, amount;
    } lines[] = {{1, 8, "W1", 1, 2, 100, 10, 180}, {2, 9, "G1", 0, 1, 45, 10, 40.5}};
    for (const auto& e : lines) {
        SCOPED_TRACE(e.line);
        ASSERT_TRUE(l.next());
        EXPECT_EQ(l.value(0).toLongLong(), id);
        EXPECT_EQ(l.value(1).toInt(), e.line);
        EXPECT_EQ(l.value(2).toInt(), e.item);
        EXPECT_EQ(l.value(3).toString(), e.itemNo);
        EXPECT_EQ(l.value(4).toInt(), e.taxable);
        EXPECT_DOUBLE_EQ(l.value(5).toDouble(), e.qty);
        EXPECT_DOUBLE_EQ(l.value(6).toDouble(), e.price);
        EXPECT_DOUBLE_EQ(l.value(7).toDouble(), e.disct);
        EXPECT_DOUBLE_EQ(l.value(8).toDouble(), e.amount);
    }
    EXPECT_FALSE(l.next());

    // Deleting a line recomputes the stored totals with it.
    p.confirmAnswers = {true};
    // Moves to the Gizmo line, so that the Widget line is the one left.
    f->Sub_CDS.Last();
    QTest::mouseClick(f->SubBtnDel, Qt::LeftButton);
    // What remains is the Widget line with its taxes: 180 + 9.00 + 12.60.
    EXPECT_DOUBLE_EQ(t.scalar("SELECT AMTTOTAL FROM AR_TRAN").toDouble(), 201.6);
}

// Each save here touches two tables: the header goes with the currency's default rate, and a line
// goes with the invoice's totals. A refusal must undo both halves, and the same screen must then
// be able to save once corrected.
TEST_F(SalesDocs, FailedSavesLeaveNothingHalfWritten) {
    refuseInvoices();
    auto f = open<TfmArTran>();
    // A refused header: no invoice and the currency keeps its default rate.
    QTest::mouseClick(f->btnNew, Qt::LeftButton);
    pick(f->PnFkeyCust, "Globex");
    // Would become the euro's default if the rate were written apart from the refused invoice.
    type(f->pnXRate, "1.42");
    type(f->pnRef1, "FAIL");
    QTest::mouseClick(f->btnSave, Qt::LeftButton);
    // One failure gives one message. The assert also protects the access to the first record
    // below.
    ASSERT_EQ(p.records.size(), 1u);
    EXPECT_TRUE(p.records[0].text.contains("refused")) << p.last().toStdString();
    EXPECT_TRUE(f->MasterEditing()) << "the invoice stays on screen to be corrected";
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM AR_TRAN").toInt(), 0);
    EXPECT_DOUBLE_EQ(t.scalar("SELECT XRATE FROM SYS_CURRENCY WHERE ID=1").toDouble(), 1.2);
    p.clear();
    type(f->pnRef1, "OK");
    QTest::mouseClick(f->btnSave, Qt::LeftButton);
    ASSERT_TRUE(p.records.empty()) << p.texts().join('|').toStdString();
    EXPECT_DOUBLE_EQ(t.scalar("SELECT XRATE FROM SYS_CURRENCY WHERE ID=1").toDouble(), 1.42);

    // A line whose totals the database refuses is not written either.
    f->pg->setCurrentWidget(f->pgTsItems);
    // One Widget at 1.42 is 88.03 less 10 % plus 12 % tax, far below the trigger's limit of 1000.
    addLine(f.get(), "Widget", "1");
    ASSERT_TRUE(p.records.empty()) << p.texts().join('|').toStdString();
    // Kept for comparison, because the checks below only need to know whether the total moved, not
    // its exact value.
    const double total = t.scalar("SELECT AMTTOTAL FROM AR_TRAN").toDouble();
    EXPECT_GT(total, 0);
    // Twenty more come to about 1584 before tax, so the new total breaks the limit although the
    // line itself breaks no rule of the trigger.
    addLine(f.get(), "Widget", "20");
    ASSERT_EQ(p.records.size(), 1u);
    EXPECT_TRUE(f->DetailEditing()) << "the refused line stays on screen";
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM AR_TRANITEM").toInt(), 1);
    EXPECT_DOUBLE_EQ(t.scalar("SELECT AMTTOTAL FROM AR_TRAN").toDouble(), total);
    // Corrected, the same line goes in with its totals.
    p.clear();
    // Only the quantity is changed on the refused line, which shows that its product and price
    // survived the failure. The three Widgets together stay well under the limit.
    type(f->pnQty, "2");
    QTest::mouseClick(f->SubBtnSave, Qt::LeftButton);
    ASSERT_TRUE(p.records.empty()) << p.texts().join('|').toStdString();
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM AR_TRANITEM").toInt(), 2);
    EXPECT_GT(t.scalar("SELECT AMTTOTAL FROM AR_TRAN").toDouble(), total);
}

// The receipts are inserted with plain SQL, so nothing has brought AMTPAID up to date when the
// window opens. It must come from the button on the receipts page.
TEST_F(SalesDocs, InvoiceReceiptsPageRecomputesThePaidAmount) {
    t.exec("INSERT INTO AR_TRAN (ID, SYS_TREEVIEW_ID, INVOICENO, AR_TRANTYPE_ID, AR_ACCT_ID, SYS_CURRENCY_ID, AMTTOTAL) "
           "VALUES (50, 220, 'INV50', 1, 3, 1, 100)");
    t.exec("INSERT INTO CB_TRAN (ID, SYS_TREEVIEW_ID, TRANNO, CB_TRANTYPE_ID, TYPE1NOTE, TRANDATE) "
           "VALUES (60, 240, 'R60', 1, 'Cheque', '2024-03-02')");
    // The later number has the earlier date, so a list sorted by ID or number would come out the
    // other way round from one sorted by date.
    t.exec("INSERT INTO CB_TRAN (ID, SYS_TREEVIEW_ID, TRANNO, CB_TRANTYPE_ID, TYPE1NOTE, TRANDATE) "
           "VALUES (61, 240, 'R61', 1, 'Cash', '2024-03-01')");
    t.exec("INSERT INTO CB_TRANITEM (CB_TRAN_ID, LINE, AR_TRAN_ID, ITEMDESC, AMOUNT) VALUES (60, 1, 50, 'INV50', 60)");
    t.exec("INSERT INTO CB_TRANITEM (CB_TRAN_ID, LINE, AR_TRAN_ID, ITEMDESC, AMOUNT) VALUES (61, 1, 50, 'INV50', 40)");
    auto f = open<TfmArTran>();
    SelectTreeNodeById(f->TreeView1, 220);
    ASSERT_EQ(f->Child_CDS.RecordCount(), 1);
    f->pg->setCurrentWidget(f->pgTsReceipts);
    EXPECT_EQ(f->pg->tabText(f->pg->indexOf(f->pgTsReceipts)), "Receipts");
    // Loads the receipt lines of the current invoice and also stores their sum, 60 + 40 = 100, as
    // its AMTPAID.
    QTest::mouseClick(f->SpeedButton1, Qt::LeftButton);
    ASSERT_TRUE(p.records.empty()) << p.texts().join('|').toStdString();
    EXPECT_DOUBLE_EQ(t.scalar("SELECT AMTPAID FROM AR_TRAN WHERE ID=50").toDouble(), 100);
    EXPECT_DOUBLE_EQ(f->Child_CDS.FieldByName("AMTPAID")->AsFloat(), 100);
    ASSERT_EQ(f->Receipt_CDS.RecordCount(), 2);
    f->Receipt_CDS.First();
    EXPECT_EQ(f->Receipt_CDS.Value("TRANNO").toString(), "R61") << "by receipt date";
    f->Receipt_CDS.Next();
    EXPECT_EQ(f->Receipt_CDS.Value("TRANNO").toString(), "R60");

    // An unsaved invoice has no receipts.
    QTest::mouseClick(f->btnNew, Qt::LeftButton);
    f->pg->setCurrentWidget(f->pgTsReceipts);
    QTest::mouseClick(f->SpeedButton1, Qt::LeftButton);
    EXPECT_EQ(p.texts(), QStringList{"Please select at lease one record to load the receipt data"});
    // The list is closed, so the previous invoice's two receipts are not left standing beside the
    // new one.
    EXPECT_FALSE(f->Receipt_CDS.Active());
}

// Runs inside a real main window because the jump at the end goes from one child window to another
// through it. The receipt is entered first, then looked up from the invoice it pays.
TEST_F(SalesDocs, ReceiptSettlesTwoInvoicesAndTheInvoiceJumpsToIt) {
    t.exec("INSERT INTO AR_TRAN (ID, SYS_TREEVIEW_ID, INVOICENO, AR_TRANTYPE_ID, AR_ACCT_ID, SYS_CURRENCY_ID, AMTTOTAL) "
           "VALUES (50, 220, 'INV50', 1, 3, 1, 100)");
    t.exec("INSERT INTO AR_TRAN (ID, SYS_TREEVIEW_ID, INVOICENO, AR_TRANTYPE_ID, AR_ACCT_ID, SYS_CURRENCY_ID, AMTTOTAL) "
           "VALUES (51, 220, 'INV51', 1, 3, 1, 80)");
    t.exec("INSERT INTO CB_ACCT (ID, SYS_TREEVIEW_ID, NAME, SYS_CURRENCY_ID) VALUES (4, 230, 'Euro Account', 1)");
    TfmMain fmMain(*t.dm);
    fmMain.resize(1200, 800);
    fmMain.show();
    const TSalesDocWindows w = CreateSalesDocWindows(fmMain, *t.dm);
    EXPECT_EQ(fmMain.ChildFormOf(fmMain.Ar_Tran), w.fmArTran);
    EXPECT_EQ(fmMain.ChildFormOf(fmMain.Sales_CBAcct), w.fmCBAcct);
    EXPECT_EQ(fmMain.ChildFormOf(fmMain.Sales_CBTran), w.fmCBTran);
    // Opens the window by its menu action, as a user would, and not with the fixture's open().
    fmMain.Sales_CBTran->trigger();
    TfmCBTran* f = w.fmCBTran;
    EXPECT_EQ(f->lbChildName->text(), "Receipts") << "as the menu names it";
    EXPECT_EQ(f->pg->tabText(0), "Details");

    QTest::mouseClick(f->btnNew, Qt::LeftButton);
    ASSERT_EQ(f->Child_CDS.State(), TDataSetState::Insert);
    // The factor is 1 for money coming in and -1 for money going out. A new document starts as a
    // receipt.
    EXPECT_EQ(f->Child_CDS.Value("CB_TRANTYPE_FACTOR").toInt(), 1);
    // A payment shows the supplier and hides the customer and the line's invoice.
    pick(f->PnFkeyTranType, "Payment");
    EXPECT_EQ(f->Child_CDS.Value("CB_TRANTYPE_FACTOR").toInt(), -1);
    EXPECT_FALSE(f->edArAcct->isVisible());
    EXPECT_TRUE(f->edApAcct->isVisible());
    // The Items page is not in front yet, so isVisible() would be false in either case. Asking
    // about visibility relative to the panel tells whether the box itself was hidden.
    EXPECT_FALSE(f->edArInvNo->isVisibleTo(f->pnItemEdit));
    pick(f->PnFkeyTranType, "Receipt");
    EXPECT_TRUE(f->edArAcct->isVisible());
    EXPECT_FALSE(f->edApAcct->isVisible());
    pick(f->edArAcct, "Globex");
    pick(f->PnFkeyCBAcct, "Euro");
    EXPECT_EQ(f->Child_CDS.Value("SYS_CURRENCY_ID").toInt(), 1);
    EXPECT_DOUBLE_EQ(f->Child_CDS.FieldByName("XRATE")->AsFloat(), 1.2);
    type(f->pnTranDesc, "March settlement");
    // Chosen to differ from the 130 the lines will add up to, so a total that merely kept the
    // typed amount is noticed.
    type(f->pnTranAmt, "999");
    QTest::mouseClick(f->btnSave, Qt::LeftButton);
    ASSERT_TRUE(p.records.empty()) << p.texts().join('|').toStdString();

    // Lines: the whole of INV50, part of INV51; the lookup offers Globex's euro invoices only.
    f->pg->setCurrentWidget(f->pgTsItems);
    QTest::mouseClick(f->SubBtnNew, Qt::LeftButton);
    pick(f->edArInvNo, "INV50");
    EXPECT_EQ(f->edArInvNo->LookupSQL(), CbTranInvoiceLookupSql(3, 1));
    EXPECT_EQ(f->Sub_CDS.Value("ITEMDESC").toString(), "INV50");
    // Nothing has been paid on INV50 yet, so the proposed amount is its full total.
    EXPECT_DOUBLE_EQ(f->Sub_CDS.FieldByName("AMOUNT")->AsFloat(), 100);
    QTest::mouseClick(f->SubBtnSave, Qt::LeftButton);
    QTest::mouseClick(f->SubBtnNew, Qt::LeftButton);
    pick(f->edArInvNo, "INV51");
    // Replaces the proposed 80, leaving 50 open on INV51.
    type(f->pnAmount, "30");
    QTest::mouseClick(f->SubBtnSave, Qt::LeftButton);
    ASSERT_TRUE(p.records.empty()) << p.texts().join('|').toStdString();

    const qint64 id = f->Child_CDS.Value("ID").toLongLong();
    EXPECT_DOUBLE_EQ(t.scalar("SELECT TRANAMT FROM CB_TRAN WHERE ID=?", {id}).toDouble(), 130)
        << "the sum of the lines, whatever was typed";
    EXPECT_DOUBLE_EQ(f->Child_CDS.FieldByName("TRANAMT")->AsFloat(), 130);
    // Saving receipt lines also updates the paid amount on each invoice they name, without the
    // receipts button of the invoice window.
    EXPECT_DOUBLE_EQ(t.scalar("SELECT AMTPAID FROM AR_TRAN WHERE ID=50").toDouble(), 100);
    EXPECT_DOUBLE_EQ(t.scalar("SELECT AMTPAID FROM AR_TRAN WHERE ID=51").toDouble(), 30);
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM CB_TRANITEM WHERE CB_TRAN_ID=?", {id}).toInt(), 2);

    // Deleting a line takes its share off the total and the invoice.
    p.confirmAnswers = {true};
    // The last line is the 30.00 for INV51. Without it the receipt falls from 130 to 100 and INV51
    // is back to nothing paid, while INV50 is untouched.
    f->Sub_CDS.Last();
    QTest::mouseClick(f->SubBtnDel, Qt::LeftButton);
    // The delete question may itself be on record, so an empty log can't be demanded. An error
    // raised after the question would be the last record and fail here.
    ASSERT_TRUE(p.records.empty() || p.records.back().kind == "confirm") << p.texts().join('|').toStdString();
    EXPECT_DOUBLE_EQ(t.scalar("SELECT TRANAMT FROM CB_TRAN WHERE ID=?", {id}).toDouble(), 100);
    EXPECT_DOUBLE_EQ(t.scalar("SELECT AMTPAID FROM AR_TRAN WHERE ID=51").toDouble(), 0);

    // From the invoice's receipt list to exactly this receipt.
    fmMain.Ar_Tran->trigger();
    TfmArTran* inv = w.fmArTran;
    SelectTreeNodeById(inv->TreeView1, 220);
    // Folder 220 holds both invoices, so the one wanted has to be made current before its receipts
    // are loaded.
    ASSERT_TRUE(inv->Child_CDS.Locate("ID", 50));
    inv->pg->setCurrentWidget(inv->pgTsReceipts);
    QTest::mouseClick(inv->SpeedButton1, Qt::LeftButton);
    ASSERT_EQ(inv->Receipt_CDS.RecordCount(), 1);
    QStringList titles;
    const QHeaderView* header = inv->dbGridReceipts->horizontalHeader();
    // Walks the columns in the order they are displayed and skips hidden ones. The model's own
    // order could differ from what the user sees.
    for (int v = 0; v < header->count(); ++v)
        if (const int c = header->logicalIndex(v); !header->isSectionHidden(c))
            titles << inv->dbGridReceipts->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titles, QStringList({"Invoice No.", "Receipt Date", "Trans No.", "Method", "Description", "Amount"}))
        << "titles, not column names";
    // Drops the recorded delete question so that the next check sees only what the double click
    // reports.
    p.clear();
    // The handler is called directly and works from the list's current row, which is the only one
    // here.
    inv->dbGridReceiptsDblClick();
    EXPECT_TRUE(p.records.empty()) << p.texts().join('|').toStdString();
    // The receipts window made at the start is brought to the front; no second one takes its
    // place.
    EXPECT_EQ(fmMain.ActiveChildForm(), f);
    ASSERT_EQ(f->Child_CDS.RecordCount(), 1);
    EXPECT_EQ(f->Child_CDS.Value("ID").toLongLong(), id);
}

// A price converted from the product's currency is a price to the cent, so the invoice's total
// is what the window shows and a receipt paying it settles it.
TEST_F(SalesDocs, ConvertedPriceIsCentsAndAReceiptOfTheShownTotalSettles) {
    // Together with the rate of 1.125 typed below this gives a quotient that never ends, so the
    // rounding can't go unnoticed.
    t.exec("UPDATE SYS_CURRENCY SET XRATE=1.25 WHERE ID=2");  // Gizmo's pounds
    t.exec("INSERT INTO CB_ACCT (ID, SYS_TREEVIEW_ID, NAME, SYS_CURRENCY_ID) VALUES (4, 230, 'Euro Account', 1)");
    auto f = open<TfmArTran>();
    SelectTreeNodeById(f->TreeView1, 220);
    QTest::mouseClick(f->btnNew, Qt::LeftButton);
    pick(f->PnFkeyCust, "Globex");
    type(f->pnXRate, "1.125");
    QTest::mouseClick(f->btnSave, Qt::LeftButton);
    f->pg->setCurrentWidget(f->pgTsItems);
    // PRICE2 50 pounds at 1.25 / 1.125 = 55.5555...: 55.56; ten at 10 % off, not taxable.
    addLine(f.get(), "Gizmo", "10");
    ASSERT_TRUE(p.records.empty()) << p.texts().join('|').toStdString();
    const qint64 inv = f->Child_CDS.Value("ID").toLongLong();
    // The cast brings the stored digits over as text, so four decimals such as 55.5556 would show.
    // Converting that text to a number only makes trailing zeros irrelevant.
    EXPECT_EQ(t.scalar("SELECT CAST(PRICE AS VARCHAR(40)) FROM AR_TRANITEM WHERE AR_TRAN_ID=?", {inv}).toString().toDouble(), 55.56);
    // 10 x 55.56 less 10 % is 500.04. With the price kept at 55.5556 the total would be 500.0004,
    // a figure no payment in whole cents can match.
    EXPECT_EQ(t.scalar("SELECT CAST(AMTTOTAL AS VARCHAR(40)) FROM AR_TRAN WHERE ID=?", {inv}).toString(), "500.0400");

    auto r = newReceipt();
    r->pg->setCurrentWidget(r->pgTsItems);
    QTest::mouseClick(r->SubBtnNew, Qt::LeftButton);
    // The invoice number was assigned by the window, so it is read back and not written out here.
    pick(r->edArInvNo, f->Child_CDS.Value("INVOICENO").toString());
    // Compared as Money and not as a floating-point number, so the amount must agree exactly.
    EXPECT_EQ(r->Sub_CDS.FieldByName("AMOUNT")->AsMoney(), *Money::parse("500.04"));
    QTest::mouseClick(r->SubBtnSave, Qt::LeftButton);
    ASSERT_TRUE(p.records.empty()) << p.texts().join('|').toStdString();
    // The settled rule exists both in code and as an SQL condition. The two checks on the same
    // invoice make sure they agree.
    EXPECT_TRUE(IsSettled(Money::fromVariant(t.scalar("SELECT AMTTOTAL FROM AR_TRAN WHERE ID=?", {inv})),
                          Money::fromVariant(t.scalar("SELECT AMTPAID FROM AR_TRAN WHERE ID=?", {inv}))));
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM AR_TRAN WHERE ID=? AND " + UnsettledSql("AMTTOTAL", "AMTPAID"), {inv}), 0);
}

// A receipt line proposes what is still open on its invoice, counting other receipts and this
// receipt's other lines; paying more asks, and No keeps the line as typed, unsaved.
TEST_F(SalesDocs, ReceiptLineProposesWhatIsOpenAndAsksBeforePayingMore) {
    t.exec("INSERT INTO AR_TRAN (ID, SYS_TREEVIEW_ID, INVOICENO, AR_TRANTYPE_ID, AR_ACCT_ID, SYS_CURRENCY_ID, AMTTOTAL) "
           "VALUES (50, 220, 'INV50', 1, 3, 1, 100)");
    t.exec("INSERT INTO CB_ACCT (ID, SYS_TREEVIEW_ID, NAME, SYS_CURRENCY_ID) VALUES (4, 230, 'Euro Account', 1)");
    t.exec("INSERT INTO CB_TRAN (ID, SYS_TREEVIEW_ID, TRANNO, CB_TRANTYPE_ID, AR_ACCT_ID, SYS_CURRENCY_ID) "
           "VALUES (60, 240, 'R60', 1, 3, 1)");
    t.exec("INSERT INTO CB_TRANITEM (CB_TRAN_ID, LINE, AR_TRAN_ID, ITEMDESC, AMOUNT) VALUES (60, 1, 50, 'INV50', 60)");
    // R60 was inserted with plain SQL, so the invoice's paid amount is brought to 60 here, as
    // saving the receipt in the window would have done.
    UpdateInvoiceAmtPaid(*t.dm, 50);
    auto r = newReceipt();
    const qint64 id = r->Child_CDS.Value("ID").toLongLong();
    r->pg->setCurrentWidget(r->pgTsItems);

    QTest::mouseClick(r->SubBtnNew, Qt::LeftButton);
    pick(r->edArInvNo, "INV50");
    EXPECT_EQ(r->Sub_CDS.FieldByName("AMOUNT")->AsMoney(), Money::fromInt(40)) << "100.00 less the 60.00 of R60";
    // Less than proposed, so it is accepted without a question and leaves 100 - 60 - 30 = 10 open.
    type(r->pnAmount, "30");
    QTest::mouseClick(r->SubBtnSave, Qt::LeftButton);
    ASSERT_TRUE(p.records.empty()) << p.texts().join('|').toStdString();

    QTest::mouseClick(r->SubBtnNew, Qt::LeftButton);
    pick(r->edArInvNo, "INV50");
    EXPECT_EQ(r->Sub_CDS.FieldByName("AMOUNT")->AsMoney(), Money::fromInt(10)) << "and less this receipt's first line";
    type(r->pnAmount, "25");
    // The answer must be in place before the click, because the question is asked while the save
    // runs.
    p.confirmAnswers = {false};
    QTest::mouseClick(r->SubBtnSave, Qt::LeftButton);
    EXPECT_EQ(p.texts(), QStringList{"Amount 25.00 is more than the 10.00 still open on invoice INV50; record it anyway?"});
    EXPECT_EQ(r->Sub_CDS.State(), TDataSetState::Insert) << "No keeps the line being typed";
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM CB_TRANITEM WHERE CB_TRAN_ID=?", {id}), 1);
    p.clear();
    p.confirmAnswers = {true};
    // Saves the very same line again. The question returns, because the earlier No is not
    // remembered, and this time Yes lets it through.
    QTest::mouseClick(r->SubBtnSave, Qt::LeftButton);
    EXPECT_EQ(p.records.size(), 1u);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM CB_TRANITEM WHERE CB_TRAN_ID=?", {id}), 2);
    // The overpayment is recorded in full and not cut to what was open: 60 + 30 + 25 = 115.
    EXPECT_EQ(Money::fromVariant(t.scalar("SELECT AMTPAID FROM AR_TRAN WHERE ID=50")), Money::fromInt(115));

    // Lowering the line just saved to what is open asks nothing: its own old amount does not count.
    p.clear();
    // Without this line's stored 25 the invoice has 100 - 60 - 30 = 10 open, just what is typed
    // next. If the 25 counted, the invoice would seem overpaid already and the question would
    // appear.
    r->Sub_CDS.Last();
    type(r->pnAmount, "10");
    QTest::mouseClick(r->SubBtnSave, Qt::LeftButton);
    EXPECT_TRUE(p.records.empty()) << p.texts().join('|').toStdString();
    EXPECT_EQ(Money::fromVariant(t.scalar("SELECT AMTPAID FROM AR_TRAN WHERE ID=50")), Money::fromInt(100));

    // A total ending in half a cent is paid with the cent rounded up, as printed: no question,
    // and the invoice is settled.
    t.exec("INSERT INTO AR_TRAN (ID, SYS_TREEVIEW_ID, INVOICENO, AR_TRANTYPE_ID, AR_ACCT_ID, SYS_CURRENCY_ID, AMTTOTAL) "
           "VALUES (51, 220, 'INV51', 1, 3, 1, 16.995)");
    QTest::mouseClick(r->SubBtnNew, Qt::LeftButton);
    pick(r->edArInvNo, "INV51");
    // 16.995 rounds up to 17.00. That is half a cent above the stored total, yet it must count
    // neither as paying too much nor as leaving something open.
    EXPECT_EQ(r->Sub_CDS.FieldByName("AMOUNT")->AsMoney(), Money::fromInt(17));
    QTest::mouseClick(r->SubBtnSave, Qt::LeftButton);
    EXPECT_TRUE(p.records.empty()) << p.texts().join('|').toStdString();
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM AR_TRAN WHERE ID=51 AND " + UnsettledSql("AMTTOTAL", "AMTPAID")), 0);

    // An amount typed with more than cents is kept as shown and printed: whole cents, so the
    // receipt's printed lines add up to its printed total.
    p.clear();
    QTest::mouseClick(r->SubBtnNew, Qt::LeftButton);
    // This line names no invoice, so there is no open amount to compare it with and the rounding
    // is tested alone.
    type(r->pnAmount, "2.3456");
    // Raw Money counts ten-thousandths, so 23500 is 2.35. The field holds the rounded value before
    // the save, which is why the window and the table can't differ.
    EXPECT_EQ(r->Sub_CDS.FieldByName("AMOUNT")->AsMoney(), Money::fromRaw(23500));
    QTest::mouseClick(r->SubBtnSave, Qt::LeftButton);
    EXPECT_TRUE(p.records.empty()) << p.texts().join('|').toStdString();
    // The exact comparison in SQL finds no row if 2.3456 was stored.
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM CB_TRANITEM WHERE CB_TRAN_ID=? AND AMOUNT=2.35", {id}), 1);
}

TEST_F(SalesDocs, BankAccountNewAndSave) {
    auto f = open<TfmCBAcct>();
    EXPECT_EQ(f->lbChildName->text(), "Banks");
    // No folder is selected by the test, so this is the window's own starting choice. The new
    // account is stored in it, as the last query shows.
    EXPECT_EQ(f->CurrentFolderId(), 230) << "the root is skipped";
    QTest::mouseClick(f->btnNew, Qt::LeftButton);
    // The cursor waits in the name box, so a user can type at once after pressing the new button.
    EXPECT_EQ(f->focusWidget(), f->pnName->DbEdit());
    type(f->pnName, "Main Account");
    pick(f->PnFkeyCurrency, "Euro");
    QTest::mouseClick(f->btnSave, Qt::LeftButton);
    ASSERT_TRUE(p.records.empty()) << p.texts().join('|').toStdString();
    QSqlQuery q = ExecSql(t.db(), "SELECT SYS_TREEVIEW_ID, NAME, SYS_CURRENCY_ID FROM CB_ACCT");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 230);
    EXPECT_EQ(q.value(1).toString(), "Main Account");
    EXPECT_EQ(q.value(2).toInt(), 1);
}
