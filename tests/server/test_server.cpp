// Workstations reaching the database through a Firebird server of the test's own on loopback:
// every remote form and credential source connects, failures read clearly without the password,
// two programs numbering invoices at once never hand out a number twice, and two saves meeting
// on one row lose nothing.
#include "core/DbError.h"
#include "core/uDmMain.h"
#include "core/uLockWait.h"
#include "core/uTransaction.h"
#include "core/uLibProc.h"
#include "mail/uMailThread.h"
#include "data/uClientDataSet.h"
#include "sales/uCBTranCore.h"
#include "sales/uDemoData.h"
#include "tests/common/TestWorkstation.h"
#include "tests/common/TestServer.h"
#include "tests/common/TestSupport.h"
#include <QElapsedTimer>
#include <QThread>
#include <QProcess>
#include <QSqlError>
#include <QSet>
#include <QSqlQuery>
#include <gtest/gtest.h>
#include <atomic>
#include <thread>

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

// Two workstations change one customer at the same moment, different columns: the second waits
// for the first's open transaction at most the lock timeout and is told so, keeping its edit;
// saving again once the first has committed puts both changes in.
TEST_F(Server, AnEditMeetingAnotherSaveInProgressIsKeptAndSavesOnRetry) {
    QSqlDatabase other = openDirect(server, "other");
    QSqlDatabase mine = openDirect(server, "mine");
    ExecSql(other, "INSERT INTO AR_ACCT (ID, NAME, PHONENO) VALUES (1, 'Acme', '111')");
    const auto openCustomers = [](TClientDataSet& ds, const QSqlDatabase& db) {
        ds.SetConnection(db);
        ds.SetCommandText("SELECT ID, NAME, PHONENO FROM AR_ACCT ORDER BY ID");
        ds.SetUpdateTable("AR_ACCT");
        ds.SetUpdateMode(TUpdateMode::WhereChanged);
        ds.SetCaptionField("NAME");
        ds.Open();
    };
    TClientDataSet theirs, ours;
    openCustomers(theirs, other);
    openCustomers(ours, mine);
    theirs.Edit();
    theirs.SetValue("NAME", "Acme Ltd");
    theirs.Post();
    ours.Edit();
    ours.SetValue("PHONENO", "222");
    ours.Post();
    TTransaction theirSave(other);  // their save is under way
    theirs.ApplyUpdates();
    SetLockTimeout(mine, 1);
    try {
        ours.ApplyUpdates();
        FAIL() << "saved over a row another workstation is writing";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().startsWith(LockConflictText())) << e.what();
    }
    EXPECT_EQ(ours.ChangeCount(), 1) << "the edit stays";
    EXPECT_EQ(ours.Value("PHONENO").toString(), "222");
    theirSave.commit();
    theirs.MergeChangeLog();
    ours.ApplyUpdates();  // saving again
    SetLockTimeout(mine, 0);
    QSqlQuery q = ExecSql(other, "SELECT NAME, PHONENO FROM AR_ACCT WHERE ID=1");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), "Acme Ltd");
    EXPECT_EQ(q.value(1).toString(), "222");
}

// A receipt as the receipt window makes it: one line paying amount of invoice 810.
void saveReceipt(TdmMain& dm, const char* amount) {
    TClientDataSet header, lines;
    header.SetConnection(dm.SQLConn_Main());
    header.SetCommandText("SELECT * FROM CB_TRAN WHERE SYS_TREEVIEW_ID=240 ORDER BY ID");
    header.SetUpdateTable("CB_TRAN");
    header.Open();
    lines.SetConnection(dm.SQLConn_Main());
    lines.SetCommandText("SELECT * FROM CB_TRANITEM ORDER BY LINE");
    lines.SetMasterSource(&header, {"ID"}, {"CB_TRAN_ID"});
    lines.SetUpdateTable("CB_TRANITEM");
    lines.Open();
    header.Insert();
    header.SetValue("ID", dm.GetTableNextKey("CB_TRAN"));
    header.SetValue("TRANNO", dm.GetNextTableNo("CB_TRAN"));
    header.SetValue("SYS_TREEVIEW_ID", 240);
    header.SetValue("CB_TRANTYPE_ID", 1);
    header.SetValue("CB_TRANTYPE_FACTOR", 1);
    header.SetValue("AR_ACCT_ID", 510);
    header.SetValue("CB_ACCT_ID", 520);
    header.SetValue("SYS_CURRENCY_ID", 12);
    header.Post();
    lines.Insert();
    lines.SetValue("LINE", 1);
    lines.SetValue("AR_TRAN_ID", 810);
    lines.FieldByName("AMOUNT")->SetAsMoney(*Money::parse(amount));
    lines.Post();
    SaveCbTran(dm, header, &lines);
}

// Two workstations save receipts for one invoice at the same moment. The second meets the
// first's new paid amount as an update conflict once the first commits, and its save is run
// again by itself: the invoice's paid amount is the sum of both receipts' lines.
TEST_F(Server, TwoReceiptsPayingOneInvoiceAtOnceAddUp) {
    writeOm(server.databaseName("main.fdb"));
    qputenv("ISC_USER", "SYSDBA");
    qputenv("ISC_PASSWORD", server.password().toUtf8());
    QSqlDatabase setup = openDirect(server, "setup");
    ExecSql(setup, "INSERT INTO SYS_CURRENCY (ID, CNAME, SYMBLE, XRATE) VALUES (12, 'HK Dollar', 'HK$', 7.8)");
    ExecSql(setup, "INSERT INTO CB_ACCT (ID, NAME, SYS_CURRENCY_ID) VALUES (520, 'HK Account', 12)");
    ExecSql(setup, "INSERT INTO AR_ACCT (ID, NAME) VALUES (510, 'Customer A')");
    ExecSql(setup, "INSERT INTO AR_TRAN (ID, INVOICENO, AR_TRANTYPE_ID, AR_ACCT_ID, SYS_CURRENCY_ID, AMTTOTAL) "
                   "VALUES (810, 'INV-810', 1, 510, 12, 100)");
    TdmMain first;
    ASSERT_EQ(connect(first), "");
    TTransaction firstSave(first.SQLConn_Main());  // the first save holds its transaction open
    saveReceipt(first, "40");

    std::atomic<bool> started{false};
    std::string secondError;
    qint64 secondTook = 0;
    std::thread second([&] {
        try {
            TdmMain dm;  // the other workstation, on its own connections
            QString err;
            if (!dm.ConnectAll(err)) throw DbError(err);
            QElapsedTimer timer;
            started = true;
            timer.start();
            saveReceipt(dm, "60");
            secondTook = timer.elapsed();
        } catch (const std::exception& e) {
            secondError = e.what();
        }
        started = true;
    });
    while (!started) QThread::msleep(10);
    QThread::msleep(1500);  // the second save is waiting for the first's lock on the invoice
    firstSave.commit();
    second.join();
    EXPECT_EQ(secondError, "");
    EXPECT_GE(secondTook, 1000) << "the two saves overlapped";
    QSqlQuery q = ExecSql(setup, "SELECT AMTPAID, (SELECT SUM(AMOUNT) FROM CB_TRANITEM WHERE AR_TRAN_ID=810), "
                                 "(SELECT COUNT(*) FROM CB_TRAN) FROM AR_TRAN WHERE ID=810");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), q.value(1).toString());
    EXPECT_EQ(Money::fromVariant(q.value(0)), Money::fromInt(100));
    EXPECT_EQ(q.value(2).toInt(), 2);
}


// Customers and products on the server for workstations to key invoices for; the first customer
// in the home currency, like every other here.
void fillBooks(TdmMain& dm) {
    TDemoDataOptions o;
    o.Customers = 4;
    o.Products = 6;
    MakeDemoData(dm, o);
    ExecSql(dm.SQLConn_Main(), "UPDATE AR_ACCT SET SYS_CURRENCY_ID=0");
}

// A save holds its transaction open on one workstation while another saves an invoice in the
// same currency: the second does not wait for the first (the rate both name is already the
// currency's), and both invoices are kept.
TEST_F(Server, AnInvoiceSavesWhileAnotherInTheSameCurrencyIsBeingSaved) {
    writeOm(server.databaseName("main.fdb"));
    qputenv("ISC_USER", "SYSDBA");
    qputenv("ISC_PASSWORD", server.password().toUtf8());
    TdmMain first;
    ASSERT_EQ(connect(first), "");
    fillBooks(first);
    const std::vector<qint64> customers = FirstIds(first, "AR_ACCT", 2), products = FirstIds(first, "IC_ITEM", 2);
    TInvoiceKeying firstKeying(first, 220);
    TTransaction firstSave(first.SQLConn_Main());
    firstKeying.Save(customers[0], products);

    std::string secondError;
    std::thread second([&] {
        try {
            TdmMain dm;
            QString err;
            if (!dm.ConnectMain(err)) throw DbError(err);
            dm.ReadSysSettings();
            TInvoiceKeying keying(dm, 220);
            keying.Save(customers[1], products);
        } catch (const std::exception& e) {
            secondError = e.what();
        }
    });
    second.join();  // before the first commits
    EXPECT_EQ(secondError, "");
    firstSave.commit();
    EXPECT_EQ(InvoiceNumberingFault(first), "");
    QSqlQuery q = ExecSql(first.SQLConn_Main(), "SELECT COUNT(*), COUNT(DISTINCT AR_ACCT_ID) FROM AR_TRAN");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 2);
    EXPECT_EQ(q.value(1).toInt(), 2);
}

// Four workstations key and save invoices at the same moment, all in one currency and for the
// same customers: every save goes in, the numbers are the counter's first ones, each once, and
// the counter stands at the number of invoices.
TEST_F(Server, WorkstationsSavingAtOnceGetConsecutiveNumbersEachOnce) {
    writeOm(server.databaseName("main.fdb"));
    qputenv("ISC_USER", "SYSDBA");
    qputenv("ISC_PASSWORD", server.password().toUtf8());
    TdmMain books;
    ASSERT_EQ(connect(books), "");
    fillBooks(books);
    const std::vector<qint64> customers = FirstIds(books, "AR_ACCT", 2), products = FirstIds(books, "IC_ITEM", 3);
    constexpr int Workstations = 4, Invoices = 12;
    std::atomic<int> ready{0};
    std::vector<std::string> errors(Workstations);
    std::vector<QStringList> numbers(Workstations);
    std::vector<std::thread> threads;
    for (int w = 0; w < Workstations; ++w)
        threads.emplace_back([&, w] {
            try {
                TdmMain dm;
                QString err;
                if (!dm.ConnectMain(err)) throw DbError(err);
                dm.ReadSysSettings();
                TInvoiceKeying keying(dm, 220);
                ++ready;
                while (ready < Workstations) std::this_thread::yield();
                for (int i = 0; i < Invoices; ++i) numbers[w] << keying.Save(customers[(w + i) % 2], products);
            } catch (const std::exception& e) {
                errors[w] = e.what();
            }
        });
    for (std::thread& t : threads) t.join();
    QSet<QString> all;
    for (int w = 0; w < Workstations; ++w) {
        EXPECT_EQ(errors[w], "") << "workstation " << w;
        EXPECT_EQ(numbers[w].size(), Invoices);
        for (const QString& n : numbers[w]) all.insert(n);
    }
    EXPECT_EQ(all.size(), Workstations * Invoices) << "a number handed to two workstations";
    EXPECT_EQ(InvoiceNumberingFault(books), "");
    QSqlQuery q = ExecSql(books.SQLConn_Main(),
                          "SELECT COUNT(*) FROM AR_TRAN T WHERE (SELECT COUNT(*) FROM AR_TRANITEM I WHERE I.AR_TRAN_ID=T.ID)=3 "
                          "AND T.AMTTOTAL>0");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), Workstations * Invoices) << "every invoice with its lines and stored totals";
}

// invoice-cli behind another workstation's open transaction: it gives up after the configured
// lock timeout with the conflict text and exit status 1, and writes nothing; the same holds for
// a mail worker's own connection.
TEST_F(Server, EveryConnectionGivesUpOnAHeldRowWithTheSameText) {
    QSqlDatabase other = openDirect(server, "other");
    ExecSql(other, "INSERT INTO AR_ACCT (ID, NAME) VALUES (510, 'Customer A')");
    ExecSql(other, "INSERT INTO AR_TRAN (ID, INVOICENO, AR_TRANTYPE_ID, AR_ACCT_ID, AMTTOTAL) VALUES (810, 'INV-810', 1, 510, 999)");
    ASSERT_TRUE(other.transaction());
    ExecSql(other, "UPDATE AR_TRAN SET REMARKS='held' WHERE ID=810");

    QTemporaryDir ws;
    server.workstation(ws, "LockTimeout=2");
    QProcess p;
    p.setProcessEnvironment(server.clientEnvironment());
    QElapsedTimer timer;
    timer.start();
    p.start(INVOICE_CLI, {"recompute", "--invoice", "810", "--dir", ws.path()});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
    EXPECT_TRUE(err.contains(LockConflictText())) << err.toStdString();
    EXPECT_LT(timer.elapsed(), 20000) << "gave up after the lock timeout";

    // A mail worker started from a data module takes the same timeout on its own connection.
    qputenv("ISC_USER", "SYSDBA");
    qputenv("ISC_PASSWORD", server.password().toUtf8());
    TdmMain dm;
    ASSERT_EQ(connect(dm), "");
    EXPECT_EQ(LockTimeout(dm.SQLConn_Main()), 2);
    TMailThread::SetJobRunner(MailJob::Orders, [](TMailJobContext& ctx) {
        ExecSql(ctx.Db, "UPDATE AR_TRAN SET REMARKS='worker' WHERE ID=810");
    });
    TMailThread job(dm.SQLConn_Main(), MailJob::Orders);
    timer.restart();
    job.start();
    ASSERT_TRUE(job.wait(30000));
    TMailThread::SetJobRunner(MailJob::Orders, {});
    EXPECT_TRUE(job.Failed());
    EXPECT_TRUE(job.ResultLog().join('\n').contains(LockConflictText())) << job.ResultLog().join('\n').toStdString();
    EXPECT_LT(timer.elapsed(), 20000);

    ASSERT_TRUE(other.commit());
    QSqlQuery q = ExecSql(other, "SELECT AMTTOTAL, REMARKS FROM AR_TRAN WHERE ID=810");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(1).toString(), "held") << "nothing of the two writes went in";
}

// Two workstations add a line to one customer's address in turn, each from what it read: the
// second save is refused as changed by another user and keeps its edit, instead of wiping the
// first one's line.
TEST_F(Server, AppendingToTheSameAddressInTurnLosesNoLine) {
    QSqlDatabase other = openDirect(server, "other");
    QSqlDatabase mine = openDirect(server, "mine");
    ExecSql(other, "INSERT INTO AR_ACCT (ID, NAME, ADDRESS, REMARKS) VALUES (1, 'Acme', 'Main Street 1', 'r')");
    const auto openCustomers = [](TClientDataSet& ds, const QSqlDatabase& db) {
        ds.SetConnection(db);
        ds.SetCommandText("SELECT ID, NAME, ADDRESS, ADDRESS1, REMARKS FROM AR_ACCT ORDER BY ID");
        ds.SetUpdateTable("AR_ACCT");
        ds.SetUpdateMode(TUpdateMode::WhereChanged);  // as the record windows save
        ds.SetCaptionField("NAME");
        ds.Open();
    };
    TClientDataSet theirs, ours;
    openCustomers(theirs, other);
    openCustomers(ours, mine);
    theirs.Edit();
    theirs.SetValue("ADDRESS", theirs.Value("ADDRESS").toString() + "\nFloor 2");
    theirs.Post();
    theirs.ApplyUpdates();
    theirs.MergeChangeLog();

    ours.Edit();
    ours.SetValue("ADDRESS", ours.Value("ADDRESS").toString() + "\nSuite 5");
    ours.Post();
    try {
        ours.ApplyUpdates();
        FAIL() << "the second save overwrote the first one's address";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().contains("\"Acme\" (AR_ACCT ID=1) was changed or deleted by another user")) << e.what();
    }
    EXPECT_EQ(ours.ChangeCount(), 1) << "the edit stays";
    QSqlQuery q = ExecSql(other, "SELECT ADDRESS FROM AR_ACCT WHERE ID=1");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), "Main Street 1\nFloor 2");

    // A remark changed by both is refused the same way; one the other did not touch saves.
    ours.CancelUpdates();
    ours.Refresh();
    theirs.Edit();
    theirs.SetValue("REMARKS", "theirs");
    theirs.Post();
    theirs.ApplyUpdates();
    theirs.MergeChangeLog();
    ours.Edit();
    ours.SetValue("REMARKS", "ours");
    ours.SetValue("ADDRESS1", "Dock 3");
    ours.Post();
    EXPECT_THROW(ours.ApplyUpdates(), DbError);
    ours.CancelUpdates();
    ours.Edit();
    ours.SetValue("ADDRESS1", "Dock 3");
    ours.Post();
    ours.ApplyUpdates();
    ours.MergeChangeLog();
    q = ExecSql(other, "SELECT ADDRESS, ADDRESS1, REMARKS FROM AR_ACCT WHERE ID=1");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), "Main Street 1\nFloor 2");
    EXPECT_EQ(q.value(1).toString(), "Dock 3");
    EXPECT_EQ(q.value(2).toString(), "theirs");
}

// The README's set-up: a login of the office's own cannot work before invoice-cli grant gives it
// its rights, then creates customers and invoices. The server password is asked on a terminal
// and never echoed.
TEST_F(Server, AClerkGivenItsRightsByGrantCreatesCustomersAndInvoices) {
    server.isql("main.fdb", "CREATE USER CLERK PASSWORD 'clerk pw';\n");
    QTemporaryDir ws;
    server.workstation(ws);
    const auto run = [&](const QStringList& args, const QString& user, const QString& password) {
        QProcess p;
        QProcessEnvironment env = server.clientEnvironment();
        env.insert("ISC_USER", user);
        env.insert("ISC_PASSWORD", password);
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(INVOICE_CLI, args + QStringList{"--dir", ws.path()});
        EXPECT_TRUE(p.waitForFinished(240000));
        return std::make_pair(p.exitCode(), QString::fromLocal8Bit(p.readAll()));
    };
    const QStringList demo = {"demo-data", "--customers", "2", "--products", "1", "--invoices", "3", "--lines", "1", "--receipts", "0"};
    auto r = run(demo, "CLERK", "clerk pw");
    EXPECT_EQ(r.first, 1) << r.second.toStdString();
    EXPECT_TRUE(r.second.contains("no permission")) << r.second.toStdString();
    r = run({"grant", "CLERK"}, "CLERK", "clerk pw");  // not his to give
    EXPECT_EQ(r.first, 1) << r.second.toStdString();
    r = run({"grant", "clerk"}, "SYSDBA", server.password());
    ASSERT_EQ(r.first, 0) << r.second.toStdString();
    EXPECT_TRUE(r.second.contains("CLERK may now work with the books")) << r.second.toStdString();
    r = run(demo, "CLERK", "clerk pw");
    EXPECT_EQ(r.first, 0) << r.second.toStdString();
    r = run({"recompute"}, "CLERK", "clerk pw");
    EXPECT_EQ(r.first, 0) << r.second.toStdString();

    // No password in the environment: asked for on the terminal, without echo.
    server.workstation(ws, "User=CLERK");
    QProcessEnvironment env;
    env.insert("ISC_USER", "");
    env.insert("ISC_PASSWORD", "");
    const CliRun tty = RunInvoiceCliOnTerminal({"check", "--dir", ws.path()}, {"clerk pw"}, env);
    EXPECT_EQ(tty.code, 0) << tty.out.toStdString();
    EXPECT_TRUE(tty.out.contains("Password of CLERK for ")) << tty.out.toStdString();
    EXPECT_FALSE(tty.out.contains("clerk pw")) << "echoed: " << tty.out.toStdString();

    writeOm(server.databaseName("main.fdb"));
    qputenv("ISC_USER", "CLERK");
    qputenv("ISC_PASSWORD", "clerk pw");
    TdmMain dm;
    ASSERT_EQ(connect(dm), "");
    QSqlQuery q(dm.SQLConn_Main());
    ASSERT_TRUE(q.exec("SELECT CURRENT_USER, (SELECT COUNT(*) FROM AR_ACCT), (SELECT COUNT(*) FROM AR_TRAN), "
                       "(SELECT COUNT(*) FROM AR_TRANITEM) FROM RDB$DATABASE"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString().trimmed(), "CLERK");
    EXPECT_EQ(q.value(1).toInt(), 2);
    EXPECT_EQ(q.value(2).toInt(), 3);
    EXPECT_EQ(q.value(3).toInt(), 3);
    EXPECT_GT(dm.GetTableNextKey("AR_ACCT"), 0);
}

}  // namespace
