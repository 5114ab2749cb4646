/*
 * Builds the composer window for one mail and writes the result to a mail box through InsertMail
 * or UpdateMail. OpenMailCompose creates a window, sets its mode, fills the fields and shows it;
 * the mode then decides whether the two save buttons insert a new mail or update the given one.
 * FClosing ties saving and closing together: it is set before a programmatic close so that
 * closeEvent does not ask about a draft again. After an updated mail the static hook list is
 * called, and InstallMailComposeHooks connects that list, and the mail view's request for a
 * composer, to the view.
 */
#include "mail/ui/uMailCompose.h"
#include "core/ui/uDialogs.h"
#include "core/DbError.h"
#include "core/Prompt.h"
#include "core/uDmMain.h"
#include "core/uGuard.h"
#include "core/uTransaction.h"
#include "mail/uMailJobs.h"
#include "mail/uMailStore.h"
#include "mail/uMailView.h"
#include "mail/ui/untHTMLEdit.h"
#include "mail/ui/uMail.h"
#include "core/ui/uMainWindowIntf.h"
#include "records/uTreeView.h"
#include <QPointer>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

const QString TfmMailCompose::TooLongAttachText = QStringLiteral(
    "The total length of all attachment file names exceeds the system limit, you can put your attachments under shorter "
    "folder names and try again, for example, put them under \"C:\\\"");


// One list serves all composers. Being a function-local static, it is built on the first call, so
// subscribing does not depend on the initialization order of other statics.
TSubscribers<void(int, qint64)>& TfmMailCompose::MailSavedHooks() {
    static TSubscribers<void(int, qint64)> hooks;
    return hooks;
}

// The window deletes itself when closed (WA_DeleteOnClose), so a pointer to it must not be used
// after a close that was accepted.
TfmMailCompose::TfmMailCompose(TdmMain& dm, QWidget* parent) : QWidget(parent, Qt::Window), FDm(dm) {
    setObjectName(QStringLiteral("fmMailCompose"));
    setAttribute(Qt::WA_DeleteOnClose);
    edSendTo = new QLineEdit(this);
    edSendTo->setObjectName(QStringLiteral("edSendTo"));
    edCCTo = new QLineEdit(this);
    edCCTo->setObjectName(QStringLiteral("edCCTo"));
    edSubject = new QLineEdit(this);
    edSubject->setObjectName(QStringLiteral("edSubject"));
    lbAttach = new QListWidget(this);
    lbAttach->setObjectName(QStringLiteral("lbAttach"));
    lbAttach->setMaximumHeight(70);
    lbAttachCount = new QLabel(QStringLiteral("Attachment (0)"), this);
    lbAttachCount->setObjectName(QStringLiteral("lbAttachCount"));
    auto tool = [this](QToolButton*& b, const char* name, const QString& text) {
        b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    };
    tool(sbAttach, "sbAttach", QStringLiteral("Insert Attachment"));
    tool(sbDelete, "sbDelete", QStringLiteral("Remove Attachment"));
    tool(sbFormat, "sbFormat", QStringLiteral("Format"));
    popFormat = new QMenu(this);
    TEXT1 = popFormat->addAction(QStringLiteral("Text Mail"));
    TEXT1->setObjectName(QStringLiteral("TEXT1"));
    HTML1 = popFormat->addAction(QStringLiteral("HTML Mail"));
    HTML1->setObjectName(QStringLiteral("HTML1"));
    TEXT1->setCheckable(true);
    HTML1->setCheckable(true);
    sbFormat->setMenu(popFormat);
    sbFormat->setPopupMode(QToolButton::InstantPopup);
    RichEdit1 = new QPlainTextEdit(this);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    IMSHTMLEditMail = new TIMSHTMLEdit(this);
    IMSHTMLEditMail->setObjectName(QStringLiteral("IMSHTMLEditMail"));
    IMSHTMLEditMail->SetEnterKey(QChar(0));
    btnSend = new QPushButton(QStringLiteral("Save to \"Outbox\" folder"), this);
    btnSend->setObjectName(QStringLiteral("btnSend"));
    btnSave = new QPushButton(QStringLiteral("Save to \"Draft\" folder"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));

    auto* head = new QFormLayout;
    head->addRow(QStringLiteral("Send to"), edSendTo);
    head->addRow(QStringLiteral("CC"), edCCTo);
    head->addRow(QStringLiteral("Subject"), edSubject);
    auto* attachButtons = new QVBoxLayout;
    attachButtons->addWidget(lbAttachCount);
    attachButtons->addWidget(sbAttach);
    attachButtons->addWidget(sbDelete);
    auto* attach = new QHBoxLayout;
    attach->addLayout(attachButtons);
    attach->addWidget(lbAttach, 1);
    head->addRow(attach);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(sbFormat);
    buttons->addStretch();
    buttons->addWidget(btnSend);
    buttons->addWidget(btnSave);
    auto* top = new QVBoxLayout(this);
    top->addLayout(head);
    top->addWidget(RichEdit1, 1);
    top->addWidget(IMSHTMLEditMail, 1);
    top->addLayout(buttons);
    resize(820, 600);

    connect(sbAttach, &QToolButton::clicked, this, Guarded(this, &TfmMailCompose::sbAttachClick));
    connect(sbDelete, &QToolButton::clicked, this, Guarded(this, &TfmMailCompose::sbDeleteClick));
    // The handler is bound to triggered, which setChecked does not emit, so TEXT1Click can set
    // both ticks without calling itself again.
    connect(TEXT1, &QAction::triggered, this, Guarded([this] { TEXT1Click(false); }));
    connect(HTML1, &QAction::triggered, this, Guarded([this] { TEXT1Click(true); }));
    connect(btnSend, &QPushButton::clicked, this, Guarded(this, &TfmMailCompose::btnSendClick));
    connect(btnSave, &QPushButton::clicked, this, Guarded(this, &TfmMailCompose::btnSaveClick));
    // Hides one of the two editors before the first show; both are in the layout and would
    // otherwise appear together.
    TEXT1Click(false);
}

// Must run before the window is used: the mode also steers the save buttons, the delete button and
// the question on closing. The Format button is left out of the list, so a mail being read can
// still be switched between the two views.
void TfmMailCompose::SetMode(int mode) {
    FMailMode = mode;
    const bool editable = mode != 0;
    for (QWidget* w : std::initializer_list<QWidget*>{edSendTo, edCCTo, edSubject, lbAttach, sbAttach, sbDelete,
                                                      IMSHTMLEditMail, btnSend, btnSave})
        w->setEnabled(editable);
    // Read-only instead of disabled, so the text of a mail being read can still be scrolled,
    // selected and copied.
    RichEdit1->setReadOnly(!editable);
    setWindowTitle(mode == 0 ? QStringLiteral("Read Mail") : mode == 1 ? QStringLiteral("Write New Mail") : QStringLiteral("Edit Mail"));
}

void TfmMailCompose::TEXT1Click(bool html) {
    // Both editors keep their own content; the chosen one is saved.
    HTML1->setChecked(html);
    // Both ticks are set explicitly because a click toggles a checkable action: choosing the
    // format already in use would otherwise leave neither ticked.
    TEXT1->setChecked(!html);
    IMSHTMLEditMail->setVisible(html);
    RichEdit1->setVisible(!html);
}

bool TfmMailCompose::IsHtmlChecked() const { return !TEXT1->isChecked(); }

// Asks the same tick as IsHtmlChecked, so the stored body and the stored HTML flag agree. Text in
// the hidden editor is not saved.
QString TfmMailCompose::Body() const {
    return TEXT1->isChecked() ? RichEdit1->toPlainText() : IMSHTMLEditMail->IMSHTMLString();
}

QStringList TfmMailCompose::Attachments() const {
    QStringList out;
    for (int i = 0; i < lbAttach->count(); ++i) out << lbAttach->item(i)->text();
    return out;
}

// Has to follow changes to the list or the mode. SetMode alone enables the delete button even for
// an empty list; here it also needs at least one entry.
void TfmMailCompose::refreshButtons(bool focus) {
    sbDelete->setEnabled(FMailMode != 0 && lbAttach->count() > 0);
    lbAttachCount->setText(QStringLiteral("Attachments (%1)").arg(lbAttach->count()));
    if (focus) lbAttach->setFocus();
}

// Adds a path under the list rules. An empty path, which a cancelled file dialog gives, does
// nothing; a path already listed is just selected.
void TfmMailCompose::AddAttachment(const QString& path) {
    if (path.isEmpty()) return;
    const auto same = lbAttach->findItems(path, Qt::MatchExactly);
    if (!same.isEmpty()) {
        lbAttach->setCurrentItem(same.first());
        return;
    }
    // Measures the list as it will be stored, joined with CR LF: each present entry costs its
    // length plus 2. With two paths of 200 characters length is 404, so a new path of 96
    // characters reaches exactly 500 and is accepted, while one of 97 is refused.
    qsizetype length = 0;
    for (const QString& a : Attachments()) length += a.size() + 2;
    if (length + path.size() > AttachListMax) {
        Prompt::current().information(TooLongAttachText);
        return;
    }
    lbAttach->addItem(path);
    lbAttach->setCurrentRow(lbAttach->count() - 1);
}

void TfmMailCompose::sbAttachClick() {
    AddAttachment(Dialogs::current().openFile(this, QStringLiteral("Insert Attachment"), QString(), QString()));
    refreshButtons(true);
}

void TfmMailCompose::sbDeleteClick() {
    // takeItem hands the item over to the caller, so it has to be deleted here.
    if (QListWidgetItem* item = lbAttach->currentItem()) delete lbAttach->takeItem(lbAttach->row(item));
    // Selects the last entry, so repeated clicks empty the list from the end.
    if (lbAttach->count() > 0) lbAttach->setCurrentRow(lbAttach->count() - 1);
    refreshButtons(true);
}

// Inserts a new mail, and its order-log row if there is an order, in one transaction. Returns
// false after showing the error, both when InsertMail refuses and when a DbError is thrown; the
// window stays open in either case. It does not close the window or call MailSavedHooks.
bool TfmMailCompose::saveInto(int boxId) {
    const QString attachment = Attachments().join(QStringLiteral("\r\n"));
    // Read once, so both date arguments of InsertMail get the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    QString err;
    const QSqlDatabase db = FDm.SQLConn_Main();
    try {
        // The mail and its order-log row stand or fall together: a retry never makes two mails.
        TTransaction tr(db);
        qint64 newId = 0;
        if (!InsertMail(db, QString(), edSendTo->text(), edCCTo->text(), edSubject->text(), Body(), attachment, boxId,
                        FTreeViewIDSent, true, false, now, now, IsHtmlChecked(), false, QString(), newId, err)) {
            tr.rollback();
            Prompt::current().error(err);
            return false;
        }
        // The default order id of -1 means no order, and then no log row is written. The row needs
        // newId, so it can only follow the insert.
        if (FSo_Order_Id > 0)
            InsertOrderLog(db, FSo_Order_Id, 1, newId, FSo_Order_MailType + QStringLiteral("[手工新建]"), FDm.Curr_User_ID);
        tr.commit();
    } catch (const DbError& e) {
        Prompt::current().error(e.message());
        return false;
    }
    return true;
}

bool TfmMailCompose::SaveMailToBox(int boxId) {
    if (!saveInto(boxId)) return false;
    // Must come before close(): otherwise closeEvent would offer to save as a draft the mail that
    // was just stored, and a yes would insert it a second time.
    FClosing = true;
    close();
    return true;
}

// Rewrites the mail FMailId, including its box, so the same call can move a draft to the Outbox.
// The window is left open; the callers close it on success.
bool TfmMailCompose::updateOneMail(int boxId) {
    QString err;
    if (!UpdateMail(FDm.SQLConn_Main(), QString(), edSendTo->text(), edCCTo->text(), edSubject->text(), Body(),
                    Attachments().join(QStringLiteral("\r\n")), FMailId, boxId, IsHtmlChecked(), err)) {
        Prompt::current().error(err);
        return false;
    }
    // Reached only after a successful update, so subscribers can reload the box from the database.
    MailSavedHooks().Call(QString(), boxId, FMailId);
    return true;
}

// Box 45 is the Outbox named on the button. Mode 1 inserts, mode 2 updates; in mode 0 the button
// is disabled, so the message is for calls from code.
void TfmMailCompose::btnSendClick() {
    if (FMailMode == 1) SaveMailToBox(45);
    else if (FMailMode == 2) {
        if (updateOneMail(45)) {
            FClosing = true;
            close();
        }
    } else
        Prompt::current().information(QStringLiteral("Wrong MailType, nothing performed"));
}

// Same path as btnSendClick, with the Draft box 46 as the target.
void TfmMailCompose::btnSaveClick() {
    if (FMailMode == 1) SaveMailToBox(46);
    else if (FMailMode == 2) {
        if (updateOneMail(46)) {
            FClosing = true;
            close();
        }
    } else
        Prompt::current().information(QStringLiteral("Wrong MailType, nothing performed"));
}

// OpenMailCompose fills the attachment list directly, so the count and the delete button are
// brought up to date here, without taking the focus.
void TfmMailCompose::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    GuardCall([this] { refreshButtons(false); });
}

// A new mail counts as pending from the start, even with empty fields, because nothing is compared
// with a saved state.
bool TfmMailCompose::HasPendingEdits() const { return FMailMode == 1 && !FClosing; }

// Answers whether the window may go. No discards the mail and returns true; yes returns true only
// if the draft was stored.
bool TfmMailCompose::ConfirmLeave() {
    if (!HasPendingEdits()) return true;
    if (Prompt::current().confirm(QStringLiteral("You can save your draft and send it later, save to draft folder now?")) &&
        !saveInto(46))
        return false;
    // The question has been answered, so a close that follows must not ask it again.
    FClosing = true;
    return true;
}

// Asks the draft question for a new mail closed by the user. Windows in mode 0 or 2, and those
// with FClosing set, close at once. A yes whose save fails keeps the window open with its text.
void TfmMailCompose::closeEvent(QCloseEvent* e) {
    if (FClosing || FMailMode != 1) {
        e->accept();
        return;
    }
    bool keepOpen = false;
    GuardCall([&] {
        if (Prompt::current().confirm(QStringLiteral("You can save your draft and send it later, save to draft folder now?")))
            keepOpen = !saveInto(46);
    });
    if (keepOpen) e->ignore();
    else e->accept();
}

TfmMailCompose* OpenMailCompose(TdmMain& dm, const TMailParams& params, qint64 mailId, int mode, qint64 soOrderId,
                                const QString& orderMailType, QWidget* parent) {
    auto* fm = new TfmMailCompose(dm, parent);
    fm->FMailId = mailId;
    fm->SetMode(mode);
    // Input is held to the limits of the mail fields; a longer text from params is cut to them as
    // well.
    fm->edSendTo->setMaxLength(MailReceiverMax);
    fm->edCCTo->setMaxLength(MailCcMax);
    fm->edSubject->setMaxLength(MailSubjectMax);
    fm->edSendTo->setText(params.SendTo);
    fm->edCCTo->setText(params.CCTo);
    fm->edSubject->setText(params.Subject);
    fm->FIsForEditing = params.ForEditing;
    // Added without AddAttachment, so a stored list is shown whole, with no duplicate check,
    // length limit or message.
    for (const QString& a : AttachmentLines(params.Attachment)) fm->lbAttach->addItem(a);
    fm->FTreeViewIDSent = params.SysTreeViewIdSent;
    // Both editors get the body, so switching the format shows the mail in either one.
    fm->RichEdit1->setPlainText(params.Body);
    fm->IMSHTMLEditMail->SetIMSHTMLString(params.Body);
    fm->TEXT1Click(params.IsHtml);
    fm->FSo_Order_Id = soOrderId;
    fm->FSo_Order_MailType = orderMailType;
    // Shown last, because showEvent counts the attachments added above.
    fm->show();
    return fm;
}

// Connects the mail view with the composers. Both handlers keep a reference to dm, which must
// therefore outlive the subscriptions.
void InstallMailComposeHooks(TfmMail& fmMail, TdmMain& dm) {
    // Held for the program's life; a second install replaces them.
    static TSubscription compose, saved;
    compose = TfmMail::OpenMailComposeHooks().Subscribe({}, [&dm](TfmMail& m, qint64 mailId, int mode) {
        // A window of the main window's own, so the end of the program finds it.
        auto* frame = dynamic_cast<QWidget*>(MainWindowOf(&m));
        // Passes -1 as the order id, so mails opened from the view write no order log. Without a
        // main window that is a widget, the view itself becomes the parent.
        OpenMailCompose(dm, m.FMailParams, mailId, mode, -1, QString(), frame ? frame : &m);
    });
    // The subscription can outlive the view; QPointer turns null when the view is destroyed, and
    // the handler then does nothing.
    QPointer<TfmMail> view(&fmMail);
    saved = TfmMailCompose::MailSavedHooks().Subscribe({}, [view, &dm](int boxId, qint64 mailId) {
        if (!view) return;
        TfmMail& m = *view;
        if (boxId == MailBox::Outbox) {
            int idx = -1;
            QString caption;
            if (FindTreeNodeById(m.TreeView1, boxId, idx, caption))
                RefreshTreeNodeCount(dm, m.TreeView1, m.FTableName, m.FTVCountField, idx, boxId, m.FTVShowCount);
        }
        // Reopens the folder on display, so the mail appears in or leaves the list according to
        // its new box.
        if (m.CurrentFolderId() > 0) m.OpenFolder(m.CurrentFolderId());
        // Reopening loses the position, so the saved mail is looked up again, except after a move
        // to the Outbox.
        if (boxId != MailBox::Outbox && m.Child_CDS.Active()) m.Child_CDS.Locate(QStringLiteral("ID"), mailId);
    });
}
