// The customer, supplier, product and purchase windows offscreen on a real database: new and
// save into the selected folder with a generator key and a number, required fields, the
// customer's tax-pair check and delivery address, the "+" button, purchases with lines and the
// movement type's factor, and the start-up wiring into the main window.
#include "controls/ui/uPnDbEdit.h"
#include "controls/ui/uPnDbMemo.h"
#include "controls/ui/uPnDictBox.h"
#include "controls/ui/uPnFkey.h"
#include "controls/ui/uPnFkeyForm.h"
#include "core/DbError.h"
#include "core/ui/uMain.h"
#include "data/uDataSource.h"
#include "records/uTreeView.h"
#include "sales/uArTranCalc.h"
#include "sales/uCust.h"
#include "sales/ui/uCust.h"
#include "sales/ui/uICBatch.h"
#include "sales/ui/uProd.h"
#include "sales/ui/uSalesCtrls.h"
#include "sales/ui/uSalesWindows.h"
#include "sales/ui/uSupplier.h"
#include "tests/common/TestSupport.h"
#include "tests/common/UiInput.h"
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {
using namespace ui_input;

// Drives the four sales windows as a user would, with clicks and typed text, and then reads the
// stored rows back with plain SQL. The fixture gives each test a new database and a scripted
// prompt. The prompt records each message shown and supplies the queued answers, so an empty
// record list after Save means that nothing was refused. The earlier tests open a single window
// through open(). The ones that need the surrounding application build a TfmMain and let
// CreateSalesMasterWindows wire the windows to it. The usual order is folder, New, fields, Save,
// since a new record takes the folder selected at that moment.
class SalesForms : public ::testing::Test {
protected:
    // Windows are locals of the test bodies, so they are destroyed before TearDown runs and before
    // this member goes. Keep it that way: a window is built on the data module that belongs to
    // this database.
    TestDb t;
    ScriptedPrompt p;
    // The registry is one shared instance while the database is new for each test. Clearing it on
    // both sides keeps entries made with one test's data from being found by the next.
    void SetUp() override { TLookupRegistry::Instance().Clear(); }
    void TearDown() override { TLookupRegistry::Instance().Clear(); }
    template <typename F>
    std::unique_ptr<F> open() {
        // The window takes a reference to the fixture's data module, so it sees the same settings,
        // such as Curr_MultiTax, that the test reads and changes through t.dm.
        auto f = std::make_unique<F>(*t.dm);
        f->resize(1200, 800);
        f->show();
        // No main window is there to bring the form up, so it is done by hand. Until the first
        // bring-up the folder tree is empty, as the start-up test checks, and SelectTreeNodeById
        // would have no node to find.
        f->FirstBringUp();
        return f;
    }
    // Uses the same call that the "+" button test uses to switch the setting off from outside, so
    // a window that is already open follows the change.
    void multiTax(bool on) { SetMultiTax(*t.dm, on ? 1 : 0); }
};

}  // namespace

TEST_F(SalesForms, CustomerNewAndSaveIntoTheSelectedFolder) {
    auto f = open<TfmCust>();
    EXPECT_EQ(f->lbChildName->text(), "Customers");
    EXPECT_EQ(f->pg->tabText(f->pg->indexOf(f->pgTs1)), "Groupings");
    EXPECT_EQ(f->pnAddress->Caption(), "Address");
    // The folder has to be chosen before New. The row is later expected in 206, not in the folder
    // that the window opened on.
    SelectTreeNodeById(f->TreeView1, 206);
    // Read before New so that the stored ID can be compared with gen + 1. The required-name test
    // shows that neither New nor a refused save moves this generator.
    const qint64 gen = t.generator("AR_ACCT");
    QTest::mouseClick(f->btnNew, Qt::LeftButton);
    ASSERT_EQ(f->Child_CDS.State(), TDataSetState::Insert);
    // The customer number is proposed as soon as New is clicked; with no customers stored it is
    // the first one, C00001.
    EXPECT_EQ(f->pnNickName->DbEdit()->text(), "C00001");
    // Asks the window for its focus widget rather than the application, because an offscreen
    // window need not be the active one for this answer to be right.
    EXPECT_EQ(f->focusWidget(), f->pnNickName->DbEdit());
    type(f->pnName, "Acme Ltd");
    // Only the main address is typed. The delivery address stays empty on purpose, so that the
    // save has something to fill in.
    typeMemo(f->pnAddress, "1 Main St");
    EXPECT_EQ(f->pnVatId->Caption(), "VAT ID");
    type(f->pnVatId, "FR12345678901");
    f->pg->setCurrentWidget(f->pgTs1);
    // The position in the group is the stored value: Item(2) is the third button, and PRICENO is
    // read back as 2.
    f->rgPriceNo->Item(2)->click();
    QTest::mouseClick(f->btnSave, Qt::LeftButton);
    // The recorded texts are streamed into the failure message, so a refused save shows its reason
    // in the test log.
    EXPECT_TRUE(p.records.empty()) << p.texts().join('|').toStdString();
    EXPECT_EQ(f->Child_CDS.State(), TDataSetState::Browse);
    QSqlQuery q = ExecSql(t.db(), "SELECT ID, SYS_TREEVIEW_ID, NICKNAME, NAME, ADDRESS, ADDRESS1, PRICENO, CREATEDATE, VATID FROM AR_ACCT");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toLongLong(), gen + 1);
    EXPECT_EQ(q.value(1).toInt(), 206);
    EXPECT_EQ(q.value(2).toString(), "C00001");
    EXPECT_EQ(q.value(3).toString(), "Acme Ltd");
    EXPECT_EQ(q.value(4).toString(), "1 Main St");
    EXPECT_EQ(q.value(5).toString(), "1 Main St") << "the empty delivery address takes the address";
    EXPECT_EQ(q.value(6).toInt(), 2);
    EXPECT_EQ(q.value(7).toDate(), QDate::currentDate());
    EXPECT_EQ(q.value(8).toString(), "FR12345678901");
    // A second row would mean that one click on Save inserted twice.
    EXPECT_FALSE(q.next());
}

// The GROUP column is a reserved word: the dataset's INSERT and UPDATE quote it.
TEST_F(SalesForms, CustomerGroupFromTheDictionaryIsSaved) {
    auto f = open<TfmCust>();
    QTest::mouseClick(f->btnNew, Qt::LeftButton);
    type(f->pnName, "Acme Ltd");
    TDbComboBox* group = f->pnGroup->DbComboBox();
    // findText gives -1 when the dictionary has no such entry. The assertion stops the test there
    // instead of selecting nothing and failing later on a puzzling empty value.
    const int wholesale = group->findText("Wholesale");
    ASSERT_GE(wholesale, 0);
    group->setCurrentIndex(wholesale);
    // Qt sends activated only when a user picks an entry, not on setCurrentIndex, so the signal is
    // emitted by hand to let the control treat this as a real choice.
    emit group->activated(wholesale);
    QTest::mouseClick(f->btnSave, Qt::LeftButton);
    EXPECT_TRUE(p.records.empty()) << p.texts().join('|').toStdString();
    EXPECT_EQ(t.scalar("SELECT \"GROUP\" FROM AR_ACCT").toString(), "Wholesale");
}

// A refusal must leave no trace: no row, no number used up and the record still in insert state,
// so that the user can complete it and save again.
TEST_F(SalesForms, CustomerRequiredNameRefusedWithNothingWritten) {
    auto f = open<TfmCust>();
    const qint64 gen = t.generator("AR_ACCT");
    QTest::mouseClick(f->btnNew, Qt::LeftButton);
    // Leaves the page that holds the name on purpose. Saving from the first page could not show
    // that the refusal switches back to it.
    f->pg->setCurrentWidget(f->pgTs1);
    QTest::mouseClick(f->btnSave, Qt::LeftButton);
    EXPECT_EQ(p.texts(), QStringList{"[Customer Name] Field cannot be empty"});
    EXPECT_EQ(p.records.back().kind, "information");
    EXPECT_EQ(f->pg->currentWidget(), f->pgTs0) << "the page of the empty control comes to front";
    EXPECT_EQ(f->Child_CDS.State(), TDataSetState::Insert);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM AR_ACCT"), 0);
    // The generator stands where it was before New, so a refused save leaves no gap in the IDs.
    EXPECT_EQ(t.generator("AR_ACCT"), gen);
}

TEST_F(SalesForms, CustomerDeliveryAddressIsKeptWhenGivenAndFilledWhenEmptied) {
    // The row starts with two different addresses, so a save that copied ADDRESS over ADDRESS1
    // without looking would turn 'Dock 4' into 'New St' and be noticed.
    t.exec("INSERT INTO AR_ACCT (ID, SYS_TREEVIEW_ID, NAME, ADDRESS, ADDRESS1) VALUES (1, 205, 'Acme', 'Old St', 'Dock 4')");
    auto f = open<TfmCust>();
    // The row is listed straight after the bring-up, so the test can edit it without selecting a
    // folder first.
    ASSERT_EQ(f->Child_CDS.RecordCount(), 1);
    typeMemo(f->pnAddress, "New St");
    QTest::mouseClick(f->btnSave, Qt::LeftButton);
    EXPECT_EQ(t.scalar("SELECT ADDRESS1 FROM AR_ACCT WHERE ID=1").toString(), "Dock 4");
    f->pg->setCurrentWidget(f->pgTs1);
    // Emptying the field is not a way to store an empty delivery address: the save fills it with
    // the current address, 'New St', and not with the earlier 'Old St'.
    typeMemo(f->pnAddress1, "");
    QTest::mouseClick(f->btnSave, Qt::LeftButton);
    EXPECT_TRUE(p.records.empty()) << p.texts().join('|').toStdString();
    EXPECT_EQ(t.scalar("SELECT ADDRESS1 FROM AR_ACCT WHERE ID=1").toString(), "New St");
    // The filled value must also reach the control, or the window would go on showing an empty box
    // for a stored text.
    EXPECT_EQ(f->pnAddress1->DbMemo()->toPlainText(), "New St");
}

// SYS_TAX rows: 1 GST 5 %, 2 PST 7 %, 4 VAT 20 % tax-inclusive.
TEST_F(SalesForms, CustomerTaxPairCheck) {
    const QString identical = "Tax category selected is identical with the other category.";
    const QString inclusive = "Multiple tax calculation does not support \"Tax Inclusive Price\" category.";
    // Each case holds the multi-tax setting, the two tax ids and the expected refusal. Equality
    // alone is not refused: 1/1 is, but 0/0 and null/null stand for no tax and are saved. An
    // inclusive tax (4) is refused on either side, as 1/4 and 4/2 show. With the setting off
    // nothing is compared, so 1/1 passes, and so does 4 alone.
    struct Case {
        bool multi;
        QVariant tax, tax1;
        QString refusal;  // empty: saved
    } cases[] = {
        {true, 1, 1, identical},  {true, 1, 4, inclusive}, {true, 4, 2, inclusive}, {true, 1, 2, {}},
        {true, 0, 0, {}},         {true, QVariant(), QVariant(), {}},                  {false, 1, 1, {}},
        {false, 4, QVariant(), {}},
    };
    // One window serves all the cases, so each case has to leave it without a pending record for
    // the next New.
    auto f = open<TfmCust>();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("multi %1 tax %2/%3").arg(c.multi).arg(c.tax.toString(), c.tax1.toString()).toStdString());
        multiTax(c.multi);
        p.clear();
        // A name of its own for each case keeps the count below independent of the rows that
        // earlier cases saved.
        const QString name = "Cust " + QString::number(++n);
        QTest::mouseClick(f->btnNew, Qt::LeftButton);
        type(f->pnName, name);
        // The ids go straight into the dataset, so 0 and null can be tried as well and the second
        // tax can be set while the setting is off. The next test takes the way through the lookup
        // controls.
        f->Child_CDS.SetValue("SYS_TAX_ID", c.tax);
        f->Child_CDS.SetValue("SYS_TAX_ID_1", c.tax1);
        QTest::mouseClick(f->btnSave, Qt::LeftButton);
        const int saved = t.count("SELECT COUNT(*) FROM AR_ACCT WHERE NAME=?", {name});
        if (c.refusal.isEmpty()) {
            EXPECT_TRUE(p.records.empty()) << p.texts().join('|').toStdString();
            EXPECT_EQ(saved, 1);
        } else {
            // Guards the indexing below. As an ASSERT it leaves the whole test, so the remaining
            // cases are not run after a failure here.
            ASSERT_EQ(p.records.size(), 1u);
            EXPECT_EQ(p.records[0].kind, "error");
            EXPECT_EQ(p.records[0].text, c.refusal);
            EXPECT_EQ(saved, 0);
            EXPECT_EQ(f->Child_CDS.State(), TDataSetState::Insert) << "the record stays in editing";
            // The refused record is still being inserted; without Cancel the next case would click
            // New on top of it.
            QTest::mouseClick(f->btnCancel, Qt::LeftButton);
        }
    }
}

TEST_F(SalesForms, CustomerTaxesPickedThroughTheLookupsAreChecked) {
    // Set before the window opens so that the second tax lookup is shown; it is hidden while the
    // setting is off.
    multiTax(true);
    auto f = open<TfmCust>();
    QTest::mouseClick(f->btnNew, Qt::LeftButton);
    type(f->pnName, "Acme");
    f->pg->setCurrentWidget(f->pgTs1);
    pick(f->PnFkeyTax, "GST");
    pick(f->PnFkeyTax1, "GST");
    // The control shows the name together with the rate, although only "GST" was given to find the
    // row.
    EXPECT_EQ(f->PnFkeyTax1->Text(), "GST 5%");
    QTest::mouseClick(f->btnSave, Qt::LeftButton);
    EXPECT_EQ(p.texts(), QStringList{"Tax category selected is identical with the other category."});
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM AR_ACCT"), 0);
    // The same record goes on after the refusal: only the second tax is changed, and the name and
    // first tax entered earlier are kept for the next save.
    pick(f->PnFkeyTax1, "PST");
    pick(f->PnFkeyCurrency, "Euro");
    // Drops the earlier refusal, so that the empty-list check below speaks for the second save
    // alone.
    p.clear();
    QTest::mouseClick(f->btnSave, Qt::LeftButton);
    EXPECT_TRUE(p.records.empty()) << p.texts().join('|').toStdString();
    QSqlQuery q = ExecSql(t.db(), "SELECT SYS_TAX_ID, SYS_TAX_ID_1, SYS_CURRENCY_ID FROM AR_ACCT");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);
    EXPECT_EQ(q.value(1).toInt(), 2);
    EXPECT_EQ(q.value(2).toInt(), 1);
}

TEST_F(SalesForms, PlusButtonEnablesTheSecondTaxAfterConfirmation) {
    auto f = open<TfmCust>();
    ASSERT_FALSE(t.dm->Curr_MultiTax);
    // isHidden tells whether the widget itself was hidden. isVisible would also be false just
    // because the control's page is not in front, and this test does not bring that page up.
    EXPECT_FALSE(f->spEnableTax1->isHidden());
    EXPECT_TRUE(f->PnFkeyTax1->isHidden());
    EXPECT_EQ(f->spEnableTax1->toolTip(), "Enable Another Tax Category");
    const QString ask =
        "This will enable another tax category, to disable this, go to menu [Options]->[Tax Rates], are you sure?";
    // The first round answers No. Asking must change nothing: the setting in memory, the SYS row
    // and the button all stay as they were.
    p.confirmAnswers = {false};
    f->spEnableTax1->click();
    EXPECT_EQ(p.texts(), QStringList{ask});
    EXPECT_EQ(p.records.back().kind, "confirm");
    EXPECT_FALSE(t.dm->Curr_MultiTax);
    EXPECT_EQ(t.scalar("SELECT MULTITAX FROM SYS WHERE ID=1").toInt(), 0);
    EXPECT_FALSE(f->spEnableTax1->isHidden());

    p.confirmAnswers = {true};
    f->spEnableTax1->click();
    // A Yes has to arrive in three places: the setting in memory, the SYS row, and the dictionary
    // entry that makes the second tax column visible. The button then gives way to the lookup it
    // enabled.
    EXPECT_TRUE(t.dm->Curr_MultiTax);
    EXPECT_EQ(t.scalar("SELECT MULTITAX FROM SYS WHERE ID=1").toInt(), 1);
    EXPECT_EQ(t.scalar("SELECT VISIBLE FROM SYS_OBJECT WHERE OBJECT='AR_ACCT' AND FIELD='SYS_TAX_ID_1'").toInt(), 1);
    EXPECT_TRUE(f->spEnableTax1->isHidden());
    EXPECT_FALSE(f->PnFkeyTax1->isHidden());
    // Turned off elsewhere (the options window): the window follows.
    SetMultiTax(*t.dm, 0);
    // Nothing was clicked in this window since the setting changed, so the swap back proves that
    // it listens to the setting and not just to its own button.
    EXPECT_FALSE(f->spEnableTax1->isHidden());
    EXPECT_TRUE(f->PnFkeyTax1->isHidden());
}

TEST_F(SalesForms, PriceLevelRadioGroupStoresOnlyItsThreeValues) {
    // PRICENO 7 has no radio button. The row is written by SQL because the group itself offers
    // only the values 0 to 2.
    t.exec("INSERT INTO AR_ACCT (ID, SYS_TREEVIEW_ID, NAME, PRICENO) VALUES (1, 205, 'Odd', 7)");
    auto f = open<TfmCust>();
    EXPECT_EQ(f->rgPriceNo->title(), "Default Price");
    EXPECT_EQ(f->rgPriceNo->Item(0)->text(), "Standard Price");
    EXPECT_EQ(f->rgPriceNo->Item(1)->text(), "Price 1");
    EXPECT_EQ(f->rgPriceNo->Item(2)->text(), "Price 2");
    EXPECT_EQ(f->rgPriceNo->ItemIndex(), -1) << "a stored value outside 0..2 shows no item";
    f->pg->setCurrentWidget(f->pgTs1);
    // Choosing an item replaces the odd value: the index 1 is stored where 7 stood.
    f->rgPriceNo->Item(1)->click();
    EXPECT_EQ(f->rgPriceNo->ItemIndex(), 1);
    QTest::mouseClick(f->btnSave, Qt::LeftButton);
    EXPECT_EQ(t.scalar("SELECT PRICENO FROM AR_ACCT WHERE ID=1").toInt(), 1);
}

TEST_F(SalesForms, SupplierNewSaveAndRequiredName) {
    auto f = open<TfmSupplier>();
    EXPECT_EQ(f->lbChildName->text(), "Suppliers");
    SelectTreeNodeById(f->TreeView1, 311);
    // Still has to match gen + 1 at the end, although the first of the two saves is refused.
    const qint64 gen = t.generator("AP_ACCT");
    QTest::mouseClick(f->btnNew, Qt::LeftButton);
    EXPECT_EQ(f->focusWidget(), f->pnNickName->DbEdit());
    EXPECT_EQ(f->pnNickName->DbEdit()->text(), "S00001");
    // Saved right after New, while the name is still blank. The proposed number S00001 does not
    // make the record complete.
    QTest::mouseClick(f->btnSave, Qt::LeftButton);
    EXPECT_EQ(p.texts(), QStringList{"[Supplier Name] Field cannot be empty"});
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM AP_ACCT"), 0);
    p.clear();
    // Continues the refused record instead of starting another one, which is why the number read
    // back is still S00001.
    type(f->pnName, "Parts Co");
    type(f->pnContact, "Ann");
    typeMemo(f->pnAddress, "2 Quay");
    QTest::mouseClick(f->btnSave, Qt::LeftButton);
    EXPECT_TRUE(p.records.empty()) << p.texts().join('|').toStdString();
    QSqlQuery q = ExecSql(t.db(), "SELECT ID, SYS_TREEVIEW_ID, NICKNAME, NAME, CONTACT, ADDRESS FROM AP_ACCT");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toLongLong(), gen + 1);
    EXPECT_EQ(q.value(1).toInt(), 311);
    EXPECT_EQ(q.value(2).toString(), "S00001");
    EXPECT_EQ(q.value(3).toString(), "Parts Co");
    EXPECT_EQ(q.value(4).toString(), "Ann");
    EXPECT_EQ(q.value(5).toString(), "2 Quay");
}

TEST_F(SalesForms, ProductNewFocusesTheCodeAndStoresTaxabilityAndCurrency) {
    auto f = open<TfmProd>();
    EXPECT_EQ(f->lbChildName->text(), "Products");
    SelectTreeNodeById(f->TreeView1, 201);
    const qint64 gen = t.generator("IC_ITEM");
    QTest::mouseClick(f->btnNew, Qt::LeftButton);
    EXPECT_EQ(f->focusWidget(), f->pnItemNo->DbEdit());
    EXPECT_EQ(f->pnItemNo->DbEdit()->text(), "ITEM00001");
    EXPECT_TRUE(f->cbTaxable->isChecked()) << "TAXABLE defaults to 1";
    EXPECT_EQ(f->cbTaxable->text(), "Tax Applicable");
    // New proposes a code, so the required-field check can be reached only by emptying the box
    // first.
    type(f->pnItemNo, "");
    QTest::mouseClick(f->btnSave, Qt::LeftButton);
    EXPECT_EQ(p.texts(), QStringList{"[Product Code] Field cannot be empty"});
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM IC_ITEM"), 0);
    p.clear();
    type(f->pnItemNo, "ITEM00001");
    typeMemo(f->pnName, "Consulting hour");
    type(f->pnPrice1, "80.5");
    // The box starts out checked, so a single click clears it and TAXABLE is read back as 0.
    f->cbTaxable->click();
    pick(f->PnFkeyCurrency, "Pound");
    QTest::mouseClick(f->btnSave, Qt::LeftButton);
    EXPECT_TRUE(p.records.empty()) << p.texts().join('|').toStdString();
    QSqlQuery q = ExecSql(t.db(), "SELECT ID, SYS_TREEVIEW_ID, ITEMNO, NAME, PRICE1, TAXABLE, SYS_CURRENCY_ID FROM IC_ITEM");
    // Stops here when no row was stored, since reading values from a query without a current row
    // would only give misleading failures.
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toLongLong(), gen + 1);
    EXPECT_EQ(q.value(1).toInt(), 201);
    EXPECT_EQ(q.value(2).toString(), "ITEM00001");
    EXPECT_EQ(q.value(3).toString(), "Consulting hour");
    EXPECT_DOUBLE_EQ(q.value(4).toDouble(), 80.5);
    EXPECT_EQ(q.value(5).toInt(), 0);
    EXPECT_EQ(q.value(6).toInt(), 2);
}

TEST_F(SalesForms, PurchaseWithLinesCopiesTheMovementFactor) {
    // The supplier and the product get fixed ids, 5 and 8, which the stored batch and its line
    // must refer to at the end.
    t.exec("INSERT INTO AP_ACCT (ID, SYS_TREEVIEW_ID, NICKNAME, NAME) VALUES (5, 310, 'S9', 'Parts Co')");
    t.exec("INSERT INTO IC_ITEM (ID, SYS_TREEVIEW_ID, ITEMNO, NAME) VALUES (8, 200, 'BOLT', 'Hex bolt')");
    auto f = open<TfmICBatch>();
    EXPECT_EQ(f->lbChildName->text(), "Purchases");
    EXPECT_EQ(f->pg->tabText(0), "Batch Details");
    EXPECT_EQ(f->CurrentFolderId(), 210) << "the root is skipped";
    SelectTreeNodeById(f->TreeView1, 211);
    const qint64 gen = t.generator("IC_BATCH");
    QTest::mouseClick(f->btnNew, Qt::LeftButton);
    EXPECT_EQ(f->pnBatchNo->DbEdit()->text(), "P000001");
    EXPECT_EQ(f->PnFkeyBatchType->Text(), "Purchase");
    // The factor is copied from the movement type into the batch's own column. New starts with
    // Purchase and 1; picking Return must replace it with -1, or the batch would carry the factor
    // of a type it no longer has.
    EXPECT_EQ(f->Child_CDS.Value("IC_BATCHTYPE_FACTOR").toInt(), 1);
    pick(f->PnFkeyBatchType, "Return");
    EXPECT_EQ(f->Child_CDS.Value("IC_BATCHTYPE_FACTOR").toInt(), -1);
    pick(f->PnFkeySupplier, "Parts");
    type(f->pnBatchDesc, "Faulty bolts");
    // Entering the Items page saves the batch first.
    f->pg->setCurrentWidget(f->pgTsItems);
    // Lines refer to the batch by its ID, so the batch must be stored before one can be added.
    // Changing the page does that without a message and leaves the master in browse state.
    EXPECT_TRUE(p.records.empty()) << p.texts().join('|').toStdString();
    EXPECT_EQ(f->Child_CDS.State(), TDataSetState::Browse);
    QTest::mouseClick(f->SubBtnNew, Qt::LeftButton);
    ASSERT_EQ(f->Sub_CDS.State(), TDataSetState::Insert);
    // The first line of a batch is numbered 1 without any typing.
    EXPECT_EQ(f->pnLine->DbEdit()->text(), "1");
    pick(f->pnFkeyItemNo, "Hex");
    type(f->pnQty, "12");
    QTest::mouseClick(f->SubBtnSave, Qt::LeftButton);
    EXPECT_TRUE(p.records.empty()) << p.texts().join('|').toStdString();

    QSqlQuery q = ExecSql(t.db(), "SELECT ID, SYS_TREEVIEW_ID, BATCHNO, BATCHDATE, IC_BATCHTYPE_ID, IC_BATCHTYPE_FACTOR, "
                                  "AP_ACCT_ID, SYS_USER_ID, BATCHDESC FROM IC_BATCH");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toLongLong(), gen + 1);
    EXPECT_EQ(q.value(1).toInt(), 211);
    EXPECT_EQ(q.value(2).toString(), "P000001");
    EXPECT_EQ(q.value(3).toDate(), QDate::currentDate());
    // Type 2 is the Return picked above, and it must agree with the factor -1 in the next column.
    EXPECT_EQ(q.value(4).toInt(), 2);
    EXPECT_EQ(q.value(5).toInt(), -1);
    EXPECT_EQ(q.value(6).toInt(), 5);
    // The test does not enter a user; the window fills the column itself, here with 0.
    EXPECT_EQ(q.value(7).toInt(), 0);
    EXPECT_EQ(q.value(8).toString(), "Faulty bolts");
    QSqlQuery l = ExecSql(t.db(), "SELECT IC_BATCH_ID, LINE, IC_ITEM_ID, QTY FROM IC_BATCHITEM");
    ASSERT_TRUE(l.next());
    // The line carries the ID the batch got when the page was changed, so master and detail belong
    // together.
    EXPECT_EQ(l.value(0).toLongLong(), gen + 1);
    EXPECT_EQ(l.value(1).toInt(), 1);
    EXPECT_EQ(l.value(2).toInt(), 8);
    EXPECT_DOUBLE_EQ(l.value(3).toDouble(), 12);
    EXPECT_FALSE(l.next());
}

TEST_F(SalesForms, PurchaseNewButtonsAddSupplierAndProductOnTheSpot) {
    TfmMain fmMain(*t.dm);
    std::vector<std::pair<QString, int>> asked;
    // The handler answers the request to add a row itself: it inserts a row named 'Quick' into the
    // folder it is given, passes the new ID back through key and returns true. It also notes the
    // table and folder, which is what the test checks.
    TSubscription quickAdd = TfmMain::QuickAddHooks().Subscribe(
        {}, [&](TdmMain&, const QString& table, const QString&, int folder, const QString&, QWidget*, qint64& key) {
            asked.emplace_back(table, folder);
            // The table name is joined into the statement because SQL parameters can carry values
            // but not identifiers; the folder is bound.
            QSqlQuery q = ExecSql(t.db(), "INSERT INTO " + table + " (SYS_TREEVIEW_ID, NAME) VALUES (?, 'Quick') RETURNING ID", {folder});
            q.next();
            key = q.value(0).toLongLong();
            return true;
        });
    const TSalesMasterWindows w = CreateSalesMasterWindows(fmMain, *t.dm);
    // The menu action brings the window up for the first time and so loads its folders, which
    // open() does in the other tests.
    fmMain.IC_Batch->trigger();
    TfmICBatch* f = w.fmICBatch;
    QTest::mouseClick(f->btnNew, Qt::LeftButton);
    // Queued before the lookup is shown, because ShowLookup runs the popup and returns when it is
    // done. The timer fires meanwhile and presses Insert in the search box; if another popup or
    // none is active, the cast gives null and no key is sent.
    QTimer::singleShot(0, [] {
        if (auto* fm = qobject_cast<TfmPnFKey*>(QApplication::activePopupWidget())) QTest::keyClick(fm->edLookFor, Qt::Key_Insert);
    });
    f->PnFkeySupplier->ShowLookup(-1, QString());
    ASSERT_EQ(asked.size(), 1u);
    // The lookup itself decides where the new row belongs: suppliers go to folder 310 here,
    // products further down to 200.
    EXPECT_EQ(asked[0], (std::pair<QString, int>("AP_ACCT", 310)));
    const int supplier = t.scalar("SELECT ID FROM AP_ACCT WHERE NAME='Quick'").toInt();
    // The returned key is put into the record and the lookup shows the new name, so the user need
    // not search for the row just added.
    EXPECT_EQ(f->Child_CDS.Value("AP_ACCT_ID").toInt(), supplier);
    EXPECT_EQ(f->PnFkeySupplier->Text(), "Quick");
    // Stores the batch before the Items page is opened, so that the line below has a batch to
    // belong to.
    QTest::mouseClick(f->btnSave, Qt::LeftButton);
    f->pg->setCurrentWidget(f->pgTsItems);
    QTest::mouseClick(f->SubBtnNew, Qt::LeftButton);
    QTimer::singleShot(0, [] {
        if (auto* fm = qobject_cast<TfmPnFKey*>(QApplication::activePopupWidget())) QTest::keyClick(fm->edLookFor, Qt::Key_Insert);
    });
    f->pnFkeyItemNo->ShowLookup(-1, QString());
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1], (std::pair<QString, int>("IC_ITEM", 200)));
    EXPECT_EQ(f->Sub_CDS.Value("IC_ITEM_ID").toInt(), t.scalar("SELECT ID FROM IC_ITEM WHERE NAME='Quick'").toInt());
}

TEST_F(SalesForms, StartUpCreatesTheFourWindowsOnceAndTheMainWindowBringsThemUp) {
    TfmMain fmMain(*t.dm);
    fmMain.resize(1200, 800);
    fmMain.show();
    const TSalesMasterWindows w = CreateSalesMasterWindows(fmMain, *t.dm);
    const std::pair<QAction*, TfmChild*> pairs[] = {{fmMain.CustRelation_Cust, w.fmCust},
                                                    {fmMain.CustRelation_Supplier, w.fmSupplier},
                                                    {fmMain.Prod_Product, w.fmProd},
                                                    {fmMain.IC_Batch, w.fmICBatch}};
    // In the same order as the pairs above, since the loop steps through both with one index.
    const QStringList names = {"fmCust", "fmSupplier", "fmProd", "fmICBatch"};
    int i = 0;
    for (const auto& [action, form] : pairs) {
        // Stops before the form is dereferenced in the checks that follow.
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->objectName(), names[i++]);
        EXPECT_EQ(fmMain.ChildFormOf(action), form);
        // Has to be checked before the trigger, which loads the folders.
        EXPECT_EQ(form->TreeView1.Count(), 0) << "nothing is opened at creation";
        action->trigger();
        EXPECT_EQ(fmMain.ActiveChildForm(), form);
        EXPECT_GT(form->TreeView1.Count(), 0) << "the first bring-up loads the folders";
        EXPECT_TRUE(form->Child_CDS.Active());
    }
    // One button for each window brought up: four triggers must give four buttons.
    EXPECT_EQ(fmMain.BottomButtons().size(), 4);
    // Quick filters carry the window's own captions.
    QStringList captions;
    for (QAction* a : w.fmICBatch->popFilter->actions()) captions << a->text();
    EXPECT_EQ(captions, (QStringList{"None", "Today's Transactions", "This Week's Transactions", "This Month's Transactions"}));
    captions.clear();
    for (QAction* a : w.fmCust->popFilter->actions()) captions << a->text();
    // mid(1) skips the leading "None", which the purchase window's list above already covers.
    EXPECT_EQ(captions.mid(1), (QStringList{"Today's New Customers", "This Week's New Customers", "This Month's New Customers"}));
    // The blank at the end is part of the caption and is compared too.
    EXPECT_EQ(w.fmCust->actWriteMail->text(), "Write Mail (With Customer Data Merged) ");
    EXPECT_EQ(w.fmSupplier->actWriteMail->text(), "Write Mails");
    EXPECT_TRUE(p.records.empty()) << p.texts().join('|').toStdString();
}

TEST_F(SalesForms, CustomerNewButtonsOpenTheOptionsPages) {
    TfmMain fmMain(*t.dm);
    std::vector<int> pages;
    // The hook notes the page number instead of opening the options window.
    fmMain.OptionsHook = [&](TfmMain&, int page) { pages.push_back(page); };
    const TSalesMasterWindows w = CreateSalesMasterWindows(fmMain, *t.dm);
    // The handler is called directly with its control as the argument, so the wiring is tested
    // without showing the window or its popup.
    w.fmCust->PnFkeyTax->OnBtnNewClick(*w.fmCust->PnFkeyTax);
    w.fmCust->PnFkeyTax1->OnBtnNewClick(*w.fmCust->PnFkeyTax1);
    w.fmCust->PnFkeyCurrency->OnBtnNewClick(*w.fmCust->PnFkeyCurrency);
    // Both tax lookups lead to page 2 and the currency lookup to page 4, in the order of the
    // calls.
    EXPECT_EQ(pages, (std::vector<int>{2, 2, 4}));
    EXPECT_TRUE(w.fmCust->PnFkeyTax->BtnNewEnabled());
    // Whether a lookup offers New depends on the window: the customer's currency lookup has a
    // handler, as used above, while the product's has its button switched off.
    EXPECT_FALSE(w.fmProd->PnFkeyCurrency->BtnNewEnabled());
    EXPECT_FALSE(w.fmICBatch->PnFkeyBatchType->BtnNewEnabled());
    EXPECT_TRUE(w.fmICBatch->PnFkeySupplier->BtnNewEnabled());
    EXPECT_FALSE(w.fmICBatch->PnFkeyUser->BtnNewEnabled());
    EXPECT_TRUE(w.fmICBatch->pnFkeyItemNo->BtnNewEnabled());
}
