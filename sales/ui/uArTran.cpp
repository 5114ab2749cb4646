/*
 * Builds the invoice window on top of the general sales document window and links it to the
 * receivables lists, receipts, e-invoices, statements and payment reminders. The constructor
 * creates the controls and connects them; later work starts from dataset signals, menu actions and
 * overridden steps that mostly run the inherited part first. Child_CDS holds the invoices, Sub_CDS
 * the lines and Receipt_CDS the receipts of the invoice on screen. Pricing, saving, e-invoice and
 * reminder rules are called from other units, while this code decides when they may run and what
 * the user is told.
 */
#include "sales/ui/uArTran.h"
#include "core/ui/uDialogs.h"
#include "mail/uReminder.h"
#include "records/ui/uDbGrid.h"
#include "core/uGuard.h"
#include "controls/ui/uPnDbDate.h"
#include "controls/ui/uPnDbEdit.h"
#include "controls/ui/uPnDbMemo.h"
#include "controls/ui/uPnDictBox.h"
#include "controls/ui/uPnFkey.h"
#include "core/Prompt.h"
#include "core/uDmMain.h"
#include "core/ui/uMainWindowIntf.h"
#include "sales/uArStatus.h"
#include "sales/uArTranCalc.h"
#include "records/uGridLayout.h"
#include "records/uSearch.h"
#include "sales/uArTranRules.h"
#include "sales/uArTranSave.h"
#include "sales/uCBTranCore.h"
#include "sales/uCust.h"
#include "sales/uEInvoice.h"
#include "sales/uEInvoicePdf.h"
#include "core/uLibProc.h"
#include "sales/ui/uSalesCtrls.h"
#include "sales/ui/uSalesPages.h"
#include "records/ui/uDbGrid.h"
#include "templates/uDoPrint.h"
#include "templates/uStatement.h"
#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QRegularExpression>
#include <QTimer>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QToolBar>
#include <QMenu>
#include <QVBoxLayout>

namespace {
// Shared by the header's currency box and by the read-only copy on the line page, so both look up
// the same columns.
const char* const CurrencySql = "SELECT ID,CNAME,SYMBLE,XRATE FROM SYS_CURRENCY";
}  // namespace

TfmArTran::TfmArTran(TdmMain& dm, QWidget* parent) : TfmSalesDoc(dm, parent) {
    Configure({.Name = "fmArTran", .Caption = "Invoices", .Table = "AR_TRAN", .NameField = "INVOICENO",
               .FilterField = "INVOICEDATE", .SubTable = "AR_TRANITEM", .SubNameField = "ITEMDESC",
               .SubLinkField = "AR_TRAN_ID",
               .QuickFilters = {"Today's New Invoices", "This Week's New Invoices", "This Month's New Invoices"}});

    // The receivables lists, with their counts as the menu opens (other workstations save too).
    popFilter->addSeparator();
    // The list's number goes into the action's object name, and the aboutToShow handler finds the
    // action again by that name. The two places have to build it the same way, or the count is not
    // shown.
    for (TArList list : {TArList::Unpaid, TArList::Overdue, TArList::DueThisWeek}) {
        QAction* a = popFilter->addAction(ArListCaption(list));
        a->setObjectName(QStringLiteral("actArList%1").arg(int(list)));
        connect(a, &QAction::triggered, this, Guarded([this, list] { OpenArList(int(list)); }));
    }
    connect(popFilter, &QMenu::aboutToShow, this, Guarded([this] {
        for (TArList list : {TArList::Unpaid, TArList::Overdue, TArList::DueThisWeek})
            if (auto* a = popFilter->findChild<QAction*>(QStringLiteral("actArList%1").arg(int(list))))
                a->setText(QStringLiteral("%1 (%2)").arg(ArListCaption(list))
                               .arg(ArListCount(DataModule().SQLConn_Main(), list, QDate::currentDate())));
    }));

    // Header page: four columns, the amounts on the right.
    const int c1 = 10, c2 = 190, c3 = 370, c4 = 550, c5 = 730, r = 44;
    // The controls sit on a grid: the x values are c1 to c5 and y is 16 plus a multiple of the row
    // height r, so the third row starts at 16 + 2 * 44 = 104.
    pnInvoiceNo = MakePnDbEdit(gb0, Child_DS, QStringLiteral("INVOICENO"), c1, 16);
    PnFkeyTranType = MakePnFkey(gb0, Child_DS, QStringLiteral("AR_TRANTYPE_ID"),
                                QStringLiteral("SELECT ID,TNAME,FACTOR FROM AR_TRANTYPE"), false, c2, 16);
    PnFkeyTranType->setObjectName(QStringLiteral("PnFkeyTranType"));
    pnInvoiceDate = MakePnDbDate(gb0, Child_DS, QStringLiteral("INVOICEDATE"), c3, 16);
    pnAmtGoods = MakePnDbEdit(gb0, Child_DS, QStringLiteral("AMTGOODS"), c4, 16);
    pnDueDate = MakePnDbDate(gb0, Child_DS, QStringLiteral("DUEDATE"), c5, 16);

    // The width of 350 lets the customer box cover the first two columns: it ends at 360, just
    // before c3 at 370.
    PnFkeyCust = MakePnFkey(gb0, Child_DS, QStringLiteral("AR_ACCT_ID"),
                            QStringLiteral("SELECT ID,NICKNAME,NAME,PHONENO,MOBILENO,EMAIL FROM AR_ACCT"), true, c1, 16 + r, 350);
    PnFkeyCust->setObjectName(QStringLiteral("PnFkeyCust"));
    pnRef1 = MakePnDbEdit(gb0, Child_DS, QStringLiteral("REF1"), c3, 16 + r);
    pnAmtAdd1 = MakePnDbEdit(gb0, Child_DS, QStringLiteral("AMTADD1"), c4, 16 + r);

    PnFkeyCurrency = MakePnFkey(gb0, Child_DS, QStringLiteral("SYS_CURRENCY_ID"), CurrencySql, true, c1, 16 + 2 * r);
    PnFkeyCurrency->setObjectName(QStringLiteral("PnFkeyCurrency"));
    pnXRate = MakePnDbEdit(gb0, Child_DS, QStringLiteral("XRATE"), c2, 16 + 2 * r);
    pnRef2 = MakePnDbEdit(gb0, Child_DS, QStringLiteral("REF2"), c3, 16 + 2 * r);
    pnAmtDeduct1 = MakePnDbEdit(gb0, Child_DS, QStringLiteral("AMTDEDUCT1"), c4, 16 + 2 * r);

    PnFkeyTax = MakePnFkey(gb0, Child_DS, QStringLiteral("SYS_TAX_ID"),
                           QStringLiteral("SELECT ID,NAME,RATE,INCLUSIVE FROM SYS_TAX"), true, c1, 16 + 3 * r, 170,
                           QStringLiteral(",TAXRATE,TAXINCLUSIVE"));
    PnFkeyTax->setObjectName(QStringLiteral("PnFkeyTax"));
    PnFkeyTax1 = MakePnFkey(gb0, Child_DS, QStringLiteral("SYS_TAX_ID_1"), QStringLiteral("SELECT ID,NAME,RATE FROM SYS_TAX"),
                            true, c2, 16 + 3 * r, 145, QStringLiteral(",TAXRATE1"));
    PnFkeyTax1->setObjectName(QStringLiteral("PnFkeyTax1"));
    spEnableTax1 = new QToolButton(gb0);
    spEnableTax1->setObjectName(QStringLiteral("spEnableTax1"));
    spEnableTax1->setText(QStringLiteral("+"));
    spEnableTax1->setToolTip(EnableTax1Hint);
    // The button stands right of the second tax box, which is 145 wide, and ends at 190 + 148 + 22
    // = 360, still left of c3.
    spEnableTax1->setGeometry(c2 + 148, 16 + 3 * r + 16, 22, 22);
    pnRef3 = MakePnDbEdit(gb0, Child_DS, QStringLiteral("REF3"), c3, 16 + 3 * r);
    pnAmtTax = MakePnDbEdit(gb0, Child_DS, QStringLiteral("AMTTAX"), c4, 16 + 3 * r);
    pnAmtTax1 = MakePnDbEdit(gb0, Child_DS, QStringLiteral("AMTTAX1"), c5, 16 + 3 * r);

    pnTerm = MakePnDictBox(gb0, Child_DS, QStringLiteral("TERM"), c1, 16 + 4 * r);
    PnFkeyUser = MakePnFkey(gb0, Child_DS, QStringLiteral("SYS_USER_ID"), QStringLiteral("SELECT ID,NAME,CODE FROM SYS_USER"),
                            false, c2, 16 + 4 * r);
    PnFkeyUser->setObjectName(QStringLiteral("PnFkeyUser"));
    pnRemarks = MakePnDbMemo(gb0, Child_DS, QStringLiteral("REMARKS"), c3, 16 + 4 * r, 170, 60);
    pnAmtTotal = MakePnDbEdit(gb0, Child_DS, QStringLiteral("AMTTOTAL"), c4, 16 + 4 * r);
    FDefPnCtrlAftInsert = pnInvoiceNo;
    // What the invoice still lacks to go out as an e-invoice, checked when the user rests on it.
    lblEInvoice = new QLabel(gb0);
    lblEInvoice->setObjectName(QStringLiteral("lblEInvoice"));
    // Under the due date, above the second tax: nothing else shares the column there.
    lblEInvoice->setGeometry(c5, 16 + r, 300, 2 * r - 4);
    lblEInvoice->setWordWrap(true);
    lblEInvoice->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The check queries the database, so it waits for a pause. Each signal restarts the
    // single-shot timer, and scrolling quickly through twenty invoices leads to one check, 150 ms
    // after the last move.
    FEInvoiceTimer = new QTimer(this);
    FEInvoiceTimer->setSingleShot(true);
    FEInvoiceTimer->setInterval(150);
    connect(FEInvoiceTimer, &QTimer::timeout, this, Guarded([this] { RefreshEInvoiceIndicator(); }));
    connect(Child_DS, &TDataSource::dataChanged, FEInvoiceTimer, qOverload<>(&QTimer::start));
    connect(Child_DS, &TDataSource::stateChanged, FEInvoiceTimer, qOverload<>(&QTimer::start));

    // Line page: three columns, so quantity, price, discount and amount show on a low screen.
    pnLine = MakePnDbEdit(pnItemEdit, Sub_DS, QStringLiteral("LINE"), 10, 40, 150);
    pnFkeyItemNo = MakePnFkey(pnItemEdit, Sub_DS, QStringLiteral("IC_ITEM_ID"), IcItemLookupSql(0), true, 10, 84, 150,
                              QStringLiteral("IC_ITEM_ITEMNO,ITEMDESC,TAXABLE"));
    pnFkeyItemNo->setObjectName(QStringLiteral("pnFkeyItemNo"));
    // The currency and the rate on the line page are bound to the header's data source, not to the
    // lines', because they belong to the whole invoice.
    pnFkeyItemCurrency = MakePnFkey(pnItemEdit, Child_DS, QStringLiteral("SYS_CURRENCY_ID"), CurrencySql, false, 10, 128, 150);
    pnFkeyItemCurrency->setObjectName(QStringLiteral("pnFkeyItemCurrency"));
    pnItemXRate = MakePnDbEdit(pnItemEdit, Child_DS, QStringLiteral("XRATE"), 10, 172, 150);
    pnQty = MakePnDbEdit(pnItemEdit, Sub_DS, QStringLiteral("QTY"), 170, 40, 130);
    pnPrice = MakePnDbEdit(pnItemEdit, Sub_DS, QStringLiteral("PRICE"), 170, 84, 130);
    pnDisctRate = MakePnDbEdit(pnItemEdit, Sub_DS, QStringLiteral("DISCTRATE"), 170, 128, 130);
    pnAmount = MakePnDbEdit(pnItemEdit, Sub_DS, QStringLiteral("AMOUNT"), 170, 172, 130);
    pnItemDesc = MakePnDbMemo(pnItemEdit, Sub_DS, QStringLiteral("ITEMDESC"), 310, 40, 170, 110);
    cbTaxable = new TDbCheckBox(QStringLiteral("Tax Applicable"), pnItemEdit);
    cbTaxable->setObjectName(QStringLiteral("cbTaxable"));
    cbTaxable->SetDataSource(Sub_DS);
    cbTaxable->SetDataField(QStringLiteral("TAXABLE"));
    cbTaxable->setGeometry(310, 186, 170, 22);
    FSubLinePnCtrl = pnLine;
    // The filter lets eventFilter see the product box gain and lose the focus, which is when its
    // lookup SQL is exchanged.
    pnFkeyItemNo->BtnEdit()->installEventFilter(this);

    // Receipts page: the button on top, the read-only list below.
    pgTsReceipts = pgTs1;
    pg->setTabText(pg->indexOf(pgTsReceipts), QStringLiteral("Receipts"));
    HidePageBox(gb1);
    gbReceipts = new QGroupBox(pgTsReceipts);
    gbReceipts->setObjectName(QStringLiteral("gbReceipts"));
    auto* gbLay = new QHBoxLayout(gbReceipts);
    SpeedButton1 = new QPushButton(QStringLiteral("Reload Records"), gbReceipts);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    gbLay->addWidget(SpeedButton1);
    gbLay->addStretch();
    dbGridReceipts = new TDBGrid(pgTsReceipts);
    dbGridReceipts->setObjectName(QStringLiteral("dbGridReceipts"));
    dbGridReceipts->SetDataSet(&Receipt_CDS);
    dbGridReceipts->SetFitColumns(true);
    dbGridReceipts->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbGridReceipts->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbGridReceipts->setToolTip(QStringLiteral("Double click to go to receipt window"));
    dbGridReceipts->ApplyLayout({{QStringLiteral("ID"), QStringLiteral("ID"), 40, false},
                                 {QStringLiteral("INVOICENO"), QStringLiteral("Invoice No."), 78, true},
                                 {QStringLiteral("TRANDATE"), QStringLiteral("Receipt Date"), 82, true},
                                 {QStringLiteral("TRANNO"), QStringLiteral("Trans No."), 65, true},
                                 {QStringLiteral("TYPE1NOTE"), QStringLiteral("Method"), 62, true},
                                 {QStringLiteral("ITEMDESC"), QStringLiteral("Description"), 185, true},
                                 {QStringLiteral("AMOUNT"), QStringLiteral("Amount"), 71, true}});
    // Every load fits the columns to the receipts shown: an amount is never cut.
    connect(dbGridReceipts->Model(), &QAbstractItemModel::modelReset, this,
            Guarded([this] { SetColumnWidthsByContent(dbGridReceipts); }));
    // The cast is unchecked and relies on the inherited page having a QVBoxLayout. The stretch
    // factors give spare height to the grid and none to the button row.
    auto* pageLay = static_cast<QVBoxLayout*>(pgTsReceipts->layout());
    pageLay->addWidget(gbReceipts, 0);
    pageLay->addWidget(dbGridReceipts, 1);

    // These handlers serve the "new" buttons of the lookup boxes. Both tax boxes share one, since
    // both take their rates from the same table.
    PnFkeyCust->OnBtnNewClick = [this](TPnFkey&) { PnFkey1BtnNewClick(); };
    PnFkeyTax->OnBtnNewClick = [this](TPnFkey&) { PnFkey2BtnNewClick(); };
    PnFkeyTax1->OnBtnNewClick = [this](TPnFkey&) { PnFkey2BtnNewClick(); };
    PnFkeyCurrency->OnBtnNewClick = [this](TPnFkey&) { PnFkey3BtnNewClick(); };
    pnFkeyItemNo->OnBtnNewClick = [this](TPnFkey&) { pnFkeyItemNoBtnNewClick(); };
    connect(spEnableTax1, &QToolButton::clicked, this, [this] { Guard([this] { spEnableTax1Click(); }); });
    connect(SpeedButton1, &QPushButton::clicked, this, [this] { Guard([this] { SpeedButton1Click(); }); });
    // The Receipts page shows the receipts of the invoice on screen, never another one's.
    connect(&Child_CDS, &TClientDataSet::scrolled, this, Guarded([this] { FollowReceipts(); }));
    connect(&Child_CDS, &TClientDataSet::refreshed, this, Guarded([this] { FollowReceipts(); }));
    // A change of page matters too, because FollowReceipts leaves the receipts closed while
    // another page is in front.
    connect(pg, &QTabWidget::currentChanged, this, Guarded([this] { FollowReceipts(); }));
    connect(dbGridReceipts, &QAbstractItemView::doubleClicked, this, [this] { Guard([this] { dbGridReceiptsDblClick(); }); });
    // Both notifiers are single objects shared by the program. Passing this window as the context
    // makes Qt drop the connections when the window is destroyed.
    connect(&TMultiTaxNotifier::instance(), &TMultiTaxNotifier::Changed, this, Guarded(this, &TfmArTran::MultiTaxChanged));
    connect(&TAmtPaidNotifier::instance(), &TAmtPaidNotifier::Changed, this,
            Guarded([this](const QList<qint64>& ids) { AmtPaidChanged(ids); }));

    // Printing: the grid's menu and the toolbar's "Preview" drop-down list the invoice templates.
    mnuPreviewInvoices = AddTemplateMenu(PopupDbGrid, QStringLiteral("Preview Invoices (Can be Multiple)"), 6, false);
    btnPreviewInvoices = new QToolButton(ToolBar2);
    btnPreviewInvoices->setObjectName(QStringLiteral("btnPreviewInvoices"));
    btnPreviewInvoices->setText(QStringLiteral("Preview"));
    btnPreviewInvoices->setToolButtonStyle(Qt::ToolButtonTextOnly);
    btnPreviewInvoices->setPopupMode(QToolButton::InstantPopup);
    auto* previewMenu = new QMenu(btnPreviewInvoices);
    previewMenu->setObjectName(QStringLiteral("PopupPreview"));
    actSetCompanyInfo = previewMenu->addAction(QStringLiteral("Set Company Info"));
    connect(actSetCompanyInfo, &QAction::triggered, this, Guarded([this] {
        // Page 1 of the options is the company page, where the address is edited.
        if (IMainWindow* m = MainWindowOf(this)) m->OpenOptionsPage(1);
    }));
    mnuPreviewSelected = AddTemplateMenu(previewMenu, QStringLiteral("Preview Selected Invoices"), 6, true);
    previewMenu->addSeparator();
    actSaveFacturX = previewMenu->addAction(QIcon::fromTheme(QStringLiteral("document-save-as")),
                                            QStringLiteral("Save as E-invoice (Factur-X / ZUGFeRD PDF)..."));
    actSaveXRechnung = previewMenu->addAction(QIcon::fromTheme(QStringLiteral("document-save-as")),
                                              QStringLiteral("Save as XRechnung (XML)..."));
    connect(actSaveFacturX, &QAction::triggered, this, Guarded([this] { SaveEInvoice(false); }));
    connect(actSaveXRechnung, &QAction::triggered, this, Guarded([this] { SaveEInvoice(true); }));
    // The same QAction objects go into the grid's menu and the toolbar's menu, so their text,
    // enabled state and handler cannot differ between the two.
    PopupDbGrid->addAction(actSaveFacturX);
    PopupDbGrid->addAction(actSaveXRechnung);
    previewMenu->addSeparator();
    actStatements = previewMenu->addAction(QIcon::fromTheme(QStringLiteral("document-print")),
                                           QStringLiteral("Statement of Account of Their Customers"));
    connect(actStatements, &QAction::triggered, this, Guarded([this] { PrintCustomerStatements(); }));
    PopupDbGrid->addAction(actStatements);
    btnPreviewInvoices->setMenu(previewMenu);
    // QList::value returns null when the toolbar has fewer than five actions, and insertWidget
    // then appends the button at the end.
    ToolBar2->insertWidget(ToolBar2->actions().value(4), btnPreviewInvoices);

    btnReminders = new QToolButton(ToolBar2);
    btnReminders->setObjectName(QStringLiteral("btnReminders"));
    btnReminders->setText(QStringLiteral("Reminders"));
    btnReminders->setToolTip(QStringLiteral("Payment reminders for overdue invoices"));
    btnReminders->setToolButtonStyle(Qt::ToolButtonTextOnly);
    btnReminders->setPopupMode(QToolButton::InstantPopup);
    auto* remindMenu = new QMenu(btnReminders);
    remindMenu->setObjectName(QStringLiteral("PopupReminders"));
    actRemindSelected = remindMenu->addAction(QStringLiteral("Send Payment Reminders (Customers of Selected Invoices)..."));
    actRemindSelected->setObjectName(QStringLiteral("actRemindSelected"));
    actRemindAll = remindMenu->addAction(QStringLiteral("Send Payment Reminders (All Customers)..."));
    actRemindAll->setObjectName(QStringLiteral("actRemindAll"));
    connect(actRemindSelected, &QAction::triggered, this, Guarded([this] { SendReminders(true); }));
    connect(actRemindAll, &QAction::triggered, this, Guarded([this] { SendReminders(false); }));
    btnReminders->setMenu(remindMenu);
    // The preview button inserted above now occupies index 4 on a toolbar that was long enough, so
    // index 5 puts this button directly after it.
    ToolBar2->insertWidget(ToolBar2->actions().value(5), btnReminders);
    PopupDbGrid->addSeparator();
    PopupDbGrid->addAction(actRemindSelected);
    PopupDbGrid->addAction(actRemindAll);

    InitControls();
    // Header values shown beside the line are not edited there.
    pnFkeyItemCurrency->SetReadOnly(true);
    pnItemXRate->SetReadOnly(true);
    // The notifier reports later changes only, so the current setting has to be applied once here.
    MultiTaxChanged(dm.Curr_MultiTax);
    SubPgCtrlSetAlighClient();
}

// The window shows either the second tax and its amount or the "+" button that offers to switch
// them on. The button is placed beside the second tax box, and the two are not visible together.
void TfmArTran::MultiTaxChanged(bool multiTax) {
    PnFkeyTax1->setVisible(multiTax);
    pnAmtTax1->setVisible(multiTax);
    spEnableTax1->setVisible(!multiTax);
}

// The inherited step runs first, and the header rules are then attached to the dataset that has
// just been opened.
void TfmArTran::Child_CDSAfterOpen() {
    TfmSalesDoc::Child_CDSAfterOpen();
    AttachArTranHeaderRules(DataModule(), Child_CDS);
}

void TfmArTran::Sub_CDSAfterOpen() {
    TfmSalesDoc::Sub_CDSAfterOpen();
    AttachArTranLineRules(Sub_CDS);
    // A product picked (through the lookup or quick add) brings its values once; leaving the
    // field again keeps a price typed by hand.
    Sub_CDS.FieldByName(QStringLiteral("IC_ITEM_ID"))->OnChange = [this](TField&) {
        ArTranItemPicked(DataModule(), Child_CDS, Sub_CDS);
    };
}

void TfmArTran::Sub_CDSAfterInsert() {
    TfmSalesDoc::Sub_CDSAfterInsert();
    // The inherited step may leave the dataset in another state than Insert; the line defaults are
    // then not written.
    if (Sub_CDS.State() != TDataSetState::Insert) return;
    ArTranLineAfterInsert(Sub_CDS);
    // A new line's lookup offers the customer's price level even before the field is entered.
    pnFkeyItemNoEnter();
}

// The status column is added while the dataset is still closed, and only to a list that has
// AMTTOTAL among its fields. With the dataset open this does nothing beyond the inherited step.
void TfmArTran::ListColumnsChanged() {
    TfmSalesDoc::ListColumnsChanged();
    if (!Child_CDS.Active() && Child_CDS.FindField(QStringLiteral("AMTTOTAL")))
        AddArStatusField(Child_CDS, DataModule().SQLConn_Main());
}

// Returns true when the cell has been painted here and false to leave it to the normal drawing.
// Columns other than the status go to the inherited method, and a status text without a colour of
// its own is drawn normally.
bool TfmArTran::DBGrid1DrawColumnCell(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& idx,
                                      const TField& field) {
    if (field.FieldName() != ArStatusField) return TfmSalesDoc::DBGrid1DrawColumnCell(p, opt, idx, field);
    const QColor colour = ArStatusColour(idx.data(Qt::DisplayRole).toString());
    if (!colour.isValid()) return false;
    // The option is const, so the changes are made on a copy. The style draws the text only when
    // HasDisplay is set along with it.
    QStyleOptionViewItem o(opt);
    o.text = idx.data(Qt::DisplayRole).toString();
    o.features |= QStyleOptionViewItem::HasDisplay;
    o.backgroundBrush = colour;
    // Selected rows keep the status colour readable: dark text on it, the selection as a frame.
    const bool selected = o.state & QStyle::State_Selected;
    o.state &= ~QStyle::State_Selected;
    o.palette.setColor(QPalette::Text, Qt::black);
    QStyle* style = o.widget ? o.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &o, p, o.widget);
    if (selected) {
        // The frame is two pixels wide and centred on its rectangle, so moving the rectangle in by
        // one pixel keeps it inside the cell. Saving and restoring the painter keeps this pen from
        // reaching the cells drawn next.
        p->save();
        p->setPen(QPen(opt.palette.color(QPalette::Highlight), 2));
        p->drawRect(opt.rect.adjusted(1, 1, -1, -1));
        p->restore();
    }
    return true;
}

// Opens one of the receivables lists in the grid. The caption and the SQL text are remembered
// after opening, and ShowArListCount later compares that text to tell whether the same list is
// still shown.
void TfmArTran::OpenArList(int list) {
    const auto l = static_cast<TArList>(list);
    QVariantList binds;
    // ArListWhere fills binds as well as returning the condition, so the two belong together and
    // go to OpenMasterWhere as a pair.
    const QString where = ArListWhere(l, QDate::currentDate(), binds);
    // Days overdue: the earliest due date leads (read in that order from the start); a title
    // click sorts as usual afterwards.
    SetNextOpenOrder(QStringLiteral("DUEDATE"));
    OpenMasterWhere(where, binds);
    Child_CDS.First();
    RefreshGridTitles(DBGrid1);
    ShowRecordCount();
    FArListCaption = ArListCaption(l);
    FArListSql = Child_CDS.CommandText();
    // The ShowRecordCount call above still compared against the list remembered before, so the
    // panel has to be written again now that the new caption and SQL are stored.
    ShowArListCount();
}

void TfmArTran::ShowArListCount() {
    // Only while the list is that receivables list (not a folder or a search opened since).
    if (!FArListCaption.isEmpty() && Child_CDS.Active() && Child_CDS.CommandText() == FArListSql)
        StatusPanels[2]->setText(FArListCaption + QStringLiteral(" (%1)").arg(RecordCountFigure(Child_CDS)));
}

// The inherited method writes its own status texts first; the receivables caption then replaces
// the text in its panel when such a list is open.
void TfmArTran::ShowRecordCount() {
    TfmSalesDoc::ShowRecordCount();
    ShowArListCount();
}

void TfmArTran::Child_NewExecute() {
    TfmSalesDoc::Child_NewExecute();
    // The inherited command may end without a new record. Setting the values below would then
    // reach an existing invoice, or a dataset that is not being edited.
    if (Child_CDS.State() != TDataSetState::Insert) return;
    const int folder = SelectedFolderId();
    // A negative folder number means that no folder is selected, and the tree field then keeps the
    // value it has.
    if (folder >= 0) Child_CDS.SetValue(QStringLiteral("SYS_TREEVIEW_ID"), folder);
    Child_CDS.SetValue(QStringLiteral("AR_TRANTYPE_ID"), 1);
    Child_CDS.SetValue(QStringLiteral("AR_TRANTYPE_FACTOR"), 0);
    Child_CDS.SetValue(QStringLiteral("SYS_USER_ID"), DataModule().Curr_User_ID);
    // The header page has to be in front before the invoice number gets the focus, because a
    // control on a hidden page cannot take it.
    pg->setCurrentIndex(0);
    pnInvoiceNo->SetFocus();
}

// Reacts to the notice that receipts have changed paid amounts, passing the invoice numbers on so
// that the rows in this list can show the new figures without a reopen.
void TfmArTran::AmtPaidChanged(const QList<qint64>& invoiceIds) {
    ShowInvoiceAmtPaid(DataModule().SQLConn_Main(), Child_CDS, invoiceIds);
}

// Runs when the timer of the constructor expires. The note is cleared unless a stored invoice is
// shown in browse state, because the check works from the invoice ID and the database, where edits
// in progress are not yet found.
void TfmArTran::RefreshEInvoiceIndicator() {
    if (!Child_CDS.Active() || Child_CDS.IsEmpty() || Child_CDS.State() != TDataSetState::Browse ||
        Child_CDS.FieldByName(QStringLiteral("ID"))->IsNull()) {
        lblEInvoice->clear();
        lblEInvoice->setToolTip(QString());
        return;
    }
    const qint64 id = Child_CDS.FieldByName(QStringLiteral("ID"))->AsLargeInt();
    // Deleted meanwhile (by another workstation): the note has nothing to tell, and says nothing
    // rather than an error box with every change of the list.
    if (DataModule().SelectFieldWhere(QStringLiteral("COUNT(ID)"), QStringLiteral("AR_TRAN"), {QStringLiteral("ID"), QString::number(id)})
            .toInt() == 0) {
        lblEInvoice->clear();
        lblEInvoice->setToolTip(QString());
        return;
    }
    // The note is checked against the Factur-X profile. SaveEInvoice checks again with the profile
    // being saved, so "ready" here does not answer for XRechnung.
    const std::vector<TEInvMissing> missing = EInvoiceMissing(DataModule().SQLConn_Main(), id, TEInvProfile::FacturX,
                                                              DataModule().Curr_MultiTax);
    if (missing.empty()) {
        lblEInvoice->setText(QStringLiteral("E-invoice: ready"));
        lblEInvoice->setStyleSheet(QStringLiteral("color: #1b6e20;"));
        lblEInvoice->setToolTip(QStringLiteral("This invoice can be saved as a Factur-X / ZUGFeRD e-invoice"));
        return;
    }
    QStringList lines;
    for (const TEInvMissing& m : missing) lines << m.Text();
    // The first few fields right here, every one in the tooltip.
    QString text = QStringLiteral("E-invoice: %1 field(s) to complete").arg(missing.size());
    // With five missing fields the label gives the count 5, three bullet lines and "...", while
    // the tooltip lists the five.
    for (int i = 0; i < std::min<int>(3, int(missing.size())); ++i)
        text += QStringLiteral("\n- %1: %2").arg(missing[size_t(i)].Window, missing[size_t(i)].Field);
    if (missing.size() > 3) text += QStringLiteral("\n...");
    lblEInvoice->setText(text);
    lblEInvoice->setStyleSheet(QStringLiteral("color: #b3261e;"));
    lblEInvoice->setToolTip(lines.join(QLatin1Char('\n')));
}

// Turns the selected invoices into their customers and prints statements for those. Each
// precondition is tested in turn and ends with its own message: there must be customers, a
// statement template and a registered print handler.
void TfmArTran::PrintCustomerStatements() {
    const QSqlDatabase db = DataModule().SQLConn_Main();
    const QString customers = StatementCustomersOf(db, ParseOrderInStr(GridSelectedIds(DBGrid1)));
    if (customers.isEmpty()) {
        Prompt::current().information(NoDocumentsText);
        return;
    }
    const qint64 templateId = StatementTemplateId(db);
    if (templateId == 0) {
        Prompt::current().error(QStringLiteral("There is no statement template"));
        return;
    }
    // The window does not print by itself but goes through a hook looked up by its kind. A program
    // that registers no handler gets this message instead of a call that does nothing.
    if (!ChildFormHooks().PrintTemplate.Any(Kind())) {
        Prompt::current().warning(QStringLiteral("Printing is not available in this program."));
        return;
    }
    ChildFormHooks().PrintTemplate.Call(Kind(), *this, templateId, customers);
}

// Returns the path written, or an empty string when the user cancels or a condition is not met.
// The invoice has to be in browse state, because the writers receive just its ID and work from the
// stored record.
QString TfmArTran::SaveEInvoice(bool xrechnung) {
    if (!Child_CDS.Active() || Child_CDS.IsEmpty() || Child_CDS.FieldByName(QStringLiteral("ID"))->IsNull()) {
        Prompt::current().information(QStringLiteral("Please select an invoice first"));
        return QString();
    }
    if (Child_CDS.State() != TDataSetState::Browse) {
        Prompt::current().information(QStringLiteral("Please save the invoice first"));
        return QString();
    }
    const qint64 id = Child_CDS.FieldByName(QStringLiteral("ID"))->AsLargeInt();
    QString no = Child_CDS.FieldByName(QStringLiteral("INVOICENO"))->AsString();
    // Nothing is asked or written for an invoice that lacks data: the list says what to complete.
    const std::vector<TEInvMissing> missing = EInvoiceMissing(DataModule().SQLConn_Main(), id,
        xrechnung ? TEInvProfile::XRechnung : TEInvProfile::FacturX, DataModule().Curr_MultiTax);
    if (!missing.empty()) {
        Prompt::current().warning(EInvoiceMissingText(no, missing));
        return QString();
    }
    // These characters are not allowed in Windows file names, so invoice 2024/001 is suggested as
    // 2024_001.pdf. The replacement comes after the warning above, which shows the number
    // unaltered.
    no.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|]")), QStringLiteral("_"));
    const QString ext = xrechnung ? QStringLiteral("xml") : QStringLiteral("pdf");
    const QString suggested = QDir(GetExePath() + QStringLiteral("UserData")).filePath(no + QLatin1Char('.') + ext);
    const QString path = Dialogs::current().saveFile(
        this, xrechnung ? QStringLiteral("Save as XRechnung") : QStringLiteral("Save as E-invoice"), suggested,
        xrechnung ? QStringLiteral("XML (*.xml)") : QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty()) return QString();
    // XRechnung is a plain XML file, while Factur-X is a PDF that carries the invoice data. A
    // failure in either writer leaves by exception, so a returned path means the call completed.
    if (xrechnung)
        WriteEInvoiceXml(DataModule(), id, TEInvProfile::XRechnung, path);
    else
        WriteFacturXPdf(DataModule(), id, 0, path);
    return path;
}

// A null pointer in place of the lines tells SaveArTran to save the header alone, which happens
// when the window has no detail or its dataset is closed.
void TfmArTran::SaveDoc() {
    // Header, lines, stored totals and the currency's default rate stand or fall together.
    SaveArTran(DataModule(), Child_CDS, HasDetail() && Sub_CDS.Active() ? &Sub_CDS : nullptr);
}

// Watches the product box without consuming its events; the inherited filter receives each of them
// and gives the result.
bool TfmArTran::eventFilter(QObject* o, QEvent* e) {
    if (o == pnFkeyItemNo->BtnEdit()) {
        // The box also loses the focus to its own list or to a dialog. Treating that as leaving
        // would exchange the lookup SQL while the user is still choosing, so an active popup or
        // modal window suppresses the step.
        if (e->type() == QEvent::FocusIn) Guard([this] { pnFkeyItemNoEnter(); });
        else if (e->type() == QEvent::FocusOut && !QApplication::activeModalWidget() && !QApplication::activePopupWidget())
            Guard([this] { pnFkeyItemNoExit(); });
    }
    return TfmSalesDoc::eventFilter(o, e);
}

// The SQL is built from the current invoice, so it is set on each entry, as the customer may have
// changed since. Setting it does not reload the box; RefreshLookupSQL does that.
void TfmArTran::pnFkeyItemNoEnter() {
    if (!Child_CDS.Active() || Child_CDS.IsEmpty()) return;
    pnFkeyItemNo->SetLookupSQL(ArTranItemLookupSql(DataModule(), Child_CDS));
    pnFkeyItemNo->RefreshLookupSQL();
}

// Returns the box to the same general lookup that the constructor gave it. Outside an edit of the
// lines the SQL is left alone.
void TfmArTran::pnFkeyItemNoExit() {
    if (!DetailEditing()) return;
    pnFkeyItemNo->SetLookupSQL(IcItemLookupSql(0));
    pnFkeyItemNo->RefreshLookupSQL();
}

void TfmArTran::SpeedButton1Click() {
    const std::optional<qint64> id = InvoiceOnScreen();
    // The record is read again only when the load reports success and the header is not being
    // edited, because a refresh would collide with values typed but not saved.
    if (LoadReceiptCDSAndUpdateAmtPaid(DataModule(), Receipt_CDS, id) && !MasterEditing())
        Child_CDS.RefreshRecord();  // shows the paid amount just recomputed
}

// Gives the ID of the invoice whose receipts may be shown. A closed or empty list, a new record
// and a missing ID all give no value, which callers treat as "no receipts".
std::optional<qint64> TfmArTran::InvoiceOnScreen() const {
    // An unsaved invoice has no receipts.
    if (!Child_CDS.Active() || Child_CDS.IsEmpty() || MasterInserting()) return std::nullopt;
    const TField* f = Child_CDS.FieldByName(QStringLiteral("ID"));
    if (f->IsNull()) return std::nullopt;
    return f->AsLargeInt();
}

// Called after each scroll, refresh and change of page, so it first finds out whether there is
// anything to do. The first parameter of Receipt_CDS tells which invoice the receipts were loaded
// for: with 7 there and invoice 7 on screen nothing is read again.
void TfmArTran::FollowReceipts() {
    const std::optional<qint64> id = InvoiceOnScreen();
    const QVariant shown = Receipt_CDS.Active() && !Receipt_CDS.Params().isEmpty() ? Receipt_CDS.Params().front() : QVariant();
    // Two cases count as the same: equal IDs, or no invoice on screen while the open dataset has a
    // null parameter. A closed dataset does not match, which is how the receipts get loaded when
    // their page comes to the front.
    const bool same = Receipt_CDS.Active() && (id ? !shown.isNull() && shown.toLongLong() == *id : shown.isNull());
    if (same) return;
    // Read when the page is in front; else closed until it is.
    if (pg->currentWidget() == pgTsReceipts) OpenArTranReceipts(DataModule(), Receipt_CDS, id);
    else Receipt_CDS.Close();
}

// Finds the receipts window through FCBTran or, when that is not set, through the main window. If
// neither has one, the double click has no effect.
void TfmArTran::dbGridReceiptsDblClick() {
    const std::optional<qint64> id = ArTranReceiptToOpen(Receipt_CDS);
    if (!id) return;
    IMainWindow* m = MainWindowOf(this);
    TfmChild* receipts = FCBTran;
    if (!receipts && m) receipts = qobject_cast<TfmChild*>(m->WindowOf(IMainWindow::TRecordWindow::CBTran));
    if (!receipts) return;
    // Bring it up first: its first bring-up opens a folder, which would replace the one receipt.
    if (m) m->BringUpWindow(IMainWindow::TRecordWindow::CBTran);
    receipts->OpenMasterWhere(QStringLiteral("ID=") + QString::number(*id));
    // The receipt may have been deleted since the list was loaded; the empty result is reported so
    // that the user does not face a blank window without a reason.
    if (receipts->Child_CDS.IsEmpty())
        Prompt::current().information(QStringLiteral("Cannot find receipt ID:") + QString::number(*id));
}

// Does nothing when the window is not inside a main window, as the other calls through
// MainWindowOf do.
void TfmArTran::OpenOptions(int page) {
    if (IMainWindow* m = MainWindowOf(this)) m->OpenOptionsPage(page);
}

void TfmArTran::PnFkey1BtnNewClick() {
    // The invoice dataset is handed over so that the quick-add step can work on the current
    // invoice; the product button does the same with the lines.
    if (IMainWindow* m = MainWindowOf(this)) m->QuickAddArAcct(Child_CDS);
}
// The numbers are the pages of the options window as TSysOptionsCore::NodeCaption lists them: 2 is
// Tax Rates and 4 is Currencies.
void TfmArTran::PnFkey2BtnNewClick() { OpenOptions(2); }
void TfmArTran::PnFkey3BtnNewClick() { OpenOptions(4); }
void TfmArTran::pnFkeyItemNoBtnNewClick() {
    if (IMainWindow* m = MainWindowOf(this)) m->QuickAddProd(Sub_CDS);
}
void TfmArTran::spEnableTax1Click() { EnableSecondTax(DataModule()); }

// Plans the reminders, shows them for confirmation and then queues them. The result is false only
// when the real run reports a failure; refusing, cancelling or having nothing to send returns
// true.
bool TfmArTran::SendReminders(bool selectedOnly) {
    // The run writes the reminder level on invoices: one being edited here would then fail its save.
    if (MasterEditing() || DetailEditing()) {
        Prompt::current().information(QStringLiteral("Record in editing mode, please save or cancel the editing first."));
        return true;
    }
    // An empty set stands for all customers. This is why a selection that yields no customer has
    // to stop below: carried on, it would address everybody.
    QSet<qint64> customers;
    if (selectedOnly) {
        if (!Child_CDS.Active() || Child_CDS.IsEmpty()) return true;
        const int acct = Child_CDS.FieldByName(QStringLiteral("AR_ACCT_ID"))->Index();
        // The customer is taken from the loaded list, not from the database, and rows without one
        // are passed over. The set merges repeats, so three invoices of one customer count once.
        for (const QString& s : GridSelectedIds(DBGrid1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const int at = Child_CDS.Find({QStringLiteral("ID")}, {s.toLongLong()});
            if (at >= 0 && !Child_CDS.ValueAt(at, acct).isNull()) customers.insert(Child_CDS.ValueAt(at, acct).toLongLong());
        }
        if (customers.isEmpty()) {
            Prompt::current().information(QStringLiteral("The selected invoices have no customer."));
            return true;
        }
    }
    // What would go, first: the user sees the mails before anything is written.
    QStringList plan;
    // The callback writes into plan through a reference, so plan has to be declared before the run
    // and outlive it. The lines it collects are shown even when no mail is due.
    TReminderRun dry(DataModule(), [&plan](const QString& line) { plan << line; });
    dry.Customers = customers;
    const std::vector<TReminderMail> mails = dry.Plan();
    if (mails.empty()) {
        plan << QStringLiteral("No payment reminder is due.");
        Prompt::current().information(plan.join(QLatin1Char('\n')));
        return true;
    }
    QStringList lines = plan;
    constexpr int Shown = 15;
    // At most fifteen mails are listed to keep the dialog on the screen: with 20 planned, fifteen
    // lines are followed by "... and 5 more".
    for (size_t i = 0; i < mails.size() && i < Shown; ++i) lines << ReminderWouldSendText(mails[i]);
    if (mails.size() > Shown) lines << QStringLiteral("... and %1 more").arg(mails.size() - Shown);
    lines << QString() << QStringLiteral("Save these %1 reminder mails to the Outbox?").arg(mails.size());
    if (!Prompt::current().confirm(lines.join(QLatin1Char('\n')))) return true;
    QStringList log;
    // The real run is a new object with the same customers and a log of its own, so the planning
    // lines do not appear again in the final message.
    TReminderRun run(DataModule(), [&log](const QString& line) { log << line; });
    run.Customers = customers;
    const bool ok = run.Run(false);
    // The invoices now carry their reminder level; a list holding the user's edits is left alone.
    if (run.Queued() > 0 && Child_CDS.State() == TDataSetState::Browse && Child_CDS.ChangeCount() == 0) Child_CDS.Refresh(true);
    if (log.size() > Shown + 1) log = log.mid(0, Shown) << QStringLiteral("...") << log.last();
    if (ok)
        Prompt::current().information(log.join(QLatin1Char('\n')));
    else
        Prompt::current().warning(log.join(QLatin1Char('\n')));
    return ok;
}
