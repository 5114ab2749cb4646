/*
 * Pins down, string by string, how masks turn numbers, dates, times and variants into text. Money
 * rows pass through checkMoneyTable, which parses the value with M and calls FormatMoney; doubles,
 * integers, decimal text and dates are given to their own functions, in tables or single checks.
 * The date tests share the constants Day and Afternoon. The last test hands variants to
 * FormatValue, which has to choose the right kind of formatting from the type held.
 */
#include "core/MaskFormat.h"
#include <gtest/gtest.h>
#include <cmath>
#include <limits>

namespace {

struct NumCase {
    const char* mask;
    const char* value;  // exact decimal text, read as Money
    const char* expected;
};

// A bad literal is recorded as a failure and replaced by a default Money, so the other rows still
// run. EXPECT is needed because ASSERT cannot be used in a function that returns a value. Money
// keeps four decimals, so longer literals are rounded here, before the mask is applied.
Money M(const char* text) {
    const auto m = Money::parse(QString::fromLatin1(text));
    EXPECT_TRUE(m.has_value()) << text;
    return m.value_or(Money());
}

void checkMoneyTable(std::initializer_list<NumCase> cases) {
    for (const NumCase& c : cases) {
        // All rows share the one EXPECT below, so the trace is what tells which mask and value
        // failed.
        SCOPED_TRACE(std::string("mask \"") + c.mask + "\" value " + c.value);
        EXPECT_EQ(FormatMoney(QString::fromUtf8(c.mask), M(c.value)).toStdString(), c.expected);
    }
}

}  // namespace

TEST(MaskFormatNumber, GroupingEveryThreeIntegerDigits) {
    // One comma among the integer places turns grouping on for the whole number: "#,##0" still
    // gives 1,234,568. Padding zeros are grouped too, so 12 under "0,000.00" becomes 0012 and then
    // 0,012.00.
    checkMoneyTable({
        {"#,##0.00", "1234.5", "1,234.50"},
        {"#,##0.00", "0", "0.00"},
        {"#,##0.00", "999.999", "1,000.00"},  // the carry opens a new group
        {"#,##0.00", "-1234567.891", "-1,234,567.89"},
        {"#,###,##0.00", "912345678901.2345", "912,345,678,901.23"},
        {"#,###,##0.00", "0.5", "0.50"},
        {"#,###,##0.00", "100", "100.00"},
        {"#,##0", "1234567.5", "1,234,568"},
        {"0,000.00", "12", "0,012.00"},
        {"0.00", "1234567", "1234567.00"},
    });
}

TEST(MaskFormatNumber, ZeroAndHashPlaces) {
    // A 0 always prints a digit, a # only when there is one to show, so "#,###" turns zero into
    // empty text. 3.14159 is first held as 3.1416 by Money and then rounded to three places,
    // giving 03.142.
    checkMoneyTable({
        {"0.##", "1.5", "1.5"},
        {"0.##", "2", "2"},  // no fraction shown, no point either
        {"#.##", "0.25", ".25"},
        {"#,###", "0", ""},
        {"000", "7", "007"},
        {"000", "12345", "12345"},  // more digits than places are never cut
        {"0.0#", "1.2", "1.2"},
        {"0.0#", "1.25", "1.25"},
        {"0.0#", "3", "3.0"},
        {"00.000", "3.14159", "03.142"},
        {".00", "12.5", "12.50"},  // integer digits still print without integer places
        {".00", "0.5", ".50"},
    });
}

TEST(MaskFormatNumber, NoDecimalPointRoundsToUnits) {
    // With no fraction places the value is rounded to a whole number, not cut: 2.5 gives 3 and
    // -2.5 gives -3.
    checkMoneyTable({
        {"0", "2.5", "3"},
        {"0", "-2.5", "-3"},
        {"0", "2.4999", "2"},
        {"#,##0", "0.4", "0"},
        {"#,##0", "-0.4", "0"},
    });
}

TEST(MaskFormatNumber, RoundsHalfAwayFromZero) {
    // Rounding to even would turn 0.125 into 0.12; here a half moves away from zero on both sides.
    // In 9.995 the carry runs through every digit and adds an integer place.
    checkMoneyTable({
        {"0.00", "1.005", "1.01"},
        {"0.00", "-1.005", "-1.01"},
        {"0.00", "0.125", "0.13"},
        {"0.00", "0.0049", "0.00"},
        {"0.000", "1.0005", "1.001"},
        {"0.00", "9.995", "10.00"},
        {"0.00", "-9.995", "-10.00"},
    });
}

TEST(MaskFormatNumber, NegativeZeroNeverShowsASign) {
    // The sign is decided after rounding to the mask's places: -0.004 becomes zero and prints
    // without a minus, -0.005 becomes -0.01 and keeps it.
    checkMoneyTable({
        {"0.00", "-0.004", "0.00"},
        {"0.00", "-0.005", "-0.01"},
        {"#,##0.00;(#,##0.00)", "-0.004", "0.00"},  // rounds to zero: not "(0.00)"
        {"0.00;-0.00;'nil'", "-0.0001", "nil"},
        {"0", "-0.4999", "0"},
    });
    // -0.0 equals 0.0 in a comparison but has its sign bit set, so a sign taken from that bit
    // would print "-0.00".
    EXPECT_EQ(FormatFloat("0.00", -0.0), "0.00");
    EXPECT_EQ(FormatFloat("", -0.0), "0");
    EXPECT_EQ(FormatFloat("0.00", -1e-9), "0.00");
}

TEST(MaskFormatNumber, SectionsPositiveNegativeZero) {
    // The sections are for positive, negative and zero values, and a fourth is ignored. A negative
    // section prints the magnitude only, so it must bring its own minus, brackets or suffix.
    // Rounding uses the chosen section's places: -0.2 under "(0)" rounds to 0 and moves on to the
    // zero section "z", although the first section's two places would have kept 0.20.
    checkMoneyTable({
        {"#,##0.00;(#,##0.00)", "1234.5", "1,234.50"},
        {"#,##0.00;(#,##0.00)", "-1234.5", "(1,234.50)"},
        {"#,##0.00;(#,##0.00);Nil", "0", "Nil"},
        {"#,##0.00;(#,##0.00);Nil", "-0.001", "Nil"},
        {"#,##0.00;(#,##0.00);Nil", "-0.01", "(0.01)"},
        {"0.00;;Zero", "-5", "-5.00"},  // empty negative section: the first, signed
        {"0.00;;Zero", "0", "Zero"},
        {"0.00;(0.00);", "0", "0.00"},  // empty zero section: the first
        {"0.00;0.00 CR", "-12.3", "12.30 CR"},
        {"0.00;0.00 CR", "12.3", "12.30"},
        {"0.00;(0);z;ignored", "-7.6", "(8)"},  // the negative section's own decimals
        {"0.00;(0);z;ignored", "-0.2", "z"},
        {";(0.00)", "5", "5"},  // empty first section: plain text
    });
}

TEST(MaskFormatNumber, LiteralsAndQuotedText) {
    // The minus goes before the whole result, leading literals included: -$1,234.50. Placeholders
    // on both sides of a literal form one run of digits, so 1234567 under "000-0000" fills seven
    // places around the dash. A percent sign is plain text and does not multiply by 100.
    checkMoneyTable({
        {"$#,##0.00", "1234.5", "$1,234.50"},
        {"$#,##0.00", "-1234.5", "-$1,234.50"},
        {"'Total: '#,##0.00", "1234.5", "Total: 1,234.50"},
        {"0.00 \"kg\"", "2", "2.00 kg"},
        {"'#'0", "5", "#5"},  // placeholders inside quotes are text
        {"\"a;b\" 0", "-3", "-a;b 3"},  // a quoted ';' does not split sections
        {"\"x,y\"0", "1234", "x,y1234"},  // nor does a quoted ',' group
        {"000-0000", "1234567", "123-4567"},
        {"0%", "15", "15%"},
        {"0.00 'Dr';0.00 'Cr'", "-5", "5.00 Cr"},
        {"0.00'", "1", "1.00"},  // an unclosed quote runs to the end
    });
}

TEST(MaskFormatNumber, Scientific) {
    // E+ always prints the exponent's sign, E- only a negative one, and the zeros after it give
    // the least number of exponent digits. The integer places set the size of the mantissa: with
    // "00.0", 1234.5 becomes 12.345 times ten squared, printed 12.3E+2.
    checkMoneyTable({
        {"0.00E+00", "1234.5", "1.23E+03"},
        {"0.00E+00", "0.0123", "1.23E-02"},
        {"0.00E-00", "1234.5", "1.23E03"},
        {"0.0e-0", "0.0012", "1.2e-3"},
        {"0.00E+00", "9.999", "1.00E+01"},  // the rounding carry moves the exponent
        {"0.00E+00", "0", "0.00E+00"},
        {"00.0E+0", "1234.5", "12.3E+2"},
        {"0.00E+00", "-1234.5", "-1.23E+03"},
    });
}

TEST(MaskFormatNumber, EmptyMaskIsShortestPlainText) {
    checkMoneyTable({
        {"", "1234.5", "1234.5"},
        {"", "-0.0001", "-0.0001"},
        {"", "0", "0"},
        {"", "912345678901.2345", "912345678901.2345"},
        {"", "100", "100"},
    });
    EXPECT_EQ(FormatFloat("", 1e20), "100000000000000000000");
    EXPECT_EQ(FormatFloat("", 1e-7), "0.0000001");
    // This is the next double above 1, and it needs all 17 digits to be told apart from 1.
    EXPECT_EQ(FormatFloat("", 1.0000000000000002), "1.0000000000000002");
    // Very large values switch to an exponent, while 1e20 above is still written out in full.
    EXPECT_EQ(FormatFloat("", 1.5e300), "1.5E+300");
}

TEST(MaskFormatNumber, MoneyIsExactBeyondDoublePrecision) {
    // 18 significant digits: a double would print 100000000000000.0000.
    EXPECT_EQ(FormatMoney("0.0000", M("99999999999999.9999")), "99999999999999.9999");
    EXPECT_EQ(FormatMoney("#,##0.0000", M("-99999999999999.9999")), "-99,999,999,999,999.9999");
    // Rounding to two places carries through all the nines and adds one more integer digit.
    EXPECT_EQ(FormatMoney("#,##0.00", M("99999999999999.9999")), "100,000,000,000,000.00");
    // The lowest int64_t has no positive counterpart in that type, so its digits cannot be had by
    // simply negating it.
    EXPECT_EQ(FormatMoney("#,##0.0000", Money::fromRaw(std::numeric_limits<int64_t>::min())),
              "-922,337,203,685,477.5808");
}

TEST(MaskFormatNumber, DoublesUseTheirShortestDecimal) {
    struct Case {
        const char* mask;
        double value;
        const char* expected;
    };
    // Rounding works on the shortest decimal text that reads back as the same double. So 2.675,
    // stored slightly below that value, still gives 2.68, and 0.30000000000000004 from the sum
    // gives 0.30.
    const Case cases[] = {
        {"0.00", 1.005, "1.01"},  // binary 1.00499999... but written and meant as 1.005
        {"0.00", 2.675, "2.68"},
        {"0.00", -1.005, "-1.01"},
        {"0.00", 0.1 + 0.2, "0.30"},
        {"#,##0.0000", 912345678901.2345, "912,345,678,901.2345"},
        {"#,##0.0000", 9e11, "900,000,000,000.0000"},
        {"#,##0", 1e20, "100,000,000,000,000,000,000"},
        {"#,##0.00;(#,##0.00)", -1234.5, "(1,234.50)"},
        {"0.000000", 1e-7, "0.000000"},
        {"0.00E+00", 6.02214076e23, "6.02E+23"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("mask \"") + c.mask + "\" value " + std::to_string(c.value));
        EXPECT_EQ(FormatFloat(QString::fromUtf8(c.mask), c.value).toStdString(), c.expected);
    }
    // Values that are not finite ignore the mask; infinity keeps its sign.
    EXPECT_EQ(FormatFloat("0.00", std::nan("")), "NAN");
    EXPECT_EQ(FormatFloat("0.00", -std::numeric_limits<double>::infinity()), "-INF");
}

TEST(MaskFormatNumber, IntegersAndDecimalText) {
    EXPECT_EQ(FormatInteger("#,##0", -1234567), "-1,234,567");
    EXPECT_EQ(FormatInteger("#,##0", std::numeric_limits<qint64>::min()), "-9,223,372,036,854,775,808");
    EXPECT_EQ(FormatInteger("", 42), "42");
    // The result is an optional; comparing it with a QString also fails when it is empty, so no
    // separate has_value check is needed.
    EXPECT_EQ(FormatDecimalText("#,##0.00", "-1234.565"), QString("-1,234.57"));
    // Outer blanks are accepted, and the text may hold more digits than a double or Money can
    // carry.
    EXPECT_EQ(FormatDecimalText("0.00", " 12.3456789012345678901 "), QString("12.35"));
    EXPECT_EQ(FormatDecimalText("0", "1.5e3"), QString("1500"));
    // Grouping commas are refused here, though Money::parse accepts them. An empty optional lets
    // the caller tell text that is not a number from a formatted result.
    for (const char* bad : {"", "abc", "1,234.5", "12a", "-", ".", "1e", "1.2.3"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(FormatDecimalText("0.00", bad).has_value());
    }
}

namespace {
const QDate Day(2024, 3, 5);  // a Tuesday
// One-digit minutes and seconds show whether a letter pads, and 45 milliseconds tell "zzz" (045)
// from "z" (45).
const QTime Afternoon(14, 7, 9, 45);
}  // namespace

TEST(MaskFormatDate, DateAndTimeLetters) {
    struct Case {
        const char* mask;
        const char* expected;
    };
    // Letter case does not matter. For days and months one letter prints the bare number, two pad
    // it, three give the short name and four the full one. The letter m depends on what came
    // before it in the mask, while n always means minutes.
    const Case cases[] = {
        {"yyyy-mm-dd", "2024-03-05"},
        {"dd/mm/yyyy", "05/03/2024"},
        {"d/m/yy", "5/3/24"},
        {"mmm d, yyyy", "Mar 5, 2024"},
        {"dddd, mmmm d", "Tuesday, March 5"},
        {"ddd dd-mmm-yy", "Tue 05-Mar-24"},
        {"YYYY", "2024"},
        {"MM", "03"},
        {"DD", "05"},
        {"yyyymmdd", "20240305"},
        {"hh:nn:ss", "14:07:09"},
        {"h:n:s", "14:7:9"},
        {"hh:mm", "14:07"},          // m right after h is minutes
        {"hh 'h' mm", "14 h 07"},    // also across literals
        {"mm/yyyy hh", "03/2024 14"},  // and a month before the hour
        {"hh:nn:ss.zzz", "14:07:09.045"},
        {"s.z", "9.45"},
        {"yyyy-mm-dd hh:nn", "2024-03-05 14:07"},
        {"'Date:' dd \"mm\"", "Date: 05 mm"},
        {"ddddd", "2024-03-05"},
        {"dddddd", "March 5, 2024"},
        {"t", "14:07"},
        {"tt", "14:07:09"},
        {"c", "2024-03-05 14:07:09"},
        {"yyyy-mm-dd 'x", "2024-03-05 x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        EXPECT_EQ(FormatDateTime(QString::fromUtf8(c.mask), QDateTime(Day, Afternoon)).toStdString(), c.expected);
    }
}

TEST(MaskFormatDate, TwelveHourClock) {
    struct Case {
        const char* mask;
        QTime time;
        const char* expected;
    };
    // The marker stands after the hour yet changes how the hour prints, so the whole mask has to
    // be known before h is written. Hours 0 and 12 both show as 12. The marker's case carries over
    // to the output, except that "ampm" prints PM in capitals.
    const Case cases[] = {
        {"h:nn am/pm", QTime(14, 7), "2:07 pm"},
        {"h:nn AM/PM", QTime(0, 30), "12:30 AM"},
        {"hh:nn a/p", QTime(12, 0), "12:00 p"},
        {"hh:nn A/P", QTime(9, 5), "09:05 A"},
        {"h:nn ampm", QTime(23, 59), "11:59 PM"},
        {"h:nn 'am/pm'", QTime(14, 7), "14:07 am/pm"},  // quoted: a literal, 24-hour clock
        {"hh", QTime(0, 0), "00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        EXPECT_EQ(FormatTime(QString::fromUtf8(c.mask), c.time).toStdString(), c.expected);
    }
}

TEST(MaskFormatDate, EmptyMasksAndInvalidValues) {
    EXPECT_EQ(FormatDate("", Day), "2024-03-05");
    EXPECT_EQ(FormatDateTime("", QDateTime(Day, Afternoon)), "2024-03-05 14:07:09");
    // An empty mask prints the time even at midnight, unlike the mask "c" checked below.
    EXPECT_EQ(FormatDateTime("", QDateTime(Day, QTime(0, 0))), "2024-03-05 00:00:00");
    EXPECT_EQ(FormatTime("", Afternoon), "14:07:09");
    EXPECT_EQ(FormatDate("c", Day), "2024-03-05");  // midnight adds no time
    // A date alone counts as midnight when the mask asks for hours.
    EXPECT_EQ(FormatDate("yyyy-mm-dd hh:nn", Day), "2024-03-05 00:00");
    EXPECT_EQ(FormatDate("yyyy", QDate(987, 6, 5)), "0987");
    // Invalid dates and times give empty text whatever the mask holds.
    EXPECT_EQ(FormatDate("yyyy-mm-dd", QDate()), "");
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd", QDateTime()), "");
    EXPECT_EQ(FormatTime("hh:nn", QTime()), "");
}

TEST(MaskFormatValue, FormatsByTheHeldType) {
    struct Case {
        const char* mask;
        QVariant value;
        const char* expected;
    };
    // Null variants give empty text even when they carry a type. Text that reads as a number takes
    // the number mask, and other text such as "ABC-1" passes through unchanged. The Money row
    // holds -1234.5678, which rounds to 1,234.57 and takes its brackets from the negative section.
    const Case cases[] = {
        {"#,##0.00", QVariant(), ""},
        {"#,##0.00", QVariant(QMetaType(QMetaType::Double)), ""},  // SQL null
        {"", QVariant(QMetaType(QMetaType::QDate)), ""},
        {"#,##0.00", QVariant(1234), "1,234.00"},
        {"#,##0", QVariant(qlonglong(-9876543210)), "-9,876,543,210"},
        {"#,##0.00", QVariant(1234.5), "1,234.50"},
        {"0.00", QVariant(0.1f), "0.10"},
        {"", QVariant(0.1f), "0.1"},  // the float's own shortest text, not 0.10000000149...
        {"#,##0.00;(#,##0.00)", QVariant::fromValue(Money::fromRaw(-12345678)), "(1,234.57)"},
        {"", QVariant::fromValue(Money::fromRaw(12345000)), "1234.5"},
        {"#,##0.00", QVariant(QStringLiteral("1234.5")), "1,234.50"},
        {"#,##0.00", QVariant(QStringLiteral("ABC-1")), "ABC-1"},
        {"", QVariant(QStringLiteral("1234.5")), "1234.5"},
        {"dd/mm/yyyy", QVariant(Day), "05/03/2024"},
        {"", QVariant(Day), "2024-03-05"},
        {"h:nn am/pm", QVariant(Afternoon), "2:07 pm"},
        {"", QVariant(QDateTime(Day, Afternoon)), "2024-03-05 14:07:09"},
        {"mmm d, yyyy", QVariant(QDateTime(Day, Afternoon)), "Mar 5, 2024"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("mask \"") + c.mask + "\" value " + c.value.toString().toStdString());
        EXPECT_EQ(FormatValue(QString::fromUtf8(c.mask), c.value).toStdString(), c.expected);
    }
}
