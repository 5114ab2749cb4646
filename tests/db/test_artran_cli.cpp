/*
 * Runs the recompute command of invoice-cli as a separate process on a private database copy and
 * checks its exit code, its two output streams and the totals it stored. The test prepares the
 * rows through its own data module, releases the module before the command runs, and connects
 * again to read the results.
 */
#include "sales/uArTranCalc.h"
#include "tests/common/TestSupport.h"
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {
// With a lineAmount of 27.00 the right total is 44.70: 27.00 taxable, 11.10 untaxed, 5 added, 2
// deducted, taxes of 2.10 and 1.50. Only AMTTOTAL takes wrongTotal; the other five totals start at
// 0.
qint64 invoice(TestDb& t, const char* wrongTotal, const char* lineAmount) {
    const qint64 id = t.scalar("SELECT GEN_ID(AR_TRAN_ID_GEN, 1) FROM RDB$DATABASE").toLongLong();
    t.exec("INSERT INTO AR_TRAN (ID, TAXINCLUSIVE, TAXRATE, TAXRATE1, AMTADD1, AMTDEDUCT1, AMTGROSS, AMTDISCT, "
           "AMTGOODS, AMTTAX, AMTTAX1, AMTTOTAL) VALUES (?, 0, 7, 5, 5, 2, 0, 0, 0, 0, 0, "
           "CAST(CAST(? AS VARCHAR(30)) AS NUMERIC(18,4)))",
           {id, wrongTotal});
    t.exec("INSERT INTO AR_TRANITEM (AR_TRAN_ID, QTY, PRICE, DISCTRATE, AMOUNT, TAXABLE) "
           "VALUES (?, 3, 10, 10, CAST(CAST(? AS VARCHAR(30)) AS NUMERIC(18,4)), 1)",
           {id, lineAmount});
    t.exec("INSERT INTO AR_TRANITEM (AR_TRAN_ID, QTY, PRICE, DISCTRATE, AMOUNT, TAXABLE) "
           "VALUES (?, 2, 5.55, 0, 11.10, 0)",
           {id});
    return id;
}

QString storedText(TestDb& t, qint64 id) {
    QSqlQuery q(t.db());
    // In SQL a NULL operand makes the whole concatenation NULL, so one missing total gives an
    // empty text and fails the comparison.
    q.prepare("SELECT AMTGROSS||' '||AMTDISCT||' '||AMTGOODS||' '||AMTTAX||' '||AMTTAX1||' '||AMTTOTAL "
              "FROM AR_TRAN WHERE ID=?");
    q.addBindValue(id);
    return q.exec() && q.next() ? q.value(0).toString() : QString();
}
}  // namespace

TEST(ArTranCli, RecomputeFixesWrongTotalsAndCountsThem) {
    TestDb t;
    // The separate process cannot see Curr_MultiTax and needs the switch in the database; the
    // UpdateArTran call below goes by the member. Both must be on for the second tax of 1.50.
    t.exec("UPDATE SYS SET MULTITAX=1 WHERE ID=1");
    // Only invoices of this test exist: the count is exact.
    t.exec("DELETE FROM AR_TRANITEM");
    t.exec("DELETE FROM AR_TRAN");
    const qint64 wrong = invoice(t, "1", "27.00");
    const qint64 right = invoice(t, "0", "27.00");
    t.dm->Curr_MultiTax = true;
    UpdateArTran(*t.dm, right);
    const qint64 broken = invoice(t, "3", "99999999999999");  // its sum leaves NUMERIC(18,4)
    for (int i = 0; i < 9; ++i)
        t.exec("INSERT INTO AR_TRANITEM (AR_TRAN_ID, AMOUNT) VALUES (?, 99999999999999)", {broken});
    const QString dir = t.folder.path();
    t.dm.reset();  // the command opens the database itself

    CliRun r = RunInvoiceCli({"recompute", "--dir", dir});
    // One failed invoice makes the exit code 1, although the wrong one is corrected and stored in
    // the same run.
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "1 of 3 invoices changed\n");
    EXPECT_TRUE(r.err.contains(QStringLiteral("Invoice ID %1: Amount is out of range").arg(broken))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("\rRecompute 3 of 3 invoices")) << r.err.toStdString();  // progress per batch
    EXPECT_TRUE(r.err.endsWith("1 of 3 invoices failed\n")) << r.err.toStdString();

    t.dm = std::make_unique<TdmMain>();
    QString err;
    ASSERT_TRUE(t.dm->ConnectAll(err));
    const QString example = "41.1000 3.0000 38.1000 2.1000 1.5000 44.7000";
    EXPECT_EQ(storedText(t, wrong), example);
    EXPECT_EQ(storedText(t, right), example);
    EXPECT_EQ(storedText(t, broken), "0.0000 0.0000 0.0000 0.0000 0.0000 3.0000");
    t.dm.reset();

    r = RunInvoiceCli({"recompute", "--invoice", QString::number(wrong), "--dir", dir});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "0 of 1 invoices changed\n");

    r = RunInvoiceCli({"recompute", "--invoice", "987654", "--dir", dir});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "0 of 1 invoices changed\n");
    EXPECT_TRUE(r.err.startsWith("Invoice ID 987654: Cannot find invoice ID:987654\n")) << r.err.toStdString();

    // The whole text has to be a number; a leading 1 is not enough. Code 2 tells a bad argument
    // from code 1 for an invoice that failed.
    r = RunInvoiceCli({"recompute", "--invoice", "1 OR 1=1", "--dir", dir});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "Invalid invoice ID: 1 OR 1=1\n");
}
