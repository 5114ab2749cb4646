/*
 * Calls small helpers directly with fixed inputs and compares exact results: text replacement, INI
 * reading, SQL conditions and names, list splitting, flags, dates, web addresses, password checks
 * and money conversions. The one test that needs a file writes it to a temporary directory. The
 * path given to SetExePath is kept between calls, so the test that sets it also clears it. Some
 * cases pin results that look odd at first, such as a last list entry that keeps its spaces.
 */
#include "core/Money.h"
#include "tests/common/QtPrinters.h"
#include "core/PasswordHash.h"
#include "core/uLibProc.h"
#include <QTemporaryDir>
#include <QFile>
#include <gtest/gtest.h>

TEST(LibProc, ReplaceAllScansLeftToRightWithoutRescanning) {
    struct Case { const char* text; const char* pat; const char* rep; const char* want; };
    // The empty pattern must leave the text alone; QString::replace would insert the replacement
    // around each character instead.
    const Case cases[] = {
        {"a.b.c", ".", "..", "a..b..c"},        // inserted text is not scanned again
        {"aaaa", "aa", "b", "bb"},              // non-overlapping
        {"Hello", "hello", "x", "Hello"},       // case-sensitive
        {"", "x", "y", ""},
        {"abc", "", "y", "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ReplaceAll(QString::fromUtf8(c.text), QString::fromUtf8(c.pat), QString::fromUtf8(c.rep)),
                  QString::fromUtf8(c.want));
    }
}

TEST(LibProc, ExpandExePathReplacesEveryMarker) {
    // ExpandExePath takes no path itself but uses the one stored here. A dot followed by either
    // slash becomes this path plus "/", so in "..\x.fdb" the first dot stays and the rest turns
    // into "/opt/inv/x.fdb".
    SetExePath(QStringLiteral("/opt/inv"));
    EXPECT_EQ(ExpandExePath(QStringLiteral(".\\main.fdb")), QStringLiteral("/opt/inv/main.fdb"));
    EXPECT_EQ(ExpandExePath(QStringLiteral("./main.fdb")), QStringLiteral("/opt/inv/main.fdb"));
    EXPECT_EQ(ExpandExePath(QStringLiteral("/data/main.fdb")), QStringLiteral("/data/main.fdb"));
    // The marker inside a parent-folder step is replaced as well.
    EXPECT_EQ(ExpandExePath(QStringLiteral("..\\x.fdb")), QStringLiteral("./opt/inv/x.fdb"));
    EXPECT_EQ(ExpandExePath(QStringLiteral("server:/db/main.fdb")), QStringLiteral("server:/db/main.fdb"));
    // Clears the stored path so that later tests in the same process don't inherit it.
    SetExePath(QString());
}

TEST(LibProc, ReadIniStringKeepsBackslashesAndDefaults) {
    QTemporaryDir dir;
    const QString f = dir.filePath(QStringLiteral("OM.txt"));
    QFile file(f);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Mixes CRLF and LF line ends and puts spaces around one key and value. The values hold a
    // single backslash, which must come back as it is and not be read as an escape.
    file.write("[DB]\r\nMain=.\\main.fdb\r\nPatch = .\\patch.fdb \r\n[Pinyin]\nPinyin=1\n");
    // Closing flushes the text to disk, since ReadIniString opens the file by name.
    file.close();
    EXPECT_EQ(ReadIniString(f, "DB", "Main", "d"), QStringLiteral(".\\main.fdb"));
    EXPECT_EQ(ReadIniString(f, "DB", "Patch", "d"), QStringLiteral(".\\patch.fdb"));
    EXPECT_EQ(ReadIniString(f, "Pinyin", "Pinyin", ""), QStringLiteral("1"));
    EXPECT_EQ(ReadIniString(f, "DB", "Missing", "dflt"), QStringLiteral("dflt"));
    // Main exists under [DB] only, so asking another section for it gives the default.
    EXPECT_EQ(ReadIniString(f, "Other", "Main", ""), QString());
    EXPECT_EQ(ReadIniString(dir.filePath("none.txt"), "DB", "Main", "x"), QStringLiteral("x"));
}

TEST(LibProc, BuildWhereClauseQuotesBackslashValues) {
    // The list alternates column and value. A leading backslash marks a value as text: it is
    // dropped and the rest is quoted, while an unmarked value goes in bare.
    EXPECT_EQ(BuildWhereClause({"SYS_TREEVIEW_ID", "12", "FLAG", "\\Red"}),
              QStringLiteral("SYS_TREEVIEW_ID = 12 AND FLAG = 'Red'"));
    EXPECT_EQ(BuildWhereClause({"NAME", "\\O'Brien"}), QStringLiteral("NAME = 'O''Brien'"));
    EXPECT_EQ(BuildWhereClause({"ID", "1"}), QStringLiteral("ID = 1"));
    EXPECT_EQ(BuildWhereClause({}), QString());

    QVariantList binds;
    // The bound form puts a ? in the text and appends the value to binds in the same order. The
    // quote inside the second value therefore stays data and needs no doubling.
    EXPECT_EQ(BuildWhereClauseBound({"ID", "7", "NAME", "\\x' OR 1=1 --"}, binds),
              QStringLiteral("ID = ? AND NAME = ?"));
    ASSERT_EQ(binds.size(), 2);
    EXPECT_EQ(binds[0].toLongLong(), 7);
    EXPECT_EQ(binds[1].toString(), QStringLiteral("x' OR 1=1 --"));
    QVariantList b2;
    // An unmarked value must be a number and a column must be a valid SQL name; otherwise the call
    // throws.
    EXPECT_ANY_THROW(BuildWhereClauseBound({"ID", "1 OR 1=1"}, b2));
    EXPECT_ANY_THROW(BuildWhereClauseBound({"ID; DROP TABLE X", "1"}, b2));
}

TEST(LibProc, SqlNames) {
    for (const char* ok : {"AR_TRAN", "SYS_TREEVIEW_ID", "\"GROUP\"", "RDB$FIELDS", "x1"}) EXPECT_TRUE(IsSqlName(ok)) << ok;
    for (const char* bad : {"", "1ABC", "A B", "A;B", "A'--", "\"A\"\"B\"", "T.C"}) EXPECT_FALSE(IsSqlName(bad)) << bad;
    for (const char* bad : {"$A", "\"\"", "\"", "\"A", "A\"", "\"1A\"", "A-B"}) EXPECT_FALSE(IsSqlName(bad)) << bad;
    // The limit is 63 characters, and the surrounding double quotes don't count towards it.
    EXPECT_TRUE(IsSqlName(QString(63, QLatin1Char('A'))));
    EXPECT_FALSE(IsSqlName(QString(64, QLatin1Char('A'))));
    EXPECT_TRUE(IsSqlName("\"" + QString(63, QLatin1Char('A')) + "\""));
    EXPECT_FALSE(IsSqlName(QStringLiteral("NAMÉ")));
}

TEST(LibProc, QuoteSqlNameQuotesReservedWordsSafely) {
    EXPECT_EQ(QuoteSqlName("GROUP"), QStringLiteral("\"GROUP\""));
    EXPECT_EQ(QuoteSqlName("\"LEFT\""), QStringLiteral("\"LEFT\""));
    EXPECT_EQ(QuoteSqlName("alias_x"), QStringLiteral("alias_x"));
    // A name that can't be made valid by quoting throws.
    EXPECT_ANY_THROW(QuoteSqlName("A\" OR 1=1"));
}

TEST(LibProc, SplitCommaList) {
    EXPECT_EQ(SplitCommaList(""), QStringList());
    // Entries that end at a comma are trimmed, but the text after the last comma is kept as it
    // stands, so a list without commas keeps its spaces on both sides.
    EXPECT_EQ(SplitCommaList(" a "), QStringList{" a "});
    EXPECT_EQ(SplitCommaList(" a , b ,c "), (QStringList{"a", "b", "c "}));
    EXPECT_EQ(SplitCommaList("a,,b"), (QStringList{"a", "", "b"}));
    // A trailing comma yields a final empty entry, whereas an empty text yields no entries at all.
    EXPECT_EQ(SplitCommaList("a,"), (QStringList{"a", ""}));
}

TEST(LibProc, FlagsAndValues) {
    EXPECT_TRUE(IntToBool(QVariant(1)));
    for (const QVariant& v : {QVariant(0), QVariant(2), QVariant(-1), QVariant(), QVariant(QString())})
        EXPECT_FALSE(IntToBool(v));
    // Exactly 1 is true for a plain int too: a disabled user's 2 or a stray -1 in a flag column is not.
    EXPECT_TRUE(IntToBool(1));
    for (int v : {0, 2, -1, 100}) EXPECT_FALSE(IntToBool(v)) << v;
    EXPECT_EQ(BoolToInt(true), 1);
    EXPECT_EQ(BoolToInt(false), 0);
    EXPECT_FALSE(VarHasValue(QVariant()));
    EXPECT_FALSE(VarHasValue(QVariant(QString())));
    EXPECT_FALSE(VarHasValue(QVariant(QMetaType(QMetaType::Int))));  // null int
    // Zero and a blank are values; only null counts as having none.
    EXPECT_TRUE(VarHasValue(QVariant(0)));
    EXPECT_TRUE(VarHasValue(QVariant(QStringLiteral(" "))));
}

TEST(LibProc, StartOfWeekAndMonth) {
    EXPECT_EQ(StartOfCurrentWeek(QDate(2026, 12, 15)), QDate(2026, 12, 14));  // Tuesday -> Monday
    // Weeks start on Monday, so a Sunday goes back six days, not forward one.
    EXPECT_EQ(StartOfCurrentWeek(QDate(2026, 12, 20)), QDate(2026, 12, 14));  // Sunday
    EXPECT_EQ(StartOfCurrentWeek(QDate(2026, 12, 14)), QDate(2026, 12, 14));
    EXPECT_EQ(StartOfCurrentMonth(QDate(2024, 2, 29)), QDate(2024, 2, 1));
}

TEST(LibProc, OnlyWebAddressesAreOpened) {
    EXPECT_TRUE(IsWebAddress("https://example.com/help"));
    EXPECT_TRUE(IsWebAddress("http://example.com"));
    for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "/usr/bin/xterm", "calc.exe", "ftp://x", ""})
        EXPECT_FALSE(IsWebAddress(bad)) << bad;
}

TEST(PasswordHash, HashVerifyAndPlainTextUpgrade) {
    const QString h = HashPassword(QStringLiteral("s3cr\u00e9t'\\%"));
    EXPECT_TRUE(IsPasswordHash(h));
    EXPECT_FALSE(h.contains(QStringLiteral("s3cr")));
    // Starts as true so that the check below proves VerifyPassword wrote false.
    bool rehash = true;
    EXPECT_TRUE(VerifyPassword(QStringLiteral("s3cr\u00e9t'\\%"), h, &rehash));
    EXPECT_FALSE(rehash);
    EXPECT_FALSE(VerifyPassword(QStringLiteral("s3cret"), h));
    // Equal passwords give different hashes, so a check has to go through VerifyPassword and can't
    // compare two hashes.
    EXPECT_NE(HashPassword(QStringLiteral("a")), HashPassword(QStringLiteral("a")));  // salted
    EXPECT_TRUE(VerifyPassword(QString(), QString()));
    EXPECT_FALSE(VerifyPassword(QStringLiteral("x"), QString()));
    // A stored plain text still matches, and rehash tells the caller to replace it with a hash.
    EXPECT_TRUE(VerifyPassword(QStringLiteral("plain"), QStringLiteral("plain"), &rehash));
    EXPECT_TRUE(rehash);
    // A failed check resets rehash, left true by the previous call, so a wrong password never
    // triggers an upgrade.
    EXPECT_FALSE(VerifyPassword(QStringLiteral("Plain"), QStringLiteral("plain"), &rehash));
    EXPECT_FALSE(rehash);
}

TEST(MoneyType, ConversionsAreExact) {
    struct Case { double d; int64_t raw; };
    // The raw value counts ten-thousandths. 1.00005 is 10000.5 of them and rounds away from zero
    // to 10001; 1e-5 is 0.1 and becomes 0.
    const Case cases[] = {
        {0.1 + 0.2, 3000}, {1.00005, 10001}, {-1.00005, -10001}, {912345678901.2345, 9123456789012345LL},
        {-912345678901.2345, -9123456789012345LL}, {0.0, 0}, {-0.0, 0}, {123.45, 1234500}, {1e-5, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d);
        EXPECT_EQ(Money::fromDouble(c.d).raw(), c.raw);
    }
    EXPECT_EQ(Money::parse("1,234.56789")->raw(), 12345679);
    EXPECT_EQ(Money::parse("-0.00004")->raw(), 0);
    EXPECT_FALSE(Money::parse("12a").has_value());
    EXPECT_FALSE(Money::parse("").has_value());
    EXPECT_EQ(Money::fromRaw(9123456789012345LL).toString(), QStringLiteral("912345678901.2345"));
    EXPECT_EQ(Money::fromRaw(-50).toString(2), QStringLiteral("-0.01"));
    // An amount that rounds to zero loses its minus sign.
    EXPECT_EQ(Money::fromRaw(-49).toString(2), QStringLiteral("0.00"));
    EXPECT_EQ(Money::fromVariant(QVariant(QStringLiteral("12.5"))).raw(), 125000);
    EXPECT_EQ(Money::fromVariant(QVariant()).raw(), 0);
    // 9e14 is 9e18 raw units, just inside a signed 64-bit integer, whose limit is about 9.22e18.
    EXPECT_EQ(Money::fromDouble(9e14).raw(), 9000000000000000000LL);  // the column's full range
    EXPECT_ANY_THROW(Money::fromDouble(1e16));                         // never silently 0
    // Out of range, parse returns an empty optional where fromDouble throws.
    EXPECT_FALSE(Money::parse("1000000000000000").has_value());
}
