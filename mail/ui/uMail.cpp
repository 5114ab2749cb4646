/*
 * Shows the mail folders' list and, for the current row, the body as HTML or text with its
 * attachments. Moving in the dataset drives the view: Child_CDSAfterScroll picks the view, reads
 * the body and rebuilds the attachment menu. TMailHtmlView limits what a mail can load or open.
 * Writing a mail and running a timer at once are left to the hooks other code registers, and
 * several menu entries trigger the main window's actions by object name. When a mail job reports
 * its end, the folder counts and the list are read again.
 */
#include "mail/ui/uMail.h"
#include "core/ui/uDialogs.h"
#include "core/DbError.h"
#include "core/Prompt.h"
#include "core/uDmMain.h"
#include "core/uGuard.h"
#include "core/uLibProc.h"
#include "core/ui/uMainWindowIntf.h"
#include "mail/uMailThread.h"
#include "mail/uMailView.h"
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

const QString TfmMail::TruncatedHint = QStringLiteral("This message is too big, system has truncated to 16000 characters only");

// The browser's own link handling is off, so a click cannot replace the mail by another page. The
// click arrives here instead: a web address goes to LinkHandler, and any other link, or one
// clicked with no handler set, does nothing.
TMailHtmlView::TMailHtmlView(QWidget* parent) : QTextBrowser(parent) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, Guarded([this](const QUrl& url) {
        const QString text = url.toString();
        if (IsWebAddress(text) && LinkHandler) LinkHandler(text);
    }));
}

QVariant TMailHtmlView::loadResource(int, const QUrl& name) {
    // Counted before the checks, so refused requests are included.
    ++ResourceRequests;
    // Only pictures and styles the download saved; nothing from the network, nothing else local.
    if (!name.isLocalFile() && !name.isRelative()) return {};
    // An address such as "//host/a.png" has no scheme and therefore counts as relative, yet it
    // names another machine; the host test catches it.
    if (name.isRelative() && (!name.scheme().isEmpty() || !name.host().isEmpty())) return {};
    // The folder is joined to the path without a separator, so AttachFolder must end with one.
    // Climbing out with ".." is caught by the folder test that follows, as it works on the
    // resolved path.
    const QString path = name.isLocalFile() ? name.toLocalFile() : AttachFolder + name.path();
    if (AttachFolder.isEmpty() || !FileInsideFolder(path, AttachFolder)) return {};
    QFile f(path);
    // The size is tested first and the read is limited as well, so a file that grows in between
    // still cannot exceed the cap.
    if (f.size() > MailViewResourceCap || !f.open(QIODevice::ReadOnly)) return {};
    return f.read(MailViewResourceCap);
}

// One list shared by every mail window of the process. Being a function-local static it is built
// at the first call, so code may register during start-up without regard to the order in which
// globals are set up.
TSubscribers<void(TfmMail&, qint64, int)>& TfmMail::OpenMailComposeHooks() {
    static TSubscribers<void(TfmMail&, qint64, int)> hooks;
    return hooks;
}

TSubscribers<bool(TfmMail&, int)>& TfmMail::TimerRunNowHooks() {
    static TSubscribers<bool(TfmMail&, int)> hooks;
    return hooks;
}

// The order matters: BuildMailPage makes the widgets that the dataset's events use, so it runs
// before AfterScroll and AfterClose are set, and InitControls comes last, when menus, page and
// events are all in place.
TfmMail::TfmMail(TdmMain& dm, QWidget* parent) : TfmChild(dm, parent) {
    Configure({.Name = "fmMail", .Caption = "Mails", .Mode = 2, .Table = "SYS_MAIL", .NameField = "SUBJECT",
               .SelectList = "ID,SYS_TABLEFLAG_ID,SYS_TREEVIEW_ID,SENDER,RECEIVER,SUBJECT,READFLAG,RESPONSEFLAG,RECEIVEDATE,"
                             "RECEIVETIME,ATTACHMENT,CCLIST,BODYTRUNCATED,ISHTML,ISNOTIFICATION,SITEORDERNO,SO_ORDER_ID",
               .FilterField = "RECEIVEDATE", .TreeShow = true, .TreeCountField = "READFLAG", .TreeShowCount = true,
               .QuickFilters = {"Today's Mails", "This Week's Mails", "This Month's Mails"}, .PageCaptions = {"Mail"}});
    // Mails are not edited in the view.
    SetToolButtonVisible(btnSave, false);
    SetToolButtonVisible(btnCancel, false);

    PopupMailMerge = new QMenu(this);
    PopupMailMerge->setObjectName(QStringLiteral("PopupMailMerge"));
    // Filled each time it is about to show, so the templates offered are those FillMenu finds at
    // that moment.
    connect(PopupMailMerge, &QMenu::aboutToShow, this, Guarded(this, &TfmMail::PopupMailMergePopup));

    MenuMail = new QMenu(this);
    MenuMail->setObjectName(QStringLiteral("MenuMail"));
    Mail_WizardDownload = MenuMail->addAction(QStringLiteral("Download Mails From Internet"));
    Mail_WizardSend = MenuMail->addAction(QStringLiteral("Send \"Outbox\" Folder Mails"));
    MenuMail->addSeparator();
    Mail_Send = MenuMail->addAction(QStringLiteral("发送邮件(发件箱中)"));
    Mail_Send->setObjectName(QStringLiteral("Mail_Send"));
    Mail_Gen = MenuMail->addAction(QStringLiteral("自动生成邮件(邮件助理)"));
    Mail_Gen->setObjectName(QStringLiteral("Mail_Gen"));
    MenuMail->addSeparator();
    Mail_Timer = MenuMail->addAction(QStringLiteral("定时器"));
    Mail_Timer->setObjectName(QStringLiteral("Mail_Timer"));
    // The mail option pages, here where mail is worked with.
    Mail_Settings = MenuMail->addAction(QStringLiteral("Settings"));
    Mail_Settings->setObjectName(QStringLiteral("Mail_Settings"));
    Mail_Filters = MenuMail->addAction(QStringLiteral("邮件过滤器设置"));
    Mail_Filters->setObjectName(QStringLiteral("Mail_Filters"));
    Mail_Assistant = MenuMail->addAction(QStringLiteral("邮件助理设置"));
    Mail_Assistant->setObjectName(QStringLiteral("Mail_Assistant"));
    btnMail = new QToolButton(ToolBar2);
    btnMail->setObjectName(QStringLiteral("btnMail"));
    btnMail->setText(QStringLiteral("Mail"));
    btnMail->setMenu(MenuMail);
    btnMail->setPopupMode(QToolButton::InstantPopup);
    btnMail->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ToolBar2->addWidget(btnMail);
    connect(Mail_WizardDownload, &QAction::triggered, this, Guarded([this] { TriggerMainAction("Wizard_MailDownload"); }));
    connect(Mail_WizardSend, &QAction::triggered, this, Guarded([this] { TriggerMainAction("Wizard_MailSend"); }));
    connect(Mail_Send, &QAction::triggered, this, Guarded(this, &TfmMail::Mail_SendExecute));
    connect(Mail_Gen, &QAction::triggered, this, Guarded(this, &TfmMail::Mail_GenExecute));
    connect(Mail_Timer, &QAction::triggered, this, Guarded([this] { TriggerMainAction("System_Timer"); }));
    connect(Mail_Settings, &QAction::triggered, this, Guarded([this] { TriggerMainAction("System_Option_MailTemplate"); }));
    connect(Mail_Assistant, &QAction::triggered, this, Guarded([this] { TriggerMainAction("System_Option_MailAssis"); }));
    connect(Mail_Filters, &QAction::triggered, this, Guarded([this] {
        if (IMainWindow* m = MainWindowOf(this)) m->OpenOptionsPage(100);
    }));

    // The grid menu's own entries come first.
    const QList<QAction*> before = PopupDbGrid->actions();
    MenuMailEdit = new QAction(QStringLiteral("Read Mail"), PopupDbGrid);
    MenuMailEdit->setObjectName(QStringLiteral("MenuMailEdit"));
    DeleteSelectedMessages1 = new QAction(QStringLiteral("Delete Selected Messages"), PopupDbGrid);
    DeleteSelectedMessages1->setObjectName(QStringLiteral("DeleteSelectedMessages1"));
    // The list of entries was taken before the two new ones were inserted, so value(0) is the old
    // first entry. For an empty menu it is null, and Qt then appends. The separator goes before
    // the same entry and so lands between the new entries and the old ones.
    PopupDbGrid->insertActions(before.value(0), {MenuMailEdit, DeleteSelectedMessages1});
    PopupDbGrid->insertSeparator(before.value(0));
    connect(MenuMailEdit, &QAction::triggered, this, Guarded(this, &TfmMail::MenuMailEditClick));
    connect(DeleteSelectedMessages1, &QAction::triggered, this, Guarded(this, &TfmMail::DeleteSelectedMessages1Click));
    connect(DBGrid1, &QAbstractItemView::doubleClicked, this, Guarded([this](const QModelIndex&) { DBGrid1DblClick(); }));

    // The notifier serves the whole process, so a run started by a timer or a wizard is noticed
    // here too. With this window as the connection's context, Qt drops the connection when the
    // window is destroyed.
    connect(&TMailJobNotifier::instance(), &TMailJobNotifier::Finished, this,
            Guarded([this](int jobId, int) { MailJobFinished(jobId); }));

    BuildMailPage();
    Child_CDS.AfterScroll = [this](TClientDataSet&) { Child_CDSAfterScroll(); };
    Child_CDS.AfterClose = [this](TClientDataSet&) { Child_CDSAfterClose(); };
    InitControls();
}

void TfmMail::BuildMailPage() {
    HidePageBox(gb0);
    auto* holder = new QWidget(pgTs0);
    holder->setObjectName(QStringLiteral("pnMailView"));
    auto* lay = new QVBoxLayout(holder);
    lay->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout;
    auto makeButton = [&](QToolButton*& b, const char* name, const QString& text) {
        b = new QToolButton(holder);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        bar->addWidget(b);
    };
    makeButton(btnHTML, "btnHTML", QStringLiteral("HTML"));
    makeButton(btnText, "btnText", QStringLiteral("Text"));
    btnHTML->setCheckable(true);
    btnText->setCheckable(true);
    // Auto-exclusive buttons are grouped by their parent: both must stay children of the same
    // holder, and another checkable auto-exclusive button there would join the pair.
    btnHTML->setAutoExclusive(true);
    btnText->setAutoExclusive(true);
    makeButton(sbAttach, "sbAttach", QString());
    sbAttach->setIcon(QIcon::fromTheme(QStringLiteral("mail-attachment")));
    sbAttach->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    PopupAttach = new QMenu(this);
    PopupAttach->setObjectName(QStringLiteral("PopupAttach"));
    sbAttach->setMenu(PopupAttach);
    sbAttach->setPopupMode(QToolButton::InstantPopup);
    makeButton(sbWarning, "sbWarning", QStringLiteral("!"));
    sbWarning->setIcon(QIcon::fromTheme(QStringLiteral("dialog-warning")));
    sbWarning->setToolTip(TruncatedHint);
    bar->addStretch();
    lay->addLayout(bar);
    stackView = new QStackedWidget(holder);
    WebBrowser1 = new TMailHtmlView(stackView);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    WebBrowser1->AttachFolder = GetEmailAttachPath();
    WebBrowser1->LinkHandler = [this](const QString& url) {
        if (IMainWindow* m = MainWindowOf(this)) m->OpenWebAddress(url);
    };
    memoText = new QPlainTextEdit(stackView);
    memoText->setObjectName(QStringLiteral("memoText"));
    memoText->setReadOnly(true);
    stackView->addWidget(WebBrowser1);
    stackView->addWidget(memoText);
    lay->addWidget(stackView, 1);
    pgTs0->layout()->addWidget(holder);
    sbAttach->setVisible(false);
    sbWarning->setVisible(false);
    connect(btnHTML, &QToolButton::clicked, this, Guarded(this, &TfmMail::btnTextClick));
    connect(btnText, &QToolButton::clicked, this, Guarded(this, &TfmMail::btnTextClick));
}

// 0 stands for no current mail, with the dataset closed or empty; callers test for an id below 1
// before they use a row.
qint64 TfmMail::CurrentId() const {
    if (!Child_CDS.Active() || Child_CDS.IsEmpty()) return 0;
    return Child_CDS.Value(QStringLiteral("ID")).toLongLong();
}

void TfmMail::ClearView() {
    WebBrowser1->clear();
    memoText->clear();
    sbAttach->setVisible(false);
    sbWarning->setVisible(false);
    PopupAttach->clear();
}

// An empty result has no row to show, so the view is emptied; otherwise the first row is shown
// just as after a move.
void TfmMail::Child_CDSAfterOpen() {
    TfmChild::Child_CDSAfterOpen();
    if (Child_CDS.IsEmpty()) ClearView();
    else Child_CDSAfterScroll();
}

void TfmMail::Child_CDSAfterClose() { ClearView(); }

void TfmMail::Child_CDSAfterScroll() {
    if (!Child_CDS.Active()) return;
    const bool html = !Child_CDS.IsEmpty() && Child_CDS.Value(QStringLiteral("ISHTML")).toInt() == 1;
    // Both calls are needed: Qt ignores unchecking the checked button of an exclusive pair, so
    // going from HTML to text works only through checking btnText. setChecked sends no clicked
    // signal, so btnTextClick does not run and the body is read once, below.
    btnHTML->setChecked(html);
    btnText->setChecked(!html);
    ShowMailBodyInWebBrowser();
    ShowMailAttachment();
}

void TfmMail::btnTextClick() { ShowMailBodyInWebBrowser(); }

// Follows the checked button, not the mail's ISHTML flag, so the user can look at an HTML mail's
// source as text. The view not in use is emptied, or it would keep holding the body of an earlier
// mail.
void TfmMail::ShowMailBodyInWebBrowser() {
    const qint64 id = CurrentId();
    if (id < 1) {
        WebBrowser1->clear();
        memoText->clear();
        return;
    }
    // The body is not in the list; it is read for the row shown.
    const QString body = DataModule().SelectStringFieldById(QStringLiteral("BODY"), QStringLiteral("SYS_MAIL"), id);
    if (btnHTML->isChecked()) {
        WebBrowser1->setHtml(MailBodyForHtmlView(body));
        memoText->clear();
        stackView->setCurrentWidget(WebBrowser1);
    } else {
        memoText->setPlainText(body);
        WebBrowser1->clear();
        stackView->setCurrentWidget(memoText);
    }
}

void TfmMail::ShowMailAttachment() {
    // Entries of the previous mail go first, also when the new row has no attachment and the
    // button is hidden.
    PopupAttach->clear();
    const bool has = CurrentId() > 0;
    const QStringList files = has ? AttachmentLines(Child_CDS.Value(QStringLiteral("ATTACHMENT")).toString()) : QStringList();
    sbAttach->setVisible(!files.isEmpty());
    sbAttach->setText(QStringLiteral(" (%1)").arg(files.size()));
    for (const QString& f : files) {
        QAction* a = PopupAttach->addAction(f);
        // The path is captured by value: the list it comes from is gone when the entry is clicked.
        connect(a, &QAction::triggered, this, Guarded([this, f] { a1Click(f); }));
    }
    sbWarning->setVisible(has && Child_CDS.Value(QStringLiteral("BODYTRUNCATED")).toInt() == 1);
}

void TfmMail::a1Click(const QString& path) {
    // Only what the download saved, and a program only when the user says so.
    if (!FileInsideFolder(path, GetEmailAttachPath())) {
        Prompt::current().warning(QStringLiteral("Only files in the attachment folder can be opened here:\r") + path);
        return;
    }
    if (FileWouldRun(path) &&
        !Prompt::current().confirm(QStringLiteral("\"%1\" is a program or script and would be run, not shown.\rRun it anyway?")
                                       .arg(QFileInfo(path).fileName())))
        return;
    // Opens the resolved path, the same one the folder test judged, and not a link that leads to
    // it.
    Dialogs::current().showFile(QFileInfo(path).canonicalFilePath());
}

void TfmMail::Child_NewExecute() {
    // New only offers the mail templates.
    PopupMailMerge->popup(btnNew->mapToGlobal(QPoint(0, btnNew->height())));
}

void TfmMail::PopupMailMergePopup() {
    FillMenu(MailMergeMenuId, PopupMailMerge);
    // A disabled entry keeps the menu visible; without it a click on New would seem to do nothing.
    if (PopupMailMerge->isEmpty()) PopupMailMerge->addAction(QStringLiteral("No mail templates"))->setEnabled(false);
}

// Recounts two boxes after a mail has gone from one to the other. A box without a node in the tree
// is passed over.
void TfmMail::RecountBoxes(int boxA, int boxB) {
    for (int box : {boxA, boxB}) {
        int idx = -1;
        QString caption;
        if (FindTreeNodeById(TreeView1, box, idx, caption))
            RefreshTreeNodeCount(DataModule(), TreeView1, FTableName, FTVCountField, idx, box, FTVShowCount);
    }
}

// In "Deleted Items" the inherited delete does the work; elsewhere the mail is only given another
// folder id. The old box is noted at the start, because after the reload the current row is a
// different mail and its box could no longer be read from it.
void TfmMail::Child_DeleteExecute() {
    if (!Child_CDS.Active() || Child_CDS.IsEmpty()) return;
    const int box = Child_CDS.Value(QStringLiteral("SYS_TREEVIEW_ID")).toInt();
    if (box == MailBox::DeletedItems) {
        TfmChild::Child_DeleteExecute();
        return;
    }
    if (!FDeleteAllowed) {
        TfmChild::Child_DeleteExecute();  // says why
        return;
    }
    // Elsewhere a delete only moves the mail to "Deleted Items", without asking.
    Child_CDS.Edit();
    Child_CDS.SetValue(QStringLiteral("SYS_TREEVIEW_ID"), MailBox::DeletedItems);
    Child_CDS.Post();
    // When the database refuses the move, the change is taken back before the error goes on. Left
    // pending, it would count in ChangeCount and keep MailJobFinished from reloading the list.
    try {
        Child_CDS.ApplyUpdates();
    } catch (...) {
        Child_CDS.CancelUpdates();
        throw;
    }
    // The moved mail leaves this box's list.
    if (FCurrentFolderId > 0) OpenFolder(FCurrentFolderId);
    else Child_CDS.Refresh();
    RecountBoxes(box, MailBox::DeletedItems);
    SetTopBtnStatus();
}

// The marks are copied before the loop, as deleting moves the current row. Each deletion is
// applied by itself: if the third of five fails, the first two stay deleted, the third is taken
// back and the last two are not tried. A mark that no longer leads to a row is skipped.
void TfmMail::DeleteSelectedMessages1Click() {
    const std::vector<TBookmark> marks = DBGrid1->SelectedBookmarks();
    if (marks.empty()) return;
    if (!Prompt::current().confirm(
            QStringLiteral("Warning: Selected %1 messages will be removed permanently, are you sure?").arg(marks.size())))
        return;
    for (TBookmark b : marks) {
        if (!Child_CDS.GotoBookmark(b)) continue;
        Child_CDS.Delete();
        try {
            Child_CDS.ApplyUpdates();
        } catch (...) {
            Child_CDS.CancelUpdates();
            throw;
        }
    }
    SetTopBtnStatus();
    if (FTVShow) RefreshSelectedFolderCount();
    ShowRecordCount();
}

void TfmMail::PopupDbGridPopup() {
    TfmChild::PopupDbGridPopup();
    // The id is tested first because an empty list has no row whose box could be read.
    const bool draft = CurrentId() > 0 && Child_CDS.Value(QStringLiteral("SYS_TREEVIEW_ID")).toInt() == MailBox::Draft;
    MenuMailEdit->setText(draft ? QStringLiteral("Edit Mail") : QStringLiteral("Read Mail"));
    MenuMailEdit->setEnabled(CurrentId() > 0);
    DeleteSelectedMessages1->setEnabled(!DBGrid1->SelectedBookmarks().empty());
}

void TfmMail::MenuMailEditClick() { EditCurrentMail(); }
void TfmMail::DBGrid1DblClick() { EditCurrentMail(); }

void TfmMail::EditCurrentMail() {
    const qint64 id = CurrentId();
    if (id < 1) return;
    // FMailParams is a member used again for each mail, so keys left from an earlier one must go
    // before the new id is set.
    FMailParams.ClearKeys();
    FMailParams.SYS_MAIL_ID = id;
    FMailParams.SendTo = Child_CDS.Value(QStringLiteral("RECEIVER")).toString();
    FMailParams.CCTo = Child_CDS.Value(QStringLiteral("CCLIST")).toString();
    FMailParams.Attachment = Child_CDS.Value(QStringLiteral("ATTACHMENT")).toString();
    FMailParams.IsHtml = Child_CDS.Value(QStringLiteral("ISHTML")).toInt() == 1;
    FMailParams.ForEditing = true;
    FMailParams.Subject = Child_CDS.Value(QStringLiteral("SUBJECT")).toString();
    FMailParams.Body = FMailParams.IsHtml
                           ? DataModule().SelectStringFieldById(QStringLiteral("BODY"), QStringLiteral("SYS_MAIL"), id)
                           : memoText->toPlainText();
    // The handler gets 2 for a mail in the Draft box and 0 for a mail in another box; the same
    // value chooses the wording when no handler is registered.
    const int mode = Child_CDS.Value(QStringLiteral("SYS_TREEVIEW_ID")).toInt() == MailBox::Draft ? 2 : 0;
    if (OpenMailComposeHooks().Any(QString())) OpenMailComposeHooks().Call(QString(), *this, id, mode);
    else Prompt::current().information(QStringLiteral("\"%1\" is not available yet.").arg(mode == 2 ? "Edit Mail" : "Read Mail"));
}

// Goes to the box by selecting its node, and does nothing when the tree has none. The change
// handler is called by hand only if the current folder still differs after the selection, so the
// folder is not opened twice.
void TfmMail::RefreshMailBox(int boxId) {
    int idx = -1;
    QString caption;
    if (!FindTreeNodeById(TreeView1, boxId, idx, caption)) return;
    SelectTreeNodeById(TreeView1, boxId);
    if (CurrentFolderId() != boxId) TreeView1Change(TreeView1.Selected());
}

void TfmMail::MailJobFinished(int jobId) {
    // Order generation writes no mail.
    if (jobId != MailJob::Download && jobId != MailJob::Send && jobId != MailJob::Assistant) return;
    if (TreeView1.Count() == 0) return;  // not brought up yet: it reads everything when it is
    // The counts are renewed for every node before the checks below, so they become current even
    // when the list itself must stay untouched because of an edit.
    for (int idx = 0; idx < TreeView1.Count(); ++idx)
        if (QStandardItem* node = TreeView1.NodeAt(idx))
            RefreshTreeNodeCount(DataModule(), TreeView1, FTableName, FTVCountField, idx, TreeView1.Data(node).ID, FTVShowCount);
    // A list with the user's own change pending stays as it is.
    if (!Child_CDS.Active() || MasterEditing() || Child_CDS.ChangeCount() > 0) return;
    // Reloading loses the position, so the id is kept and looked up again afterwards. With no
    // current mail before, there is nothing to look for.
    const qint64 current = CurrentId();
    if (FCurrentFolderId > 0) OpenFolder(FCurrentFolderId);
    else Child_CDS.Refresh();
    if (current > 0) Child_CDS.Locate(QStringLiteral("ID"), current);
    ShowRecordCount();
    SetTopBtnStatus();
}

// Starts a timer's job through the first registered hook and then offers to open the timer window.
// The sender matters only for the text shown when no hook is registered: the action's caption, or
// timerName if the sender is not an action.
void TfmMail::TimerExecuteNow(QObject* sender, int timerFolderId, const QString& timerName) {
    auto* action = qobject_cast<QAction*>(sender);
    if (!TimerRunNowHooks().Any(QString())) {
        Prompt::current().information(
            QStringLiteral("\"%1\" is not available yet.").arg(action ? action->text() : timerName));
        return;
    }
    // False from the hook means that no run was started, so the message that one is running must
    // not appear.
    if (!TimerRunNowHooks().First(QString(), *this, timerFolderId)) return;
    // The marker %1 occurs more than once in the text, and the single arg call fills every
    // occurrence with the timer's name.
    if (Prompt::current().confirm(QStringLiteral("开始了[%1]定时器的后台运行\r您如果需要查看运行状态或设置[%1]为自动定时执行\r"
                                                 "可以在[Relations]->[定时器]中实现\r\r您要转入到[定时器]界面吗?")
                                      .arg(timerName)))
        TriggerMainAction("System_Timer");
}

void TfmMail::Mail_SendExecute() { TimerExecuteNow(Mail_Send, 395, QStringLiteral("发送邮件")); }
void TfmMail::Mail_GenExecute() { TimerExecuteNow(Mail_Gen, 394, QStringLiteral("邮件助理")); }

// Looks the action up by object name in the top-level window this one sits in. If the window has
// no action of that name, nothing happens, so renaming one there silently disconnects the entry
// here. A disabled action is not run by trigger either.
void TfmMail::TriggerMainAction(const char* objectName) {
    // The main window's own command, with its access check.
    if (QAction* a = window()->findChild<QAction*>(QString::fromLatin1(objectName))) a->trigger();
}
