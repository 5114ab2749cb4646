// The mail and timer windows follow what the mail jobs did, without a reload: a send through the
// timer view empties the Outbox list and moves the box counts, a download by the wizard shows in
// the Inbox list, and the timer rows show the run number and time of every counted run.
#include "core/ui/uMain.h"
#include "mail/uMailJobs.h"
#include "mail/uMailStore.h"
#include "mail/ui/uMail.h"
#include "mail/ui/uTimer.h"
#include "mail/ui/uWizardMailDownload.h"
#include "records/uTreeView.h"
#include "tests/common/TestSmtp.h"
#include "tests/mail/MailTestSupport.h"
#include <QAction>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {
const QString Login = QStringLiteral("clerk@shop.test");
const QString Password = QStringLiteral("s3cret-Pa55");

// The main window with the mail and timer views as the program wires them.
struct MailWindows {
    TestDb& t;
    TfmMain fm{*t.dm};
    TfmMail* mail = new TfmMail(*t.dm);
    TfmTimer* timer = new TfmTimer(*t.dm);
    explicit MailWindows(TestDb& db) : t(db) {
        t.exec("UPDATE SYS_USER SET SHOWTIP=0 WHERE ID=0");
        fm.RegisterWindow(mail, IMainWindow::TRecordWindow::Mail);
        fm.RegisterChildForm(timer, fm.System_Timer);
        fm.FirstBringUpHook = ChildFormFirstBringUp;
        runNow = TfmMail::TimerRunNowHooks().Subscribe({}, [this](TfmMail&, int folder) { return timer->RunJobNow(folder); });
        fm.show();
    }
    TSubscription runNow;
    void showBox(int box) {
        fm.CustRelation_MyMail->trigger();
        mail->RefreshMailBox(box);
    }
    bool waitTimerJob(int job, int ms = 30000) {
        QDeadlineTimer d(ms);
        while (timer->Worker(job) && !d.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return timer->Worker(job) == nullptr;
    }
    // What the box's node in the tree says: its text and its total.
    QString boxText(int box) {
        int idx = -1;
        QString caption;
        if (!FindTreeNodeById(mail->TreeView1, box, idx, caption)) return {};
        return mail->TreeView1.Text(mail->TreeView1.NodeAt(idx));
    }
    int boxTotal(int box) {
        int idx = -1;
        QString caption;
        if (!FindTreeNodeById(mail->TreeView1, box, idx, caption)) return -1;
        return mail->TreeView1.Data(mail->TreeView1.NodeAt(idx)).RecCountTotal;
    }
    QStringList listed() {
        QStringList s;
        for (int i = 0; i < mail->Child_CDS.RecordCount(); ++i)
            s << mail->Child_CDS.ValueAt(i, mail->Child_CDS.FieldIndex("SUBJECT")).toString();
        s.sort();
        return s;
    }
};
}  // namespace

TEST(MailFollow, ASendFromTheMailMenuEmptiesTheOutboxListAndMovesTheBoxCounts) {
    QString why;
    if (!TestSmtp::Available(&why)) GTEST_SKIP() << why.toStdString();
    TestSmtp smtp(Login, Password);  // before the database: a child must not inherit its lock
    TestDb t;
    {
        QFile om(t.folder.file("OM.txt"));
        ASSERT_TRUE(om.open(QIODevice::Append));
        om.write(smtp.omMailSection().toUtf8());
    }
    QString stored, err;
    ASSERT_TRUE(ProtectMailPassword(TMailSettings::Read().KeyFile, Password, stored, err)) << err.toStdString();
    t.exec("INSERT INTO SYS_MAILACCT (ID, EMAIL, POP3, SMTP, ACCT, PASSWD, SMTPAUTH, SSL, DEFACCT, LOADORDER) "
           "VALUES (301, ?, '127.0.0.1', '127.0.0.1', ?, ?, 1, 0, 1, 1)",
           {Login, Login, stored});
    const QDateTime now = QDateTime::currentDateTime();
    for (const QString subject : {"first out", "second out"}) {
        qint64 id = 0;
        ASSERT_TRUE(InsertMail(t.db(), QString(), "buyer@acme.test", QString(), subject, "b", QString(), MailBox::Outbox,
                               MailBox::SentItems, true, false, now, now, false, false, QString(), id, err))
            << err.toStdString();
    }
    ScriptedPrompt p;
    MailWindows w(t);
    w.showBox(MailBox::Outbox);
    ASSERT_EQ(w.listed(), (QStringList{"first out", "second out"}));
    ASSERT_EQ(w.boxTotal(MailBox::Outbox), 2);
    const int sentBefore = w.boxTotal(MailBox::SentItems);

    p.confirmAnswers = {false};  // stay in the mail view
    w.mail->Mail_Send->trigger();
    ASSERT_NE(w.timer->Worker(MailJob::Send), nullptr) << p.texts().join('|').toStdString();
    ASSERT_TRUE(w.waitTimerJob(MailJob::Send));
    ASSERT_EQ(smtp.messages().size(), 2) << w.timer->MemoSend->toPlainText().toStdString();

    EXPECT_EQ(w.mail->CurrentFolderId(), MailBox::Outbox);
    EXPECT_TRUE(w.listed().isEmpty()) << w.listed().join('|').toStdString();
    EXPECT_EQ(w.boxTotal(MailBox::Outbox), 0);
    EXPECT_EQ(w.boxTotal(MailBox::SentItems), sentBefore + 2);
    EXPECT_FALSE(w.boxText(MailBox::Outbox).contains('(')) << w.boxText(MailBox::Outbox).toStdString();
    // The Sent Items box lists them when chosen.
    w.mail->RefreshMailBox(MailBox::SentItems);
    EXPECT_TRUE(w.listed().contains("first out"));
    EXPECT_TRUE(w.listed().contains("second out"));
}

namespace {
class MailFollowDownload : public MailFixture {};
}  // namespace

TEST_F(MailFollowDownload, TheInboxShowsWhatTheWizardStoredWhenTheDownloadEnds) {
    const int acct = addAccount("wiz", "pw1", false);
    t->exec("UPDATE SYS_MAILACCT SET DEFACCT=1, LASTDATE='2000-01-01', LASTTIME='00:00:00' WHERE ID=?", {acct});
    qint64 id = 0;
    QString err;
    const QDateTime now = QDateTime::currentDateTime();
    ASSERT_TRUE(InsertMail(t->db(), "old@x", "wiz@test", QString(), "already here", "b", QString(), MailBox::Inbox,
                           MailBox::Received, true, false, now, now, false, false, QString(), id, err));
    dove->deliver("wiz", MailText("a@x", "wiz@test", "fresh one", MailDate(1), "one"));
    dove->deliver("wiz", MailText("a@x", "wiz@test", "fresh two", MailDate(2), "two"));
    ScriptedPrompt p;
    MailWindows w(*t);
    w.showBox(MailBox::Inbox);
    ASSERT_EQ(w.listed(), QStringList{"already here"});
    ASSERT_TRUE(w.mail->Child_CDS.Locate("ID", id));

    TfmWizardMailDownload wiz(*t->dm, false);
    wiz.show();
    for (int i = 0; i < 3; ++i) wiz.btnNext->click();
    QDeadlineTimer d(30000);
    while (wiz.FWorker && !d.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(wiz.FWorker, nullptr);
    ASSERT_EQ(mails("SUBJECT LIKE 'fresh%' AND SYS_TREEVIEW_ID=?", {MailBox::Inbox}), 2) << wiz.Memo1->toPlainText().toStdString();

    // The wizard is still open; the Inbox behind it shows the new mails, unread in its count,
    // and the mail the user was on is still the current one.
    EXPECT_EQ(w.listed(), (QStringList{"already here", "fresh one", "fresh two"}));
    EXPECT_EQ(w.mail->Child_CDS.Value("ID").toLongLong(), id);
    EXPECT_EQ(w.boxTotal(MailBox::Inbox), 3);
    EXPECT_EQ(w.boxText(MailBox::Inbox).section(' ', -1), "(2/3)") << w.boxText(MailBox::Inbox).toStdString();
    // The wizard's run is not a timer run: the timer rows keep their count.
    EXPECT_EQ(t->count("SELECT RUNNO FROM SYS_TIMER WHERE ID=1"), 0);
}

TEST(MailFollow, TheTimerRowShowsTheRunNumberAndTimeOfRunNowAndOfATick) {
    TestDb t;
    ScriptedPrompt p;
    MailWindows w(t);
    w.fm.System_Timer->trigger();
    SelectTreeNodeById(w.timer->TreeView1, 396);
    ASSERT_EQ(w.timer->CurrentJobId(), MailJob::Orders);
    ASSERT_EQ(w.timer->Child_CDS.Value("RUNNO").toInt(), 0);
    ASSERT_TRUE(w.timer->Child_CDS.Value("LASTDATE").isNull());

    w.timer->Action_ExecuteNow->trigger();
    ASSERT_TRUE(w.waitTimerJob(MailJob::Orders));
    EXPECT_EQ(w.timer->Child_CDS.Value("RUNNO").toInt(), 1);
    EXPECT_EQ(w.timer->Child_CDS.Value("LASTDATE").toDate(), QDate::currentDate());
    EXPECT_FALSE(w.timer->Child_CDS.Value("LASTTIME").isNull());
    // A tick of the job's timer counts and shows the same way.
    w.timer->TimerLoadTimer(MailJob::Orders);
    ASSERT_TRUE(w.waitTimerJob(MailJob::Orders));
    EXPECT_EQ(w.timer->Child_CDS.Value("RUNNO").toInt(), 2);
    EXPECT_EQ(w.timer->Child_CDS.Value("ID").toInt(), MailJob::Orders);
    EXPECT_TRUE(p.records.empty()) << p.texts().join('|').toStdString();
}
