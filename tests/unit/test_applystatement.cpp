// The statements that write a cached change back, built from plain values (no database).
#include "data/uApplyStatement.h"
#include "core/DbError.h"
#include <gtest/gtest.h>

namespace {

// The parse result is dereferenced unchecked, so the text must be a valid amount. The variant
// holds a Money, not a double or a string, so the builder gets the type a money column really
// carries.
QVariant money(const char* text) { return QVariant::fromValue(*Money::parse(QString::fromLatin1(text))); }

// Bound values as text: nulls with their type, so a typed NULL is told from an empty text.
QString describe(const QVariantList& binds) {
    QStringList out;
    // The type name is part of the text so that the checks can see how money is bound: 10.5 shows
    // up as QString:10.5000, a string with four decimals, not as a number.
    for (const QVariant& v : binds)
        out << (v.isNull() ? QStringLiteral("NULL:") + QString::fromLatin1(v.metaType().name())
                           : QStringLiteral("%1:%2").arg(QString::fromLatin1(v.metaType().name()), v.toString()));
    // An empty list joins to an empty text, which is what the cases without bound values compare
    // with.
    return out.join(QStringLiteral(" | "));
}

// ID (key), NAME, AMT (money), MEMO (text blob), CITY (joined in: not written)
TApplyTable customers(TUpdateMode mode) {
    TApplyTable t;
    t.Name = QStringLiteral("CUSTOMER");
    t.Mode = mode;
    // The two flags are the key and whether the column is written. ID alone is a key, and CITY
    // alone is not written, so a change to it must never reach the SQL.
    t.Columns = {{QStringLiteral("ID"), TFieldType::Integer, true, true},
                 {QStringLiteral("NAME"), TFieldType::String, false, true},
                 {QStringLiteral("AMT"), TFieldType::Money, false, true},
                 {QStringLiteral("MEMO"), TFieldType::Memo, false, true},
                 {QStringLiteral("CITY"), TFieldType::String, false, false}};
    return t;
}

// One row of the table below: table and row go into the builder, sql and binds are what must come
// out. binds is in the form describe gives, in the order of the question marks.
struct Case {
    const char* what;
    TApplyTable table;
    TApplyRow row;
    QString sql;
    QString binds;
};

}  // namespace

TEST(ApplyStatement, EachFormOfStatement) {
    // Values go by position, in the order of the columns customers sets up, so a column added
    // there needs a value in every row here.
    const QVariantList asRead{1, "Ann", money("10.5"), "note", "Oslo"};
    // Builds the row from two lists. An insert passes an empty first list because nothing was
    // read, and a delete passes an empty second one because nothing replaces the row.
    const auto row = [](TApplyKind k, const QVariantList& orig, const QVariantList& now) {
        return TApplyRow{k, std::vector<QVariant>(orig.begin(), orig.end()), std::vector<QVariant>(now.begin(), now.end())};
    };
    // Mode is left at its default, and the expected WHERE names the key alone, so the default has
    // to locate rows by key.
    TApplyTable reserved;
    reserved.Name = QStringLiteral("LOG_ENTRY");
    // VALUE holds 1 before and after in the case that uses this table, so it stays out of the SET
    // although the column is written.
    reserved.Columns = {{QStringLiteral("ID"), TFieldType::Integer, true, true},
                        {QStringLiteral("ACTION"), TFieldType::String, false, true},
                        {QStringLiteral("DATE"), TFieldType::Date, false, true},
                        {QStringLiteral("VALUE"), TFieldType::Money, false, true},
                        {QStringLiteral("Note"), TFieldType::String, false, true}};
    TApplyTable returning = customers(TUpdateMode::WhereKey);
    // Only the insert case uses this table; its null ID is left out of the column list and comes
    // back through RETURNING.
    returning.Returning = QStringLiteral("ID");
    // Bound values follow the text of the statement, SET first and then WHERE. In the all-columns
    // case the new -0.0001 therefore comes first, followed by the read values 1, Ann, 10.5000 and
    // note. Money is compared by amount: 10.5 against 10.50 counts as no change.
    const std::vector<Case> cases = {
        {"key update: only the changed column is set, the row found by its key",
         customers(TUpdateMode::WhereKey), row(TApplyKind::Update, asRead, {1, "Bob", money("10.5"), "note", "Bergen"}),
         R"(UPDATE CUSTOMER SET "NAME" = ? WHERE "ID" = ?)", "QString:Bob | int:1"},
        {"all-columns update: every written column in the WHERE, the text blob too, money as exact text",
         customers(TUpdateMode::WhereAll), row(TApplyKind::Update, asRead, {1, "Ann", money("-0.0001"), "note", "Oslo"}),
         R"(UPDATE CUSTOMER SET "AMT" = CAST(? AS VARCHAR(40)) WHERE "ID" = ? AND "NAME" = ? AND "AMT" = CAST(? AS VARCHAR(40)) AND "MEMO" = ?)",
         "QString:-0.0001 | int:1 | QString:Ann | QString:10.5000 | QString:note"},
        {"nulls: IS NULL in the WHERE, a typed NULL bound in the SET",
         customers(TUpdateMode::WhereAll), row(TApplyKind::Update, {1, QVariant(), money("3"), QVariant(), "Oslo"}, {1, "Cy", QVariant(), "x", "Oslo"}),
         R"(UPDATE CUSTOMER SET "NAME" = ?, "AMT" = CAST(? AS VARCHAR(40)), "MEMO" = ? WHERE "ID" = ? AND "NAME" IS NULL AND "AMT" = CAST(? AS VARCHAR(40)) AND "MEMO" IS NULL)",
         "QString:Cy | NULL:QString | QString:x | int:1 | QString:3.0000"},
        {"reserved words quoted; a mixed-case name stays as written",
         reserved, row(TApplyKind::Update, {7, "OPEN", QDate(2024, 3, 5), money("1"), "a"}, {7, "SHUT", QDate(2024, 3, 6), money("1"), "b"}),
         R"(UPDATE LOG_ENTRY SET "ACTION" = ?, "DATE" = ?, Note = ? WHERE "ID" = ?)",
         "QString:SHUT | QDate:2024-03-06 | QString:b | int:7"},
        {"update that changes nothing: no statement",
         customers(TUpdateMode::WhereKey), row(TApplyKind::Update, asRead, {1, "Ann", money("10.50"), "note", "Rome"}),
         QString(), QString()},
        {"insert: every written column that holds a value, the key read back",
         returning, row(TApplyKind::Insert, {}, {QVariant(), "Dee", money("2.25"), "m", "Oslo"}),
         R"(INSERT INTO CUSTOMER ("NAME", "AMT", "MEMO") VALUES (?, CAST(? AS VARCHAR(40)), ?) RETURNING "ID")",
         "QString:Dee | QString:2.2500 | QString:m"},
        {"insert of a row with no value: the table's defaults",
         customers(TUpdateMode::WhereKey), row(TApplyKind::Insert, {}, {QVariant(), QVariant(), QVariant(), QVariant(), "Oslo"}),
         "INSERT INTO CUSTOMER DEFAULT VALUES", QString()},
        {"changed-columns update: the key and the read values of the columns it writes, nothing else",
         customers(TUpdateMode::WhereChanged), row(TApplyKind::Update, asRead, {1, "Bob", money("10.5"), "note", "Bergen"}),
         R"(UPDATE CUSTOMER SET "NAME" = ? WHERE "ID" = ? AND "NAME" = ?)", "QString:Bob | int:1 | QString:Ann"},
        {"changed-columns update: a null read value as IS NULL; a changed text blob compared by its read value",
         customers(TUpdateMode::WhereChanged), row(TApplyKind::Update, {1, "Ann", QVariant(), "note", "Oslo"}, {1, "Ann", money("4"), "new", "Oslo"}),
         R"(UPDATE CUSTOMER SET "AMT" = CAST(? AS VARCHAR(40)), "MEMO" = ? WHERE "ID" = ? AND "AMT" IS NULL AND "MEMO" = ?)",
         "QString:4.0000 | QString:new | int:1 | QString:note"},
        {"changed-columns delete: by key", customers(TUpdateMode::WhereChanged), row(TApplyKind::Delete, asRead, {}),
         R"(DELETE FROM CUSTOMER WHERE "ID" = ?)", "int:1"},
        {"delete by key", customers(TUpdateMode::WhereKey), row(TApplyKind::Delete, asRead, {}),
         R"(DELETE FROM CUSTOMER WHERE "ID" = ?)", "int:1"},
        {"delete by all columns", customers(TUpdateMode::WhereAll), row(TApplyKind::Delete, asRead, {}),
         R"(DELETE FROM CUSTOMER WHERE "ID" = ? AND "NAME" = ? AND "AMT" = CAST(? AS VARCHAR(40)) AND "MEMO" = ?)",
         "int:1 | QString:Ann | QString:10.5000 | QString:note"},
    };
    for (const Case& c : cases) {
        // Names the case in a failure message, since all the cases share the same two checks.
        SCOPED_TRACE(c.what);
        const TApplyStatement s = BuildApplyStatement(c.table, c.row);
        // An update with nothing to write expects an empty Sql, so empty text is a normal result
        // here and not an error.
        EXPECT_EQ(s.Sql, c.sql);
        EXPECT_EQ(describe(s.Binds), c.binds);
    }
}

TEST(ApplyStatement, RefusesARowItCannotLocate) {
    TApplyTable t = customers(TUpdateMode::WhereKey);
    // The key as it was read is null, so there is no value to find the row by.
    const std::vector<QVariant> noKey{QVariant(), "Ann", money("1"), "m", "Oslo"};
    const std::vector<QVariant> changed{QVariant(), "Bob", money("1"), "m", "Oslo"};
    EXPECT_THROW(BuildApplyStatement(t, {TApplyKind::Update, noKey, changed}), DbError);  // empty key
    EXPECT_THROW(BuildApplyStatement(t, {TApplyKind::Delete, noKey, {}}), DbError);
    // Takes the key flag from every column. The next row does have an ID, so the refusal can only
    // come from the missing key column.
    for (TApplyColumn& c : t.Columns) c.Key = false;
    const std::vector<QVariant> keyed{1, "Ann", money("1"), "m", "Oslo"};
    EXPECT_THROW(BuildApplyStatement(t, {TApplyKind::Delete, keyed, {}}), DbError);  // no key column
    // Under WhereAll a table whose columns are all read-only has nothing to compare.
    TApplyTable joined;
    joined.Name = QStringLiteral("PICTURE");
    joined.Mode = TUpdateMode::WhereAll;
    // Neither key nor written, so no condition can be built from it; a DELETE without a WHERE
    // would empty the whole table.
    joined.Columns = {{QStringLiteral("DATA"), TFieldType::Blob, false, false}};
    EXPECT_THROW(BuildApplyStatement(joined, {TApplyKind::Delete, {QByteArray("x")}, {}}), DbError);
    // A name that is not a plain SQL name never reaches the text.
    t = customers(TUpdateMode::WhereKey);
    // The table was built afresh because the loop above stripped its key flags. With the key back
    // and an ID in keyed, only the name is left to cause the refusal.
    t.Name = QStringLiteral("CUSTOMER; DROP TABLE X");
    EXPECT_THROW(BuildApplyStatement(t, {TApplyKind::Delete, keyed, {}}), DbError);
}
