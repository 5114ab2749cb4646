// Mail connections against servers that misbehave: one that accepts and never says a word, and
// a download killed while its mails were not committed yet.
#include "MailTestSupport.h"
#include "core/uLibProc.h"
#include "core/uWorkers.h"
#include "mail/uAttachJournal.h"
#include "mail/uMailDownload.h"
#include "mail/uMailNet.h"
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSet>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Listens on a loopback port and never accepts: the kernel completes every connection, and no
// byte ever comes back.
class SilentServer {
public:
    SilentServer() {
        FFd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (FFd < 0 || ::bind(FFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(FFd, 16) != 0 ||
            ::getsockname(FFd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            throw std::runtime_error("silent server: cannot listen");
        FPort = ntohs(a.sin_port);
    }
    ~SilentServer() { ::close(FFd); }
    int port() const { return FPort; }

private:
    int FFd = -1;
    int FPort = 0;
};

class SilentMail : public ::testing::Test {
protected:
    // timeouts: the [Mail] lines for them, or none for the defaults.
    void setUp(const QString& timeouts) {
        QFile om(t.folder.file(QStringLiteral("OM.txt")));
        ASSERT_TRUE(om.open(QIODevice::Append));
        om.write(QStringLiteral("\n[Mail]\nPop3Port=%1\nSmtpPort=%1\n%2\n").arg(server.port()).arg(timeouts).toUtf8());
        om.close();
        // A plain stored password is read as it is.
        t.exec("INSERT INTO SYS_MAILACCT (ID, EMAIL, POP3, SMTP, ACCT, PASSWD, SMTPAUTH, SSL, DEFACCT, LOADORDER) "
               "VALUES (101, 'u1@test', '127.0.0.1', '127.0.0.1', 'u1@test', '', 0, 0, 1, 1)");
        t.exec("INSERT INTO SYS_MAIL (SYS_TREEVIEW_ID, SYS_TREEVIEW_ID_SENT, RECEIVER, SUBJECT, BODY) "
               "VALUES (45, 47, 'x@y.z', 'queued', 'b')");
    }
    SilentServer server;
    TestDb t;
};
}  // namespace

TEST(MailTimeouts, ReadFromTheMailSectionWithDefaults) {
    TestDb t;
    struct Case {
        QString lines;
        int connect, idle;
    };
    const Case cases[] = {
        {"", 30, 30},
        {"ConnectTimeout=5\nIdleTimeout=7", 5, 7},
        {"ConnectTimeout= 12 \nIdleTimeout=0", 12, 30},
        {"ConnectTimeout=abc\nIdleTimeout=99999", 30, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.toStdString());
        t.folder.writeOm(QStringLiteral("[DB]\nMain=main.fdb\n[Mail]\n") + c.lines + QStringLiteral("\n"));
        const TMailTimeouts m = ReadMailTimeouts();
        EXPECT_EQ(m.ConnectSeconds, c.connect);
        EXPECT_EQ(m.IdleSeconds, c.idle);
        EXPECT_EQ(TMailSettings::Read().Timeouts.IdleSeconds, c.idle);
    }
}

// The idle timeout ends a download and a send against a server that never answers.
TEST_F(SilentMail, ASilentServerEndsEachJobAfterTheIdleTimeout) {
    setUp(QStringLiteral("ConnectTimeout=2\nIdleTimeout=2"));
    for (int job : {MailJob::Download, MailJob::Send}) {
        SCOPED_TRACE(job);
        TMailThread w(t.db(), job);
        QElapsedTimer timer;
        timer.start();
        w.start();
        ASSERT_TRUE(w.wait(25000)) << "still waiting for the server";
        EXPECT_GE(timer.elapsed(), 1500);
        EXPECT_TRUE(w.Failed());
        const QString log = w.ResultLog().join('\n');
        EXPECT_TRUE(log.contains(job == MailJob::Download ? "Connect to mail server [127.0.0.1] Failed" : "Sending failed"))
            << log.toStdString();
    }
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM SYS_MAIL WHERE SYS_TREEVIEW_ID=45"), 1) << "the mail stays in the Outbox";
}

// With the default timeouts of half a minute a stop request, and the end of the program, still
// take effect at once: neither waits for the silent server.
TEST_F(SilentMail, StopAndQuitNeverWaitForTheNetwork) {
    setUp(QString());
    for (int job : {MailJob::Download, MailJob::Send}) {
        SCOPED_TRACE(job);
        TMailThread w(t.db(), job);
        w.start();
        QThread::msleep(700);  // connected, waiting for the greeting
        ASSERT_TRUE(w.isRunning()) << w.ResultLog().join('\n').toStdString();
        QElapsedTimer timer;
        timer.start();
        w.requestInterruption();
        ASSERT_TRUE(w.wait(5000));
        EXPECT_LT(timer.elapsed(), 1000);
    }
    auto* w = new TMailThread(t.db(), MailJob::Download);
    w->start();
    QThread::msleep(700);
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(TWorkerRegistry::instance().stopAll(5000), 0);
    EXPECT_LT(timer.elapsed(), 1000);
    delete w;
}

// A journal left by a killed run: its files that no committed mail names go, the named one
// stays, and so does an older file whose name the run found taken; the journal of a run still
// going is left alone.
TEST(AttachmentJournal, ARerunRemovesOnlyTheFilesOfUncommittedMails) {
    TestDb t;
    const QString dir = GetEmailAttachPath();
    ASSERT_TRUE(QDir().mkpath(dir));
    const auto touch = [&](const QString& name) {
        QFile f(dir + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        return dir + name;
    };
    const QString taken = touch("taken.pdf");
    QThread::msleep(20);  // file times are compared with the run's start
    t.exec("INSERT INTO SYS_MAIL (SYS_TREEVIEW_ID, SUBJECT, ATTACHMENT) VALUES (44, 'before', ?)", {dir + "older.pdf\r\n"});
    const qint64 before = t.generator("SYS_MAIL");
    {
        auto* killed = new TAttachmentJournal(dir, before);
        ASSERT_TRUE(killed->Ok()) << killed->ErrorText().toStdString();
        QThread::msleep(20);
        const QString kept = touch("kept.pdf"), orphan = touch("orphan.pdf"), older = touch("older.pdf");
        for (const QString& f : {kept, orphan, older, taken}) killed->Add(f);
        killed->Add(QDir::tempPath() + "/outside.pdf");  // never outside the folder
        t.exec("INSERT INTO SYS_MAIL (SYS_TREEVIEW_ID, SUBJECT, ATTACHMENT) VALUES (44, 'committed', ?)", {kept + "\r\n"});
        delete killed;  // ends without Finished(): as a killed run leaves it
    }
    TAttachmentJournal running(dir, before);
    const QString live = touch("live.pdf");
    running.Add(live);
    EXPECT_EQ(RemoveOrphanAttachments(t.db(), dir), 2);
    EXPECT_TRUE(QFile::exists(dir + "kept.pdf"));
    EXPECT_FALSE(QFile::exists(dir + "orphan.pdf"));
    EXPECT_FALSE(QFile::exists(dir + "older.pdf")) << "named only by a mail older than the run";
    EXPECT_TRUE(QFile::exists(taken)) << "older than the run: another's file";
    EXPECT_TRUE(QFile::exists(live));
    EXPECT_EQ(QDir(dir).entryList({".incoming-*"}, QDir::Files | QDir::Hidden).size(), 1) << "only the running one's";
    running.Finished();
}

// invoice-cli killed in the middle of a download: the rerun removes the files of the mails it
// had not committed, stores every mail once, and no file gets a numbered second name.
TEST_F(MailFixture, AKilledDownloadLeavesNoOrphanFilesAfterTheRerun) {
    addAccount("u1", "pw", false);
    t->exec("DELETE FROM SYS_FILTER WHERE TABLENAME='SYS_MAILFILTER'");
    t->exec("INSERT INTO SYS_FILTER (TABLENAME, NAME, ENABLED, LOADORDER, FIELD1, SIGN1, VALUE1_VARCHAR, ANDOR, FIELD2, SIGN2, "
            "VALUE2_VARCHAR, SYS_TREEVIEW_ID) VALUES ('SYS_MAILFILTER','f',1,1,'SENDER','LIKE','@','OR','IGNORE','','',44)");
    const int total = 150;
    for (int i = 0; i < total; ++i) {
        const QByteArray part = "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"B\"\r\n\r\n--B\r\n"
                                "Content-Type: text/html\r\n\r\n<p>x</p>\r\n--B\r\nContent-Type: application/octet-stream\r\n"
                                "Content-Disposition: attachment; filename=\"file" + QByteArray::number(i) +
                                ".bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + QByteArray(2000, 'x').toBase64() +
                                "\r\n--B--\r\n";
        dove->deliver("u1", MailText("a@b.c", "u1@test", QStringLiteral("m%1").arg(i), MailDate(i / 60, i % 60), part));
    }
    t->dm.reset();  // the command has the database to itself
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(INVOICE_CLI, {"mail", "fetch", "--dir", t->folder.path()});
    ASSERT_TRUE(p.waitForStarted());
    QByteArray out;
    while (!out.contains("] Ok") && p.waitForReadyRead(60000)) out += p.readAllStandardOutput();
    p.kill();  // SIGKILL: nothing of the batch in progress is committed
    p.waitForFinished();
    t->reconnect();
    const QString dir = TMailSettings::Read().AttachPath;
    const int stored = mails();
    ASSERT_LT(stored, total) << "the run had finished before it was killed";

    // The files on disk that no stored mail names: those of the batch the kill took away.
    QSet<QString> named;
    for (const QString& a : t->scalar("SELECT LIST(ATTACHMENT, '') FROM SYS_MAIL").toString().split("\r\n", Qt::SkipEmptyParts))
        named.insert(a);
    int orphans = 0;
    for (const QString& f : QDir(dir).entryList(QDir::Files)) orphans += named.contains(dir + f) ? 0 : 1;

    const MailRun r = run();
    EXPECT_FALSE(r.failed) << r.log.join('\n').toStdString();
    EXPECT_EQ(r.log.filter(QStringLiteral("Removed %1 attachment file(s) of mails an interrupted download had not stored")
                               .arg(orphans)).size(), orphans > 0 ? 1 : 0)
        << orphans << "\n" << r.log.mid(0, 3).join('\n').toStdString();
    EXPECT_EQ(mails(), total);
    EXPECT_EQ(t->count("SELECT COUNT(DISTINCT SUBJECT) FROM SYS_MAIL"), total);
    const QStringList files = QDir(dir).entryList(QDir::Files);
    EXPECT_EQ(files.size(), total) << files.join(' ').toStdString();
    EXPECT_TRUE(files.filter(" (").isEmpty()) << files.filter(" (").join(' ').toStdString();
    EXPECT_TRUE(QDir(dir).entryList({".incoming-*"}, QDir::Files | QDir::Hidden).isEmpty());
}
