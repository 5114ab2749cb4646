/*
 * Edits customers on two pages: contact details, and groupings with the defaults for new invoices.
 * The controls are bound to fields of Child_CDS through Child_DS, so the form itself holds little
 * state; the balance label is the exception and is worked out again by ShowBalance. Whether the
 * second tax is shown depends on a program-wide setting, read once at the start and then followed
 * by a signal. The New buttons of the tax and currency lookups lead to the options window, and
 * menus offer mails and statements.
 */
#include "sales/ui/uCust.h"
#include "core/uGuard.h"
#include "core/DbError.h"
#include "controls/ui/uPnDbEdit.h"
#include "controls/ui/uPnDbMemo.h"
#include "controls/ui/uPnDictBox.h"
#include "controls/ui/uPnFkey.h"
#include "core/uDmMain.h"
#include "core/ui/uMainWindowIntf.h"
#include "sales/uArStatus.h"
#include "sales/uArTranCalc.h"
#include "sales/uCust.h"
#include "sales/ui/uSalesCtrls.h"
#include "controls/ui/uDbCheckBox.h"
#include "sales/ui/uSalesPages.h"
#include "sales/ui/uWriteMailMenu.h"
#include "templates/uDoTemplate.h"
#include <QToolBar>
#include <QGroupBox>
#include <QLabel>
#include <QSqlQuery>
#include <QMenu>
#include <QTabWidget>
#include <QToolButton>

namespace {
const char* const TaxSql = "SELECT ID,NAME,RATE FROM SYS_TAX";
const char* const CurrencySql = "SELECT ID,CNAME,SYMBLE,XRATE FROM SYS_CURRENCY";
}  // namespace

TfmCust::TfmCust(TdmMain& dm, QWidget* parent) : TfmChild(dm, parent) {
    Configure({.Name = "fmCust", .Caption = "Customers", .Table = "AR_ACCT", .NameField = "NAME",
               .FilterField = "CREATEDATE",
               .QuickFilters = {"Today's New Customers", "This Week's New Customers", "This Month's New Customers"},
               .PageCaptions = {"", "Groupings"}});

    // First page: contact details; a right-hand column of phone and internet addresses.
    const int c1 = 10, c2 = 190, c3 = 400, r = 44;
    // The five controls are assigned by position. Four of them have the same type, so swapping two
    // names here would still compile and leave a name on the wrong control.
    std::tie(pnNickName, pnName, pnAddress, pnZipCode, pnUrl) = MakeNameAddressCtrls(gb0, Child_DS);
    pnPhoneNo = MakePnDbEdit(gb0, Child_DS, QStringLiteral("PHONENO"), c3, 16);
    pnMobileNo = MakePnDbEdit(gb0, Child_DS, QStringLiteral("MOBILENO"), c3, 16 + r);
    pnEmail = MakePnDbEdit(gb0, Child_DS, QStringLiteral("EMAIL"), c3, 16 + 2 * r);
    pnMsn = MakePnDbEdit(gb0, Child_DS, QStringLiteral("MSN"), c3, 16 + 3 * r);
    pnSkype = MakePnDbEdit(gb0, Child_DS, QStringLiteral("SKYPE"), c3, 16 + 4 * r);
    // The extra 76 takes the left columns off the 44-pixel rows of the right one: this row starts
    // at 16 + 88 + 76 = 180, between the right column's 148 and 192.
    pnVatId = MakePnDbEdit(gb0, Child_DS, QStringLiteral("VATID"), c1, 16 + 2 * r + 76);
    pnCity = MakePnDbEdit(gb0, Child_DS, QStringLiteral("CITY"), c2, 16 + 2 * r + 76, 200);
    pnCountryCode = MakePnDbEdit(gb0, Child_DS, QStringLiteral("COUNTRYCODE"), c3, 16 + 5 * r, 80);
    pnBuyerRef = MakePnDbEdit(gb0, Child_DS, QStringLiteral("BUYERREF"), c3 + 90, 16 + 5 * r, 120);
    cbEInvoice = new TDbCheckBox(QStringLiteral("E-invoices (Factur-X)"), gb0);
    cbEInvoice->setObjectName(QStringLiteral("cbEInvoice"));
    cbEInvoice->setToolTip(QStringLiteral("Mailed invoices go to this customer as Factur-X / ZUGFeRD e-invoices"));
    cbEInvoice->SetDataSource(Child_DS);
    cbEInvoice->SetDataField(QStringLiteral("EINVOICE"));
    cbEInvoice->setGeometry(c3 + 220, 16 + 5 * r + 16, 170, 22);
    cbNoReminders = new TDbCheckBox(QStringLiteral("No reminders"), gb0);
    cbNoReminders->setObjectName(QStringLiteral("cbNoReminders"));
    cbNoReminders->setToolTip(QStringLiteral("Payment reminders never go to this customer"));
    cbNoReminders->SetDataSource(Child_DS);
    cbNoReminders->SetDataField(QStringLiteral("NOREMINDERS"));
    cbNoReminders->setGeometry(c3 + 220, 16 + 4 * r + 16, 170, 22);
    FDefPnCtrlAftInsert = pnNickName;
    lbBalance = new QLabel(gb0);
    lbBalance->setObjectName(QStringLiteral("lbBalance"));
    lbBalance->setWordWrap(true);
    lbBalance->setGeometry(c1, 16 + 3 * r + 76, 370, 40);
    // The label is not bound to a field, so both moving to another record and rereading the data
    // must refresh it by hand.
    connect(&Child_CDS, &TClientDataSet::scrolled, this, Guarded([this] { ShowBalance(); }));
    connect(&Child_CDS, &TClientDataSet::refreshed, this, Guarded([this] { ShowBalance(); }));

    // "Groupings": the defaults a new invoice takes from its customer.
    pnGroup = MakePnDictBox(gb1, Child_DS, QStringLiteral("GROUP"), c1, 16);
    pnDisctRate = MakePnDbEdit(gb1, Child_DS, QStringLiteral("DISCTRATE"), c1, 16 + r);
    PnFkeyTax = MakePnFkey(gb1, Child_DS, QStringLiteral("SYS_TAX_ID"), TaxSql, true, c1, 16 + 2 * r, 145);
    PnFkeyTax->setObjectName(QStringLiteral("PnFkeyTax"));
    spEnableTax1 = new QToolButton(gb1);
    spEnableTax1->setObjectName(QStringLiteral("spEnableTax1"));
    spEnableTax1->setText(QStringLiteral("+"));
    spEnableTax1->setToolTip(EnableTax1Hint);
    // The tax lookup is 145 wide instead of the usual 170 to make room: it ends at 155 and the
    // button starts at 160.
    spEnableTax1->setGeometry(c1 + 150, 16 + 2 * r + 16, 22, 22);
    PnFkeyTax1 = MakePnFkey(gb1, Child_DS, QStringLiteral("SYS_TAX_ID_1"), TaxSql, true, c1, 16 + 3 * r);
    PnFkeyTax1->setObjectName(QStringLiteral("PnFkeyTax1"));
    PnFkeyCurrency = MakePnFkey(gb1, Child_DS, QStringLiteral("SYS_CURRENCY_ID"), CurrencySql, true, c2, 16);
    PnFkeyCurrency->setObjectName(QStringLiteral("PnFkeyCurrency"));
    pnGrade = MakePnDictBox(gb1, Child_DS, QStringLiteral("GRADE"), c2, 16 + r);
    // The position in this list is the value stored in PRICENO: Standard Price is 0, Price 1 is 1,
    // Price 2 is 2. Putting a new item in front would change the meaning of saved records.
    rgPriceNo = new TDbRadioGroup(QStringLiteral("Default Price"),
                                  {QStringLiteral("Standard Price"), QStringLiteral("Price 1"), QStringLiteral("Price 2")}, gb1);
    rgPriceNo->setObjectName(QStringLiteral("rgPriceNo"));
    rgPriceNo->SetDataSource(Child_DS);
    rgPriceNo->SetDataField(QStringLiteral("PRICENO"));
    rgPriceNo->setGeometry(c2, 16 + 2 * r, 170, 80);
    pnAddress1 = MakePnDbMemo(gb1, Child_DS, QStringLiteral("ADDRESS1"), c3, 16, 220, 80);
    pnRemarks = MakePnDbMemo(gb1, Child_DS, QStringLiteral("REMARKS"), c3, 16 + 90, 220, 80);

    PnFkeyTax->OnBtnNewClick = [this](TPnFkey&) { PnFkey1BtnNewClick(); };
    PnFkeyTax1->OnBtnNewClick = [this](TPnFkey&) { PnFkey1BtnNewClick(); };
    PnFkeyCurrency->OnBtnNewClick = [this](TPnFkey&) { PnFkey2BtnNewClick(); };
    connect(spEnableTax1, &QToolButton::clicked, this, [this] { Guard([this] { spEnableTax1Click(); }); });
    connect(&TMultiTaxNotifier::instance(), &TMultiTaxNotifier::Changed, this, Guarded(this, &TfmCust::MultiTaxChanged));

    mnuWriteMail = AddWriteMailMenu(*this, QStringLiteral("Write Mail (With Customer Data Merged) "));
    actWriteMail = mnuWriteMail->menuAction();

    // Statements of account of the chosen customers: preview, printer and PDF.
    mnuStatement = AddTemplateMenu(PopupDbGrid, QStringLiteral("Statement of Account (Can be Multiple)"), DocTypeStatement, false);
    btnStatement = new QToolButton(ToolBar2);
    btnStatement->setObjectName(QStringLiteral("btnStatement"));
    btnStatement->setText(QStringLiteral("Statement"));
    btnStatement->setToolTip(QStringLiteral("Statement of account of the selected customers"));
    btnStatement->setToolButtonStyle(Qt::ToolButtonTextOnly);
    btnStatement->setPopupMode(QToolButton::InstantPopup);
    auto* statementMenu = new QMenu(btnStatement);
    statementMenu->setObjectName(QStringLiteral("PopupStatement"));
    mnuStatementSelected = AddTemplateMenu(statementMenu, QStringLiteral("Statement of Selected Customers"), DocTypeStatement, true);
    btnStatement->setMenu(statementMenu);
    // Goes in front of the fifth toolbar action. With fewer than five, value(4) gives null and Qt
    // appends the button at the end.
    ToolBar2->insertWidget(ToolBar2->actions().value(4), btnStatement);

    InitControls();
    // The signal reports later changes only, so the current setting is applied once here; without
    // it both the second tax and its + button would show.
    MultiTaxChanged(dm.Curr_MultiTax);
    SubPgCtrlSetAlighClient();
}

void TfmCust::MultiTaxChanged(bool multiTax) {
    PnFkeyTax1->setVisible(multiTax);
    spEnableTax1->setVisible(!multiTax);
}

void TfmCust::Child_CDSBeforePost() {
    CustBeforePostCheck(DataModule(), Child_CDS);
    TfmChild::Child_CDSBeforePost();
}

void TfmCust::spEnableTax1Click() { EnableSecondTax(DataModule()); }

// Pages are chosen by number: the handlers below pass 2 for tax and 4 for currency. Without a main
// window the click does nothing.
void TfmCust::OpenOptions(int page) {
    if (IMainWindow* m = MainWindowOf(this)) m->OpenOptionsPage(page);
}

void TfmCust::PnFkey1BtnNewClick() { OpenOptions(2); }
void TfmCust::PnFkey2BtnNewClick() { OpenOptions(4); }

// The mail menu is filled each time the popup opens, so it shows the entries of that moment, not
// those from when the window was built.
void TfmCust::PopupDbGridPopup() {
    TfmChild::PopupDbGridPopup();
    FillMenu(WriteMailMenuId, mnuWriteMail);
}

void TfmCust::ShowBalance() {
    // A closed or empty dataset, a missing or null ID and a record being inserted all count as no
    // customer; the label is then cleared, so the previous customer's balance does not stay on
    // screen.
    const TField* id = Child_CDS.Active() && !Child_CDS.IsEmpty() ? Child_CDS.FindField(QStringLiteral("ID")) : nullptr;
    if (!id || id->IsNull() || Child_CDS.State() == TDataSetState::Insert) {
        lbBalance->clear();
        return;
    }
    QString symbol;
    // A customer without a currency binds NULL, and ID=NULL matches no row in SQL, so the symbol
    // stays empty.
    QSqlQuery q = ExecSql(DataModule().SQLConn_Main(), QStringLiteral("SELECT SYMBLE FROM SYS_CURRENCY WHERE ID=?"),
                          {Child_CDS.Value(QStringLiteral("SYS_CURRENCY_ID"))});
    if (q.next()) symbol = q.value(0).toString().trimmed();
    lbBalance->setText(CustomerBalance(DataModule().SQLConn_Main(), id->AsLargeInt()).Text(symbol));
}
