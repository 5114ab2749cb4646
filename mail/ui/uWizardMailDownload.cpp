#include "mail/ui/uWizardMailDownload.h"
#include "core/uHelp.h"
#include "core/DbError.h"
#include "core/Prompt.h"
#include "core/uDmMain.h"
#include "core/uGuard.h"
#include "core/uLibProc.h"
#include "core/ui/uMainWindowIntf.h"
#include "mail/uMailJobs.h"
#include "mail/uMailParams.h"
#include "mail/uMailSettings.h"
#include "mail/uMailThread.h"
#include "mail/ui/uMail.h"
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

// The order matters: the constructor fills cbSel from this list and cbSelClick uses the combo
// index directly as an index here. Entry 0 is the prompt text with no servers, so index 0 has to
// stay a non-provider.
const QList<TfmWizardMailDownload::TProvider>& TfmWizardMailDownload::Providers() {
    static const QList<TProvider> list{
        {QStringLiteral("Select popular mail server"), {}, {}, {}},
        {QStringLiteral("Gmail"), QStringLiteral("pop.gmail.com"), QStringLiteral("smtp.gmail.com"), QStringLiteral("yourname@gmail.com")},
        {QStringLiteral("Outlook.com"), QStringLiteral("outlook.office365.com"), QStringLiteral("smtp.office365.com"),
         QStringLiteral("yourname@outlook.com")},
        {QStringLiteral("Yahoo Mail"), QStringLiteral("pop.mail.yahoo.com"), QStringLiteral("smtp.mail.yahoo.com"),
         QStringLiteral("yourname@yahoo.com")},
        {QStringLiteral("QQ Mail"), QStringLiteral("pop.qq.com"), QStringLiteral("smtp.qq.com"), QStringLiteral("yourname@qq.com")},
        {QStringLiteral("163.com"), QStringLiteral("pop.163.com"), QStringLiteral("smtp.163.com"), QStringLiteral("yourname@163.com")},
    };
    return list;
}

QString TfmWizardMailDownload::HelpAddress() {
    // An installation may name a page of its own; else the shipped guide's page.
    const QString own = ReadIniString(TdmMain::ConfigPath(), QStringLiteral("Mail"), QStringLiteral("SettingsHelpUrl"), QString()).trimmed();
    return own.isEmpty() ? HelpPageAddress(QString(), QStringLiteral("mail-accounts.html#servers")) : NoticeAddress(own);
}

TfmWizardMailDownload::TfmWizardMailDownload(TdmMain& dm, bool send, QWidget* parent)
    : TfmWizard(parent), FSend(send), FDm(dm) {
    setObjectName(QStringLiteral("fmWizardMailDownload"));
    setWindowTitle(send ? QStringLiteral("Sending Mails") : QStringLiteral("Download Mails"));
    FStepList = {QStringLiteral("1. Select mail server account"), QStringLiteral("2. Mail server settings"),
                 send ? QStringLiteral("3. Ready to send") : QStringLiteral("3. Select message date"), QStringLiteral("4. Complete")};

    // Page 1: the account.
    QWidget* p1 = AddPage(1, FStepList[0]);
    auto* l1 = new QVBoxLayout(p1);
    cbAccount = new QComboBox(p1);
    cbAccount->setObjectName(QStringLiteral("cbAccount"));
    SpeedButton1 = new QPushButton(QStringLiteral("Add new mail server account"), p1);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    lbAcctNote = new QLabel(send ? QStringLiteral("(System will use this account to send all mails in \"Outbox\", recipients will "
                                                  "see this account as \"Sender\")")
                                 : QStringLiteral("(System will download emails for this email address)"),
                            p1);
    lbAcctNote->setWordWrap(true);
    l1->addWidget(new QLabel(QStringLiteral("Mail account"), p1));
    l1->addWidget(cbAccount);
    l1->addWidget(lbAcctNote);
    l1->addWidget(SpeedButton1, 0, Qt::AlignLeft);
    l1->addStretch();

    // Page 2: the server settings.
    QWidget* p2 = AddPage(2, FStepList[1]);
    auto* f2 = new QFormLayout(p2);
    FEditor = std::make_unique<TMailAcctEditor>(p2);
    edEmail = FEditor->Email;
    edPop3 = FEditor->Pop3;
    edSmtp = FEditor->Smtp;
    edAcct = FEditor->Acct;
    edPasswd = FEditor->Passwd;
    cbSmtpAuth = FEditor->SmtpAuth;
    cbSmtpAuth->setText(QStringLiteral("Needs SMTP authentication"));
    cbSSL = FEditor->SSL;
    cbSSL->setText(QStringLiteral("Use SSL ( like Gmail, please check your provider's website)"));
    cbSel = new QComboBox(p2);
    cbSel->setObjectName(QStringLiteral("cbSel"));
    for (const TProvider& pr : Providers()) cbSel->addItem(pr.Name);
    SpeedButton2 = new QPushButton(QStringLiteral("Online help on different mail settings"), p2);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    f2->addRow(QString(), cbSel);
    f2->addRow(QStringLiteral("E-mail"), edEmail);
    f2->addRow(QStringLiteral("POP3 Server"), edPop3);
    f2->addRow(QStringLiteral("SMTP Server"), edSmtp);
    f2->addRow(QStringLiteral("Login"), edAcct);
    f2->addRow(QStringLiteral("Password"), edPasswd);
    f2->addRow(QString(), cbSmtpAuth);
    f2->addRow(QString(), cbSSL);
    f2->addRow(QString(), SpeedButton2);

    // Page 3: ready.
    QWidget* p3 = AddPage(3, FStepList[2]);
    auto* l3 = new QVBoxLayout(p3);
    pnDownload = new QWidget(p3);
    auto* ld = new QHBoxLayout(pnDownload);
    dtLastDate = FEditor->LastDate;
    dtLastTime = FEditor->LastTime;
    ld->addWidget(new QLabel(QStringLiteral("Download messages after"), pnDownload));
    ld->addWidget(dtLastDate);
    ld->addWidget(dtLastTime);
    ld->addStretch();
    pnSend = new QWidget(p3);
    auto* ls = new QVBoxLayout(pnSend);
    lbOutbox = new QLabel(pnSend);
    lbOutbox->setObjectName(QStringLiteral("lbOutbox"));
    ls->addWidget(lbOutbox);
    ProgressBar1 = new QProgressBar(p3);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setVisible(false);
    lbStatus = new QLabel(send ? QStringLiteral("Sending please wait ...") : QStringLiteral("Downloading please wait ..."), p3);
    lbStatus->setObjectName(QStringLiteral("lbStatus"));
    // Progress lines can be long: they wrap instead of widening the dialog.
    lbStatus->setWordWrap(true);
    lbStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lbStatus->setVisible(false);
    l3->addWidget(pnDownload);
    l3->addWidget(pnSend);
    l3->addWidget(ProgressBar1);
    l3->addWidget(lbStatus);
    l3->addStretch();
    (send ? pnDownload : pnSend)->setVisible(false);

    // Page 4: complete.
    QWidget* p4 = AddPage(4, FStepList[3]);
    auto* l4 = new QVBoxLayout(p4);
    Memo1 = new QPlainTextEdit(p4);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    auto* note = new QLabel(QStringLiteral("Process complete, if you encounter error, please check your mail account service provider's "
                                           "website to make sure your POP,SMTP settings are correct and you have ENABLED the POP/SMTP "
                                           "service for your mail account."),
                            p4);
    note->setWordWrap(true);
    cbDefault = new QCheckBox(QStringLiteral("Set this mail account as the default \"Outgoing\" mail account"), p4);
    cbDefault->setObjectName(QStringLiteral("cbDefault"));
    cbGoMail = new QCheckBox(QStringLiteral("Go to [System]->[Mails]  after completion"), p4);
    cbGoMail->setObjectName(QStringLiteral("cbGoMail"));
    l4->addWidget(Memo1, 1);
    l4->addWidget(note);
    l4->addWidget(cbDefault);
    l4->addWidget(cbGoMail);
    constructFlow();

    connect(cbSel, &QComboBox::activated, this, Guarded([this](int i) { cbSelClick(i); }));
    connect(SpeedButton1, &QPushButton::clicked, this, Guarded(this, &TfmWizardMailDownload::SpeedButton1Click));
    connect(SpeedButton2, &QPushButton::clicked, this, Guarded(this, &TfmWizardMailDownload::SpeedButton2Click));

    // The default account preselected.
    QSqlQuery q = ExecSql(FDm.SQLConn_Main(), QStringLiteral("SELECT ID FROM SYS_MAILACCT WHERE DEFACCT=1"));
    fillAccounts(q.next() ? q.value(0).toInt() : 0);
    resize(760, 480);
}

// Ends a run that is still held when the wizard goes away without passing through mayClose. The
// job id is read while the worker exists, the thread has to finish before its object is deleted,
// and the job is released last so that another run cannot start while this one is winding down.
// The wait blocks the calling thread until the worker stops.
TfmWizardMailDownload::~TfmWizardMailDownload() {
    if (FWorker) {
        const int job = FWorker->JobId();
        FWorker->requestInterruption();
        FWorker->wait();
        delete FWorker;
        MailJobBusy::Release(job);
    }
}

void TfmWizardMailDownload::fillAccounts(int selectId) {
    cbAccount->clear();
    // The blank first row carries id 0, which btnNextClick refuses as "no account chosen".
    cbAccount->addItem(QString(), 0);
    QSqlQuery q = ExecSql(FDm.SQLConn_Main(), QStringLiteral("SELECT ID,EMAIL FROM SYS_MAILACCT ORDER BY LOADORDER, ID"));
    while (q.next()) cbAccount->addItem(q.value(1).toString().trimmed(), q.value(0).toInt());
    // An id that is not in the list gives -1 and falls back to the blank row: if account 7 has
    // been deleted, fillAccounts(7) selects row 0.
    const int i = cbAccount->findData(selectId);
    cbAccount->setCurrentIndex(i < 0 ? 0 : i);
}

// Pages count from 1, the stack from 0: stack index 3 is page 4.
int TfmWizardMailDownload::CurrentPage() const { return pgMain->currentIndex() + 1; }

void TfmWizardMailDownload::cbSelClick(int index) {
    if (index <= 0 || index >= Providers().size()) return;
    const TProvider& p = Providers()[index];
    edPop3->setText(p.Pop3);
    edSmtp->setText(p.Smtp);
    edAcct->setText(p.Example);
}

void TfmWizardMailDownload::SpeedButton1Click() { AddMailAccount(); }

void TfmWizardMailDownload::SpeedButton2Click() {
    if (IMainWindow* m = MainWindowOf(parentWidget())) m->OpenWebAddress(HelpAddress());
}

// Leaves the account selected in the combo and loaded into the fields, still on page 1. A
// cancelled or blank input changes nothing.
void TfmWizardMailDownload::AddMailAccount() {
    const std::optional<QString> typed =
        Prompt::current().input(QStringLiteral("Mail Account"), QStringLiteral("Mail Account"), QStringLiteral("yourname@example.com"));
    if (!typed) return;
    const QString email = typed->trimmed();
    if (email.isEmpty()) return;
    // A known address reuses its row instead of getting a second one; declining leaves the
    // selection as it was.
    if (const std::optional<int> id = FindMailAcct(FDm.SQLConn_Main(), email)) {
        if (Prompt::current().confirm(QStringLiteral("Mail account already exists, download messages for this account?"))) {
            fillAccounts(*id);
            OpenMailAccount(*id);
        }
        return;
    }
    // The account is stored at once, since OpenMailAccount reads it back from the database by id.
    // Nothing in the wizard takes it out again if the user cancels later.
    const int id = AddMailAcct(FDm.SQLConn_Main(), int(FDm.GetTableNextKey(QStringLiteral("SYS_MAILACCT"))), email);
    fillAccounts(id);
    OpenMailAccount(id);
}

void TfmWizardMailDownload::OpenMailAccount(int id) {
    const std::optional<TMailAccount> r = ReadMailAcct(FDm.SQLConn_Main(), id);
    if (!r) throw DbError(QStringLiteral("No record found"));
    FAccountId = id;
    FEditor->Show(*r, QDate::currentDate());
    cbDefault->setChecked(r->DefAcct);
}

void TfmWizardMailDownload::SaveCurrentAcct() {
    if (!FAccountId) return;
    SaveMailAcct(FDm.SQLConn_Main(), TMailSettings::Read().KeyFile, FAccountId, FEditor->Changes(cbDefault->isChecked()));
    // What is stored now is what the next save compares with.
    OpenMailAccount(FAccountId);
}

int TfmWizardMailDownload::getOutboxCount() {
    QSqlQuery q = ExecSql(FDm.SQLConn_Main(), QStringLiteral("SELECT COUNT(*) CT FROM SYS_MAIL WHERE SYS_TREEVIEW_ID = ?"),
                          {MailBox::Outbox});
    return q.next() ? q.value(0).toInt() : 0;
}

// The buttons and the progress display exclude each other: true is the idle state, false a run in
// progress. Hiding Next also keeps the user from starting a second run over FWorker.
void TfmWizardMailDownload::setBtnStatus(bool visible) {
    btnBack->setVisible(visible);
    btnNext->setVisible(visible);
    btnCancel->setVisible(visible);
    lbStatus->setVisible(!visible);
    ProgressBar1->setVisible(!visible);
}

// Returns false, with the user told, when the job is already taken. Once Take has succeeded,
// whoever deletes the worker must also call Release with the same job id: MailThreadNotice,
// mayClose and the destructor each do.
bool TfmWizardMailDownload::startWorker(int jobId) {
    // One run of a job in the program: a timer run of the same job may be going on.
    if (!MailJobBusy::Take(jobId)) {
        Prompt::current().information(TMailThread::JobName(jobId) + QStringLiteral("进程仍在进行中"));
        return false;
    }
    Memo1->clear();
    FWorker = new TMailThread(FDm.SQLConn_Main(), jobId, FAccountId);
    FWorker->SetUser(FDm.Curr_User_ID, FDm.Curr_User_Name);
    // Queued, so that the handler runs from the wizard's event loop and not inside the worker's
    // emit. MailThreadNotice waits for the thread and deletes it, which must not happen on that
    // thread itself.
    connect(FWorker, &TMailThread::finished, this, Guarded([this](int job, int serial) { MailThreadNotice(job, serial); }),
            Qt::QueuedConnection);
    connect(FWorker, &TMailThread::LogLine, this, Guarded([this](int, int, const QString& line) {
        // A range of 0 to 0 turns the bar into a busy indicator, as no total is known. The line
        // goes to the label only; the memo gets the whole result log at the end.
        ProgressBar1->setRange(0, 0);
        lbStatus->setText(line);
    }), Qt::QueuedConnection);
    setBtnStatus(false);
    FWorker->start();
    return true;
}

// The result of startWorker can be ignored here and in sendEmail: a refused start has already been
// reported, and the wizard stays on page 3 with its buttons visible.
void TfmWizardMailDownload::loadCurrAcctEmail() { startWorker(MailJob::Download); }
void TfmWizardMailDownload::sendEmail() { startWorker(MailJob::Send); }

// Takes a finished run over from the worker. The serial check drops a notice that was still queued
// when mayClose stopped its worker: FWorker is then null, or a later worker with another serial,
// and handling the notice would release the job a second time.
void TfmWizardMailDownload::MailThreadNotice(int jobId, int serial) {
    if (!FWorker || FWorker->Serial() != serial) return;
    // The notice may arrive just before the thread has really ended, so it is waited for before
    // the delete. The log is copied in between because it belongs to the worker.
    FWorker->wait();
    const QStringList log = FWorker->ResultLog();
    delete FWorker;
    FWorker = nullptr;
    MailJobBusy::Release(jobId);
    // Only a download gets a text for an empty log; an empty send log leaves the memo blank.
    if (log.isEmpty() && jobId == MailJob::Download) Memo1->setPlainText(QStringLiteral("No message downloaded."));
    else Memo1->setPlainText(log.join(QLatin1Char('\n')));
    // The progress lines have overwritten the label; the starting text is put back in case the
    // user goes back and runs again.
    lbStatus->setText(FSend ? QStringLiteral("Sending please wait ...") : QStringLiteral("Downloading please wait ..."));
    setBtnStatus(true);
    // The account as the run left it (a download moves its last date).
    if (FAccountId) OpenMailAccount(FAccountId);
    // This makes the step from page 3 to page 4, which btnNextClick left out when it started the
    // run.
    pgMain->setCurrentIndex(3);
}

// Leaving the switch with break lets the base class turn the page; return keeps the current one.
void TfmWizardMailDownload::btnNextClick() {
    switch (CurrentPage()) {
    case 1: {
        const int id = cbAccount->currentData().toInt();
        if (id <= 0) {
            Prompt::current().warning(QStringLiteral("Must select a mail account (create a new one if you need)"));
            return;
        }
        // Reads the row afresh each time page 1 is left, so edits made on page 2 and not yet saved
        // are lost after going back to page 1.
        OpenMailAccount(id);
        break;
    }
    case 2: {
        // Both servers and the login are required in either direction, so a download asks for an
        // SMTP server too. An empty password is let through, since the box starts empty on each
        // load.
        if (edPop3->text().trimmed().isEmpty() || edSmtp->text().trimmed().isEmpty() || edAcct->text().trimmed().isEmpty()) {
            Prompt::current().warning(QStringLiteral("POP,SMTP for mail account cannot be empty"));
            return;
        }
        if (FSend) {
            // The count decides whether page 3 can be reached and supplies its text; an empty
            // Outbox keeps the user on page 2.
            const int n = getOutboxCount();
            if (n == 0) {
                lbOutbox->setText(QStringLiteral("There are no message found in your outbox"));
                Prompt::current().information(QStringLiteral("There are no message found in your outbox"));
                return;
            }
            lbOutbox->setText(QStringLiteral("There are ") + QString::number(n) +
                              QStringLiteral(" message(s) in your outbox waiting to be sent"));
        }
        break;
    }
    case 3:
        SaveCurrentAcct();
        if (FSend) sendEmail();
        else loadCurrAcctEmail();
        return;  // the worker's notice moves on to the last page
    case 4:
        SaveCurrentAcct();
        break;
    default:
        break;
    }
    TfmWizard::btnNextClick();
}

// Returns true when the window may go: either no run is held, or the user agreed and the run has
// been stopped. Declining leaves the worker untouched.
bool TfmWizardMailDownload::mayClose() {
    if (!FWorker) return true;
    // As the timer view stops a job: asked, then stopped and waited for; its log is dropped.
    const QString name = TMailThread::JobName(FWorker->JobId());
    if (!Prompt::current().confirm(name + QStringLiteral("进程仍在进行中,确认要中断进程吗?"))) return false;
    Prompt::current().information(
        QStringLiteral("您选择了要强行中断正在进行中的进程，系统在中断过程中可能出现短期无反应现象，请耐心等待."));
    // Checked again because the two prompts can let queued events through: the run may finish
    // while the user is reading, and MailThreadNotice then has already deleted the worker and
    // released the job.
    if (FWorker) {
        const int job = FWorker->JobId();
        FWorker->requestInterruption();
        FWorker->wait();
        delete FWorker;
        FWorker = nullptr;
        MailJobBusy::Release(job);
    }
    return true;
}

// ok starts as false, so the dialog goes away only if mayClose completes and agrees; a failure
// inside it keeps the wizard open.
void TfmWizardMailDownload::reject() {
    bool ok = false;
    GuardCall([&] { ok = mayClose(); });
    if (ok) TfmWizard::reject();
}

// Should the base handler call reject(), as QDialog's does, mayClose finds FWorker already null
// and does not ask a second time.
void TfmWizardMailDownload::closeEvent(QCloseEvent* e) {
    bool ok = false;
    GuardCall([&] { ok = mayClose(); });
    if (ok) TfmWizard::closeEvent(e);
    else e->ignore();
}

void Wizard_MailExecute(TdmMain& dm, bool send, QWidget* parent, TfmMail* mailView) {
    bool goMail = false;
    {
        // The inner scope destroys the wizard, and with it a run still held, before the mail view
        // is refreshed. The check box therefore has to be read inside it.
        TfmWizardMailDownload wiz(dm, send, parent);
        wiz.exec();
        goMail = wiz.FCloseOnSuccess && wiz.cbGoMail->isChecked();
    }
    // Without a mail view nothing follows, not even bringing up the mail window.
    if (!mailView) return;
    if (goMail)
        if (IMainWindow* m = MainWindowOf(parent)) m->BringUpWindow(IMainWindow::TRecordWindow::Mail);
    // Done after a cancelled wizard as well, since a run may have completed before the user left.
    mailView->RefreshMailBox(send ? MailBox::Outbox : MailBox::Inbox);
}
