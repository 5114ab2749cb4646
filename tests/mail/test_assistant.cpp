// The mail assistant on a small shop of its own: rules, orders, deliveries; what it mails, marks
// and logs, what it passes over, and rules it refuses.
#include "core/DbError.h"
#include "mail/uMailAssistant.h"
#include "mail/uMailThread.h"
#include "mail/uMailJobs.h"
#include "mail/uMailPassword.h"
#include "mail/uMailSettings.h"
#include "tests/common/TestSmtp.h"
#include "tests/common/TestSupport.h"
#include <QFile>
#include <QDate>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>

namespace {
constexpr int User = 7;

// Returns the first row only, and an empty list when nothing matches; callers index into it
// directly, so their query must find a row.
QVariantList row(const TestDb& t, const QString& sql) {
    QSqlQuery q = ExecSql(t.db(), sql);
    QVariantList out;
    if (q.next())
        for (int i = 0; i < q.record().count(); ++i) out << q.value(i);
    return out;
}
QVariantList column(const TestDb& t, const QString& sql) {
    QSqlQuery q = ExecSql(t.db(), sql);
    QVariantList out;
    while (q.next()) out << q.value(0);
    return out;
}

// Each test adds its own rules and orders to these shops and customers, runs the assistant in this
// thread, and then reads the tables and the collected log.
class Assistant : public ::testing::Test {
protected:
    TestDb t;
    QStringList log;
    // The day the assistant counts from in place of the clock, so that due dates stay fixed. Log
    // rows are still dated by the real clock.
    QDate today = QDate(2026, 6, 15);

    void SetUp() override {
        // The rules already in the database are switched off, so only those a test adds can make
        // mails.
        t.exec("UPDATE SYS_MAILTYPE SET ENABLED=0");
        t.exec("INSERT INTO AR_ACCT (ID,NAME,EMAIL) VALUES (901,'Ann','ann@example.com')");
        // Bob has no address, for the case of a mail without a receiver.
        t.exec("INSERT INTO AR_ACCT (ID,NAME) VALUES (902,'Bob')");
        t.exec("INSERT INTO SYS_SHOP (ID,NAME,SYS_TREEVIEW_ID,ORDERSENDMAILON) VALUES (1,'Shop One',343,1)");
        t.exec("INSERT INTO SYS_SHOP (ID,NAME,SYS_TREEVIEW_ID,ORDERSENDMAILON) VALUES (2,'Quiet Shop',344,0)");
    }
    // Sign, status and days are stored as text, which lets a test put in values that the assistant
    // must refuse. The rule is enabled at once.
    void Rule(int id, const QString& name, int type, int isForDo, const QString& sign, const QString& status,
              const QString& date, const QString& flag, const QString& days, int doType = 0, int tmpl = 1) {
        t.exec("INSERT INTO SYS_MAILTYPE (ID,NAME,\"TYPE\",ENABLED,ISFORDO,SIGN,ORDERSTATUS,ORDERDATEFIELD,ORDERFLAGFIELD,DAYS,"
               "SO_DOTYPE_ID,SYS_MAILTEMPLATE_ID) VALUES (?,?,?,1,?,?,?,?,?,?,?,?)",
               {id, name, type, isForDo, sign, status, date, flag, days, doType, tmpl});
    }
    // An acct of 0 is stored as NULL, an order without a customer. Both mail flags start at 0, so
    // the order counts as not yet mailed.
    void Order(int id, int status, int acct, int shop, const QDate& paid, int doType = 0) {
        t.exec("INSERT INTO SO_ORDER (ID,SYS_TREEVIEW_ID,ORDERNO,AR_ACCT_ID,SYS_SHOP_ID,PAYDATE,SO_DOTYPE_ID,PAIDMAIL,SHIPMAIL) "
               "VALUES (?,?,?,?,?,?,?,0,0)",
               {id, status, QStringLiteral("SO%1").arg(id), acct > 0 ? QVariant(acct) : QVariant(), shop, paid, doType});
    }
    // The order's own SO_DO_ID is not set here; a test that needs that link sets it itself.
    void Delivery(int id, int order, const QDate& shipped) {
        t.exec("INSERT INTO SO_DO (ID,SO_ORDER_ID,SHIPDATE,CARRIER) VALUES (?,?,?,'Post')", {id, order, shipped});
    }
    // Each call makes a new assistant on the same database, while the log keeps growing over the
    // calls of one test.
    void Run(std::function<bool()> stop = {}) {
        TMailAssistant a(t.db(), User, "Clerk", "shop@example.com", [this](const QString& l) { log << l; }, std::move(stop));
        a.Today = today;
        a.GenerateMails();
    }
    // The flag is a column name and is pasted into the SQL, since a column name cannot be bound.
    QList<int> Flagged(const char* flag = "PAIDMAIL") {
        QList<int> ids;
        for (const QVariant& v : column(t, QStringLiteral("SELECT ID FROM SO_ORDER WHERE %1=1 ORDER BY ID").arg(flag))) ids << v.toInt();
        return ids;
    }
    // Folder 45 holds the generated mails that are still waiting to be sent.
    int Mails() { return t.count("SELECT COUNT(*) FROM SYS_MAIL WHERE SYS_TREEVIEW_ID=45"); }
};

TEST_F(Assistant, OrdersAreDueFromTheirDayOnAndMailedMarkedAndLoggedOnce) {
    // With 3 days and today at 15 June, a payment on 13 June is too recent, while 12 June is due
    // on the very day and 11 June stays due afterwards.
    Rule(901, "Paid", 1, 0, "=", "351", "PAYDATE", "PAIDMAIL", "3");
    struct Case { int order; int daysAgo; bool due; };
    const Case cases[] = {{1, 2, false}, {2, 3, true}, {3, 4, true}};
    for (const Case& c : cases) Order(c.order, 351, 901, 1, today.addDays(-c.daysAgo));
    Run();
    EXPECT_EQ(Flagged(), QList<int>({2, 3}));
    ASSERT_EQ(Mails(), 2);
    // The mail is looked up through the log row of order 2, so this also proves that the log
    // points at the right mail.
    const QVariantList mail = row(t, "SELECT SENDER,RECEIVER,SUBJECT,BODY,SYS_TREEVIEW_ID_SENT,READFLAG,RESPONSEFLAG,ISHTML FROM SYS_MAIL "
                                    "WHERE ID=(SELECT SYS_MAIL_ID FROM SO_ORDERLOG WHERE SO_ORDER_ID=2)");
    EXPECT_EQ(mail[0].toString(), "shop@example.com");
    EXPECT_EQ(mail[1].toString(), "ann@example.com");
    EXPECT_EQ(mail[2].toString(), "eBay - Shop One - Payment received, thank you");
    EXPECT_TRUE(mail[3].toString().contains("Dear Ann")) << mail[3].toString().toStdString();
    EXPECT_TRUE(mail[3].toString().contains("Clerk"));
    // 47 is the folder the mail goes to once it is sent; until then it waits in 45.
    EXPECT_EQ(mail[4].toInt(), 47);
    EXPECT_EQ(mail[5].toInt(), 1);
    EXPECT_EQ(mail[6].toInt(), 1);
    EXPECT_EQ(mail[7].toInt(), 0);
    const QVariantList entry = row(t, "SELECT LOGTYPE,SYS_USER_ID,LOGDATE,\"ACTION\" FROM SO_ORDERLOG WHERE SO_ORDER_ID=3");
    EXPECT_EQ(entry[0].toInt(), 1);
    EXPECT_EQ(entry[1].toInt(), User);
    // LOGDATE follows the real clock and not the fixed Today.
    EXPECT_EQ(entry[2].toDate(), QDate::currentDate());
    EXPECT_EQ(entry[3].toString(), QStringLiteral("Paid[系统自建]"));
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[0].endsWith(" Generate [ann@example.com] : eBay - Shop One - Payment received, thank you")) << log[0].toStdString();
    // A second run makes nothing new.
    Run();
    // The orders marked by the first run keep one mail and one log row each.
    EXPECT_EQ(Mails(), 2);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM SO_ORDERLOG"), 2);
}

TEST_F(Assistant, DeliveryDatesCountTheLatestDeliveryAndNoneIsNotDue) {
    // With 2 days, deliveries up to 13 June are due. Order 2 has one from 16 May, but its latest
    // is 14 June and that one decides; the latest of order 3 is 13 June, so it is due.
    Rule(901, "Shipped", 1, 1, "IN", "(352, 353)", "SHIPDATE", "SHIPMAIL", "2");
    Order(1, 352, 901, 1, today);  // no delivery
    Order(2, 352, 901, 1, today);  // one delivery long ago, the latest only yesterday
    Delivery(21, 2, today.addDays(-30));
    Delivery(22, 2, today.addDays(-1));
    Order(3, 353, 901, 1, today);  // both deliveries past their days
    Delivery(31, 3, today.addDays(-9));
    Delivery(32, 3, today.addDays(-2));
    Order(4, 351, 901, 1, today);  // a status the rule does not name
    Delivery(41, 4, today.addDays(-9));
    Run();
    EXPECT_EQ(Flagged("SHIPMAIL"), QList<int>({3}));
    EXPECT_EQ(Mails(), 1);
}

TEST_F(Assistant, ShopsWithMailsOffOtherDeliveryTypesArePassedOverAndNoCustomerIsStillMarked) {
    // The rule asks for delivery type 5, and with 0 days an order paid today is already due. Each
    // order below differs in one point from one that would be mailed normally.
    Rule(901, "Paid", 1, 0, "=", "351", "PAYDATE", "PAIDMAIL", "0", 5);
    Order(1, 351, 901, 2, today, 5);   // shop with mails off
    Order(2, 351, 901, 1, today, 6);   // another delivery type
    Order(3, 351, 0, 1, today, 5);     // no customer
    Order(4, 351, 902, 1, today, 5);   // a customer without an address
    Run();
    // Orders 3 and 4 are marked although nobody can receive their mail, so they do not come up
    // again on each run.
    EXPECT_EQ(Flagged(), QList<int>({3, 4}));
    // The receiver may be NULL or empty, and COALESCE counts both.
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM SYS_MAIL WHERE SYS_TREEVIEW_ID=45 AND COALESCE(RECEIVER,'')=''"), 2);
}

TEST_F(Assistant, RulesThatFailTheirChecksAreSkippedByNameWhileGoodOnesRun) {
    struct Bad { QString sign, status, date, flag, days, reason; };
    // Each entry spoils one field, named last, and keeps the others valid. Operators and column
    // names cannot be bound as parameters, so they have to pass a check before they go into the
    // SQL. A list is refused with "=" and every item of an IN list must be a number; a real column
    // of the wrong kind is refused like an unknown one.
    const Bad bad[] = {
        {"= 1 OR 1=1 --", "351", "PAYDATE", "PAIDMAIL", "0", "SIGN"},
        {"=", "351 OR 1=1", "PAYDATE", "PAIDMAIL", "0", "ORDERSTATUS"},
        {"=", "(351,352)", "PAYDATE", "PAIDMAIL", "0", "ORDERSTATUS"},
        {"IN", "(351,x)", "PAYDATE", "PAIDMAIL", "0", "ORDERSTATUS"},
        {"=", "351", "PAYDATE", "NOSUCHFLAG", "0", "ORDERFLAGFIELD"},
        {"=", "351", "PAYDATE", "PAYDATE", "0", "ORDERFLAGFIELD"},
        {"=", "351", "ORDERNO", "PAIDMAIL", "0", "ORDERDATEFIELD"},
        {"=", "351", "PAYDATE", "PAIDMAIL", "1;DELETE SO_ORDER", "DAYS"},
    };
    int id = 950;
    for (const Bad& b : bad) {
        ++id;
        // The rules get the ids 951 to 958, below the good one at 990, and the log is expected in
        // that order.
        Rule(id, QStringLiteral("Bad %1").arg(id), id, 0, b.sign, b.status, b.date, b.flag, b.days);
    }
    Rule(990, "Good", 990, 0, "<>", "350", "PAYDATE", "PAIDMAIL", "0");
    Order(1, 351, 901, 1, today);
    Run();
    EXPECT_EQ(Flagged(), QList<int>({1}));
    // The order is still there, so the statement hidden in DAYS was not carried out.
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM SO_ORDER"), 1);
    // Eight refusals and one line for the good rule's mail make nine.
    ASSERT_EQ(log.size(), int(std::size(bad)) + 1) << log.join('\n').toStdString();
    id = 950;
    for (int i = 0; i < int(std::size(bad)); ++i) {
        // log[0] must name "Bad 951" with SIGN, and log[7] "Bad 958" with DAYS.
        EXPECT_TRUE(log[i].contains(QStringLiteral("Rule \"Bad %1\" skipped: %2").arg(++id).arg(bad[i].reason))) << log[i].toStdString();
    }
}

TEST_F(Assistant, AStopBetweenOrdersLeavesTheRestForTheNextRun) {
    Rule(901, "Paid", 1, 0, "=", "351", "PAYDATE", "PAIDMAIL", "0");
    for (int i = 1; i <= 3; ++i) Order(i, 351, 901, 1, today);
    // Asked before the rule, before order 1, then before order 2: the stop comes after order 1.
    int asked = 0;
    Run([&asked] { return ++asked >= 3; });
    // Order 1 was finished before the stop, and its work is kept.
    EXPECT_EQ(Flagged(), QList<int>({1}));
    Run();
    EXPECT_EQ(Flagged(), QList<int>({1, 2, 3}));
    // The second run adds only orders 2 and 3; a repeated order 1 would make four mails.
    EXPECT_EQ(Mails(), 3);
}

TEST_F(Assistant, AFailureInsideOneOrderLeavesNeitherMailFlagNorLogForIt) {
    Rule(901, "Paid", 1, 0, "=", "351", "PAYDATE", "PAIDMAIL", "0");
    for (int i = 1; i <= 3; ++i) Order(i, 351, 901, 1, today);
    // The log row of order 2 is refused after its mail and flag were written.
    t.exec("CREATE EXCEPTION TEST_REFUSED 'refused by the test'");
    // The trigger fires on the insert for order 2 alone, so the orders before and after it show
    // that the failure stays with one order.
    t.exec("CREATE TRIGGER TEST_LOG_REFUSE FOR SO_ORDERLOG BEFORE INSERT AS BEGIN "
           "IF (NEW.SO_ORDER_ID = 2) THEN EXCEPTION TEST_REFUSED; END");
    Run();
    EXPECT_EQ(Flagged(), QList<int>({1, 3}));
    // The mail of order 2 was already written when the log row failed; a count of two shows it was
    // rolled back.
    EXPECT_EQ(Mails(), 2);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM SO_ORDERLOG WHERE SO_ORDER_ID=2"), 0);
    EXPECT_TRUE(log.join('\n').contains("Merging mail error: ")) << log.join('\n').toStdString();
}

TEST_F(Assistant, AMergeErrorCostsThatOrdersMailOnly) {
    // The merge field reads a column that SO_DO does not have, so it fails only when there is a
    // delivery to look up.
    t.exec("INSERT INTO SYS_MAILMERGE (TABLENAME,CAPTION,KEYFIELD,VALFIELD,LOADORDER,NEEDLOOKUP,MULTILINE) "
           "VALUES ('SO_DO','[Broken]','ID','NOSUCHCOLUMN',99,0,0)");
    t.exec("INSERT INTO SYS_MAILTEMPLATE (ID,SYS_TREEVIEW_ID,SYS_TREEVIEW_ID_SENT,SUBJECT,BODY) VALUES (901,102,47,'S','Hi [Broken]')");
    Rule(901, "Paid", 1, 0, "=", "351", "PAYDATE", "PAIDMAIL", "0", 0, 901);
    Order(1, 351, 901, 1, today);
    Order(2, 351, 901, 1, today);
    Delivery(21, 2, today);
    // This link leads the merge to the delivery. Order 1 has none and is mailed, while order 2
    // runs into the missing column.
    t.exec("UPDATE SO_ORDER SET SO_DO_ID=21 WHERE ID=2");
    Run();
    EXPECT_EQ(Flagged(), QList<int>({1}));
    EXPECT_EQ(Mails(), 1);
    EXPECT_TRUE(log.join('\n').contains("Merging mail error: ")) << log.join('\n').toStdString();
}

TEST_F(Assistant, CliDryRunListsTheDueOrdersAndWritesNothingThenTheRunMailsThem) {
    Rule(901, "Paid", 1, 0, "=", "351", "PAYDATE", "PAIDMAIL", "0");
    // The command works from the real date, so the orders are paid today and not on the fixture's
    // fixed day.
    Order(1, 351, 901, 1, QDate::currentDate());
    Order(2, 351, 901, 1, QDate::currentDate());
    const QString dir = t.folder.path();
    t.dm.reset();  // the command opens the database itself
    // Runs the command on the test's folder and returns its exit code and standard output. The
    // wait ends after two minutes at the latest.
    auto cli = [&](QStringList args) {
        QProcess p;
        p.start(QStringLiteral(INVOICE_CLI), QStringList{"mail", "assistant"} + args + QStringList{"--dir", dir});
        p.waitForFinished(120000);
        return std::make_pair(p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()));
    };
    const auto dry = cli({"--dry-run"});
    EXPECT_EQ(dry.first, 0);
    // The whole output is compared, so any extra line in a dry run fails the test.
    EXPECT_EQ(dry.second, "Paid: 2 order(s) due: 1, 2\n");
    // Nothing was written by the dry run: the real run still finds both orders.
    const auto run = cli({});
    EXPECT_EQ(run.first, 0) << run.second.toStdString();
    EXPECT_EQ(run.second.count(" Generate [ann@example.com] : "), 2) << run.second.toStdString();
}

TEST(OrderLog, AnEntryWithoutMailStoresZeroAndTheGivenUser) {
    TestDb t;
    InsertOrderLog(t.db(), 55, MailLogTypeMail, 0, "Checked", 3);
    const QVariantList r = row(t, "SELECT SYS_MAIL_ID,SYS_USER_ID,LOGDATE,\"ACTION\" FROM SO_ORDERLOG WHERE SO_ORDER_ID=55");
    EXPECT_EQ(r[0].toInt(), 0);
    // A NULL would also read as 0 through toInt, so only this check tells a stored zero from a
    // missing value.
    EXPECT_FALSE(r[0].isNull());
    EXPECT_EQ(r[1].toInt(), 3);
    EXPECT_EQ(r[2].toDate(), QDate::currentDate());
    EXPECT_EQ(r[3].toString(), "Checked");
}

TEST(AssistantJob, TheWorkerRunsTheRulesWithTheUserCopiedAtItsStartAndCountsTheRun) {
    TestDb t;
    t.exec("UPDATE SYS_MAILTYPE SET ENABLED=0");
    t.exec("INSERT INTO AR_ACCT (ID,NAME,EMAIL) VALUES (901,'Ann','ann@example.com')");
    t.exec("INSERT INTO SYS_SHOP (ID,NAME,SYS_TREEVIEW_ID,ORDERSENDMAILON) VALUES (1,'Shop One',343,1)");
    // Here one of the rules already in the database is used, with its status and days set so that
    // an order paid today is due.
    t.exec("UPDATE SYS_MAILTYPE SET ENABLED=1, ORDERSTATUS='351', DAYS='0' WHERE ID=1");
    t.exec("INSERT INTO SO_ORDER (ID,SYS_TREEVIEW_ID,AR_ACCT_ID,SYS_SHOP_ID,PAYDATE,PAIDMAIL) VALUES (1,351,901,1,CURRENT_DATE,0)");
    // count returns the first value of the query, so it can also read a plain number such as this
    // run counter.
    const int runs = t.count("SELECT RUNNO FROM SYS_TIMER WHERE ID=2");
    TMailThread w(t.db(), MailJob::Assistant);
    // The user has to be set before the start, because the job takes its copy at that moment.
    w.SetUser(12, "Clerk");
    QSignalSpy spy(&w, &TMailThread::finished);
    w.start();
    w.wait();
    EXPECT_EQ(spy.count(), 1);
    EXPECT_FALSE(w.Failed()) << w.ResultLog().join('\n').toStdString();
    ASSERT_EQ(w.ResultLog().size(), 1);
    EXPECT_TRUE(w.ResultLog()[0].contains(" Generate [ann@example.com] : ")) << w.ResultLog()[0].toStdString();
    EXPECT_EQ(t.count("SELECT SYS_USER_ID FROM SO_ORDERLOG WHERE SO_ORDER_ID=1"), 12);
    // The counter is compared with its earlier value, so the number it starts from does not
    // matter.
    EXPECT_EQ(t.count("SELECT RUNNO FROM SYS_TIMER WHERE ID=2"), runs + 1);
}

TEST(AssistantJob, TheGeneratedMailsAreThenSentByTheSendJob) {
    QString why;
    if (!TestSmtp::Available(&why)) GTEST_SKIP() << why.toStdString();
    // The login and password must match the account row below, or the send job could not log in.
    TestSmtp smtp("clerk@shop.test", "pw-smtp");
    TestDb t;
    QFile om(t.folder.file("OM.txt"));
    ASSERT_TRUE(om.open(QIODevice::Append));
    om.write(smtp.omMailSection().toUtf8());
    // Closing writes the buffered text to disk; the settings are read right after this and would
    // otherwise lack the server's section.
    om.close();
    QString stored, err;
    ASSERT_TRUE(ProtectMailPassword(TMailSettings::Read().KeyFile, "pw-smtp", stored, err)) << err.toStdString();
    t.exec("INSERT INTO SYS_MAILACCT (ID,EMAIL,POP3,SMTP,ACCT,PASSWD,SMTPAUTH,SSL,DEFACCT,LOADORDER) "
           "VALUES (301,'clerk@shop.test','127.0.0.1','127.0.0.1','clerk@shop.test',?,1,0,1,1)",
           {stored});
    t.exec("UPDATE SYS_MAILTYPE SET ENABLED=0");
    t.exec("UPDATE SYS_MAILTYPE SET ENABLED=1, ORDERSTATUS='351', DAYS='0' WHERE ID=1");
    t.exec("INSERT INTO AR_ACCT (ID,NAME,EMAIL) VALUES (901,'Ann','ann@example.com')");
    t.exec("INSERT INTO SYS_SHOP (ID,NAME,SYS_TREEVIEW_ID,ORDERSENDMAILON) VALUES (1,'Shop One',343,1)");
    t.exec("INSERT INTO SO_ORDER (ID,SYS_TREEVIEW_ID,AR_ACCT_ID,SYS_SHOP_ID,PAYDATE,PAIDMAIL) VALUES (1,351,901,1,CURRENT_DATE,0)");
    // The order matters: the send job only finds a mail because the assistant made one before it.
    // Each job has its own worker and is waited for before the next begins.
    for (int job : {MailJob::Assistant, MailJob::Send}) {
        TMailThread w(t.db(), job);
        w.start();
        w.wait();
        EXPECT_FALSE(w.Failed()) << w.ResultLog().join('\n').toStdString();
    }
    const QList<SmtpReceived> got = smtp.messages();
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].MailFrom, "clerk@shop.test");
    EXPECT_EQ(got[0].RcptTos, QStringList{"ann@example.com"});
    // The connection is encrypted even though the account row has SSL at 0.
    EXPECT_TRUE(got[0].Tls);
    // Sending has moved the mail from folder 45 to 47.
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM SYS_MAIL WHERE SYS_TREEVIEW_ID=47"), 1);
}
}  // namespace
