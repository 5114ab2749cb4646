// Workstations reaching the database through a Firebird server of the test's own on loopback:
// every remote form and credential source connects, failures read clearly without the password,
// and two programs numbering invoices at once never hand out a number twice.
#include "core/uDmMain.h"
#include "core/uLibProc.h"
#include "tests/common/TestServer.h"
#include "tests/common/TestSupport.h"
#include <QProcess>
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
        {"localhost/" + port + ":" + path, "User=SYSDBA", false, false, 1},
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
