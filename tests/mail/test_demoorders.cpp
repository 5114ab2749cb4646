// Demo shop orders made for trying the mail assistant: shops under the sites, orders over the
// status folders, deliveries, and what the assistant's rules then find in them.
#include "core/DbError.h"
#include "mail/uMailAssistant.h"
#include "sales/uDemoData.h"
#include "tests/common/TestSupport.h"
#include <QSqlQuery>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace {
const QDate End(2026, 3, 31);

TDemoDataOptions Options(quint64 seed, int orders = 60) {
    TDemoDataOptions o;
    o.Customers = 20;
    o.Orders = orders;
    o.Seed = seed;
    o.EndDate = End;
    o.BatchSize = 25;  // several order batches
    return o;
}

std::set<qint64> Ids(const TestDb& t, const QString& sql, const QVariantList& binds = {}) {
    std::set<qint64> ids;
    for (QSqlQuery q = ExecSql(t.db(), sql, binds); q.next();) ids.insert(q.value(0).toLongLong());
    return ids;
}

// Every shop, order and delivery a run made, row by row.
QStringList Digest(const TestDb& t) {
    QStringList rows;
    for (const char* sql :
         {"SELECT NAME||SYS_TREEVIEW_ID||ORDERSENDMAILON FROM SYS_SHOP ORDER BY ID",
          "SELECT ORDERNO||SYS_TREEVIEW_ID||AR_ACCT_ID||SYS_SHOP_ID||COALESCE(SO_DO_ID,0)||SO_DOTYPE_ID||ORDERDATE||"
          "COALESCE(PAYDATE,'')||COALESCE(COMPLETEDATE,'')||TOTALAMT||PAIDMAIL||SHIPMAIL||FEEDBACKMAIL FROM SO_ORDER ORDER BY ID",
          "SELECT SO_ORDER_ID||SO_DOTYPE_ID||SHIPDATE||CARRIER||TRACKINGNO FROM SO_DO ORDER BY ID"})
        for (QSqlQuery q = ExecSql(t.db(), QString::fromLatin1(sql)); q.next();) rows << q.value(0).toString();
    return rows;
}

}  // namespace

TEST(DemoOrders, ShopsOrdersAndDeliveriesThatEveryShippedRuleFindsOutsideTheQuietShop) {
    TestDb t;
    TDemoDataOptions o = Options(3);
    o.EnableMailRules = true;
    const TDemoDataCounts c = MakeDemoData(*t.dm, o);
    EXPECT_EQ(c.Orders, 60);
    EXPECT_EQ(c.MailRules, 3);
    EXPECT_EQ(t.rows("SO_ORDER"), 60);
    EXPECT_EQ(t.rows("SO_DO"), c.Deliveries);

    // One shop per shipped site, each under a real site; the last one has its mails off and orders.
    EXPECT_EQ(t.rows("SYS_SHOP"), 4);
    EXPECT_EQ(t.count("SELECT COUNT(DISTINCT SYS_TREEVIEW_ID) FROM SYS_SHOP s WHERE EXISTS (SELECT 1 FROM SYS_TREEVIEW v "
                      "WHERE v.ID=s.SYS_TREEVIEW_ID AND v.TABLENAME='SYS_SHOP' AND v.PARENTID<>0)"),
              4);
    const std::set<qint64> quiet = Ids(t, "SELECT ID FROM SYS_SHOP WHERE ORDERSENDMAILON=0");
    ASSERT_EQ(quiet.size(), 1u);
    const qint64 quietShop = *quiet.begin();
    EXPECT_GT(t.count("SELECT COUNT(*) FROM SO_ORDER WHERE SYS_SHOP_ID=?", {quietShop}), 0);

    // Every status folder has orders; the customers have addresses to mail.
    for (int status : {350, 351, 352, 353, 354})
        EXPECT_GT(t.count("SELECT COUNT(*) FROM SO_ORDER WHERE SYS_TREEVIEW_ID=?", {status}), 0) << status;
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM SO_ORDER o JOIN AR_ACCT a ON a.ID=o.AR_ACCT_ID WHERE a.EMAIL LIKE '%@%' "
                      "AND a.ADDRESS > ''"),
              60);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM SO_ORDER WHERE ORDERDATE > ?", {End}), 0);

    // Paid from the paid folder on, on or after the order and not after the end; new and
    // cancelled orders unpaid.
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM SO_ORDER WHERE SYS_TREEVIEW_ID IN (351,352,353) AND "
                      "(PAYDATE IS NULL OR PAYDATE < ORDERDATE OR PAYDATE > ?)",
                      {End}),
              0);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM SO_ORDER WHERE SYS_TREEVIEW_ID IN (350,354) AND PAYDATE IS NOT NULL"), 0);
    // Shipped and completed orders have deliveries shipped after payment, the latest one named by
    // the order; the others have none.
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM SO_ORDER o WHERE o.SYS_TREEVIEW_ID IN (352,353) AND (o.SO_DO_ID IS DISTINCT FROM "
                      "(SELECT FIRST 1 d.ID FROM SO_DO d WHERE d.SO_ORDER_ID=o.ID ORDER BY d.SHIPDATE DESC, d.ID DESC))"),
              0);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM SO_DO d JOIN SO_ORDER o ON o.ID=d.SO_ORDER_ID WHERE o.SYS_TREEVIEW_ID NOT IN "
                      "(352,353) OR d.SHIPDATE IS NULL OR d.SHIPDATE < o.PAYDATE OR d.SHIPDATE > ?",
                      {End}),
              0);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM SO_ORDER WHERE SYS_TREEVIEW_ID=353 AND COMPLETEDATE IS NULL"), 0);

    // Each shipped rule finds orders, none from the quiet shop; the payment rule every paid order
    // still unmailed in a shop with mails on.
    const std::vector<TMailRule> rules = LoadMailRules(t.db());
    ASSERT_EQ(rules.size(), 3u);
    std::map<QString, size_t> due;
    for (const TMailRule& rule : rules) {
        QString reason;
        const auto rq = BuildRuleQuery(t.db(), rule, End, &reason);
        ASSERT_TRUE(rq) << reason.toStdString();
        const std::set<qint64> ids = Ids(t, rq->Sql, rq->Binds);
        EXPECT_FALSE(ids.empty()) << rule.Name.toStdString();
        due[rule.Name] = ids.size();
        for (qint64 id : ids) {
            EXPECT_NE(t.count("SELECT SYS_SHOP_ID FROM SO_ORDER WHERE ID=?", {id}), quietShop) << rule.Name.toStdString();
        }
        if (rule.Id == 1) {
            EXPECT_EQ(ids, Ids(t, "SELECT ID FROM SO_ORDER WHERE SYS_TREEVIEW_ID=351 AND PAIDMAIL=0 AND SYS_SHOP_ID<>?", {quietShop}));
        }
    }
    // The dry run reports the same per rule and writes nothing.
    QStringList log;
    TMailAssistant a(t.db(), 0, "Clerk", "shop@example.com", [&log](const QString& l) { log << l; });
    a.Today = End;
    a.GenerateMails(true);
    EXPECT_EQ(a.Failed(), 0);
    ASSERT_EQ(log.size(), 3) << log.join('\n').toStdString();
    for (const QString& line : log) {
        const QString name = line.section(QStringLiteral(": "), 0, 0);
        EXPECT_TRUE(line.startsWith(QStringLiteral("%1: %2 order(s) due: ").arg(name).arg(due[name]))) << line.toStdString();
    }
    EXPECT_EQ(t.rows("SO_ORDERLOG"), 0);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM SYS_MAIL WHERE SYS_TREEVIEW_ID=45"), 0);
}

TEST(DemoOrders, TheSameSeedMakesTheSameOrders) {
    const auto make = [](quint64 seed) {
        TestDb t;
        MakeDemoData(*t.dm, Options(seed));
        return Digest(t);
    };
    const QStringList first = make(5);
    EXPECT_GT(first.size(), 4 + 60);  // shops, orders and some deliveries
    EXPECT_EQ(make(5), first);
    EXPECT_NE(make(6), first);
}

TEST(DemoOrders, CliOrdersAloneGoToTheCustomersAlreadyThereAndLeaveTheRulesAlone) {
    TestDb t;
    t.exec("INSERT INTO AR_ACCT (ID,NAME,EMAIL) VALUES (901,'Ann','ann@example.com')");
    t.exec("INSERT INTO AR_ACCT (ID,NAME) VALUES (902,'Bob')");
    const QString dir = t.folder.path();
    t.dm.reset();
    const CliRun r = RunInvoiceCli({"demo-data", "--orders", "30", "--date", "2026-03-31", "--dir", dir});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("4 shops, 30 orders (")) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains("rules enabled")) << r.out.toStdString();
    t.reconnect();
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM SO_ORDER WHERE AR_ACCT_ID=901"), 30);
    EXPECT_EQ(t.rows("AR_ACCT"), 2);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM SYS_MAILTYPE WHERE ENABLED=1"), 0);
}

TEST(DemoOrders, CliRefusesBadCountsAndOrdersWithoutCustomers) {
    struct Case {
        QStringList args;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {{"--orders", "x"}, 2, "Invalid value for --orders: x"},
        {{"--orders", "-5"}, 2, "Invalid value for --orders: -5"},
        {{"--orders", "0"}, 2, "demo-data needs --customers N"},
        {{"--orders", "5", "--invoices", "3"}, 2, "Invoices need at least one customer and one product"},
        {{"--orders", "5"}, 1, "Orders need at least one customer"},
    };
    TestDb t;
    const QString dir = t.folder.path();
    t.dm.reset();
    for (const Case& c : cases) {
        const CliRun r = RunInvoiceCli(QStringList{"demo-data"} + c.args + QStringList{"--dir", dir});
        EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
    }
    t.reconnect();
    for (const char* table : {"SYS_SHOP", "SO_ORDER", "SO_DO", "AR_ACCT"}) EXPECT_EQ(t.rows(table), 0) << table;
}
