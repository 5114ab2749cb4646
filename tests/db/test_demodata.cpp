// invoice-cli demo-data on a private database copy: what it makes, and that numbering, totals and
// paid amounts agree with the services the windows use.
#include "sales/uArTranCalc.h"
#include "sales/uLibRounding.h"
#include "tests/common/TestSupport.h"
#include <QSqlQuery>
#include <gtest/gtest.h>
#include <map>

namespace {
// The arguments both larger tests share: 120 invoices of 3 lines make the 360 lines counted later.
// The date is fixed, so apart from the folder only the seed differs between two runs.
QStringList smallRun(const QString& dir, const QString& seed) {
    return {"demo-data", "--customers", "25", "--products", "15", "--invoices", "120", "--lines", "3",
            "--receipts", "40", "--seed", seed, "--date", "2026-03-31", "--dir", dir};
}

// HighPrecision has the driver hand numerics over as text, so four-decimal amounts reach Money
// without passing through a double. Both settings must come before exec. A failing statement
// throws with its SQL, because an empty result would let the row loops below pass without checking
// a row.
QSqlQuery exact(TestDb& t, const QString& sql) {
    QSqlQuery q(t.db());
    q.setForwardOnly(true);
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!q.exec(sql)) throw std::runtime_error(sql.toStdString());
    return q;
}

// What a run made, row by row, for comparing two runs.
QStringList digest(TestDb& t) {
    // Rows are compared by position, so each query orders by ID. In SQL, || with a NULL gives
    // NULL, so a column added here has to be filled or wrapped in COALESCE, or its whole row turns
    // into an empty string.
    QStringList rows;
    for (const char* sql : {"SELECT NICKNAME||NAME||PRICENO||SYS_CURRENCY_ID FROM AR_ACCT ORDER BY ID",
                            "SELECT ITEMNO||NAME||PRICE0 FROM IC_ITEM ORDER BY ID",
                            "SELECT INVOICENO||AR_ACCT_ID||INVOICEDATE||AMTTOTAL||AMTPAID FROM AR_TRAN ORDER BY ID",
                            "SELECT TRANNO||AR_ACCT_ID||TRANDATE||TRANAMT FROM CB_TRAN ORDER BY ID"}) {
        QSqlQuery q = exact(t, sql);
        while (q.next()) rows << q.value(0).toString();
    }
    return rows;
}
}  // namespace

TEST(DemoData, FillsTheDatabaseThroughTheSameServices) {
    TestDb t;
    // Has to be set before the run, so that some invoices carry a second tax; the totals loop
    // below insists on at least one.
    t.exec("UPDATE SYS SET MULTITAX=1 WHERE ID=1");
    EXPECT_EQ(t.dm->GetNextTableNo("AR_TRAN"), "INV000001");  // a number issued before: the run continues
    const char* tables[] = {"AR_ACCT", "IC_ITEM", "AR_TRAN", "AR_TRANITEM", "CB_TRAN"};
    std::map<QString, int> before;
    // The checks compare growth, not absolute counts, so rows already in the fresh database do not
    // matter.
    for (const char* table : tables) before[table] = t.count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table));
    const QString dir = t.folder.path();
    // The test gives up its own data module while the command works in the same folder. Queries
    // and t.dm are used again only after t.reconnect(); the other tests keep the same order.
    t.dm.reset();

    const CliRun r = RunInvoiceCli(smallRun(dir, "7"));
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("25 customers, 15 products, ")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("120 invoices (360 lines), 40 receipts")) << r.out.toStdString();
    // Progress goes to the error stream and rewrites its line with a carriage return, while the
    // summary goes to standard output. The closing newline leaves the terminal on a fresh line.
    EXPECT_TRUE(r.err.contains("\rInvoices  120/120")) << r.err.toStdString();
    EXPECT_TRUE(r.err.endsWith("\n"));

    t.reconnect();
    const std::map<QString, int> made = {{"AR_ACCT", 25}, {"IC_ITEM", 15}, {"AR_TRAN", 120}, {"AR_TRANITEM", 360},
                                         {"CB_TRAN", 40}};
    for (const auto& [table, n] : made)
        EXPECT_EQ(t.count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)) - before[table], n) << table.toStdString();

    // Filed into folders of their own table.
    for (const char* table : {"AR_ACCT", "IC_ITEM", "AR_TRAN", "CB_ACCT", "CB_TRAN"})
        EXPECT_EQ(t.count(QStringLiteral("SELECT COUNT(*) FROM %1 r WHERE NOT EXISTS (SELECT 1 FROM SYS_TREEVIEW v "
                                          "WHERE v.ID=r.SYS_TREEVIEW_ID AND v.TABLENAME='%1')")
                               .arg(table)),
                  0)
            << table;

    // Numbers from the numbering counters: unique, continuing, and continued after the run.
    EXPECT_EQ(t.count("SELECT COUNT(DISTINCT INVOICENO) FROM AR_TRAN"), 120);
    // INV000001 was taken before the run, so 120 invoices end at 1 + 120 = 121. The zero padding
    // makes the text MIN and MAX agree with numeric order.
    EXPECT_EQ(t.scalar("SELECT MIN(INVOICENO)||' '||MAX(INVOICENO) FROM AR_TRAN").toString(), "INV000002 INV000121");
    EXPECT_EQ(t.dm->GetNextTableNo("AR_TRAN"), "INV000122");
    EXPECT_EQ(t.count("SELECT COUNT(DISTINCT NICKNAME) FROM AR_ACCT WHERE NICKNAME LIKE 'C%'"), 25);
    EXPECT_EQ(t.dm->GetNextTableNo("CB_TRAN"), "R000041");

    // Every line amount and every invoice's totals as the invoice arithmetic computes them.
    QSqlQuery lines = exact(t, "SELECT PRICE,QTY,DISCTRATE,AMOUNT FROM AR_TRANITEM");
    while (lines.next())
        ASSERT_EQ(LineAmount(lines.value(0).toDouble(), lines.value(1).toDouble(), lines.value(2).toDouble()),
                  Money::fromVariant(lines.value(3)));
    QSqlQuery inv = exact(t, "SELECT ID,AMTGROSS,AMTDISCT,AMTGOODS,AMTTAX,AMTTAX1,AMTTOTAL FROM AR_TRAN");
    // Without this count the comparison would also pass if AMTTAX1 were zero on every invoice.
    int withSecondTax = 0;
    while (inv.next()) {
        const qint64 id = inv.value(0).toLongLong();
        // The index is the column's place in the SELECT, where 0 is the ID. The totals are filled
        // by position, so the column order and the member order of TArTranTotals must stay in
        // step.
        const auto m = [&](int i) { return Money::fromVariant(inv.value(i)); };
        const TArTranTotals stored{m(1), m(2), m(3), m(4), m(5), m(6)};
        const TArTranTotals fresh = CalcArTranTotals(LoadArTranLines(t.db(), id), *LoadArTranHeader(t.db(), id), true);
        ASSERT_EQ(stored, fresh) << "invoice " << id;
        if (!stored.AmtTax1.isZero()) ++withSecondTax;
    }
    EXPECT_GT(withSecondTax, 0);

    // Paid amounts and receipt totals as their services compute them; receipts settle ordinary
    // invoices of their own customer in their own currency, never more than owed.
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM AR_TRAN a WHERE a.AMTPAID IS DISTINCT FROM "
                       "(SELECT COALESCE(SUM(AMOUNT),0) FROM CB_TRANITEM WHERE AR_TRAN_ID=a.ID)"),
              0);
    // A lower bound, not 40, since several receipts may pay towards the same invoice.
    EXPECT_GE(t.count("SELECT COUNT(*) FROM AR_TRAN WHERE AMTPAID > 0"), 30);
    // Paid in cents, each line the open amount to the cent (so the invoice is settled) or about
    // half of it; never more than owed beyond the half cent a four-decimal total rounds up.
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM AR_TRAN WHERE AMTPAID - AMTTOTAL > 0.005"), 0);
    // What each invoice has received so far; the first look at an invoice creates a zero entry.
    std::map<qint64, Money> paid;
    int full = 0, part = 0;
    // Payments are replayed in receipt and line order, because what was open at each payment
    // depends on those before it. Another order would give wrong open amounts.
    QSqlQuery pays = exact(t, "SELECT i.AR_TRAN_ID, a.AMTTOTAL, i.AMOUNT FROM CB_TRANITEM i JOIN AR_TRAN a ON "
                              "a.ID=i.AR_TRAN_ID ORDER BY i.CB_TRAN_ID, i.LINE");
    while (pays.next()) {
        const qint64 inv = pays.value(0).toLongLong();
        const Money total = Money::fromVariant(pays.value(1)), amount = Money::fromVariant(pays.value(2));
        // Money counts in ten-thousandths, so a whole cent is 100 raw units and any remainder is a
        // fraction of a cent.
        ASSERT_EQ(amount.raw() % 100, 0) << "invoice " << inv << " paid " << amount.toString().toStdString();
        ASSERT_FALSE(IsSettled(total, paid[inv])) << "invoice " << inv << " paid again once settled";
        // Taken before the payment is added. A total of 12.3450 is payable as 12.35, which is
        // 0.005 over and just within the limit checked above.
        const Money open = PayableCents(total - paid[inv]);
        paid[inv] += amount;
        if (amount == open) {
            EXPECT_TRUE(IsSettled(total, paid[inv])) << inv;
            ++full;
        } else {
            // Integer division rounds the half down to a whole cent: 25.37 open is raw 253700,
            // divided by 200 gives 1268, times 100 gives 126800, or 12.68.
            EXPECT_EQ(amount, Money::fromRaw(open.raw() / 200 * 100)) << inv;
            ++part;
        }
    }
    // Both kinds of payment must turn up, or one branch of the loop would have gone untested.
    EXPECT_GT(full, 0);
    EXPECT_GT(part, 0);
    // SUM without COALESCE is NULL for a receipt with no lines, and IS DISTINCT FROM counts that
    // as a difference from a stored amount, where <> would skip the row.
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM CB_TRAN c WHERE c.TRANAMT IS DISTINCT FROM "
                       "(SELECT SUM(AMOUNT) FROM CB_TRANITEM WHERE CB_TRAN_ID=c.ID)"),
              0);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM CB_TRANITEM i JOIN CB_TRAN c ON c.ID=i.CB_TRAN_ID JOIN AR_TRAN a ON "
                       "a.ID=i.AR_TRAN_ID WHERE a.AR_ACCT_ID<>c.AR_ACCT_ID OR a.SYS_CURRENCY_ID<>c.SYS_CURRENCY_ID OR "
                       "a.AR_TRANTYPE_ID<>1 OR i.ITEMDESC<>a.INVOICENO"),
              0);
}

// Each run gets a database of its own, so equal digests can only come from equal seeds and
// arguments. The run with seed 8 shows that the seed has an effect at all.
TEST(DemoData, SameSeedSameData) {
    auto run = [](const char* seed) {
        TestDb t;
        const QString dir = t.folder.path();
        t.dm.reset();
        const CliRun r = RunInvoiceCli(smallRun(dir, seed));
        // EXPECT, because ASSERT returns without a value and does not compile in a lambda that
        // returns one.
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        t.reconnect();
        return digest(t);
    };
    const QStringList first = run("7");
    // Pins the 200 rows, so that two empty digests cannot count as equal.
    EXPECT_EQ(first.size(), 25 + 15 + 120 + 40);
    EXPECT_EQ(run("7"), first);
    EXPECT_NE(run("8"), first);
}

// Wrong arguments end with code 2, whereas sizes the keys have no room for end with code 1 in the
// tests below. All cases share one database, and the customer count at the end covers them
// together.
TEST(DemoData, RefusesBadArgumentsAndWritesNothing) {
    struct Case {
        QStringList args;
        const char* message;
    };
    const Case cases[] = {
        {{"--products", "1", "--invoices", "1"}, "demo-data needs --customers N"},
        {{"--customers", "x", "--products", "1", "--invoices", "1"}, "Invalid value for --customers: x"},
        {{"--customers", "0", "--products", "1", "--invoices", "5"}, "Invoices need at least one customer and one product"},
        {{"--customers", "1", "--products", "1", "--invoices", "1", "--lines", "0"}, "Invalid value for --lines: 0"},
    };
    TestDb t;
    const QString dir = t.folder.path();
    t.dm.reset();
    for (const Case& c : cases) {
        const CliRun r = RunInvoiceCli(QStringList{"demo-data"} + c.args + QStringList{"--dir", dir});
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
    }
    t.reconnect();
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM AR_ACCT"), 0);
}

// Generators past 2147483647: the keys of new rows go on from -2147483648, the lines' too.
TEST(DemoData, KeysUpToTheEndOfTheIntegerRangeAndNotOneFurther) {
    TestDb t;
    // The first key handed out is one above the restart value: three customers get 2147483645 to
    // 2147483647, and the 3 x 4 = 12 lines end at 2147483635 + 12 = 2147483647, the largest 32-bit
    // integer.
    t.exec("ALTER SEQUENCE AR_ACCT_ID_GEN RESTART WITH 2147483644");
    t.exec("ALTER SEQUENCE AR_TRANITEM_ID_GEN RESTART WITH 2147483635");
    const QString dir = t.folder.path();
    t.dm.reset();
    // Three customers and twelve lines fit exactly.
    CliRun r = RunInvoiceCli({"demo-data", "--customers", "3", "--products", "2", "--invoices", "3", "--lines", "4",
                       "--receipts", "0", "--date", "2026-03-31", "--dir", dir});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    t.reconnect();
    QStringList ids;
    for (QSqlQuery q = exact(t, "SELECT ID FROM AR_ACCT ORDER BY ID"); q.next();) ids << q.value(0).toString();
    EXPECT_EQ(ids, QStringList({"2147483645", "2147483646", "2147483647"}));
    EXPECT_EQ(t.count("SELECT MAX(ID) FROM AR_TRANITEM"), 2147483647);
    // A line key past the end would have wrapped round to a negative number.
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM AR_TRANITEM WHERE ID < 0"), 0);
    // One more customer does not fit: refused before anything is written.
    const int invoices = t.count("SELECT COUNT(*) FROM AR_TRAN");
    t.dm.reset();
    r = RunInvoiceCli({"demo-data", "--customers", "1", "--products", "1", "--invoices", "1", "--lines", "1", "--receipts", "0",
                "--dir", dir});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("Cannot make 1 customers: the keys of AR_ACCT leave room for 0 more rows")) << r.err.toStdString();
    t.reconnect();
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM AR_ACCT"), 3);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM AR_TRAN"), invoices);
}

// The 100000000 invoices would fit a 32-bit key by themselves; times 1000 lines they make
// 100000000000, far past 2147483647. The refusal has to come before the first customer, product or
// number is stored.
TEST(DemoData, RefusesSizesWhoseKeysCannotFitBeforeWritingAnything) {
    TestDb t;
    const QString dir = t.folder.path();
    const QVariant noBefore = t.scalar("SELECT COUNT(*) FROM SYS_NO");
    t.dm.reset();
    const CliRun r = RunInvoiceCli({"demo-data", "--customers", "1", "--products", "1", "--invoices", "100000000", "--lines",
                             "1000", "--dir", dir});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("Cannot make 100000000000 invoice lines: the keys of AR_TRANITEM leave room for "))
        << r.err.toStdString();
    t.reconnect();
    for (const char* table : {"AR_ACCT", "IC_ITEM", "CB_ACCT", "AR_TRAN"})
        EXPECT_EQ(t.count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)), 0) << table;
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM SYS_NO"), noBefore);  // no document numbers taken
}
