/*
 * Builds the main frame: shared actions in menus and tool bar, an MDI area for the record windows,
 * and a bottom bar with a button for each open one. The action is the key that ties these
 * together: FForms maps it to its window, the window carries it back in a property, and rights are
 * judged by its caption. Record windows are registered once and hidden when closed. After each
 * login LoginFinalize() loads settings, resets and applies the rights and refreshes the welcome
 * page. Options, reports, the dictionary and other features are reached through hooks set from
 * outside.
 */
#include "core/ui/uMain.h"
#include "core/uGuard.h"
#include "core/DbError.h"
#include "core/Prompt.h"
#include "core/uDmMain.h"
#include "core/uDbPatch.h"
#include "core/uHelp.h"
#include "core/uPendingEdits.h"
#include "core/uLibProc.h"
#include "core/uSettings.h"
#include "core/uShutdown.h"
#include "core/uWorkers.h"
#include "core/ui/uDefault.h"
#include "core/ui/uLogin.h"
#include "core/ui/uTip.h"
#include "data/uClientDataSet.h"
#include "records/uFieldMeta.h"
#include <QAction>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSqlQuery>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// Links objects in two directions: on a record window it holds the window's action, on a
// bottom-bar button it holds the window.
const char* kFormProperty = "invoiceChildForm";
// Marks separators and entries the access-rights editor leaves out.
const char* kNoRights = "invoiceNoRights";
}  // namespace

// There is no default branch, so a compiler can warn when a new TRecordWindow value is not
// handled. Callers have to cope with nullptr, as BringUpWindow() does.
QAction* TfmMain::actionOf(TRecordWindow which) const {
    switch (which) {
    case TRecordWindow::Cust: return CustRelation_Cust;
    case TRecordWindow::Supplier: return CustRelation_Supplier;
    case TRecordWindow::Product: return Prod_Product;
    case TRecordWindow::ICBatch: return IC_Batch;
    case TRecordWindow::ArTran: return Ar_Tran;
    case TRecordWindow::CBAcct: return Sales_CBAcct;
    case TRecordWindow::CBTran: return Sales_CBTran;
    case TRecordWindow::DoTemplate: return Template_Do;
    case TRecordWindow::UserTodo: return System_UserTodo;
    case TRecordWindow::User: return System_User;
    case TRecordWindow::Mail: return CustRelation_MyMail;
    case TRecordWindow::MailTemplate: return Template_Mail;
    }
    return nullptr;
}

void TfmMain::RegisterWindow(QWidget* form, TRecordWindow which) { RegisterChildForm(form, actionOf(which)); }

QWidget* TfmMain::WindowOf(TRecordWindow which) const { return ChildFormOf(actionOf(which)); }

void TfmMain::BringUpWindow(TRecordWindow which) {
    if (QAction* a = actionOf(which)) bringUpAction(a);
}

void TfmMain::OpenOptionsPage(int page) {
    // The invoice and customer windows open the options window too: the same right applies.
    if (!CheckRight(System_Option)) return;
    if (OptionsHook) OptionsHook(*this, page);
}

// The first hook given wins; later calls change nothing.
void TfmMain::SetFirstBringUpHookIfNone(std::function<bool(QWidget*)> hook) {
    if (!FirstBringUpHook) FirstBringUpHook = std::move(hook);
}

// Fills the member passed as slot. The frame as parent owns the action and is also what lets
// AllActions() find it.
QAction* TfmMain::makeAction(QAction*& slot, const QString& objName, const QString& caption, const QString& icon) {
    slot = new QAction(caption, this);
    slot->setObjectName(objName);
    if (!icon.isEmpty()) slot->setIcon(QIcon::fromTheme(icon));
    return slot;
}

TfmMain::TfmMain(TdmMain& dm, QWidget* parent) : QMainWindow(parent), FDm(dm) {
    setObjectName(QStringLiteral("fmMain"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/invoice.svg")));
    // "hicolor" is the bare fallback theme; with it, or with no theme at all, few of the icon
    // names used below would be found.
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
        QIcon::setThemeName(QStringLiteral("Adwaita"));

    makeAction(System_Option, "System_Option", "Options", "preferences-system");
    makeAction(System_Exit, "System_Exit", "Exit", "application-exit");
    makeAction(System_Timer, "System_Timer", QStringLiteral("定时器"), "appointment-soon");
    System_Timer->setToolTip(QStringLiteral("Timers: the mail jobs that run by themselves"));
    makeAction(System_Dictionary, "System_Dictionary", "Dictionary", "accessories-dictionary");
    makeAction(System_User, "System_User", "User Management", "system-users");
    makeAction(System_Login, "System_Login", "Change User", "system-switch-user");
    makeAction(System_Default, "System_Default", "Main", "go-home");
    makeAction(System_Tip, "System_Tip", "Daily Tips", "dialog-information");
    makeAction(System_ChangePasswd, "System_ChangePasswd", "Change Password", "dialog-password");
    makeAction(System_UserTodo, "System_UserTodo", "Todo List", "task-due");
    makeAction(System_Option_MailAcct, "System_Option_MailAcct", QStringLiteral("邮件帐号设置"));
    makeAction(System_Option_MailTemplate, "System_Option_MailTemplate", "Settings");
    makeAction(System_Option_MailAssis, "System_Option_MailAssis", QStringLiteral("邮件助理设置"));
    // Its empty caption and its mark in buildMenus() both keep it out of the rights system. Its
    // visibility depends on the user ID alone, set in LoginFinalize().
    makeAction(System_SqlWorksheet, "System_SqlWorksheet", QString());
    makeAction(CustRelation_MyMail, "CustRelation_MyMail", "Mails", "emblem-mail");
    makeAction(CustRelation_Cust, "CustRelation_Cust", "Customers", "user-info");
    makeAction(CustRelation_Supplier, "CustRelation_Supplier", "Suppliers", "contact-new");
    makeAction(Prod_Product, "Prod_Product", "Products", "package-x-generic");
    makeAction(IC_Batch, "IC_Batch", "Purchases", "document-open");
    makeAction(Ar_Tran, "Ar_Tran", "Invoices", "x-office-document");
    makeAction(Sales_CBAcct, "Sales_CBAcct", "Banks", "address-book-new");
    makeAction(Sales_CBTran, "Sales_CBTran", "Receipts", "accessories-calculator");
    makeAction(Template_Mail, "Template_Mail", "Templates", "mail-message-new");
    makeAction(Template_Do, "Template_Do", "Templates", "document-print-preview");
    makeAction(Rpt_Sales, "Rpt_Sales", "Sales Ranking Report", "x-office-spreadsheet");
    makeAction(Rpt_SalesDetail, "Rpt_SalesDetail", "Sales Detail Report", "x-office-spreadsheet");
    makeAction(Rpt_SalesAging, "Rpt_SalesAging", "Invoice Aging Report", "x-office-spreadsheet");
    makeAction(Rpt_CB, "Rpt_CB", "Bank Transactions Report", "x-office-spreadsheet");
    makeAction(Help_About, "Help_About", "About", "help-about");
    makeAction(Help_Online, "Help_Online", "Online Help", "help-browser");
    makeAction(Help_Tutorial, "Help_Tutorial", "Online Tutorial", "help-contents");
    makeAction(Wizard_MailDownload, "Wizard_MailDownload", "Download Mails From Internet", "mail-send-receive");
    makeAction(Wizard_MailSend, "Wizard_MailSend", "Send \"Outbox\" Folder Mails", "mail-send");

    MdiArea = new QMdiArea(this);
    MdiArea->setObjectName(QStringLiteral("MdiArea"));
    MdiArea->setViewMode(QMdiArea::SubWindowView);
    MdiArea->setOption(QMdiArea::DontMaximizeSubWindowOnActivation, false);
    MdiArea->setBackground(palette().window());
    setCentralWidget(MdiArea);

    // Has to stand between the two: the menus need the actions made above, and the handler
    // connected next reads BottomBar, which is created in here.
    buildMenus();
    // Whatever brings a window to the front (its button, a menu, the window list, a jump from
    // another window), only the front window's button stays down.
    connect(MdiArea, &QMdiArea::subWindowActivated, this, Guarded([this](QMdiSubWindow* s) {
        // Qt also sends this signal with a null pointer, when no sub-window is active any more;
        // the buttons are left as they are then.
        if (!s || !s->widget()) return;
        // The welcome page has no button, so the index is -1, no i equals it and every button
        // comes up.
        const int idx = GetToolbarButtonIndexByChildForm(s->widget());
        const QList<QToolButton*> bs = BottomButtons();
        for (int i = 0; i < bs.size(); ++i) bs[i]->setChecked(i == idx);
    }));

    fmDefault = new TfmDefault(FDm);
    // A click on a notice takes the same way as the help entries, including the address check in
    // OpenWebAddress().
    fmDefault->OpenUrl = [this](const QString& url) { OpenWebAddress(url); };
    QMdiSubWindow* sub = MdiArea->addSubWindow(fmDefault, Qt::FramelessWindowHint);
    // The filter makes eventFilter() see the page's close request, which it refuses.
    sub->installEventFilter(this);
    sub->showMaximized();

    connect(System_Exit, &QAction::triggered, this, Guarded([this] { close(); }));
    connect(System_Default, &QAction::triggered, this, Guarded(this, &TfmMain::ShowDefaultChild));
    connect(System_Login, &QAction::triggered, this, Guarded([this] { ChangeUser(); }));
    connect(System_ChangePasswd, &QAction::triggered, this, Guarded(this, &TfmMain::ChangePassword));
    connect(System_Tip, &QAction::triggered, this, Guarded([this] { ShowTipOfDay(true); }));
    connect(Help_About, &QAction::triggered, this, Guarded(this, &TfmMain::ShowAbout));
    connect(Help_Online, &QAction::triggered, this, Guarded([this] { OpenHelp(BuildSettings().HelpUrl, QStringLiteral("index.html")); }));
    connect(Help_Tutorial, &QAction::triggered, this,
            Guarded([this] { OpenHelp(BuildSettings().TutorialUrl, QStringLiteral("tutorial.html")); }));
    connect(System_SqlWorksheet, &QAction::triggered, this, Guarded(this, &TfmMain::OpenSqlWorksheetDoor));
    // The mail settings (98) and the assistant rules (99) are pages of the mail windows, which
    // the options hook knows.
    const QHash<QAction*, int> optionPages = {{System_Option, 0}, {System_Option_MailAcct, 3},
                                              {System_Option_MailTemplate, 98}, {System_Option_MailAssis, 99}};
    for (auto it = optionPages.cbegin(); it != optionPages.cend(); ++it)
        connect(it.key(), &QAction::triggered, this, Guarded([this, a = it.key(), page = it.value()] {
            // Two rights are needed: the entry's own and the one for Options. Withholding Options
            // thus shuts the mail settings entries as well.
            if (!CheckRight(a) || !CheckRight(System_Option)) return;
            if (OptionsHook) OptionsHook(*this, page);
            else notAvailable(a->text());
        }));
    connect(System_Dictionary, &QAction::triggered, this, Guarded([this] {
        if (!CheckRight(System_Dictionary)) return;
        if (DictionaryHook) DictionaryHook(*this);
        else notAvailable(System_Dictionary->text());
    }));
    // The position in this list is the number the hook receives: Rpt_Sales is 0 and Rpt_CB is 3.
    // Reordering it would open the wrong reports.
    const QList<QAction*> reports{Rpt_Sales, Rpt_SalesDetail, Rpt_SalesAging, Rpt_CB};
    for (QAction* a : reports)
        connect(a, &QAction::triggered, this, Guarded([this, a, report = int(reports.indexOf(a))] {
            if (!CheckRight(a)) return;
            if (ReportHook) ReportHook(*this, report);
            else notAvailable(a->text());
        }));
    for (QAction* a : {Wizard_MailDownload, Wizard_MailSend})
        connect(a, &QAction::triggered, this, Guarded([this, a] {
            if (!CheckRight(a)) return;
            // An action marked "invoiceHandled" gets no message here; this handler then does no
            // more than check the right.
            if (!a->property("invoiceHandled").toBool()) notAvailable(a->text());
        }));
    // The window is looked up at the click and not now, so it can be registered after the frame
    // has been built.
    for (QAction* a : {System_Timer, System_User, System_UserTodo, CustRelation_MyMail, CustRelation_Cust,
                       CustRelation_Supplier, Prod_Product, IC_Batch, Ar_Tran, Sales_CBAcct, Sales_CBTran, Template_Mail,
                       Template_Do})
        connect(a, &QAction::triggered, this, Guarded([this, a] { bringUpAction(a); }));

    resize(1200, 780);
    // A permanent label, so the hints of menu entries shown in the status bar never wipe it.
    lbStatusDb = new QLabel(FDm.Curr_DbFile, this);
    lbStatusDb->setObjectName(QStringLiteral("lbStatusDb"));
    statusBar()->addPermanentWidget(lbStatusDb);
}

TfmMain::~TfmMain() = default;

// Menus and tool bar share the same QAction objects, so hiding a command in SetUserAccess()
// removes it from both at once.
void TfmMain::buildMenus() {
    auto sep = [](QMenu* m, bool noRights) {
        QAction* s = m->addSeparator();
        if (noRights) s->setProperty(kNoRights, true);
    };
    auto noRights = [](QAction* a) { a->setProperty(kNoRights, true); };
    QMenu* mSystems = menuBar()->addMenu(QStringLiteral("Systems"));
    mSystems->addAction(System_Option);
    sep(mSystems, true);
    mSystems->addAction(System_Dictionary);
    mSystems->addAction(System_User);
    sep(mSystems, true);
    // These stay open to every user: the mark makes IsRight() false, so they cannot be withheld
    // and the rights editor does not list them.
    for (QAction* a : {System_UserTodo, System_Login, System_ChangePasswd, System_Exit}) {
        mSystems->addAction(a);
        noRights(a);
    }
    mSystems->addAction(System_SqlWorksheet);  // the worksheet door has no caption
    noRights(System_SqlWorksheet);

    QMenu* mRelations = menuBar()->addMenu(QStringLiteral("Relations"));
    mRelations->addAction(Template_Mail);
    mRelations->addAction(CustRelation_MyMail);
    mRelations->addAction(System_Timer);  // the mail jobs' timers, beside the mails
    mRelations->addSeparator();
    mRelations->addAction(CustRelation_Cust);
    mRelations->addAction(CustRelation_Supplier);

    QMenu* mProducts = menuBar()->addMenu(QStringLiteral("Products"));
    mProducts->addAction(Prod_Product);
    mProducts->addAction(IC_Batch);

    QMenu* mSales = menuBar()->addMenu(QStringLiteral("Sales"));
    mSales->addAction(Template_Do);
    mSales->addAction(Ar_Tran);
    mSales->addSeparator();
    mSales->addAction(Sales_CBAcct);
    mSales->addAction(Sales_CBTran);

    QMenu* mReports = menuBar()->addMenu(QStringLiteral("Reports"));
    mReports->addAction(Rpt_Sales);
    mReports->addAction(Rpt_SalesDetail);
    mReports->addAction(Rpt_SalesAging);
    mReports->addSeparator();
    mReports->addAction(Rpt_CB);

    QMenu* mHelp = menuBar()->addMenu(QStringLiteral("Help"));
    // With the heading marked, AccessHeadings() skips the whole menu, entries included.
    mHelp->menuAction()->setProperty(kNoRights, true);
    mHelp->addAction(System_Tip);
    mHelp->addAction(Help_Online);
    mHelp->addAction(Help_Tutorial);
    sep(mHelp, true);
    mHelp->addAction(Help_About);
    // The order here is the order in which AccessHeadings() lists the headings.
    FMenus = {mSystems, mRelations, mProducts, mSales, mReports, mHelp};

    ToolBar1 = addToolBar(QStringLiteral("Shortcuts"));
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ToolBar1->setIconSize(QSize(22, 22));
    ToolBar1->setMovable(false);
    ToolBar1->addAction(System_Default);
    ToolBar1->addAction(Template_Mail);
    ToolBar1->addAction(CustRelation_MyMail);
    ToolBar1->addAction(System_Timer);
    ToolBar1->addSeparator();
    ToolBar1->addAction(Prod_Product);
    ToolBar1->addAction(IC_Batch);
    ToolBar1->addSeparator();
    ToolBar1->addAction(CustRelation_Cust);
    ToolBar1->addAction(CustRelation_Supplier);
    ToolBar1->addSeparator();
    ToolBar1->addAction(Template_Do);
    ToolBar1->addAction(Ar_Tran);
    ToolBar1->addAction(Sales_CBTran);

    // Starts empty and gets nothing but window buttons, from DownOrCreateBottomButton().
    // CloseChildForm() depends on that: a button's index must equal its action's index in the bar,
    // so a separator or other item would shift it.
    BottomBar = new QToolBar(QStringLiteral("Open windows"), this);
    BottomBar->setObjectName(QStringLiteral("BottomBar"));
    BottomBar->setMovable(false);
    BottomBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    BottomBar->setIconSize(QSize(16, 16));
    addToolBar(Qt::BottomToolBarArea, BottomBar);
}

// Direct children cover what makeAction() creates. Separators and the headings' own actions belong
// to their menus and are not in this list; SetUserAccess() handles the headings through FMenus.
QList<QAction*> TfmMain::AllActions() const { return findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly); }
QList<QMenu*> TfmMain::MainMenus() const { return FMenus; }

// Ties a window to its action in both directions and puts it into the MDI area, hidden and without
// a button until BringUpChildForm(). A title the form already has is kept; otherwise it takes the
// action's caption.
void TfmMain::RegisterChildForm(QWidget* form, QAction* action) {
    FForms.insert(action, form);
    form->setProperty(kFormProperty, QVariant::fromValue(static_cast<QObject*>(action)));
    if (form->windowTitle().isEmpty()) form->setWindowTitle(action->text());
    QMdiSubWindow* sub = MdiArea->addSubWindow(form, Qt::FramelessWindowHint);
    // Without the filter a close would go to Qt's own handling instead of CloseChildForm().
    sub->installEventFilter(this);
    sub->hide();
}

// Climbs from the form through its parents to the enclosing sub-window. A null form, or one
// outside the MDI area, gives nullptr.
QMdiSubWindow* TfmMain::subWindowOf(QWidget* form) const {
    for (QWidget* w = form; w; w = w->parentWidget())
        if (auto* s = qobject_cast<QMdiSubWindow*>(w)) return s;
    return nullptr;
}

void TfmMain::notAvailable(const QString& what) {
    // Works on a copy because remove() changes the string in place; a caption such as "&Mails" is
    // shown as "Mails".
    Prompt::current().information(QStringLiteral("\"%1\" is not available yet.").arg(QString(what).remove('&')));
}

void TfmMain::bringUpAction(QAction* a) {
    if (QWidget* f = FForms.value(a)) BringUpChildForm(f);
    else notAvailable(a->text());
}

// The common way to the front for a record window: check the right, show and activate, press its
// button, then load its data on the first visit. A window without a linked action is not checked.
void TfmMain::BringUpChildForm(QWidget* form) {
    if (!form) return;
    // Whatever asks for the window (a command, a jump from another window, its button).
    if (QAction* a = actionOfForm(form); a && !CheckRight(a)) return;
    // Painting is held until the window is in place, which spares the user the steps in between.
    // It has to be switched on again below or the frame would stay frozen.
    setUpdatesEnabled(false);
    QMdiSubWindow* sub = subWindowOf(form);
    if (sub) {
        sub->showMaximized();
        MdiArea->setActiveSubWindow(sub);
        sub->raise();
    }
    DownOrCreateBottomButton(form);
    // Trees load on the first bring-up only.
    if (!FTreeLoaded.contains(form)) {
        // Marked before the loading starts, so a bring-up triggered from inside the load does not
        // begin it a second time.
        FTreeLoaded.insert(form);
        // A hook replaces the window's own FirstBringUp entirely; its return value is not used
        // here.
        if (FirstBringUpHook) FirstBringUpHook(form);
        else QMetaObject::invokeMethod(form, "FirstBringUp");
    }
    setUpdatesEnabled(true);
    // A window that re-reads its rows at every bring-up (the users) says so.
    if (form->metaObject()->indexOfMethod("BroughtUp()") >= 0) QMetaObject::invokeMethod(form, "BroughtUp");
}

QAction* TfmMain::actionOfForm(QWidget* form) const {
    return qobject_cast<QAction*>(form->property(kFormProperty).value<QObject*>());
}

QList<QToolButton*> TfmMain::BottomButtons() const {
    QList<QToolButton*> out;
    for (QAction* a : BottomBar->actions())
        if (auto* b = qobject_cast<QToolButton*>(BottomBar->widgetForAction(a))) out << b;
    return out;
}

// The result is -1 for a window that has no button, which is how the other methods tell that it is
// not open.
int TfmMain::GetToolbarButtonIndexByChildForm(QWidget* form) const {
    const QList<QToolButton*> bs = BottomButtons();
    for (int i = 0; i < bs.size(); ++i)
        if (bs[i]->property(kFormProperty).value<QObject*>() == form) return i;
    return -1;
}

// Not a search: the answer is 0 for the first button or -1 when the bar is empty. Closing a window
// therefore moves on to the one opened earliest.
int TfmMain::GetNextToolbarButtonIdx() const { return BottomButtons().isEmpty() ? -1 : 0; }

void TfmMain::SetAllToolbarButtonsUp() {
    for (QToolButton* b : BottomButtons()) b->setChecked(false);
}

void TfmMain::DownOrCreateBottomButton(QWidget* form) {
    int idx = GetToolbarButtonIndexByChildForm(form);
    if (idx < 0) {
        // The property read from the form is its action; the one set on the button further down,
        // under the same name, is the form.
        auto* action = qobject_cast<QAction*>(form->property(kFormProperty).value<QObject*>());
        auto* b = new QToolButton(BottomBar);
        b->setCheckable(true);
        b->setAutoRaise(true);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        // Caption and icon are copied once; a later change to the action does not reach an
        // existing button.
        b->setText(action ? action->text() : form->windowTitle());
        if (action) b->setIcon(action->icon());
        b->setProperty(kFormProperty, QVariant::fromValue(static_cast<QObject*>(form)));
        connect(b, &QToolButton::clicked, this, Guarded([this, form] { BringUpChildForm(form); }));
        BottomBar->addWidget(b);
        idx = GetToolbarButtonIndexByChildForm(form);
    }
    const QList<QToolButton*> bs = BottomButtons();
    // A click on a checkable button toggles it by itself, so clicking the front window's button
    // would lift it. Setting every button again puts it back down.
    for (int i = 0; i < bs.size(); ++i) bs[i]->setChecked(i == idx);
}

QWidget* TfmMain::ActiveChildForm() const {
    QMdiSubWindow* s = MdiArea->activeSubWindow();
    // The MDI area can still name a hidden sub-window as active; this counts as no active window.
    return s && s->isVisible() ? s->widget() : nullptr;
}

// The welcome page has no button in the bottom bar, so all of them are lifted.
void TfmMain::ShowDefaultChild() {
    if (QMdiSubWindow* s = subWindowOf(fmDefault)) {
        s->showMaximized();
        MdiArea->setActiveSubWindow(s);
    }
    SetAllToolbarButtonsUp();
}

// True means the window may be left. A form that does not implement IPendingEdits, or has no
// changes, passes without a question.
bool TfmMain::ConfirmLeaveForm(QWidget* form) {
    auto* pending = dynamic_cast<IPendingEdits*>(form);
    if (!pending || !pending->HasPendingEdits()) return true;
    // Show the window the question is about.
    if (!form->isVisible() || ActiveChildForm() != form) BringUpChildForm(form);
    return pending->ConfirmLeave();
}

// Asks every window with changes: first the open ones in the order of their buttons, then
// registered ones without a button, then separate windows of the frame. The first refusal ends it
// with false; questions already answered before that are not undone.
bool TfmMain::ConfirmLeaveAll() {
    // Collected before anything is asked, because ConfirmLeaveForm() may bring a window up and so
    // add a button to the bar.
    QList<QWidget*> forms;
    for (QToolButton* b : BottomButtons())
        if (auto* f = qobject_cast<QWidget*>(b->property(kFormProperty).value<QObject*>())) forms << f;
    for (QWidget* f : FForms)
        if (!forms.contains(f)) forms << f;
    for (QWidget* f : forms)
        if (!ConfirmLeaveForm(f)) return false;
    // Windows of their own (the SQL worksheet) with unsaved text are asked too.
    for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (auto* pending = dynamic_cast<IPendingEdits*>(w); pending && w->isWindow() && pending->HasPendingEdits())
            if (!pending->ConfirmLeave()) return false;
    return true;
}

void TfmMain::CloseChildForm(QWidget* form) {
    if (!ConfirmLeaveForm(form)) return;
    // Read after the question, since ConfirmLeaveForm() may have created the button.
    const int idx = GetToolbarButtonIndexByChildForm(form);
    if (idx >= 0) {
        QAction* a = BottomBar->actions().at(idx);
        BottomBar->removeAction(a);
        // The bar wraps each button in an action that owns it, so deleting the action deletes the
        // button too. removeAction() alone would leave both alive.
        delete a;
    }
    // Hidden, not destroyed: the form stays in FForms and FTreeLoaded, so opening it again skips
    // the first load.
    if (QMdiSubWindow* s = subWindowOf(form)) s->hide();
    if (GetNextToolbarButtonIdx() == 0)
        BringUpChildForm(qobject_cast<QWidget*>(BottomButtons().first()->property(kFormProperty).value<QObject*>()));
    else
        ShowDefaultChild();
}

void TfmMain::CloseAll() {
    // All questions come before the first change; one refusal leaves every window open.
    if (!ConfirmLeaveAll()) return;
    QList<QAction*> acts = BottomBar->actions();
    // Goes backwards over a copy of the action list, so removing entries from the bar does not
    // disturb the loop.
    for (int i = acts.size() - 1; i >= 0; --i) {
        auto* b = qobject_cast<QToolButton*>(BottomBar->widgetForAction(acts[i]));
        if (b)
            if (QMdiSubWindow* s = subWindowOf(qobject_cast<QWidget*>(b->property(kFormProperty).value<QObject*>())))
                s->hide();
        BottomBar->removeAction(acts[i]);
        delete acts[i];
    }
    ShowDefaultChild();
}

bool TfmMain::eventFilter(QObject* o, QEvent* e) {
    // A record window's own close hides it: the windows live until the program ends.
    if (e->type() == QEvent::Close) {
        // Returning true keeps the event from the sub-window, which would otherwise act on the
        // close itself. The welcome page ignores it altogether, so there is always a page to fall
        // back on.
        if (auto* s = qobject_cast<QMdiSubWindow*>(o)) {
            if (s->widget() == fmDefault) {
                e->ignore();
                return true;
            }
            e->ignore();
            CloseChildForm(s->widget());
            return true;
        }
    }
    return QMainWindow::eventFilter(o, e);
}

void TfmMain::LoginFinalize() {
    // Each step stands alone: a failing one is reported and the frame is still usable.
    GuardCall([this] {
        QSqlQuery q = ExecSql(FDm.SQLConn_Main(), QStringLiteral("SELECT PROGNAME, URL_MAIN, MULTITAX FROM SYS WHERE ID=1"));
        // Without a row with ID 1 the program name, address and tax switch keep the values they
        // had.
        if (q.next()) {
            FDm.Curr_ProgName = q.value(0).toString();
            FUrlMain = q.value(1).toString();
            FDm.Curr_MultiTax = IntToBool(q.value(2));
        }
    });
    // The windows were built before the settings were read: they follow the stored switch now.
    emit TMultiTaxNotifier::instance().Changed(FDm.Curr_MultiTax);
    // Placed before the rights and figures are read, so that they find the tables already upgraded
    // if the steps are run now.
    GuardCall([this] { dbPatch(false); });
    GuardCall([this] { ShowTipOfDay(); });
    // Must come first: SetUserAccess() only hides things, so without the reset a new user would
    // also lose what was withheld from the previous one.
    EnablingAllAccess();
    SetUserAccess(FDm.Curr_User_ID);
    fmDefault->lbTitle->setText(QStringLiteral("Welcome, ") + FDm.Curr_User_Name);
    fmDefault->lbInfo->setText(FDm.Curr_DbFile);
    // Sent once the rights are in place, so receivers that ask MayUse() get answers for the new
    // user.
    GuardCall([this] { emit FDm.LoggedIn(FDm.Curr_User_ID); });
    // False reads the paid amounts as stored, which spares the login the recalculation that the
    // refresh button does.
    GuardCall([this] { fmDefault->sbRefreshToDoClick(false); });
    GuardCall([this] {
        // Built once and kept: later logins find the menu and skip this. The button stays hidden
        // when there are no help entries.
        if (!fmDefault->btnHowTo->menu()) {
            QMenu* howTo = CreateHelpMenu(QStringLiteral("SYS_DEFAULT"), fmDefault->btnHowTo);
            fmDefault->btnHowTo->setMenu(howTo);
            fmDefault->btnHowTo->setVisible(!howTo->isEmpty());
        }
    });
    // The SQL worksheet is offered to the administrator only.
    System_SqlWorksheet->setVisible(FDm.Curr_User_ID == 0);
    setWindowTitle(FDm.Curr_ProgName);
    lbStatusDb->setText(FDm.Curr_DbFile);
}

// True tells that steps were pending, not that they ran: the user can close the window without
// executing, and without a hook nothing is shown.
bool TfmMain::dbPatch(bool silent) {
    if (PendingPatchSteps(FDm).isEmpty()) return false;
    if (PatchWindowHook) PatchWindowHook(*this, silent);
    return true;
}

// The menu command passes force and shows the tips in any case; after a login the user's stored
// wish decides.
void TfmMain::ShowTipOfDay(bool force) {
    if (!force && !TTipOfDay(FDm, FDm.Curr_User_ID).WantsTips()) return;
    TfmTip tip(FDm, FDm.Curr_User_ID, this);
    tip.exec();
}

void TfmMain::EnablingAllAccess() {
    // Empty rows withhold nothing, so the applyDeleteRights() call at the end gives all delete
    // rights back.
    FAccess = {};
    for (QMenu* m : FMenus) m->menuAction()->setVisible(true);
    for (QAction* a : AllActions()) {
        a->setEnabled(true);
        // Left out because the rights do not govern it; LoginFinalize() sets it by user ID.
        if (a != System_SqlWorksheet) a->setVisible(true);
    }
    applyDeleteRights();
}

namespace {
// The one definition of what can be withheld: no separator, a caption, and no mark. The rights
// editor's list, the hiding and MayUse() all use it, so what can be ticked and what is enforced
// stay the same.
bool IsRight(QAction* a) { return !a->isSeparator() && !a->text().isEmpty() && !a->property(kNoRights).toBool(); }
}  // namespace

// Reads the user's rows and hides what they withhold, on top of whatever is hidden already; call
// EnablingAllAccess() before it.
void TfmMain::SetUserAccess(int userId) {
    FAccess = LoadUserAccess(FDm.SQLConn_Main(), userId);
    for (QMenu* m : FMenus) {
        if (!IsRight(m->menuAction()) || !FAccess.HeadingWithheld(m->title())) continue;
        // A withheld heading withholds its commands as well, tool-bar buttons included.
        m->menuAction()->setVisible(false);
        for (QAction* a : m->actions())
            if (IsRight(a)) a->setVisible(false);
    }
    // Covers the commands withheld one by one, also those in no menu. The match is by caption, so
    // a renamed action no longer fits the rows stored under its old name.
    for (QAction* a : AllActions())
        if (IsRight(a) && FAccess.CommandWithheld(a->text())) a->setVisible(false);
    applyDeleteRights();
    if (UserAccessHook) UserAccessHook(*this, userId);
}

// Passes the delete right to the four windows that have one. Windows not registered, or without an
// invokable SetDeleteRight(bool), are skipped. It reads FAccess, so it must run again after each
// change to it.
void TfmMain::applyDeleteRights() {
    const std::pair<QAction*, TDeleteRight> windows[] = {{Prod_Product, TDeleteRight::Product},
                                                         {CustRelation_Cust, TDeleteRight::Cust},
                                                         {CustRelation_Supplier, TDeleteRight::Supplier},
                                                         {Ar_Tran, TDeleteRight::ArTran}};
    for (const auto& [a, right] : windows)
        if (QWidget* f = FForms.value(a); f && f->metaObject()->indexOfMethod("SetDeleteRight(bool)") >= 0)
            QMetaObject::invokeMethod(f, "SetDeleteRight", Q_ARG(bool, !FAccess.DeleteWithheld(right)));
}

// Gives nullptr for an action in none of the menus, such as System_Default, which sits on the tool
// bar alone.
QMenu* TfmMain::headingOf(QAction* a) const {
    for (QMenu* m : FMenus)
        if (m->actions().contains(a)) return m;
    return nullptr;
}

// Anything that is not a right is allowed, a null action included. Otherwise the command must be
// visible, not withheld itself, and not under a withheld heading; an action without a heading is
// judged by the first two alone.
bool TfmMain::MayUse(QAction* a) const {
    if (!a || !IsRight(a)) return true;
    if (!a->isVisible() || FAccess.CommandWithheld(a->text())) return false;
    QMenu* m = headingOf(a);
    return !m || !IsRight(m->menuAction()) || !FAccess.HeadingWithheld(m->title());
}

// MayUse() with a message for the user. Methods that start something call this one;
// closeFormsWithoutAccess() uses the silent test, as it closes windows without a box for each.
bool TfmMain::CheckRight(QAction* a) {
    if (MayUse(a)) return true;
    Prompt::current().information(QStringLiteral("You have no right to use \"%1\".").arg(QString(a->text()).remove('&')));
    return false;
}

// Lists the headings and captions the rights editor can offer. It is taken from the menus
// themselves, whatever is hidden for the current user, so a command added in buildMenus() appears
// here by itself.
QList<TAccessHeading> TfmMain::AccessHeadings() const {
    QList<TAccessHeading> out;
    for (QMenu* m : FMenus) {
        if (!IsRight(m->menuAction())) continue;
        TAccessHeading h{m->title(), {}};
        for (QAction* a : m->actions())
            if (IsRight(a)) h.Entries << a->text();
        out << h;
    }
    return out;
}

void TfmMain::closeFormsWithoutAccess() {
    // All withheld windows go first, so the window brought up after them is one the user may use.
    bool closed = false;
    for (auto it = FForms.constBegin(); it != FForms.constEnd(); ++it) {
        const int idx = GetToolbarButtonIndexByChildForm(it.value());
        // Passed over are windows that are not open, those the new user may use, and those the
        // user refused to leave.
        if (idx < 0 || MayUse(it.key()) || !ConfirmLeaveForm(it.value())) continue;
        // The index is looked up again because the question before may have changed the bar.
        QAction* b = BottomBar->actions().at(GetToolbarButtonIndexByChildForm(it.value()));
        BottomBar->removeAction(b);
        delete b;
        if (QMdiSubWindow* s = subWindowOf(it.value())) s->hide();
        closed = true;
    }
    // If nothing had to go, the window in front stays where it is.
    if (!closed) return;
    if (GetNextToolbarButtonIdx() == 0)
        BringUpChildForm(qobject_cast<QWidget*>(BottomButtons().first()->property(kFormProperty).value<QObject*>()));
    else
        ShowDefaultChild();
}

bool TfmMain::ChangeUser() {
    // Asked before the login, while the changes still belong to the user who made them. A refusal
    // or a cancelled login leaves the current user and windows as they are.
    if (!ConfirmLeaveAll()) return false;
    if (!LoginOk(FDm, this)) return false;
    LoginFinalize();
    // Follows LoginFinalize() because it judges the open windows by the rights loaded there.
    closeFormsWithoutAccess();
    return true;
}

void TfmMain::ChangePassword() {
    TfmLogin dlg(FDm, this);
    dlg.SetModeForChangePasswd();
    dlg.exec();
}

void TfmMain::ShowAbout() {
    QDialog dlg(this);
    dlg.setObjectName(QStringLiteral("fmAbout"));
    dlg.setWindowTitle(QStringLiteral("About"));
    auto* icon = new QLabel(&dlg);
    icon->setPixmap(QIcon(QStringLiteral(":/icons/invoice.svg")).pixmap(64, 64));
    auto* title = new QLabel(FDm.Curr_ProgName, &dlg);
    title->setObjectName(QStringLiteral("lbTitle"));
    QFont f = title->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.4);
    title->setFont(f);
    auto* url = new QLabel(FUrlMain, &dlg);
    url->setObjectName(QStringLiteral("lbUrl"));
    url->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* close = new QPushButton(QStringLiteral("Close"), &dlg);
    connect(close, &QPushButton::clicked, &dlg, &QDialog::accept);
    auto* lay = new QVBoxLayout(&dlg);
    lay->addWidget(icon, 0, Qt::AlignHCenter);
    lay->addWidget(title, 0, Qt::AlignHCenter);
    lay->addWidget(url, 0, Qt::AlignHCenter);
    url->setVisible(!FUrlMain.trimmed().isEmpty());  // no address set: no empty line
    lay->addWidget(close, 0, Qt::AlignHCenter);
    dlg.exec();
}

// A configured address wins; only without one is the page looked for in the local help folder. If
// that fails too, the message names the page and the folder.
bool TfmMain::OpenHelp(const QString& makersAddress, const QString& page) {
    const QString url = makersAddress.isEmpty() ? HelpPageAddress(QString(), page) : makersAddress;
    if (url.isEmpty()) {
        Prompt::current().warning(QStringLiteral("The user guide is missing: %1 was not found in %2").arg(page, HelpFolder()));
        return false;
    }
    return OpenWebAddress(url);
}

// The common gate for help pages, help entries and notices: just web addresses and help file
// addresses get past it to the desktop. True means the address was handed on, not that the page
// loaded.
bool TfmMain::OpenWebAddress(const QString& url) {
    if (url.isEmpty()) {
        Prompt::current().warning(QStringLiteral("The user guide is missing: the page was not found in ") + HelpFolder());
        return false;
    }
    if (!IsWebAddress(url) && !IsHelpFileUrl(url)) {
        Prompt::current().warning(QStringLiteral("Not a web address: ") + url);
        return false;
    }
    // With a hook set, no browser is started and the result is true whatever the hook did.
    if (OpenUrlHook) OpenUrlHook(url);
    else {
        const TQuitSignalsLetThrough normalMask;  // the browser must not inherit our blocked signals
        if (!QDesktopServices::openUrl(QUrl(url))) {
            Prompt::current().warning(QStringLiteral("No web browser could be started to open ") + url +
                                      QStringLiteral("\nOpen the address in a browser yourself."));
            return false;
        }
    }
    return true;
}

void TfmMain::a1Click(qint64 helpId) { OpenWebAddress(HelpEntryAddress(FDm, helpId, BuildSettings().TutorialUrl)); }

// Only the entry's ID is captured, by value, because the loop variable is gone when the entry is
// clicked. Its address is worked out at that moment, in a1Click(). The menu belongs to parent.
QMenu* TfmMain::CreateHelpMenu(const QString& table, QWidget* parent) {
    auto* m = new QMenu(parent);
    for (const THelpEntry& e : HelpEntries(FDm, table)) {
        QAction* a = m->addAction(e.Caption);
        const qint64 id = e.ID;
        connect(a, &QAction::triggered, this, Guarded([this, id] { a1Click(id); }));
    }
    return m;
}

void TfmMain::OpenSqlWorksheetDoor() {
    // Repeats the administrator test behind the menu entry's visibility, for calls that reach this
    // method by another way.
    if (FDm.Curr_User_ID != 0) return;
    const auto typed = Prompt::current().input(QStringLiteral("Password"), QStringLiteral("Password"), QString(), true);
    // No value means the box was cancelled, which ends quietly; an empty but confirmed entry goes
    // on to the password check.
    if (!typed) return;
    if (!CheckWorksheetPassword(*typed)) {
        Prompt::current().information(WrongWorksheetPasswordText);
        return;
    }
    if (SqlWorksheetHook) SqlWorksheetHook(*this);
    else notAvailable(QStringLiteral("SQL Worksheet"));
}

// Lets the user add a record to table from within another window and puts the new key into the
// caller's field. For a customer, the key of the new AR_ACCT row ends up in the caller's
// AR_ACCT_ID.
void TfmMain::quickAdd(TClientDataSet& caller, const QString& table, const QString& label, int folder,
                       const QString& noField, const QString& keyField) {
    qint64 key = 0;
    // False means that no hook took the table. A hook that did take it reports the new row through
    // key, which stays 0 when nothing was added.
    if (!QuickAddHooks().First(table, FDm, table, label, folder, noField, this, key)) {
        notAvailable(QStringLiteral("Quick add"));
        return;
    }
    if (key <= 0) return;
    RefreshLookupsOfTable(table);  // every list looking the table up names the new row at once
    // A row already being edited or inserted is left in that state; otherwise Edit() has to open
    // it before the field can be set.
    if (caller.State() != TDataSetState::Edit && caller.State() != TDataSetState::Insert) caller.Edit();
    caller.FieldByName(keyField)->SetValue(key);
}

void TfmMain::QuickAddArAcct(TClientDataSet& c) { quickAdd(c, "AR_ACCT", "Customer", 205, "NICKNAME", "AR_ACCT_ID"); }
void TfmMain::QuickAddApAcct(TClientDataSet& c) { quickAdd(c, "AP_ACCT", "Supplier", 310, "NICKNAME", "AP_ACCT_ID"); }
void TfmMain::QuickAddProd(TClientDataSet& c) { quickAdd(c, "IC_ITEM", "Product", 200, "ITEMNO", "IC_ITEM_ID"); }

void TfmMain::closeEvent(QCloseEvent* e) {
    // Exit and the frame's X ask about every window with pending changes; Cancel stays.
    bool ok = false;
    // ok turns true only through a completed round of questions. If one of them throws, it stays
    // false and the program remains open, so no changes are lost.
    GuardCall([this, &ok] { ok = ConfirmLeaveAll(); });
    if (!ok) {
        e->ignore();
        return;
    }
    // Mail workers still running are asked to stop and given a few seconds.
    TWorkerRegistry::instance().stopAll(5000);
    QMainWindow::closeEvent(e);
}
