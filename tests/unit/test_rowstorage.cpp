// A row's values in one block: every value reads back as the very QVariant that was stored,
// whatever the column stores natively and whatever it keeps aside.
#include "data/uRowStorage.h"
#include "core/Money.h"
#include <QDateTime>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

// Wraps an amount as the custom variant type that the Money column is declared with.
QVariant money(const char* s) { return QVariant::fromValue(*Money::parse(QString::fromLatin1(s))); }

// Same type, same null-ness, same value (a null text is not an empty one).
void expectSame(const QVariant& got, const QVariant& want, const char* what) {
    // The checks below fail at the same places for every caller, so the label is what tells which
    // value was being compared.
    SCOPED_TRACE(what);
    EXPECT_EQ(got.isValid(), want.isValid());
    // Comparing variants with == converts between number types, so an int 3 equals a 64-bit 3;
    // only the type id shows that the stored type came back.
    EXPECT_EQ(got.metaType().id(), want.metaType().id());
    if (want.typeId() == QMetaType::QString) {
        // Qt treats a null text and an empty one as equal, so the difference has to be asked for
        // separately.
        EXPECT_EQ(got.toString().isNull(), want.toString().isNull());
    }
    if (want.typeId() == QMetaType::QDateTime) {
        // Two date-times are equal when they mean the same instant, so a UTC value returned as
        // local time could pass the comparison below.
        EXPECT_EQ(got.toDateTime().timeSpec(), want.toDateTime().timeSpec());
    }
    EXPECT_EQ(got, want);
}

}  // namespace

TEST(RowStorage, EveryValueReadsBackAsStored) {
    // One column for each type under test, the last with no declared type. Every row of the table
    // needs exactly eleven values in this order, because the block receives only a pointer to the
    // first one.
    const std::vector<int> types{QMetaType::Int, QMetaType::LongLong, QMetaType::Double, qMetaTypeId<Money>(),
                                 QMetaType::QString, QMetaType::QByteArray, QMetaType::QDate, QMetaType::QTime,
                                 QMetaType::QDateTime, QMetaType::Short, QMetaType::UnknownType};
    const TRowShape shape = TRowShape::Make(types);
    struct Row { const char* what; std::vector<QVariant> values; };
    // The last row mostly gives columns values of a foreign type, such as a bool for the Int
    // column. They must come back unconverted, true and not 1, which is why they cannot go into
    // the native slot.
    const std::vector<Row> rows = {
        {"native values", {42, Q_INT64_C(-9000000000), 0.1, money("922337203685477.5807"), "Latin-1 é text",
                           QByteArray("\x00\x01\xff", 3), QDate(2024, 2, 29), QTime(23, 59, 58, 999),
                           QDateTime(QDate(2024, 3, 5), QTime(10, 11, 12)), QVariant::fromValue<short>(-7), QVariant(7)}},
        {"nulls", {QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
                   QVariant(), QVariant(), QVariant()}},
        {"texts that need UTF-16, empty values", {0, Q_INT64_C(0), -0.0, money("-0.0001"), QString::fromUtf8("µ 日本 \U0001F600"),
                                                  QByteArray(""), QDate(), QTime(), QDateTime(QDate(1, 1, 1), QTime(0, 0)),
                                                  QVariant::fromValue<short>(0), QVariant(QString())}},
        {"values kept aside", {QVariant(true), 3, QString("not a double"), 1.5, QVariant(QString()), QString("text in bytes"),
                               QDateTime(QDate(2024, 1, 1), QTime(1, 2), QTimeZone::utc()), QVariant(7.5),
                               QDateTime(QDate(2024, 1, 1), QTime(1, 2), QTimeZone::utc()), 12, QVariantList{1, "a"}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const TRowBlock block(shape, r.values.data());
        const TRowBlock copy = block;  // a copy owns its values kept aside
        for (int c = 0; c < shape.ColumnCount(); ++c) {
            expectSame(block.get(shape, c), r.values[static_cast<size_t>(c)], "stored");
            expectSame(copy.get(shape, c), r.values[static_cast<size_t>(c)], "copied");
            // Null means an invalid variant only. A variant holding a null QString or an empty
            // QDate is a stored value, and isNull is false for it.
            EXPECT_EQ(block.isNull(c), !r.values[static_cast<size_t>(c)].isValid());
        }
    }
}

TEST(RowStorage, SetChangesOneValueOnly) {
    // Texts stand on both sides of the number, so a text that grows or shrinks would show any
    // damage to its neighbours.
    const TRowShape shape = TRowShape::Make({QMetaType::QString, QMetaType::Int, QMetaType::QString});
    const std::vector<QVariant> start{"short", 1, QString::fromUtf8("второй")};
    TRowBlock b(shape, start.data());
    const TRowBlock before = b;
    // The steps lead each kind of column through its changes: a text made longer, emptied or set
    // to null, and the Int column going from a native value to a text kept aside, to null and back
    // to native.
    const std::vector<std::pair<int, QVariant>> steps{
        {0, QString("a much longer text than the one before")}, {1, 99}, {2, QVariant()}, {1, QString("aside")},
        {0, QString("")}, {1, QVariant()}, {2, QString::fromUtf8("ça")}, {1, 5}};
    std::vector<QVariant> want = start;
    for (const auto& [c, v] : steps) {
        b.set(shape, c, v);
        want[static_cast<size_t>(c)] = v;
        // All three columns are read after each step, not just the changed one.
        for (int k = 0; k < 3; ++k) expectSame(b.get(shape, k), want[static_cast<size_t>(k)], "after set");
    }
    for (int k = 0; k < 3; ++k) expectSame(before.get(shape, k), start[static_cast<size_t>(k)], "the copy stays");
    // A block made from the shape alone starts with every column null.
    TRowBlock empty(shape);
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(empty.isNull(k));
}

// The native comparison orders as QString::compare does, Latin-1 against UTF-16 included.
TEST(RowStorage, TextsCompareAsQStrings) {
    const TRowShape shape = TRowShape::Make({QMetaType::QString});
    // The list mixes texts that fit Latin-1 with texts that do not. The micro sign and the Greek
    // capital Mu are the hard pair: one is Latin-1, the other is not, yet they are equal when case
    // is ignored.
    const QStringList texts{"", "a", "A", "b", "B", "ab", "Ab", QString::fromUtf8("é"), QString::fromUtf8("É"),
                            QString::fromUtf8("µ"), QString::fromUtf8("Μ"), QString::fromUtf8("日本"), "zz", "Z"};
    for (const QString& x : texts)
        for (const QString& y : texts)
            for (Qt::CaseSensitivity cs : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
                const QVariant vx(x), vy(y);
                const TRowBlock a(shape, &vx), b(shape, &vy);
                int got = 0;
                // The return value says whether a native comparison was possible, and the order
                // arrives in got. Without it got means nothing, hence ASSERT.
                ASSERT_TRUE(TRowBlock::compareNative(shape, a, b, 0, TFieldType::String, cs, got));
                const int want = x.compare(y, cs);
                // Only the sign of a comparison is defined, so both results are reduced to -1, 0
                // or 1 first.
                EXPECT_EQ((got > 0) - (got < 0), (want > 0) - (want < 0)) << qPrintable(x) << " vs " << qPrintable(y) << " cs " << cs;
            }
}
