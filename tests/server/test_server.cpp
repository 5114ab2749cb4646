// Workstations reaching the database through a Firebird server of the test's own on loopback:
// every remote form and credential source connects, failures read clearly without the password,
// and two programs numbering invoices at once never hand out a number twice.
#include "core/DbError.h"
#include "core/uDmMain.h"
#include "core/uLockWait.h"
#include "core/uTransaction.h"
#include "core/uLibProc.h"
#include "tests/common/TestServer.h"
#include "tests/common/TestSupport.h"
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlError>
#include <QSet>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {

class Server : public ::testing::Test {
protected:
    TestServer server;
    QTemporaryDir folder;
    ScriptedPrompt prompt;
    void TearDown() override {
        qunsetenv("ISC_USER");
        qunsetenv("ISC_PASSWORD");
    }
    void writeOm(const QString& main, const QString& userLine = QString()) {
        QFile f(folder.path() + "/OM.txt");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QStringLiteral("[DB]\nMain=%1\nPatch=%2\n%3\n").arg(main, server.databaseName("patch.fdb"), userLine).toUtf8());
        SetExePath(folder.path());
    }
    // Connects both databases; returns the failure text (empty when connected).
    QString connect(TdmMain& dm) {
        QString err;
        const bool ok = dm.ConnectAll(err);
        EXPECT_EQ(ok, err.isEmpty()) << err.toStdString();
        return err;
    }
};

TEST_F(Server, EveryRemoteFormAndCredentialSourceConnects) {
    struct Case {
        QString main;
        QString userLine;  // under [DB]
        bool envUser, envPassword;
        int prompts;  // password boxes expected
    };
    const QString path = server.file("main.fdb");
    const QString port = QString::number(server.port());
    const Case cases[] = {
        {"127.0.0.1/" + port + ":" + path, "", true, true, 0},
        {"127.0.0.1/" + port + ":" + path, "User=SYSDBA", false, false, 1},  // no name lookup: a bare root has no hosts file
        {"127.0.0.1/" + port + ":invoice_main", "User=sysdba", false, true, 0},
        {"inet://127.0.0.1:" + port + "/" + path, "", true, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.main.toStdString() + " " + c.userLine.toStdString());
        writeOm(c.main, c.userLine);
        if (c.envUser) qputenv("ISC_USER", "SYSDBA"); else qunsetenv("ISC_USER");
        if (c.envPassword) qputenv("ISC_PASSWORD", server.password().toUtf8()); else qunsetenv("ISC_PASSWORD");
        prompt.clear();
        prompt.inputAnswers = {server.password()};
        TdmMain dm;
        ASSERT_EQ(connect(dm), "");
        int boxes = 0;
        for (const auto& r : prompt.records) {
            EXPECT_EQ(r.kind, "input");
            ++boxes;
        }
        EXPECT_EQ(boxes, c.prompts) << "one password box for both databases";
        QSqlQuery q(dm.SQLConn_Main());
        ASSERT_TRUE(q.exec("SELECT CURRENT_USER, MON$REMOTE_PROTOCOL FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION"));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString().trimmed(), "SYSDBA");
        EXPECT_EQ(q.value(1).toString().trimmed(), "TCPv4") << "through the server, not the embedded engine";
        EXPECT_TRUE(dm.SQLConn_DbPatch().isOpen());
    }
}

TEST_F(Server, FailuresReadClearlyAndNeverShowThePassword) {
    const QString wrong = QStringLiteral("Wr0ngSecret");
    struct Case {
        QString main, userLine;
        QByteArray envUser, envPassword;
        std::optional<QString> typed;
        QString expected;
    };
    const QString path = server.file("main.fdb");
    const QString port = QString::number(server.port());
    const QString nobody = QString::number(server.port() == 1 ? 2 : 1);  // nothing listens on port 1
    const Case cases[] = {
        {"127.0.0.1/" + port + ":" + path, "", "SYSDBA", wrong.toUtf8(), std::nullopt, "Your user name and password are not defined"},
        {"127.0.0.1/" + port + ":" + path, "User=SYSDBA", "", "", wrong, "Your user name and password are not defined"},
        {"127.0.0.1/" + nobody + ":" + path, "", "SYSDBA", server.password().toUtf8(), std::nullopt, "Unable to complete network request"},
        {"127.0.0.1/" + port + ":" + path + ".missing", "", "SYSDBA", server.password().toUtf8(), std::nullopt, "I/O error"},
        {"127.0.0.1/" + port + ":" + path, "", "", server.password().toUtf8(), std::nullopt, "no user name for the database server"},
        {"127.0.0.1/" + port + ":" + path, "User=SYSDBA", "", "", std::nullopt, "no password for SYSDBA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.main.toStdString() + " " + c.expected.toStdString());
        writeOm(c.main, c.userLine);
        if (c.envUser.isEmpty()) qunsetenv("ISC_USER"); else qputenv("ISC_USER", c.envUser);
        if (c.envPassword.isEmpty()) qunsetenv("ISC_PASSWORD"); else qputenv("ISC_PASSWORD", c.envPassword);
        prompt.clear();
        prompt.inputAnswers = {c.typed};
        TdmMain dm;
        const QString err = connect(dm);
        EXPECT_TRUE(err.startsWith("Connect to database failed")) << err.toStdString();
        EXPECT_TRUE(err.contains(c.expected)) << err.toStdString();
        EXPECT_FALSE(err.contains(wrong) || err.contains(server.password())) << err.toStdString();
    }
}

TEST_F(Server, ARefusedTypedPasswordIsAskedAgain) {
    writeOm(server.databaseName("main.fdb"), "User=SYSDBA");
    prompt.inputAnswers = {QStringLiteral("nope"), server.password()};
    TdmMain dm;
    QString err;
    EXPECT_FALSE(dm.ConnectMain(err));
    EXPECT_TRUE(dm.ConnectMain(err)) << err.toStdString();
    EXPECT_EQ(prompt.records.size(), 2u);
}

// Two invoice-cli processes make invoices at the same moment on one server database: every
// invoice number and every key is handed out once.
TEST_F(Server, TwoProgramsNumberingAtOnceNeverShareANumber) {
    std::vector<std::unique_ptr<QTemporaryDir>> dirs;
    std::vector<std::unique_ptr<QProcess>> procs;
    for (int i = 0; i < 2; ++i) {
        dirs.push_back(std::make_unique<QTemporaryDir>());
        server.workstation(*dirs.back());
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(server.clientEnvironment());
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(INVOICE_CLI, {"demo-data", "--customers", "5", "--products", "5", "--invoices", "60", "--lines", "1",
                               "--receipts", "0", "--seed", QString::number(i + 1), "--dir", dirs.back()->path()});
        procs.push_back(std::move(p));
    }
    for (auto& p : procs) {
        ASSERT_TRUE(p->waitForFinished(240000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAll().toStdString();
    }
    writeOm(server.databaseName("main.fdb"));
    qputenv("ISC_USER", "SYSDBA");
    qputenv("ISC_PASSWORD", server.password().toUtf8());
    TdmMain dm;
    ASSERT_EQ(connect(dm), "");
    QSqlQuery q(dm.SQLConn_Main());
    ASSERT_TRUE(q.exec("SELECT COUNT(*), COUNT(DISTINCT INVOICENO), COUNT(DISTINCT ID) FROM AR_TRAN"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 120);
    EXPECT_EQ(q.value(1).toInt(), 120) << "no invoice number twice";
    EXPECT_EQ(q.value(2).toInt(), 120);
    ASSERT_TRUE(q.exec("SELECT COUNT(*), COUNT(DISTINCT ID) FROM AR_ACCT"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), q.value(1).toInt());
    EXPECT_EQ(q.value(0).toInt(), 10);
}

}  // namespace

namespace {

QSqlDatabase openDirect(const TestServer& server, const QString& name) {
    QSqlDatabase d = QSqlDatabase::addDatabase("QIBASE", name);
    d.setDatabaseName(server.databaseName("main.fdb"));
    d.setUserName(server.user());
    d.setPassword(server.password());
    d.setConnectOptions("ISC_DPB_LC_CTYPE=UTF8");
    if (!d.open()) throw std::runtime_error(d.lastError().text().toStdString());
    return d;
}

// A row another workstation holds in an open transaction: a write waits at most the lock timeout,
// then fails with the conflict text and leaves nothing; once the other commits, the write goes in.
TEST_F(Server, AWriteWaitingForAnotherWorkstationGivesUpAfterTheLockTimeout) {
    QSqlDatabase other = openDirect(server, "other");
    QSqlDatabase mine = openDirect(server, "mine");
    ExecSql(other, "INSERT INTO AR_ACCT (ID, NAME) VALUES (1, 'Acme')");
    ASSERT_TRUE(other.transaction());
    ExecSql(other, "UPDATE AR_ACCT SET NAME='Acme (theirs)' WHERE ID=1");
    SetLockTimeout(mine, 1);
    QElapsedTimer timer;
    timer.start();
    try {
        TTransaction tr(mine);
        ExecSql(mine, "UPDATE AR_ACCT SET NAME='Acme (mine)' WHERE ID=1");
        tr.commit();
        FAIL() << "the write did not wait for the other workstation";
    } catch (const DbError& e) {
        EXPECT_TRUE(QString(e.what()).startsWith(LockConflictText())) << e.what();
    }
    EXPECT_LT(timer.elapsed(), 8000) << "gave up after the timeout, not after the other's commit";
    ASSERT_TRUE(other.commit());
    // Saving again works, and the connection is usable after the cancel.
    {
        TTransaction tr(mine);
        ExecSql(mine, "UPDATE AR_ACCT SET NAME='Acme (mine)' WHERE ID=1");
        tr.commit();
    }
    QSqlQuery q = ExecSql(other, "SELECT NAME FROM AR_ACCT WHERE ID=1");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), "Acme (mine)");
    SetLockTimeout(mine, 0);
}

// Without a timeout (the headless programs) a short wait simply ends with the other's commit:
// the two transactions overlapped, so the engine reports the update conflict in the same words.
TEST_F(Server, OverlappingWritesReportTheConflictInTheSameWords) {
    QSqlDatabase other = openDirect(server, "other");
    QSqlDatabase mine = openDirect(server, "mine");
    ExecSql(other, "INSERT INTO AR_ACCT (ID, NAME) VALUES (1, 'Acme')");
    TTransaction mineTr(mine);
    ExecSql(mine, "SELECT NAME FROM AR_ACCT WHERE ID=1");  // my snapshot starts before theirs ends
    {
        TTransaction tr(other);
        ExecSql(other, "UPDATE AR_ACCT SET NAME='Acme (theirs)' WHERE ID=1");
        tr.commit();
    }
    try {
        ExecSql(mine, "UPDATE AR_ACCT SET NAME='Acme (mine)' WHERE ID=1");
        FAIL() << "the older snapshot overwrote a newer row";
    } catch (const DbError& e) {
        EXPECT_TRUE(QString(e.what()).startsWith(LockConflictText())) << e.what();
    }
}

}  // namespace
