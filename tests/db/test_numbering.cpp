/*
 * Checks the numbers TdmMain issues from two tables: SYS_TABLENO holds the format for a table,
 * SYS_NO the last number used per table and prefix. GetNextTableNo returns the formatted text,
 * GetNextSysNo the bare number. The later tests show that numbers stay unique across connections
 * and are not given back when the caller rolls back.
 */
#include "core/uDmMain.h"
#include "core/uTransaction.h"
#include "tests/common/TestSupport.h"
#include <QSet>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {
// Replaces the table's format row, deleting first so that only one rule is left. The key is the
// highest ID plus one, or 1 in an empty table. digit is a variant because the cases also pass
// texts that are not numbers.
void setTableNo(TestDb& t, const QString& table, const QVariant& prefix, int withDate, const QVariant& digit) {
    t.exec("DELETE FROM SYS_TABLENO WHERE TABLENAME=?", {table});
    t.exec("INSERT INTO SYS_TABLENO (ID, TABLENAME, FIELD, DIGIT, PREFIX0, PREFIX0DATE, AUTOSET0) VALUES "
           "((SELECT COALESCE(MAX(ID),0)+1 FROM SYS_TABLENO), ?, 'NO', ?, ?, ?, 1)",
           {table, digit, prefix, withDate});
}
}  // namespace

TEST(Numbering, DatedPrefixRestartsEveryDay) {
    TestDb t;
    ScriptedPrompt p;
    setTableNo(t, "AR_TRAN", "INV", 1, "4");
    // The date becomes part of the counter's prefix: INV plus 20240305 has its own SYS_NO row, and
    // run number 1 padded to 4 digits gives INV202403050001.
    EXPECT_EQ(t.dm->GetNextTableNo("AR_TRAN", 0, QDate(2024, 3, 5)), QStringLiteral("INV202403050001"));
    EXPECT_EQ(t.scalar("SELECT RUNNO FROM SYS_NO WHERE TABLENAME='AR_TRAN' AND PREFIX='INV20240305'").toInt(), 1);
    EXPECT_EQ(t.dm->GetNextTableNo("AR_TRAN", 0, QDate(2024, 3, 5)), QStringLiteral("INV202403050002"));
    EXPECT_EQ(t.dm->GetNextTableNo("AR_TRAN", 0, QDate(2024, 3, 6)), QStringLiteral("INV202403060001"));
    // The number issued for the 6th used another row, so the 5th still stands at 2.
    EXPECT_EQ(t.scalar("SELECT RUNNO FROM SYS_NO WHERE TABLENAME='AR_TRAN' AND PREFIX='INV20240305'").toInt(), 2);
    EXPECT_TRUE(p.records.empty());
}

TEST(Numbering, PaddingPrefixesAndCounters) {
    TestDb t;
    ScriptedPrompt p;
    // counter is the last number already used, so 41 yields 42, padded to P00042. A counter of -1
    // means no SYS_NO row exists beforehand.
    struct Case { QVariant prefix; QVariant digit; int counter; QString want; };
    const Case cases[] = {
        {"P", "5", 41, "P00042"},
        {"P", "5", 99999, "P100000"},       // never cut
        {QVariant(), "3", -1, "001"},        // null prefix: the number alone; new counter starts at 1
        {"Q", "", 6, "Q7"},                  // empty digits: no padding
        {"R", "abc", 6, "R7"},               // non-numeric digits: no padding
        {"O'B", "2", -1, "O'B01"},           // a quote in the prefix is just text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want.toStdString());
        setTableNo(t, "IC_BATCH", c.prefix, 0, c.digit);
        // Without this, a row left by an earlier case with the same prefix could set the starting
        // number.
        t.exec("DELETE FROM SYS_NO WHERE TABLENAME='IC_BATCH'");
        if (c.counter >= 0)
            t.exec("INSERT INTO SYS_NO (TABLENAME, PREFIX, RUNNO) VALUES ('IC_BATCH', ?, ?)",
                   {c.prefix.isNull() ? QString("") : c.prefix.toString(), c.counter});
        EXPECT_EQ(t.dm->GetNextTableNo("IC_BATCH"), c.want);
    }
}

TEST(Numbering, UnknownTableGivesErrorAndTouchesNothing) {
    TestDb t;
    ScriptedPrompt p;
    // Compared with the count after the call, so rows already in SYS_NO do not matter.
    const int before = t.scalar("SELECT COUNT(*) FROM SYS_NO").toInt();
    EXPECT_EQ(t.dm->GetNextTableNo("NO_TABLE"), QString());
    ASSERT_EQ(p.records.size(), 1u);
    EXPECT_EQ(p.records[0].kind, QStringLiteral("error"));
    EXPECT_EQ(p.records[0].text,
              QStringLiteral("Failed getting table next no, table name: NO_TABLE not found in SYS_TABLENO table"));
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM SYS_NO").toInt(), before);
}

TEST(Numbering, TwoWorkstationsNeverShareANumber) {
    TestDb t;
    ScriptedPrompt p;
    // A second data module with its own connection plays the other workstation.
    TdmMain other;
    QString err;
    ASSERT_TRUE(other.ConnectAll(err)) << err.toStdString();
    t.exec("DELETE FROM SYS_NO WHERE TABLENAME='AR_ACCT'");
    QSet<qint64> seen;
    for (int i = 0; i < 40; ++i) {
        // Every third call, starting with the first, goes to the other module: 14 of the 40, mixed
        // in with 26 from the first.
        TdmMain& dm = (i % 3 == 0) ? other : *t.dm;
        const qint64 n = dm.GetNextSysNo("AR_ACCT", "C");
        EXPECT_FALSE(seen.contains(n)) << n;
        seen.insert(n);
    }
    EXPECT_EQ(seen.size(), 40);
    // Forty different numbers and a counter ending at 40 mean that none was skipped.
    EXPECT_EQ(t.scalar("SELECT RUNNO FROM SYS_NO WHERE TABLENAME='AR_ACCT' AND PREFIX='C'").toInt(), 40);
}

TEST(Numbering, NumberIsKeptWhenTheCallersTransactionRollsBack) {
    TestDb t;
    ScriptedPrompt p;
    t.exec("DELETE FROM SYS_NO WHERE TABLENAME='AR_ACCT'");
    // Opened on the caller's connection, so the rollback would undo a counter update made through
    // it.
    ASSERT_TRUE(t.db().transaction());
    EXPECT_EQ(t.dm->GetNextSysNo("AR_ACCT", "C"), 1);
    ASSERT_TRUE(t.db().rollback());
    EXPECT_EQ(t.dm->GetNextSysNo("AR_ACCT", "C"), 2);  // a number once issued is never issued again
}

TEST(Numbering, NumberIsKeptWhenTheCallersGuardRollsBack) {
    TestDb t;
    ScriptedPrompt p;
    t.exec("DELETE FROM SYS_NO WHERE TABLENAME='AR_ACCT'");
    {
        // The guard leaves its scope without a commit, which rolls the transaction back before the
        // next number is drawn.
        TTransaction tr(t.db());
        EXPECT_EQ(t.dm->GetNextSysNo("AR_ACCT", "C"), 1);  // its own connection: never joins tr
    }
    EXPECT_EQ(t.dm->GetNextSysNo("AR_ACCT", "C"), 2);
}
