// The download/send wizard offscreen against a Dovecot of its own: every page's rules, a download
// on a worker for the chosen account, an empty Outbox, a job already running elsewhere, adding
// an account, and closing while the worker runs.
#include "mail/uMailJobs.h"
#include "mail/uMailStore.h"
#include "mail/ui/uWizardMailDownload.h"
#include "tests/mail/MailTestSupport.h"
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimeEdit>
#include <atomic>

namespace {
// Shared set-up for the wizard tests, on top of the mail store and server that MailFixture
// supplies. The prompt p records the messages shown and hands back scripted answers, so a test can
// both steer a dialog and check its exact text.
class WizardMail : public MailFixture {
protected:
    // A test may install a Send runner that captures its own local variables by reference.
    // Resetting it here, which also happens after a failed ASSERT, keeps a later send from calling
    // into a stack frame that is gone.
    void TearDown() override { TMailThread::SetJobRunner(MailJob::Send, nullptr); }
    std::unique_ptr<TfmWizardMailDownload> wizard(bool send) {
        auto w = std::make_unique<TfmWizardMailDownload>(*t->dm, send);
        w->show();
        return w;
    }
    // Pumps events in slices of up to 20 ms instead of sleeping, because the wizard lives on this
    // thread and can only react to its worker while events are processed. Returns false if FWorker
    // is still set when the time runs out.
    static bool waitDone(TfmWizardMailDownload& w, int ms = 30000) {
        QDeadlineTimer d(ms);
        while (w.FWorker && !d.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return !w.FWorker;
    }
    ScriptedPrompt p;
};
}  // namespace

TEST_F(WizardMail, DownloadsTheChosenAccountOnAWorkerAndSavesOnlyWhatChanged) {
    const int acct = addAccount("wiz", "pw1", false);
    addAccount("other", "pw2", false);
    // The flag must be set before the wizard is built, since the test relies on preselection. The
    // very old date makes any later advance of LASTDATE visible.
    t->exec("UPDATE SYS_MAILACCT SET DEFACCT=1, LASTDATE='2000-01-01', LASTTIME='00:00:00' WHERE ID=?", {acct});
    dove->deliver("wiz", MailText("a@x", "wiz@test", "first", MailDate(1), "one"));
    dove->deliver("wiz", MailText("a@x", "wiz@test", "second", MailDate(2), "two"));
    dove->deliver("other", MailText("a@x", "other@test", "not this", MailDate(3), "three"));
    auto w = wizard(false);
    EXPECT_EQ(w->windowTitle(), "Download Mails");
    EXPECT_EQ(w->cbAccount->currentData().toInt(), acct);  // the default preselected
    w->btnNext->click();
    ASSERT_EQ(w->CurrentPage(), 2);
    EXPECT_EQ(w->edEmail->text(), "wiz@test");
    // The password box stays blank although the account has one stored; the blank must not
    // overwrite it at Finish, which the comparison with sealed below checks.
    EXPECT_TRUE(w->edPasswd->text().isEmpty());
    w->btnNext->click();
    ASSERT_EQ(w->CurrentPage(), 3);
    EXPECT_TRUE(w->pnDownload->isVisibleTo(w.get()));
    EXPECT_FALSE(w->pnSend->isVisibleTo(w.get()));
    EXPECT_EQ(w->dtLastDate->date(), QDate(2000, 1, 1));
    w->btnNext->click();
    // This and the busy check run before waitDone processes events, so they see the wizard as the
    // click left it.
    EXPECT_FALSE(w->btnNext->isVisibleTo(w.get())) << p.texts().join("|").toStdString();  // hidden while the worker runs
    EXPECT_TRUE(MailJobBusy::IsBusy(MailJob::Download));
    ASSERT_TRUE(waitDone(*w));
    EXPECT_EQ(w->CurrentPage(), 4);
    EXPECT_TRUE(w->btnNext->isVisibleTo(w.get()));
    EXPECT_FALSE(MailJobBusy::IsBusy(MailJob::Download));
    EXPECT_EQ(mails("SUBJECT IN ('first','second')"), 2);
    EXPECT_EQ(mails("SUBJECT='not this'"), 0);
    EXPECT_FALSE(w->Memo1->toPlainText().isEmpty());
    EXPECT_FALSE(w->Memo1->toPlainText().contains("pw1"));
    // The wizard's run is not a timer run; the account's last date moved forward.
    EXPECT_EQ(t->count("SELECT RUNNO FROM SYS_TIMER WHERE ID=1"), 0);
    EXPECT_GT(t->scalar("SELECT LASTDATE FROM SYS_MAILACCT WHERE ID=?", {acct}).toDate(), QDate(2000, 1, 1));
    const QString sealed = t->scalar("SELECT PASSWD FROM SYS_MAILACCT WHERE ID=?", {acct}).toString();
    // Finish: the default box is written, the last date the download wrote stays.
    const QDate moved = t->scalar("SELECT LASTDATE FROM SYS_MAILACCT WHERE ID=?", {acct}).toDate();
    // Clearing the box gives Finish a real change to write, DEFACCT from 1 to 0. The date page
    // still began at 2000-01-01, so comparing with moved shows that this older value is not
    // written back over the download's own.
    w->cbDefault->setChecked(false);
    w->btnNext->click();
    EXPECT_TRUE(w->FCloseOnSuccess);
    EXPECT_EQ(t->count("SELECT DEFACCT FROM SYS_MAILACCT WHERE ID=?", {acct}), 0);
    EXPECT_EQ(t->scalar("SELECT LASTDATE FROM SYS_MAILACCT WHERE ID=?", {acct}).toDate(), moved);
    EXPECT_EQ(t->scalar("SELECT PASSWD FROM SYS_MAILACCT WHERE ID=?", {acct}).toString(), sealed);
    EXPECT_TRUE(p.records.empty());
}

TEST_F(WizardMail, PageRulesProvidersAndAJobRunningElsewhere) {
    addAccount("wiz", "pw1", false);
    auto w = wizard(false);
    // Row 0 carries no account and is refused; row 1 is the account added above.
    w->cbAccount->setCurrentIndex(0);
    w->btnNext->click();
    EXPECT_EQ(w->CurrentPage(), 1);
    EXPECT_EQ(p.last(), "Must select a mail account (create a new one if you need)");
    w->cbAccount->setCurrentIndex(1);
    w->btnNext->click();
    ASSERT_EQ(w->CurrentPage(), 2);
    w->edPop3->clear();
    w->btnNext->click();
    EXPECT_EQ(w->CurrentPage(), 2);
    EXPECT_EQ(p.last(), "POP,SMTP for mail account cannot be empty");
    w->cbSel->setCurrentIndex(1);
    // The handler is called directly with the row, which is also the index into Providers(), so
    // row 1 must fill in Providers()[1].
    w->cbSelClick(1);
    const auto& gmail = TfmWizardMailDownload::Providers()[1];
    EXPECT_EQ(w->edPop3->text(), gmail.Pop3);
    EXPECT_EQ(w->edSmtp->text(), gmail.Smtp);
    EXPECT_EQ(w->edAcct->text(), gmail.Example);
    w->cbSelClick(0);  // "Select popular mail server" changes nothing
    EXPECT_EQ(w->edPop3->text(), gmail.Pop3);
    w->edPop3->setText("127.0.0.1");
    w->btnNext->click();
    ASSERT_EQ(w->CurrentPage(), 3);
    // A timer run of the download holds the job: the wizard says so and stays.
    ASSERT_TRUE(MailJobBusy::Take(MailJob::Download));
    // Emptied so that the exact list comparison below sees only what this click produces.
    p.clear();
    w->btnNext->click();
    EXPECT_EQ(p.texts(), QStringList{"下载邮件进程仍在进行中"});
    EXPECT_EQ(w->CurrentPage(), 3);
    EXPECT_EQ(w->FWorker, nullptr);
    EXPECT_TRUE(w->btnNext->isVisibleTo(w.get()));
    // The test took the busy mark itself, so it has to give it back; the mark is reached
    // statically and would otherwise still block downloads in later tests.
    MailJobBusy::Release(MailJob::Download);
}

TEST_F(WizardMail, SendingStopsOnAnEmptyOutboxAndClosingWhileRunningAsks) {
    const int acct = addAccount("wiz", "pw1", false);
    auto w = wizard(true);
    EXPECT_EQ(w->windowTitle(), "Sending Mails");
    EXPECT_FALSE(w->pnDownload->isVisibleTo(w.get()));
    w->cbAccount->setCurrentIndex(w->cbAccount->findData(acct));
    // The first click leaves the account page, the second is refused on page 2 because the outbox
    // is empty.
    w->btnNext->click();
    w->btnNext->click();
    EXPECT_EQ(w->CurrentPage(), 2);
    EXPECT_EQ(w->lbOutbox->text(), "There are no message found in your outbox");
    EXPECT_EQ(p.texts(), QStringList{"There are no message found in your outbox"});

    qint64 id = 0;
    QString err;
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(InsertMail(t->db(), "", "r@x", "", "out", "b", "", 45, 47, true, false, QDateTime::currentDateTime(),
                               QDateTime::currentDateTime(), false, false, {}, id, err));
    // A send run that goes on until it is stopped, for the account the wizard chose.
    std::atomic<int> seenAccount{0};
    // This runner executes on the worker thread, hence the atomic. It ends only when a stop is
    // requested, which guarantees that the job is still running when the window is closed below.
    TMailThread::SetJobRunner(MailJob::Send, [&](TMailJobContext& c) {
        seenAccount = c.AccountId;
        while (!c.StopRequested()) QThread::msleep(5);
    });
    // The same wizard counts the outbox again on this click, so the two mails inserted meanwhile
    // let it move on.
    w->btnNext->click();
    ASSERT_EQ(w->CurrentPage(), 3);
    EXPECT_EQ(w->lbOutbox->text(), "There are 2 message(s) in your outbox waiting to be sent");
    w->btnNext->click();
    ASSERT_NE(w->FWorker, nullptr);
    // Waits for the runner to start; 0 means it has not reported an account yet.
    QDeadlineTimer d(5000);
    while (seenAccount == 0 && !d.hasExpired()) QThread::msleep(5);
    EXPECT_EQ(seenAccount, acct);
    p.clear();
    // Answering no must refuse the close and leave the worker running.
    p.confirmAnswers = {false};
    EXPECT_FALSE(w->close());
    EXPECT_NE(w->FWorker, nullptr);
    // Answering yes stops the job and finishes with it inside close() itself: no events are pumped
    // before FWorker and the busy mark are checked.
    p.confirmAnswers = {true};
    EXPECT_TRUE(w->close());
    EXPECT_EQ(w->FWorker, nullptr);
    EXPECT_EQ(p.records.front().text, "发送邮件进程仍在进行中,确认要中断进程吗?");
    EXPECT_FALSE(MailJobBusy::IsBusy(MailJob::Send));
}

TEST_F(WizardMail, AddingAnAccountBindsTheAddressAndOpensAnExistingOne) {
    const int acct = addAccount("wiz", "pw1", false);
    t->exec("UPDATE SYS_MAILACCT SET LOADORDER=4 WHERE ID=?", {acct});
    auto w = wizard(false);
    // One answer per click: cancelled, blank, then a usable address. Only the third may add a row,
    // giving 1 + 1 = 2 accounts. The apostrophe would break an SQL statement that pasted the
    // address in as text.
    p.inputAnswers = {std::nullopt, QString("  "), QString("new'one@x")};
    for (int i = 0; i < 3; ++i) w->SpeedButton1->click();
    EXPECT_EQ(p.inputDefaults.front(), "yourname@example.com");
    EXPECT_EQ(t->rows("SYS_MAILACCT"), 2);
    QSqlQuery q = ExecSql(t->db(), "SELECT ID, LOADORDER, SMTPAUTH, DEFACCT, LASTDATE FROM SYS_MAILACCT WHERE EMAIL=?", {"new'one@x"});
    ASSERT_TRUE(q.next());
    // A new account goes after the highest load order: 4 + 1 = 5.
    EXPECT_EQ(q.value(1).toInt(), 5);
    EXPECT_EQ(q.value(2).toInt(), 1);
    EXPECT_EQ(q.value(3).toInt(), 0);
    EXPECT_EQ(q.value(4).toDate(), QDate::currentDate());
    EXPECT_EQ(w->FAccountId, q.value(0).toInt());
    EXPECT_EQ(w->cbAccount->currentData().toInt(), q.value(0).toInt());
    // The same address again: asked, then that account is opened.
    p.inputAnswers = {QString("wiz@test")};
    p.confirmAnswers = {true};
    w->SpeedButton1->click();
    EXPECT_EQ(p.last(), "Mail account already exists, download messages for this account?");
    EXPECT_EQ(w->FAccountId, acct);
    EXPECT_EQ(w->edEmail->text(), "wiz@test");
    EXPECT_EQ(t->rows("SYS_MAILACCT"), 2);
}

TEST_F(WizardMail, ALegacyPlainPasswordIsUsedAndThenStoredProtectedByTheNextSave) {
    const int acct = addAccount("legacy", "plain-pw", false, 1, true, "plain-pw");
    t->exec("UPDATE SYS_MAILACCT SET DEFACCT=1, LASTDATE='2000-01-01', LASTTIME='00:00:00' WHERE ID=?", {acct});
    dove->deliver("legacy", MailText("a@x", "legacy@test", "old style", MailDate(1), "one"));
    auto w = wizard(false);
    // Three clicks pass the account and server pages and start the download; the default flag set
    // above supplies the account.
    for (int i = 0; i < 3; ++i) w->btnNext->click();
    ASSERT_TRUE(waitDone(*w));
    EXPECT_EQ(mails("SUBJECT='old style'"), 1) << w->Memo1->toPlainText().toStdString();
    w->btnNext->click();  // Finish saves the account
    // The password box was never filled in, so the protected value must come from the plain one
    // already stored.
    const QString stored = t->scalar("SELECT PASSWD FROM SYS_MAILACCT WHERE ID=?", {acct}).toString();
    EXPECT_TRUE(stored.startsWith(MailPasswordMarker));
    // The protected form logs in as well.
    dove->deliver("legacy", MailText("a@x", "legacy@test", "new style", MailDate(5), "two"));
    // Runs the job without the wizard, so the login depends on the stored password alone.
    const MailRun r = run(MailJob::Download, acct);
    EXPECT_EQ(mails("SUBJECT='new style'"), 1) << r.log.join("\n").toStdString();
    EXPECT_TRUE(p.records.empty());
}
