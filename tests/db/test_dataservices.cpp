/*
 * Checks the single-value, key, list and settings helpers of TdmMain against a real database. Each
 * test builds its own TestDb and calls the helpers through its dm member, so rows inserted or
 * deleted in one test do not depend on another. Fixture rows go in, and several results come back
 * out, as plain SQL through exec and scalar, which keeps those checks independent of the helper
 * under test.
 */
#include "core/DbError.h"
#include "core/uDmMain.h"
#include "tests/common/TestSupport.h"
#include <QSqlQuery>
#include <gtest/gtest.h>

TEST(DataServices, SingleValueReads) {
    TestDb t;
    TdmMain& dm = *t.dm;
    // The doubled quote stores a single apostrophe. XRATE is null on purpose, for the integer and
    // float reads at the end.
    t.exec("INSERT INTO SYS_CURRENCY (ID, CNAME, SYMBLE, XRATE) VALUES (900, 'Test''s', 'T', NULL)");
    EXPECT_EQ(dm.SelectFieldWhere("cname", "sys_currency", {"ID", "900"}).toString(), QStringLiteral("Test's"));
    // The leading backslash is not part of the compared value: the stored name has none, yet the
    // row is found. The caller does not double the apostrophe either.
    EXPECT_EQ(dm.SelectFieldWhere("CNAME", "SYS_CURRENCY", {"CNAME", "\\Test's"}).toString(), QStringLiteral("Test's"));
    EXPECT_TRUE(dm.SelectFieldWhere("CNAME", "SYS_CURRENCY", {"ID", "-5"}).isNull());
    EXPECT_EQ(dm.SelectStringFieldById("CNAME", "SYS_CURRENCY", 900), QStringLiteral("Test's"));
    EXPECT_EQ(dm.SelectStringFieldById("CNAME", "SYS_CURRENCY", -5), QString());
    // Missing row -> the caller's default; existing row with a null column -> 0.
    EXPECT_EQ(dm.SelectIntegerFieldByKeyId("SYS_CURRENCY", "XRATE", 77, -5), 77);
    EXPECT_EQ(dm.SelectIntegerFieldByKeyId("SYS_CURRENCY", "XRATE", 77, 900), 0);
    EXPECT_DOUBLE_EQ(dm.SelectFloatFieldByKeyId("SYS_CURRENCY", "XRATE", 2.5, -5), 2.5);
    EXPECT_DOUBLE_EQ(dm.SelectFloatFieldByKeyId("SYS_CURRENCY", "XRATE", 2.5, 900), 0.0);
}

TEST(DataServices, RateUpdatesAndEmptyRate) {
    TestDb t;
    TdmMain& dm = *t.dm;
    t.exec("INSERT INTO SYS_CURRENCY (ID, CNAME, XRATE) VALUES (901, 'X', 1.5)");
    // Null and empty text both leave the rate alone without an error, so 1.5 must survive the two
    // calls.
    dm.UpdateXRateByKeyId(901, QVariant());
    dm.UpdateXRateByKeyId(901, QVariant(QString()));
    EXPECT_DOUBLE_EQ(t.scalar("SELECT XRATE FROM SYS_CURRENCY WHERE ID=901").toDouble(), 1.5);
    dm.UpdateXRateByKeyId(901, 7.123456);
    EXPECT_DOUBLE_EQ(t.scalar("SELECT XRATE FROM SYS_CURRENCY WHERE ID=901").toDouble(), 7.123456);
    // Text that is not a number raises DbError, unlike the empty values above.
    EXPECT_THROW(dm.UpdateXRateByKeyId(901, QStringLiteral("1; DROP TABLE SYS")), DbError);
}

TEST(DataServices, MinMax) {
    TestDb t;
    TdmMain& dm = *t.dm;
    t.exec("DELETE FROM SYS_USER_TODO");
    // With no rows the two variants differ: -1 for the whole table, 0 with a condition.
    EXPECT_EQ(dm.SelectMinOrMaxInteger("ID", "SYS_USER_TODO", "MAX"), -1);
    EXPECT_EQ(dm.SelectMinOrMaxIntegerWhere("ID", "SYS_USER_TODO", "MAX", {"SYS_USER_ID", "0"}), 0);
    t.exec("INSERT INTO SYS_USER_TODO (ID, SYS_USER_ID, SUBJECT) VALUES (5, 0, 'a')");
    t.exec("INSERT INTO SYS_USER_TODO (ID, SYS_USER_ID, SUBJECT) VALUES (9, 0, 'b')");
    EXPECT_EQ(dm.SelectMinOrMaxInteger("id", "sys_user_todo", "max"), 9);
    EXPECT_EQ(dm.SelectMinOrMaxInteger("ID", "SYS_USER_TODO", "MIN"), 5);
    // The condition leaves only row 9, so MIN gives 9 although the table's lowest ID is 5.
    EXPECT_EQ(dm.SelectMinOrMaxIntegerWhere("ID", "SYS_USER_TODO", "MIN", {"SUBJECT", "\\b"}), 9);
}

TEST(DataServices, TableNextKeyDrawsFromTheGenerator) {
    TestDb t;
    TdmMain& dm = *t.dm;
    const qint64 a = dm.GetTableNextKey("AR_ACCT");
    const qint64 b = dm.GetTableNextKey("AR_ACCT");
    // No row is inserted between the calls, so a key taken from the highest stored ID would
    // repeat.
    EXPECT_EQ(b, a + 1);
    EXPECT_THROW(dm.GetTableNextKey("NO_SUCH_TABLE"), DbError);
    EXPECT_THROW(dm.GetTableNextKey("AR_ACCT_ID_GEN,1) FROM SYS; --"), DbError);
}

TEST(DataServices, ComboListsAndLookupValidation) {
    TestDb t;
    TdmMain& dm = *t.dm;
    const QStringList users = dm.FillComboBoxWithData(3);
    ASSERT_FALSE(users.isEmpty());
    EXPECT_EQ(users.first(), QStringLiteral("ADMIN"));
    const QStringList types = dm.FillComboBoxWithData(6);
    ASSERT_FALSE(types.isEmpty());
    EXPECT_TRUE(types.first().startsWith(QStringLiteral("1."))) << types.first().toStdString();
    EXPECT_EQ(dm.FillComboBoxWithData(4).size(), dm.FillComboBoxWithData(5).size());
    // An unknown list number gives an empty list, not an exception.
    EXPECT_TRUE(dm.FillComboBoxWithData(99).isEmpty());
    EXPECT_FALSE(dm.validateLookupField("AR_ACCT", ""));
    EXPECT_FALSE(dm.validateLookupField("AR_ACCT", "NO_SUCH_FIELD"));
}

TEST(DataServices, UpdateSysUserRecordsTheLogin) {
    TestDb t;
    // A null LOGINS counts as 0, so the first login must store 1.
    const int before = t.scalar("SELECT COALESCE(LOGINS,0) FROM SYS_USER WHERE ID=0").toInt();
    t.dm->UpdateSysUser(0);
    EXPECT_EQ(t.scalar("SELECT LOGINS FROM SYS_USER WHERE ID=0").toInt(), before + 1);
    EXPECT_EQ(t.scalar("SELECT LASTDATE FROM SYS_USER WHERE ID=0").toDate(), QDate::currentDate());
    EXPECT_FALSE(t.scalar("SELECT LASTTIME FROM SYS_USER WHERE ID=0").isNull());
}

TEST(DataServices, SettingsRowIsReadAtLogin) {
    TestDb t;
    t.exec("UPDATE SYS SET PROGNAME='Books 2', MULTITAX=1 WHERE ID=1");
    t.dm->ReadSysSettings();
    EXPECT_EQ(t.dm->Curr_ProgName, QStringLiteral("Books 2"));
    EXPECT_TRUE(t.dm->Curr_MultiTax);
}
