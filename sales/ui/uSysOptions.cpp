/*
 * Runs the options dialog over the lists held in Core. The constructor binds data sources to those
 * lists, builds one page per tree entry, connects the signals and opens Core last; SelectNode then
 * keeps the tree, the page stack and Core on the same page. Most fields are bound to the lists,
 * while the reminder boxes are copied to and from Core by hand. Saving first moves the text of the
 * boxes into the records and then lets Core write. On the way out the destructor takes the
 * controls down before Core, whose lists they show.
 */
#include "sales/ui/uSysOptions.h"
#include "controls/ui/uPnDbEdit.h"
#include "controls/ui/uPnDbMemo.h"
#include "core/Prompt.h"
#include "core/uDmMain.h"
#include "core/uGuard.h"
#include "core/uSettings.h"
#include "data/uDataSource.h"
#include "records/ui/uDbGrid.h"
#include "sales/ui/uSalesCtrls.h"
#include "sales/ui/uSalesPages.h"
#include <QComboBox>
#include <QEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QIntValidator>
#include <QLabel>
#include <QPushButton>
#include <QGridLayout>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// The text wraps but the height is fixed, so anything longer than one line needs a larger h, as
// the numbering example does with 200.
QLabel* Note(QWidget* parent, const QString& text, int x, int y, int w, int h = 20) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setGeometry(x, y, w, h);
    return l;
}

// Sets the caption explicitly, so the label need not follow the field name: COUNTRYCODE reads
// "Country Code (e.g. DE)".
TPnDbEdit* Edit(QWidget* parent, TDataSource* src, const QString& field, const QString& caption, int x, int y, int w) {
    TPnDbEdit* c = MakePnDbEdit(parent, src, field, x, y, w);
    c->SetCaption(caption);
    return c;
}
}  // namespace

TfmSysOptions::TfmSysOptions(TdmMain& dm, QWidget* parent) : QDialog(parent), Core(dm), FDm(dm) {
    setObjectName(QStringLiteral("fmSysOptions"));
    setFont(QFont(QStringLiteral("Segoe UI"), 9));  // the standard form font
    // The data sources come before the pages, because the Build methods hand them to the controls
    // they create.
    TableNo_DS = new TDataSource(this, &Core.TableNo_CDS);
    Sys_DS = new TDataSource(this, &Core.Sys_CDS);
    No_DS = new TDataSource(this, &Core.No_CDS);
    Address_DS = new TDataSource(this, &Core.Address_CDS);

    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setFixedWidth(150);
    PageControl1 = new QStackedWidget(this);  // pages without tabs
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // The order of the pages is the node number used throughout: 0 general, 1 company, 2 tax, 3
    // mail accounts, 4 currencies, 5 reminders. SelectNode uses one number for the tree entry, the
    // stack and Core, so a page inserted here must get the same place in TSysOptionsCore.
    PageControl1->addWidget(BuildGeneral());
    PageControl1->addWidget(BuildCompany());
    PageControl1->addWidget(BuildTax());
    TabMailAccounts = new QWidget;
    TabMailAccounts->setObjectName(QStringLiteral("TabMailAccounts"));
    PageControl1->addWidget(TabMailAccounts);
    PageControl1->addWidget(BuildCurrency());
    PageControl1->addWidget(BuildReminders());
    for (int i = 0; i < TSysOptionsCore::PageCount; ++i)
        new QTreeWidgetItem(TreeView1, QStringList{TSysOptionsCore::NodeCaption(i)});

    btnSave = new QPushButton(QStringLiteral("Save"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnClose);
    auto* body = new QHBoxLayout;
    body->addWidget(TreeView1);
    body->addWidget(PageControl1, 1);
    auto* top = new QVBoxLayout(this);
    top->addLayout(body, 1);
    top->addLayout(buttons);
    resize(820, 520);

    // Following the current item rather than clicks makes the arrow keys and SelectNode's own
    // setCurrentItem take the same path. The item can be null when the tree has no current entry.
    connect(TreeView1, &QTreeWidget::currentItemChanged, this, Guarded([this](QTreeWidgetItem* item, QTreeWidgetItem*) {
        if (item) SelectNode(TreeView1->indexOfTopLevelItem(item));
    }));
    connect(btnSave, &QPushButton::clicked, this, Guarded([this] { btnSaveClick(); }));
    // TabMailAccounts exists by now, still empty, and the subscribers can put their controls on
    // it. They are called once per window, so they must have subscribed before it is made.
    MailAccountsPageHooks().Call(QString(), *this, FDm);
    // Closing drops whatever was not saved: the lists die with the window.
    connect(btnClose, &QPushButton::clicked, this, Guarded([this] { reject(); }));
    connect(btnRefresh, &QPushButton::clicked, this, Guarded([this] { btnRefreshClick(); }));

    // No counter yet (no invoice numbered under this prefix): nothing to overwrite.
    Core.No_CDS.AfterOpen = [this](TClientDataSet& ds) { pnRUNNO->SetReadOnly(ds.IsEmpty()); };
    // The reminder boxes are not bound to a data source, so each opening of the list has to copy
    // its values into them.
    Core.Reminder_CDS.AfterOpen = [this](TClientDataSet&) { ShowReminderLevels(); };
    // Comes last: the handlers above and the controls they touch must be in place before the first
    // load.
    Core.Open();
}

TfmSysOptions::~TfmSysOptions() {
    // The watched controls die one after another below, each sending focus events on its way:
    // the filter must not look at the ones already gone.
    for (QObject* o : {static_cast<QObject*>(FPrefixEdit), static_cast<QObject*>(TaxGrid), static_cast<QObject*>(CurrencyGrid)})
        if (o) o->removeEventFilter(this);
    // With the pointers cleared, the comparisons in eventFilter match no object any more.
    FPrefixEdit = nullptr;
    TaxGrid = CurrencyGrid = nullptr;
    // The grids and boxes show the lists of Core: they go before it does.
    hide();
    // Core is a member and dies right after this body, whereas QWidget's own destructor would
    // delete the children only later, so they are deleted here. The search is limited to direct
    // children because each of them deletes its own; a recursive list would still hold widgets
    // already gone.
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
}

QWidget* TfmSysOptions::BuildGeneral() {
    auto* p = new QWidget;
    p->setObjectName(QStringLiteral("TabGeneral"));
    Note(p, QStringLiteral("Auto Invoice Numbering Pattern: Prefix (if any) + Number of Digits"), 10, 10, 560);
    // Prefix and digits belong to one list and the running number to another, which is why a
    // changed prefix needs the Refresh button to bring up its number.
    pnPREFIX0 = Edit(p, TableNo_DS, QStringLiteral("PREFIX0"), QStringLiteral("Prefix"), 10, 40, 160);
    Note(p, QStringLiteral("+"), 182, 60, 14);
    pnDIGIT = Edit(p, TableNo_DS, QStringLiteral("DIGIT"), QStringLiteral("Number of Digits"), 200, 40, 120);
    // The edit is the validator's parent and deletes it.
    pnDIGIT->DbEdit()->setValidator(new QIntValidator(0, TSysOptionsCore::MaxDigits, pnDIGIT->DbEdit()));  // digits only
    pnRUNNO = Edit(p, No_DS, QStringLiteral("RUNNO"), QStringLiteral("Initial No."), 10, 95, 160);
    btnRefresh = new QPushButton(QStringLiteral("Refresh"), p);
    btnRefresh->setObjectName(QStringLiteral("btnRefresh"));
    btnRefresh->setToolTip(QStringLiteral("Refresh the initial no if you have changed the prefix"));
    btnRefresh->setGeometry(182, 112, 90, 24);
    btnRefresh->hide();  // shown once the prefix box is left
    // The inner edit is watched, not the captioned control around it, since the inner one gets the
    // focus events.
    FPrefixEdit = pnPREFIX0->DbEdit();
    FPrefixEdit->installEventFilter(this);
    const QStringList example = {QStringLiteral("Examples:"),
                                 QString(),
                                 QStringLiteral("Prefix='ABC', Digits=3 will get"),
                                 QStringLiteral("ABC001"),
                                 QStringLiteral("ABC002"),
                                 QStringLiteral("ABC003 ... as auto running invoice numbers"),
                                 QString(),
                                 QStringLiteral("Prefix='SA', Digits=4 will get"),
                                 QStringLiteral("SA0001"),
                                 QStringLiteral("SA0002"),
                                 QStringLiteral("SA0003 ... as auto running invoice numbers")};
    QLabel* ex = Note(p, example.join('\n'), 10, 150, 400, 200);
    ex->setObjectName(QStringLiteral("lbExample"));
    ex->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The worksheet's door is the administrator's: so is its password.
    btnWorksheetPassword = new QPushButton(QStringLiteral("SQL Worksheet Password..."), p);
    btnWorksheetPassword->setObjectName(QStringLiteral("btnWorksheetPassword"));
    btnWorksheetPassword->setToolTip(QStringLiteral("Change the password that opens the SQL worksheet"));
    btnWorksheetPassword->setGeometry(10, 370, 220, 26);
    // Decided once, while the page is built. A child hidden explicitly stays hidden when its page
    // is shown.
    btnWorksheetPassword->setVisible(FDm.Curr_User_ID == 0);
    connect(btnWorksheetPassword, &QPushButton::clicked, this,
            Guarded([this] { AskNewWorksheetPassword(FDm.Curr_User_ID); }));
    return p;
}

QWidget* TfmSysOptions::BuildCompany() {
    auto* p = new QWidget;
    p->setObjectName(QStringLiteral("TabCompany"));
    cbAddress = new QComboBox(p);
    cbAddress->setObjectName(QStringLiteral("cbAddress"));
    cbAddress->addItems({QStringLiteral("Main Address"), QStringLiteral("Second Address"), QStringLiteral("Third Address")});
    // The box still counts while hidden: SelectNode passes its index to Core. Adding items to an
    // empty combo box makes the first one current, so the index is 0, the main address.
    cbAddress->hide();
    pnNAME = Edit(p, Address_DS, QStringLiteral("NAME"), QStringLiteral("Name"), 10, 10, 400);
    pnADDRESS = MakePnDbMemo(p, Address_DS, QStringLiteral("ADDRESS"), 10, 55, 400, 70);
    pnADDRESS->SetCaption(QStringLiteral("Address"));
    pnADDRESS->setToolTip(QStringLiteral("Address"));
    pnZIPCODE = Edit(p, Address_DS, QStringLiteral("ZIPCODE"), QStringLiteral("Zip Code"), 10, 130, 195);
    pnMOBILENO = Edit(p, Address_DS, QStringLiteral("MOBILENO"), QStringLiteral("Mobile No."), 215, 130, 195);
    pnPHONENO = Edit(p, Address_DS, QStringLiteral("PHONENO"), QStringLiteral("Phone No."), 10, 175, 195);
    pnNOTE1 = Edit(p, Address_DS, QStringLiteral("NOTE1"), QStringLiteral("Note 1"), 215, 175, 195);
    pnNOTE2 = Edit(p, Address_DS, QStringLiteral("NOTE2"), QStringLiteral("Note 2"), 10, 220, 400);
    pnREMARKS = MakePnDbMemo(p, Address_DS, QStringLiteral("REMARKS"), 10, 265, 400, 70);
    pnREMARKS->SetCaption(QStringLiteral("Remarks"));
    // The second column has its own row step of 45: the IBAN, for example, sits at 10 + 2 * 45 =
    // 100.
    const int c2 = 430, r = 45;
    pnVATID = Edit(p, Address_DS, QStringLiteral("VATID"), QStringLiteral("VAT ID"), c2, 10, 200);
    pnREGNO = Edit(p, Address_DS, QStringLiteral("REGNO"), QStringLiteral("Company Registration"), c2, 10 + r, 200);
    pnIBAN = Edit(p, Address_DS, QStringLiteral("IBAN"), QStringLiteral("IBAN"), c2, 10 + 2 * r, 200);
    pnBIC = Edit(p, Address_DS, QStringLiteral("BIC"), QStringLiteral("BIC"), c2, 10 + 3 * r, 200);
    pnEMAIL = Edit(p, Address_DS, QStringLiteral("EMAIL"), QStringLiteral("E-mail"), c2, 10 + 4 * r, 200);
    pnURL = Edit(p, Address_DS, QStringLiteral("URL"), QStringLiteral("Web Site"), c2, 10 + 5 * r, 200);
    Note(p, QStringLiteral("(These fields will be available to be selected in invoice template)"), 10, 345, 560);
    pnCITY = Edit(p, Address_DS, QStringLiteral("CITY"), QStringLiteral("City"), 10, 375, 195);
    pnCOUNTRYCODE = Edit(p, Address_DS, QStringLiteral("COUNTRYCODE"), QStringLiteral("Country Code (e.g. DE)"), 215, 375, 195);
    return p;
}

// Shared by the tax and currency pages. The grid works directly on a list of Core without a data
// source, so its edits do not pass through UpdateRecords.
TDBGrid* TfmSysOptions::MakeGrid(QWidget* parent, TClientDataSet* ds) {
    auto* g = new TDBGrid(parent);
    g->SetDataSet(ds);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    // A single click just selects; editing starts with a double click, the platform's edit key or
    // typing.
    g->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                       QAbstractItemView::AnyKeyPressed);
    g->installEventFilter(this);  // Insert adds a row
    // Every load fits the columns to the names and rates shown.
    connect(g->Model(), &QAbstractItemModel::modelReset, this, Guarded([g] { SetColumnWidthsByContent(g); }));
    return g;
}

QWidget* TfmSysOptions::BuildTax() {
    auto* p = new QWidget;
    p->setObjectName(QStringLiteral("TabTax"));
    auto* l = new QVBoxLayout(p);
    TaxGrid = MakeGrid(p, &Core.Tax_CDS);
    TaxGrid->setObjectName(QStringLiteral("TaxGrid"));
    l->addWidget(TaxGrid, 1);
    auto* note = new QLabel(QStringLiteral("You can directly edit the data, set [Tax Inclusive] as 1 to use tax inclusive "
                                           "prices, press Insert to add new"), p);
    note->setWordWrap(true);
    l->addWidget(note);
    // This option is a field of Sys_CDS and not of the tax list above it, so it reaches the record
    // through Sys_DS.
    cbMultiTax = new TDbCheckBox(
        QStringLiteral("Enable Multiple Tax (ie. Use two taxes, for example use both national tax and provincial tax)"), p);
    cbMultiTax->setObjectName(QStringLiteral("cbMultiTax"));
    cbMultiTax->SetDataSource(Sys_DS);
    cbMultiTax->SetDataField(QStringLiteral("MULTITAX"));
    l->addWidget(cbMultiTax);
    return p;
}

QWidget* TfmSysOptions::BuildCurrency() {
    auto* p = new QWidget;
    p->setObjectName(QStringLiteral("TabCurrency"));
    auto* l = new QVBoxLayout(p);
    CurrencyGrid = MakeGrid(p, &Core.Currency_CDS);
    CurrencyGrid->setObjectName(QStringLiteral("CurrencyGrid"));
    l->addWidget(CurrencyGrid, 1);
    l->addWidget(new QLabel(QStringLiteral("(You can directly edit the data values, press Insert key to insert new currencies)"), p));
    l->addWidget(new QLabel(QStringLiteral("First record (ID=0) should be your home/base currency"), p));
    return p;
}

// The list is a local static, made on the first call. Code that subscribes during start-up
// therefore finds it ready whatever the order in which source files are initialised, and all
// options windows share it.
TSubscribers<void(TfmSysOptions&, TdmMain&)>& TfmSysOptions::MailAccountsPageHooks() {
    static TSubscribers<void(TfmSysOptions&, TdmMain&)> hooks;
    return hooks;
}

int TfmSysOptions::CurrentNode() const { return PageControl1->currentIndex(); }

// Works in two passes when the tree is elsewhere. With entry 0 current, SelectNode(2) sets entry 2
// and returns; the tree's signal calls SelectNode(2) again, the entry now matches, and the page is
// switched. A click enters at the second pass. A node that does not exist changes nothing.
void TfmSysOptions::SelectNode(int node) {
    if (!TSysOptionsCore::PageExists(node)) return;
    if (QTreeWidgetItem* item = TreeView1->topLevelItem(node); item && TreeView1->currentItem() != item) {
        TreeView1->setCurrentItem(item);  // comes back here through the tree's signal
        return;
    }
    // Core must know the address before SelectPage acts on the page.
    Core.AddressIndex = cbAddress->currentIndex();
    // The test is on the page being opened, not the one being left: an address under edit is put
    // into its record before Core turns to that page.
    if (node == 1 && Address_DS->Editing()) Address_DS->UpdateRecord();
    Core.SelectPage(node);
    PageControl1->setCurrentIndex(node);
    setWindowTitle(QStringLiteral("Options - ") + TSysOptionsCore::NodeCaption(node));
}

// Moves what was typed into the bound controls to their records. Without it the text of a box that
// still has the focus could be missed, as clicking a button need not take the focus everywhere.
// Sources that are not in an edit state are passed over.
void TfmSysOptions::UpdateRecords() {
    for (TDataSource* ds : {TableNo_DS, Sys_DS, No_DS, Address_DS})
        if (ds->Editing()) ds->UpdateRecord();
}

// The message depends on Core.Save() returning true, and the window stays open either way.
void TfmSysOptions::btnSaveClick() {
    UpdateRecords();
    if (Core.Save()) Prompt::current().information(OptionsSavedText);
}

void TfmSysOptions::btnRefreshClick() {
    // The prefix just typed has to be in its record first, since Core sees its lists and not the
    // boxes.
    UpdateRecords();
    Core.RefreshInitialNo();
}

bool TfmSysOptions::eventFilter(QObject* o, QEvent* e) {
    // Leaving the box is enough, whether or not the prefix changed. The event is not consumed, so
    // the edit still handles its loss of focus.
    if (o == FPrefixEdit && e->type() == QEvent::FocusOut) btnRefresh->show();
    // The grid pointers are null before their pages are built and again during destruction;
    // testing o keeps a null from matching them.
    if (o && (o == TaxGrid || o == CurrencyGrid) && e->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(e)->key() == Qt::Key_Insert) {
        // The cast holds because o was just found equal to one of the two TDBGrid pointers.
        auto* grid = static_cast<TDBGrid*>(o);
        GuardCall([grid] {
            if (TClientDataSet* ds = grid->DataSet(); ds && ds->Active()) ds->Append();
        });
        // The key is consumed even when the list is closed and no row was added, so the grid does
        // not act on Insert itself.
        return true;
    }
    return QDialog::eventFilter(o, e);
}

// The page is checked before the window is made, since SelectNode would ignore a wrong number
// silently. The dialog lives on the stack: exec() blocks until it is closed, and its lists go with
// it on return.
void SetSysOptions(TdmMain& dm, int page, QWidget* parent) {
    if (!TSysOptionsCore::PageExists(page)) {
        Prompt::current().information(TSysOptionsCore::PageNotAvailableText(page));
        return;
    }
    TfmSysOptions fm(dm, parent);
    fm.SelectNode(page);
    fm.exec();
}

QWidget* TfmSysOptions::BuildReminders() {
    auto* p = new QWidget;
    p->setObjectName(QStringLiteral("TabReminders"));
    auto* top = new QVBoxLayout(p);
    auto* note = new QLabel(QStringLiteral("A payment reminder goes to a customer once an overdue invoice has reached a level not sent "
                                           "yet: one mail per customer from the template of the highest level reached, with the "
                                           "statement of account attached. Set the days to 0 to switch a level off. Customers "
                                           "marked \"No reminders\" never get one."), p);
    note->setWordWrap(true);
    top->addWidget(note);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Level"), p), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Days past due"), p), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Mail template"), p), 0, 2);
    // Read once while the page is built, so templates added while the window is open do not appear
    // in the boxes.
    const QList<QPair<qint64, QString>> templates = ReminderTemplateChoices(FDm.SQLConn_Main());
    for (int i = 0; i < ReminderLevelCount; ++i) {
        lbReminderLevel[size_t(i)] = new QLabel(p);
        lbReminderLevel[size_t(i)]->setObjectName(QStringLiteral("lbReminderLevel%1").arg(i + 1));
        auto* days = new QSpinBox(p);
        days->setObjectName(QStringLiteral("edReminderDays%1").arg(i + 1));
        days->setRange(0, 3650);
        // Qt shows the special text at the minimum of the range, so 0 reads "off" instead of "0
        // days".
        days->setSpecialValueText(QStringLiteral("off"));
        days->setSuffix(QStringLiteral(" days"));
        auto* tmpl = new QComboBox(p);
        tmpl->setObjectName(QStringLiteral("cbReminderTemplate%1").arg(i + 1));
        // The first entry stands for no template and carries id 0; ShowReminderLevels relies on it
        // being at index 0.
        tmpl->addItem(QStringLiteral("(none)"), QVariant(qint64(0)));
        for (const auto& [id, caption] : templates) tmpl->addItem(caption, QVariant(id));
        edReminderDays[size_t(i)] = days;
        cbReminderTemplate[size_t(i)] = tmpl;
        grid->addWidget(lbReminderLevel[size_t(i)], i + 1, 0);
        grid->addWidget(days, i + 1, 1);
        grid->addWidget(tmpl, i + 1, 2);
        // Levels count from 1 and array places from 0, so place 0 holds level 1, in grid row 1
        // below the headings. The handler captures a copy, as the loop is long over when it runs.
        const int level = i + 1;
        auto changed = Guarded([this, level, days, tmpl] {
            // Either box writes both values of its level, so Core gets the days and the template
            // together. The flag holds this back while the boxes are being filled from Core.
            if (!FShowingReminders) Core.SetReminderLevel(level, days->value(), tmpl->currentData().toLongLong());
        });
        connect(days, qOverload<int>(&QSpinBox::valueChanged), this, [changed](int) { changed(); });
        connect(tmpl, qOverload<int>(&QComboBox::currentIndexChanged), this, [changed](int) { changed(); });
    }
    grid->setColumnStretch(2, 1);
    top->addLayout(grid);
    top->addWidget(new QLabel(QStringLiteral("The templates are edited in the mail templates window (My Templates)."), p));
    top->addStretch(1);
    return p;
}

void TfmSysOptions::ShowReminderLevels() {
    // Setting a box sends the same signal as a user's change. Say level 1 comes with 14 days and
    // template 7 while its box still shows "(none)": without the flag, setValue(14) would at once
    // store 14 with template 0.
    FShowingReminders = true;
    const std::vector<TReminderLevel> levels = Core.ReminderLevelsShown();
    for (int i = 0; i < ReminderLevelCount; ++i) {
        // The list must have at least ReminderLevelCount entries, in the order of the boxes, as
        // the index is not checked.
        const TReminderLevel& l = levels[size_t(i)];
        lbReminderLevel[size_t(i)]->setText(QStringLiteral("%1. %2").arg(l.Level).arg(l.Name));
        edReminderDays[size_t(i)]->setValue(l.Days);
        // findData gives -1 for an id that is not among the choices, and the box then shows
        // "(none)". This changes the display alone; the flag keeps it from being written to Core.
        const int at = cbReminderTemplate[size_t(i)]->findData(QVariant(l.TemplateId));
        cbReminderTemplate[size_t(i)]->setCurrentIndex(at < 0 ? 0 : at);
    }
    FShowingReminders = false;
}
