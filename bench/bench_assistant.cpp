// The mail assistant over 10 000 due shop orders (merge, mail, flag and log per order, one
// transaction each) against the same reads and writes as bare prepared statements with plain
// string substitution, one transaction per order, in the same run.
#include "core/DbError.h"
#include "mail/uMailAssistant.h"
#include "tests/common/TestSupport.h"
#include <QApplication>
#include <QSqlDriver>
#include <QSqlQuery>
#include <benchmark/benchmark.h>

namespace {
constexpr int Orders = 10000;
TestDb* g_db = nullptr;

// Fills the test database once, before any benchmark runs: one shop, 1000 customers and 10 000
// orders paid today. MOD(I, 1000) + 1 spreads the orders, so order 1 belongs to customer 2 and
// order 1000 to customer 1, and each order points at an existing customer.
void fill() {
    TestDb& t = *g_db;
    // Only mail type 1 is enabled again, with the status 351 that the orders below carry and 0
    // days of delay. The check for exactly one mail per order rests on this.
    t.exec("UPDATE SYS_MAILTYPE SET ENABLED=0");
    t.exec("UPDATE SYS_MAILTYPE SET ENABLED=1, ORDERSTATUS='351', DAYS='0' WHERE ID=1");
    t.exec("INSERT INTO SYS_SHOP (ID,NAME,SYS_TREEVIEW_ID,ORDERSENDMAILON) VALUES (1,'Shop One',343,1)");
    t.exec("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 1000) DO BEGIN "
           "INSERT INTO AR_ACCT (ID,NAME,EMAIL) VALUES (:I, 'Customer ' || :I, 'c' || :I || '@example.com'); I = I + 1; END END");
    t.exec(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN "
                          "INSERT INTO SO_ORDER (ID,SYS_TREEVIEW_ID,AR_ACCT_ID,SYS_SHOP_ID,PAYDATE,PAIDMAIL) "
                          "VALUES (:I, 351, MOD(:I, 1000) + 1, 1, CURRENT_DATE, 0); I = I + 1; END END")
               .arg(Orders));
}

// Makes the orders due again by clearing PAIDMAIL, and empties the mail and log tables so that
// each iteration starts from the same state. Callers pause the timer around it.
void reset() {
    g_db->exec("DELETE FROM SYS_MAIL");
    g_db->exec("DELETE FROM SO_ORDERLOG");
    g_db->exec("UPDATE SO_ORDER SET PAIDMAIL=0");
}

void BM_Assistant(benchmark::State& state) {
    int made = 0;
    for (auto _ : state) {
        state.PauseTiming();
        reset();
        state.ResumeTiming();
        TMailAssistant a(g_db->db(), 0, "Clerk", "shop@example.com", [](const QString&) {});
        a.GenerateMails();
        made = a.Generated();
    }
    // A run that mailed fewer orders would look faster than it is, so a wrong count marks the
    // result as an error.
    if (made != Orders) state.SkipWithError("not every order was mailed");
    // The library multiplies this value by the iterations and divides by the elapsed time: 2
    // iterations in 4 s give 10000 * 2 / 4 = 5000 orders per second.
    state.counters["orders_per_s"] = benchmark::Counter(Orders, benchmark::Counter::kIsIterationInvariantRate);
}
// Wall time also counts waiting for the disk or the database, which CPU time would leave out.
BENCHMARK(BM_Assistant)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// Forward-only is set before the statement runs, so Qt need not cache rows already passed. A
// statement that cannot be prepared throws.
QSqlQuery prepared(const QString& sql) {
    QSqlQuery q(g_db->db());
    q.setForwardOnly(true);
    if (!q.prepare(sql)) throw DbError(sql);
    return q;
}

void BM_Raw_PreparedStatements(benchmark::State& state) {
    const QSqlDatabase db = g_db->db();
    for (auto _ : state) {
        state.PauseTiming();
        reset();
        state.ResumeTiming();
        QSqlQuery tmpl = prepared("SELECT SUBJECT,BODY,SYS_TREEVIEW_ID_SENT FROM SYS_MAILTEMPLATE WHERE ID=1");
        tmpl.exec();
        tmpl.next();
        const QString subjectText = tmpl.value(0).toString(), bodyText = tmpl.value(1).toString();
        const int sent = tmpl.value(2).toInt();
        QSqlQuery orders = prepared("SELECT O.ID,O.AR_ACCT_ID,O.SYS_SHOP_ID FROM SO_ORDER O WHERE O.SYS_TREEVIEW_ID=351 AND "
                                    "O.PAIDMAIL=0 AND (SELECT S.ORDERSENDMAILON FROM SYS_SHOP S WHERE S.ID=O.SYS_SHOP_ID)=1 "
                                    "AND CAST(? AS DATE) >= O.PAYDATE + 0 ORDER BY O.ID");
        orders.addBindValue(QDate::currentDate());
        orders.exec();
        struct Row { QVariant id, acct, shop; };
        // The orders are read to the end first: the loop below commits once per order and changes
        // PAIDMAIL, the very column this select filters on.
        std::vector<Row> rows;
        while (orders.next()) rows.push_back({orders.value(0), orders.value(1), orders.value(2)});
        QSqlQuery acct = prepared("SELECT EMAIL,NAME FROM AR_ACCT WHERE ID=?");
        QSqlQuery shop = prepared("SELECT TV.CAPTION,SP.NAME FROM SYS_SHOP SP JOIN SYS_TREEVIEW TV ON TV.ID=SP.SYS_TREEVIEW_ID WHERE SP.ID=?");
        QSqlQuery gen = prepared("SELECT GEN_ID(SYS_MAIL_ID_GEN, 1) FROM SYS");
        QSqlQuery mail = prepared("INSERT INTO SYS_MAIL (ID,SYS_TREEVIEW_ID,SYS_TREEVIEW_ID_SENT,SENDER,RECEIVER,SUBJECT,BODY,READFLAG,"
                                  "RESPONSEFLAG,RECEIVEDATE,RECEIVETIME,ISHTML,ISNOTIFICATION) VALUES (?,45,?,?,?,?,?,1,1,?,?,0,0)");
        QSqlQuery flag = prepared("UPDATE SO_ORDER SET PAIDMAIL=1 WHERE ID=?");
        QSqlQuery log = prepared("INSERT INTO SO_ORDERLOG (SO_ORDER_ID,LOGTYPE,SYS_USER_ID,LOGDATE,LOGTIME,\"ACTION\",SYS_MAIL_ID) "
                                 "VALUES (?,1,0,?,?,?,?)");
        // The statements are prepared once and reused. Each exec() resets the bind position, so
        // the next addBindValue starts at the first placeholder again.
        for (const Row& r : rows) {
            acct.addBindValue(r.acct);
            acct.exec();
            acct.next();
            const QString email = acct.value(0).toString(), name = acct.value(1).toString();
            shop.addBindValue(r.shop);
            shop.exec();
            shop.next();
            // replace() changes the string in place, so it works on a copy and the template text
            // stays whole for the next order.
            const QString subject = QString(subjectText).replace("[店铺名称]", shop.value(0).toString() + " - " + shop.value(1).toString());
            const QString body = QString(bodyText).replace("[Customer.Name]", name).replace("[Sender]", "Clerk");
            // Begun through the driver because db is const and QSqlDatabase::transaction() is not.
            db.driver()->beginTransaction();
            gen.exec();
            gen.next();
            // The key is drawn before the insert because the log row stores it too, linking the
            // log to its mail.
            const QVariant id = gen.value(0);
            const QDateTime now = QDateTime::currentDateTime();
            // The order must match the eight placeholders of the mail insert; the fixed columns
            // are written into its SQL.
            for (const QVariant& v : {id, QVariant(sent), QVariant("shop@example.com"), QVariant(email), QVariant(subject),
                                      QVariant(body), QVariant(now.date()), QVariant(now.time())})
                mail.addBindValue(v);
            mail.exec();
            flag.addBindValue(r.id);
            flag.exec();
            for (const QVariant& v : {r.id, QVariant(now.date()), QVariant(now.time()), QVariant("Paid[系统自建]"), id}) log.addBindValue(v);
            log.exec();
            db.driver()->commitTransaction();
        }
    }
    state.counters["orders_per_s"] = benchmark::Counter(Orders, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Raw_PreparedStatements)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
}  // namespace

int main(int argc, char** argv) {
    // Must be set before QApplication is constructed, which picks the platform plugin; offscreen
    // needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestDb db;
    g_db = &db;
    fill();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
