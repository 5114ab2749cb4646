/*
 * Edits money received from customers and paid to suppliers: a header with type, account, currency
 * and total, and lines that name the invoices settled. Signals from the header's data run
 * FollowTranType, which shows the controls that fit the type and keeps the invoice lookup in step.
 * Field hooks set when the datasets open pass edits to the calculation functions. Saving writes
 * header and lines through SaveCbTran; deleting collects the invoices touched and announces them
 * afterwards. The spread button saves first, then fills lines from one amount.
 */
#include "sales/ui/uCBTran.h"
#include "core/uGuard.h"
#include "core/Prompt.h"
#include "controls/ui/uPnDbDate.h"
#include "controls/ui/uPnDbEdit.h"
#include "controls/ui/uPnDbMemo.h"
#include "controls/ui/uPnDictBox.h"
#include "controls/ui/uPnFkey.h"
#include "core/uDmMain.h"
#include "core/ui/uMainWindowIntf.h"
#include "data/uDataSource.h"
#include "core/MaskFormat.h"
#include "sales/uCBTranCore.h"
#include "sales/uReceiptMatch.h"
#include "sales/ui/uSalesPages.h"
#include <QEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <utility>

namespace {
const char* const CurrencySql = "SELECT ID,CNAME,SYMBLE,XRATE FROM SYS_CURRENCY";
}  // namespace

TfmCBTran::TfmCBTran(TdmMain& dm, QWidget* parent) : TfmSalesDoc(dm, parent) {
    Configure({.Name = "fmCBTran", .Caption = "Receipts", .Table = "CB_TRAN", .NameField = "TRANDESC",
               .FilterField = "TRANDATE", .RootSelectsFirstFolder = true, .SubTable = "CB_TRANITEM",
               .SubNameField = "ITEMDESC", .SubLinkField = "CB_TRAN_ID",
               .QuickFilters = {"Today's Transactions", "This Week's Transactions", "This Month's Transactions"},
               .PageCaptions = {"Details"}});

    // Left edges of four columns and the row step. Row n starts at 16 + n * r, so the currency row
    // (n = 3) lies at 16 + 132 = 148.
    const int c1 = 10, c2 = 190, c3 = 370, c4 = 550, r = 44;
    pnTranNo = MakePnDbEdit(gb0, Child_DS, QStringLiteral("TRANNO"), c1, 16);
    PnFkeyTranType = MakePnFkey(gb0, Child_DS, QStringLiteral("CB_TRANTYPE_ID"),
                                QStringLiteral("SELECT ID,NAME,FACTOR FROM CB_TRANTYPE WHERE TYPEID=3"), false, c2, 16, 170,
                                QStringLiteral(",CB_TRANTYPE_FACTOR"));
    PnFkeyTranType->setObjectName(QStringLiteral("PnFkeyTranType"));
    // Customer and supplier share one place; the type shows one of them.
    edArAcct = MakePnFkey(gb0, Child_DS, QStringLiteral("AR_ACCT_ID"),
                          QStringLiteral("SELECT ID,NICKNAME,NAME,PHONENO,MOBILENO,EMAIL FROM AR_ACCT"), true, c3, 16, 350);
    edArAcct->setObjectName(QStringLiteral("edArAcct"));
    edApAcct = MakePnFkey(gb0, Child_DS, QStringLiteral("AP_ACCT_ID"),
                          QStringLiteral("SELECT ID,NICKNAME,NAME,PHONENO,MOBILENO,EMAIL FROM AP_ACCT"), true, c3, 16, 350);
    edApAcct->setObjectName(QStringLiteral("edApAcct"));
    pnType1Note = MakePnDictBox(gb0, Child_DS, QStringLiteral("TYPE1NOTE"), c1, 16 + r);
    PnFkeyCBAcct = MakePnFkey(gb0, Child_DS, QStringLiteral("CB_ACCT_ID"), QStringLiteral("SELECT ID,NAME,BANK FROM CB_ACCT"),
                              false, c2, 16 + r);
    PnFkeyCBAcct->setObjectName(QStringLiteral("PnFkeyCBAcct"));
    pnTranDate = MakePnDbDate(gb0, Child_DS, QStringLiteral("TRANDATE"), c3, 16 + r);
    pnTranDesc = MakePnDbEdit(gb0, Child_DS, QStringLiteral("TRANDESC"), c1, 16 + 2 * r, 530);
    PnFkeyCurrency = MakePnFkey(gb0, Child_DS, QStringLiteral("SYS_CURRENCY_ID"), CurrencySql, false, c1, 16 + 3 * r);
    PnFkeyCurrency->setObjectName(QStringLiteral("PnFkeyCurrency"));
    pnXRate = MakePnDbEdit(gb0, Child_DS, QStringLiteral("XRATE"), c2, 16 + 3 * r);
    pnTranAmt = MakePnDbEdit(gb0, Child_DS, QStringLiteral("TRANAMT"), c3, 16 + 3 * r);
    PnFkeyUser = MakePnFkey(gb0, Child_DS, QStringLiteral("SYS_USER_ID"), QStringLiteral("SELECT ID,NAME,CODE FROM SYS_USER"),
                            false, c4, 16 + 3 * r);
    PnFkeyUser->setObjectName(QStringLiteral("PnFkeyUser"));
    pnRemarks = MakePnDbMemo(gb0, Child_DS, QStringLiteral("REMARKS"), c1, 16 + 4 * r, 530, 60);
    FDefPnCtrlAftInsert = pnTranNo;

    // Two columns, so every control shows on a low screen.
    pnLine = MakePnDbEdit(pnItemEdit, Sub_DS, QStringLiteral("LINE"), 10, 40, 150);
    // Starts without customer or currency, since no record is shown yet; edArInvNoEnter later
    // swaps in the query for the current header.
    edArInvNo = MakePnFkey(pnItemEdit, Sub_DS, QStringLiteral("AR_TRAN_ID"), CbTranInvoiceLookupSql(std::nullopt, std::nullopt),
                           false, 10, 84, 150, QStringLiteral("ITEMDESC"));
    edArInvNo->setObjectName(QStringLiteral("edArInvNo"));
    pnAmount = MakePnDbEdit(pnItemEdit, Sub_DS, QStringLiteral("AMOUNT"), 10, 128, 150);
    // Bound to Child_DS although it sits on the line page, so it shows the header's currency. This
    // lookup and pnItemXRate are made read-only below; both values are edited on the header page.
    pnFkeyItemCurrency = MakePnFkey(pnItemEdit, Child_DS, QStringLiteral("SYS_CURRENCY_ID"), CurrencySql, false, 170, 40, 150);
    pnFkeyItemCurrency->setObjectName(QStringLiteral("pnFkeyItemCurrency"));
    pnItemXRate = MakePnDbEdit(pnItemEdit, Child_DS, QStringLiteral("XRATE"), 170, 84, 150);
    pnItemDesc = MakePnDbMemo(pnItemEdit, Sub_DS, QStringLiteral("ITEMDESC"), 170, 128, 150, 50);
    FSubLinePnCtrl = pnLine;
    edArInvNo->BtnEdit()->installEventFilter(this);
    btnSpread = new QPushButton(QStringLiteral("Spread Amount..."), pnItemEdit);
    btnSpread->setObjectName(QStringLiteral("btnSpread"));
    btnSpread->setToolTip(QStringLiteral("Pay the customer's open invoices, oldest first, out of one amount"));
    btnSpread->setGeometry(330, 56, 150, 26);
    connect(btnSpread, &QPushButton::clicked, this, Guarded([this] { btnSpreadClick(); }));

    edArAcct->OnBtnNewClick = [this](TPnFkey&) { edArAcctBtnNewClick(); };
    edApAcct->OnBtnNewClick = [this](TPnFkey&) { edApAcctBtnNewClick(); };
    // FollowTranType can run many times during one edit; the lookup is not reloaded each time,
    // because edArInvNoEnter returns when its query text is unchanged.
    connect(Child_DS, &TDataSource::dataChanged, this, Guarded([this] { FollowTranType(); }));
    connect(Child_DS, &TDataSource::fieldChanged, this, Guarded([this] { FollowTranType(); }));

    mnuPreviewReceipts = AddTemplateMenu(PopupDbGrid, QStringLiteral("Preview Receipts (Can be Multiple)"), 8, false);
    InitControls();
    pnFkeyItemCurrency->SetReadOnly(true);
    pnItemXRate->SetReadOnly(true);
    SetArApAcctControlByCbTranType(0);
    SubPgCtrlSetAlighClient();
}

// A closed or empty dataset counts as type 0, and so does a null type, since toInt gives 0 for it.
void TfmCBTran::FollowTranType() {
    const bool has = Child_CDS.Active() && !Child_CDS.IsEmpty();
    SetArApAcctControlByCbTranType(has ? Child_CDS.Value(QStringLiteral("CB_TRANTYPE_ID")).toInt() : 0);
    // The invoice lookup follows the header's customer and currency, focused or not.
    if (has) edArInvNoEnter();
}

void TfmCBTran::btnSpreadClick() {
    if (!Child_CDS.Active() || Child_CDS.IsEmpty()) return;
    // The receipt and a line being typed are saved first, as a line's own save would.
    if (DetailEditing()) SubBtnSaveClick();
    if (MasterEditing()) Child_SaveExecute();
    // Still being in edit means a save did not go through, for instance because the user said no
    // to the overpayment question in SubBtnSaveClick. The spread must not work on top of unsaved
    // input.
    if (MasterEditing() || DetailEditing()) return;
    if (Child_CDS.FieldByName(QStringLiteral("AR_ACCT_ID"))->IsNull()) {
        Prompt::current().warning(QStringLiteral("Please choose the customer first"));
        return;
    }
    const QVariant cur = Child_CDS.Value(QStringLiteral("SYS_CURRENCY_ID"));
    const QVariant id = Child_CDS.Value(QStringLiteral("ID"));
    Money open;
    for (const TOpenInvoice& i : OpenInvoicesOldestFirst(DataModule().SQLConn_Main(),
                                                         Child_CDS.Value(QStringLiteral("AR_ACCT_ID")).toLongLong(),
                                                         cur.isNull() ? 0 : cur.toLongLong(),
                                                         id.isNull() ? std::nullopt : std::optional<qint64>(id.toLongLong())))
        open += PayableCents(i.Open);  // what the spread places, so the proposal leaves nothing over
    const std::optional<QString> typed = Prompt::current().input(
        QStringLiteral("Spread Amount"), QStringLiteral("Amount received (open invoices are paid oldest first):"),
        open.toString(2));
    if (!typed) return;
    // Text that does not parse, zero and negative amounts all end in the same warning, before any
    // line is touched. Blanks around the number are trimmed first.
    const std::optional<Money> amount = Money::parse(typed->trimmed());
    if (!amount || amount->raw() <= 0) {
        Prompt::current().warning(QStringLiteral("Please type an amount above zero"));
        return;
    }
    // The return value is the part no invoice took. With 300.00 open and 350.00 typed, 50.00 comes
    // back and is reported below; with 200.00 typed nothing is left over.
    const Money left = SpreadReceiptOverInvoices(DataModule().SQLConn_Main(), Child_CDS, Sub_CDS, *amount);
    // Written at once with the invoices' paid amounts, as every saved line is.
    ApplyDetailChanges();
    SetSubButtonStatus();
    SetTopBtnStatus();
    // A rest below HalfCent brings no message; with two decimals it would read as 0.00.
    if (left >= HalfCent)
        Prompt::current().information(QStringLiteral("%1 is more than the open invoices take; it is not placed.")
                                          .arg(FormatMoney(QStringLiteral("#,###,##0.00"), left)));
}

// Each control is set on every call, so nothing is left over from the type before: going from 1 to
// 2 hides three controls and shows one. A value other than 1 or 2 hides all four.
void TfmCBTran::SetArApAcctControlByCbTranType(int CbTranType) {
    edArAcct->setVisible(CbTranType == 1);
    edApAcct->setVisible(CbTranType == 2);
    edArInvNo->setVisible(CbTranType == 1);
    btnSpread->setVisible(CbTranType == 1);
}

void TfmCBTran::Child_CDSAfterOpen() {
    TfmSalesDoc::Child_CDSAfterOpen();
    Child_CDS.FieldByName(QStringLiteral("CB_ACCT_ID"))->OnChange = [this](TField& f) {
        CbTranFieldChange(DataModule(), Child_CDS, f);
    };
}

void TfmCBTran::Child_CDSAfterInsert() {
    TfmSalesDoc::Child_CDSAfterInsert();
    Child_CDS.SetValue(QStringLiteral("CB_TRANTYPE_FACTOR"), 1);
}

void TfmCBTran::Sub_CDSAfterOpen() {
    TfmSalesDoc::Sub_CDSAfterOpen();
    Sub_CDS.FieldByName(QStringLiteral("AMOUNT"))->SetDisplayFormat(QStringLiteral("#,###,##0.00"));
    // A picked invoice proposes what is still open on it, not its whole total.
    Sub_CDS.FieldByName(QStringLiteral("AR_TRAN_ID"))->OnChange = [this](TField&) {
        CbTranInvoicePicked(DataModule(), Child_CDS, Sub_CDS);
    };
    Sub_CDS.FieldByName(QStringLiteral("AMOUNT"))->OnChange = [this](TField&) { CbTranAmountTyped(Sub_CDS); };
}

// An empty question means there is nothing to ask. On a no the method returns before the base
// save, so the line stays in edit with its input; btnSpreadClick relies on that to notice the
// refusal.
void TfmCBTran::SubBtnSaveClick() {
    if (Child_CDS.Active() && DetailEditing()) {
        const QString question = CbTranOverpaymentQuestion(DataModule(), Child_CDS, Sub_CDS);
        if (!question.isEmpty() && !Prompt::current().confirm(question)) return;
    }
    TfmSalesDoc::SubBtnSaveClick();
}

void TfmCBTran::SaveDoc() {
    // Header, lines, TRANAMT, the paid amounts of the invoices named and the rate, together.
    SaveCbTran(DataModule(), Child_CDS, HasDetail() && Sub_CDS.Active() ? &Sub_CDS : nullptr);
}

// The base deletion goes in as a callback, so DeleteCbTranSettling can do its own work in the same
// transaction. The lambda holds db and id by reference and must not be kept beyond this call. The
// invoice IDs returned wait in FSettledInvoices for AfterMasterDeleted.
void TfmCBTran::DeleteMasterInTransaction(const QSqlDatabase& db, qint64 id) {
    FSettledInvoices = DeleteCbTranSettling(db, id, [&] { TfmSalesDoc::DeleteMasterInTransaction(db, id); });
}

// std::exchange takes the list and leaves the member empty, so a later deletion cannot announce
// these invoices again. Notifying inside DeleteMasterInTransaction would be too early, as that
// transaction could still be rolled back.
void TfmCBTran::AfterMasterDeleted(qint64 id) {
    TfmSalesDoc::AfterMasterDeleted(id);
    const std::vector<qint64> invoices = std::exchange(FSettledInvoices, {});
    TAmtPaidNotifier::instance().Notify(invoices);
}

// Only looks at the event and passes it on; swallowing FocusIn would keep the edit from reacting
// to the focus.
bool TfmCBTran::eventFilter(QObject* o, QEvent* e) {
    if (o == edArInvNo->BtnEdit() && e->type() == QEvent::FocusIn) Guard([this] { edArInvNoEnter(); });
    return TfmSalesDoc::eventFilter(o, e);
}

// The query text itself tells whether the lookup must change, so the list is reloaded only on a
// real difference. The new SQL has to be set before RefreshLookupSQL, or the old query would be
// used again.
void TfmCBTran::edArInvNoEnter() {
    if (!Child_CDS.Active() || Child_CDS.IsEmpty()) return;
    const QString sql = CbTranInvoiceLookupSql(Child_CDS);
    if (sql == edArInvNo->LookupSQL()) return;
    edArInvNo->SetLookupSQL(sql);
    edArInvNo->RefreshLookupSQL();
}

void TfmCBTran::edArAcctBtnNewClick() {
    if (IMainWindow* m = MainWindowOf(this)) m->QuickAddArAcct(Child_CDS);
}

void TfmCBTran::edApAcctBtnNewClick() {
    if (IMainWindow* m = MainWindowOf(this)) m->QuickAddApAcct(Child_CDS);
}
