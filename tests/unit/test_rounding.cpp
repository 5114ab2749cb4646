/*
 * Checks invoice arithmetic in layers: decimal rounding first, then price conversion, settlement
 * and line amounts, and finally complete invoice totals. The layers round differently: line
 * amounts keep four decimals with ties to the even neighbour, while taxes go to whole cents with
 * ties away from zero. Results are mostly compared exactly, as Money or as the very double
 * expected, so a change of rounding mode or order shows up. M, L and H build amounts, lines and
 * headers, so no database is needed.
 */
#include "core/DbError.h"
#include "sales/uArTranCalc.h"
#include "sales/uArTranRules.h"
#include "sales/uLibRounding.h"
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

namespace {
// The text must be a valid amount, because the optional returned by parse is dereferenced
// unchecked.
Money M(const char* text) { return *Money::parse(QString::fromLatin1(text)); }
}  // namespace

TEST(Rounding, ToleranceConstantHasTheDocumentedBits) {
    uint64_t bits = 0;
    // Compares the bit pattern because a printed decimal could hide a change in the last places,
    // and the tolerance decides which values count as ties.
    std::memcpy(&bits, &RoundMaxRelErr, sizeof bits);
    EXPECT_EQ(bits, 0x3CC3C0000001E5EDull);
}

TEST(Rounding, RoundAtDecimalsEveryMode) {
    struct Case { double value; int digits; int mode; double want; };
    // Negative digits round to the left of the decimal point: -15 at -1 is -1.5 tens, which goes
    // to the even -2 and gives -20. The half modes differ only on ties, so 2.676 goes up even when
    // ties go toward zero.
    const Case cases[] = {
        {2.675, 2, rmNone, 2.675},
        {1234.5, -2, rmHalfEven, 1200},
        {2.5, 0, rmHalfEven, 2},
        {3.5, 0, rmHalfEven, 4},
        {-2.5, 0, rmHalfEven, -2},
        {1.15, 1, rmHalfEven, 1.2},    // binary 1.1499.. is a decimal tie
        {1.25, 1, rmHalfEven, 1.2},
        {1.35, 1, rmHalfEven, 1.4},
        {-15, -1, rmHalfEven, -20},
        {2.5, 0, rmHalfPositive, 3},
        {-2.5, 0, rmHalfPositive, -2},
        {2.5, 0, rmHalfNegative, 2},
        {-2.5, 0, rmHalfNegative, -3},
        {2.675, 2, rmHalfTowardZero, 2.67},
        {-2.675, 2, rmHalfTowardZero, -2.67},
        {2.676, 2, rmHalfTowardZero, 2.68},
        {2.675, 2, rmHalfAwayFromZero, 2.68},
        {1.005, 2, rmHalfAwayFromZero, 1.01},
        {-2.5, 0, rmHalfAwayFromZero, -3},
        {25, -1, rmHalfAwayFromZero, 30},
        {2.674, 2, rmHalfAwayFromZero, 2.67},
        {-1.2, 0, rmFloor, -2},
        {1.8, 0, rmFloor, 1},
        {0.57, 2, rmFloor, 0.57},       // 56.99999.. hundredths is 57
        {3, 0, rmFloor, 3},
        {1.2, 0, rmCeiling, 2},
        {-1.2, 0, rmCeiling, -1},
        {0.29, 2, rmCeiling, 0.29},
        {-1.2, 0, rmTruncate, -1},
        {1.8, 0, rmTruncate, 1},
        {-1.2, 0, rmAwayFromZero, -2},
        {1.2, 0, rmAwayFromZero, 2},
        {4, 0, rmAwayFromZero, 4},
        {2.5, 0, 42, 2},                // unknown mode: nearest, ties to even, no tolerance
        {2.675, 2, 42, 2.67},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " digits " << c.digits << " mode " << c.mode);
        // The cast lets the table include a mode number that has no name. Equality is exact, so
        // the result must be the double nearest to the decimal, not merely close to it.
        EXPECT_EQ(RoundAtDecimals(c.value, c.digits, static_cast<TRoundingMode>(c.mode)), c.want);
    }
}

TEST(Rounding, ToleranceDecidesWhatCountsAsATie) {
    // Initialised from a double literal, so the wider type keeps the double's error and the value
    // lies just under the tie. Zero tolerance sees that and rounds down; the default tolerance
    // treats it as 2.675.
    const long double v = 2.675;  // binary 2.67499999999999982236431605997495353221893310546875
    EXPECT_EQ(static_cast<double>(RoundAtDecimals(v, 2, rmHalfAwayFromZero, 0.0)), 2.67);
    EXPECT_EQ(static_cast<double>(RoundAtDecimals(v, 2, rmHalfAwayFromZero, RoundMaxRelErr)), 2.68);
    // A wide tolerance pulls a value that is clearly below the boundary onto it.
    EXPECT_EQ(static_cast<double>(RoundAtDecimals(2.6749L, 2, rmHalfAwayFromZero, 1e-4)), 2.68);
    // 2.6749 is 0.0001 short of the tie, about 3.7e-5 of its own size. That lies between the two
    // tolerances, so 1e-4 accepts it as a tie and 1e-6 doesn't.
    EXPECT_EQ(static_cast<double>(RoundAtDecimals(2.6749L, 2, rmHalfAwayFromZero, 1e-6)), 2.67);
}

TEST(Rounding, NonFiniteValuesPassUnchanged) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(RoundAtDecimals(inf, 2, rmHalfEven), inf);
    EXPECT_EQ(RoundAtDecimals(-inf, 2, rmFloor), -inf);
    // NaN is unequal even to itself, so EXPECT_EQ couldn't check it.
    EXPECT_TRUE(std::isnan(RoundAtDecimals(std::nan(""), 2, rmHalfAwayFromZero)));
}

TEST(Rounding, RoundMoneyTiesGoAwayFromZero) {
    EXPECT_EQ(RoundMoney(2, 0.025), 0.03);
    EXPECT_EQ(RoundMoney(2, -0.025), -0.03);
    // The number of decimals comes first. 8.875 is exact in binary and so a true tie, unlike
    // 0.025, which a double only approximates.
    EXPECT_EQ(RoundMoney(2, 8.875), 8.88);
    EXPECT_EQ(RoundMoney(2, 30.0 / 1.07), 28.04);
}

TEST(Rounding, ConvertedPricesAreCentsAndOwnCurrencyPricesStayAsTheyAre) {
    struct Case { double price, itemRate; QVariant invoiceRate; double want; };
    // A converted price is price times item rate divided by invoice rate, rounded to cents: 10 *
    // 1.25 / 1.125 = 11.111..., giving 11.11. When the rates are equal, or the invoice rate is 0
    // or null, the price is returned without any rounding, so 0.333 keeps its third decimal.
    const Case cases[] = {
        {10, 1.25, 1.125, 11.11},       // a USD price on a CHF invoice: not 11.1111...
        {50, 1.5, 1.125, 66.67},        // 66.666... rounds up
        {100, 1.35, 0.9, 150},          // exact conversions stay exact
        {0.333, 1.2, 1.2, 0.333},       // the invoice's own currency: as entered, four decimals kept
        {19.99, 1.25, 0.0, 19.99},      // no rate: no conversion
        {19.99, 1.25, QVariant(), 19.99},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(ConvertItemPrice(c.price, c.itemRate, c.invoiceRate), c.want) << c.price << " at " << c.itemRate;
}

TEST(Settled, BelowHalfACentNothingIsOpen) {
    struct Case { const char* total; const char* paid; bool settled; };
    // What counts is total minus paid, in steps of 0.0001. 16.9949 less 16.99 leaves 0.0049 and is
    // settled; 0.0050 is not. A negative remainder is settled too, which covers overpayment and
    // credits.
    const Case cases[] = {
        {"575.1111", "575.11", true},  // a four-decimal total paid to the cent
        {"16.9915", "16.99", true},
        {"16.9949", "16.99", true},
        {"16.9950", "16.99", false},   // half a cent is still owed
        {"100", "99.99", false},
        {"100", "0", false},
        {"100", "120", true},          // paid in excess
        {"0", "0", true},
        {"-20", "0", true},            // a credit owes nothing
    };
    for (const Case& c : cases) EXPECT_EQ(IsSettled(M(c.total), M(c.paid)), c.settled) << c.total << " paid " << c.paid;
}

TEST(Rounding, TypedSumsOfMoneyAreWholeCentsHalfAwayFromZero) {
    struct Case { const char* typed; const char* cents; };
    // Rounding happens in one step: 2.3449 must give 2.34, whereas going through 2.345 first would
    // give 2.35.
    const Case cases[] = {
        {"2.3456", "2.35"}, {"2.3449", "2.34"}, {"2.345", "2.35"}, {"-2.345", "-2.35"},
        {"-2.3449", "-2.34"}, {"0.0049", "0"}, {"0.005", "0.01"}, {"17", "17"}, {"999999999.9999", "1000000000"},
    };
    for (const Case& c : cases) EXPECT_EQ(RoundedToCents(M(c.typed)), M(c.cents)) << c.typed;
}

TEST(Rounding, DiscountAndLineAmount) {
    struct Case { double price, qty, disct; const char* want; };
    // The amount left after the discount is what gets rounded. For 0.0003 at 50 % it is 1.5
    // ten-thousandths and goes to 2; for 0.0005 it is 2.5 and also goes to 2; for 0.0001 it is 0.5
    // and goes to 0.
    const Case cases[] = {
        {0.333, 3, 0, "0.999"},
        {19.99, 1, 15, "16.9915"},
        {10, 3, 10, "27"},
        {5.55, 2, 0, "11.10"},
        {10.0003, 0.5, 0, "5.0002"},     // 5.00015: a tie, to the even neighbour
        {10.0005, 0.5, 0, "5.0002"},     // 5.00025
        {10.0007, 0.5, 0, "5.0004"},     // 5.00035
        {-10.0003, 0.5, 0, "-5.0002"},
        {1.00001, 1, 0, "1.0000"},
        {1.00006, 1, 0, "1.0001"},
        {10, -3, 10, "-27"},             // credit lines
        {0.0003, 1, 50, "0.0002"},       // discount 1.5 ten-thousandths: to even
        {0.0005, 1, 50, "0.0002"},
        {0.0001, 1, 50, "0"},
        {-0.0003, 1, 50, "-0.0002"},
        {100, 1, -10, "110"},            // a negative discount is a surcharge
        {100, 1, 100, "0"},
        {150.00000000000003, 2, 10, "270"},  // a converted price with binary noise
        {1e-20, 1, 0, "0"},
        {123456.789, 1000, 0, "123456789"},
        {0, 5, 0, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.price << " x " << c.qty << " less " << c.disct << "%");
        EXPECT_EQ(LineAmount(c.price, c.qty, c.disct), M(c.want));
    }
    // The percentage comes first and the amount second; 19.99 less 15 % is exactly 16.9915 and
    // keeps all four decimals.
    EXPECT_EQ(ApplyDiscountPercent(15, M("19.99")), M("16.9915"));
    EXPECT_EQ(ApplyDiscountPercent(33.3, M("100")), M("66.70"));
}

TEST(Rounding, AmountsBeyondTheColumnRangeAreRefused) {
    EXPECT_THROW(RoundedProduct(1e15, 10), DbError);
    EXPECT_THROW(RoundedProduct(std::numeric_limits<double>::infinity(), 1), DbError);
    // A huge negative discount is a huge surcharge: it multiplies the amount by about 1e8, to
    // 9e19, far above the largest Money of about 9.2e14.
    EXPECT_THROW(ApplyDiscountPercent(-1e10, M("900000000000")), DbError);
    EXPECT_EQ(RoundedProduct(9e11, 1), M("900000000000"));
}

// Invoice totals from lines and header, without a database.
namespace {
// The amount is given separately and not worked out from quantity, price and discount, so a test
// can combine them freely. With std::nullopt it stays unset, which differs from 0: such a line is
// left out of the totals altogether.
TArTranLine L(double qty, double price, double disct, std::optional<const char*> amount, int taxable) {
    TArTranLine l;
    l.Qty = qty;
    l.Price = price;
    l.DisctRate = disct;
    if (amount) l.Amount = M(*amount);
    // Kept as a number because values other than 0 and 1 matter: 2 must count as taxable as well.
    l.Taxable = taxable;
    return l;
}
// Order of the arguments: whether prices include tax, first rate, second rate, added amount,
// deducted amount. They are passed on by position, so they must match the field order of
// TArTranHeader.
TArTranHeader H(bool inclusive, const char* rate, const char* rate1, const char* add, const char* deduct) {
    return TArTranHeader{inclusive, M(rate), M(rate1), M(add), M(deduct)};
}
const std::vector<TArTranLine> Example = {L(3, 10, 10, "27.00", 1), L(2, 5.55, 0, "11.10", 0)};
}  // namespace

// Both taxes are taken on the taxable line amounts plus the added and minus the deducted amount,
// so an added amount is taxed even when no line is. With inclusive prices that base already
// contains the tax: it is divided by 1 + rate/100 and rounded to cents, and the tax is the
// remainder.
TEST(ArTranTotals, TableOfInvoices) {
    struct Case {
        const char* name;
        std::vector<TArTranLine> lines;
        TArTranHeader header;
        // When false, the second tax is 0 whatever its rate.
        bool multiTax;
        const char* gross; const char* disct; const char* goods;
        const char* tax; const char* tax1; const char* total;
    };
    // In the first case the base is 27 + 5 - 2 = 30, so the taxes are 2.10 and 1.50 and the total
    // is 38.10 + 3 + 3.60 = 44.70. With inclusive prices, 30 / 1.07 rounds to 28.04, leaving 1.96
    // of tax; the goods are 38.10 - 1.96 = 36.14 and the total is 38.10 + 3 = 41.10.
    const Case cases[] = {
        {"example, exclusive, two taxes", Example, H(false, "7", "5", "5", "2"), true,
         "41.10", "3.00", "38.10", "2.10", "1.50", "44.70"},
        {"example, second tax off", Example, H(false, "7", "5", "5", "2"), false,
         "41.10", "3.00", "38.10", "2.10", "0", "43.20"},
        {"example, inclusive", Example, H(true, "7", "5", "5", "2"), true,
         "41.10", "3.00", "36.14", "1.96", "0", "41.10"},
        {"no lines, added amount taxed", {}, H(false, "10", "0", "10", "0"), false,
         "0", "0", "0", "1.00", "0", "11.00"},
        {"lines without amount take part in nothing", {L(3, 10, 10, std::nullopt, 1), L(1, 5, 0, std::nullopt, 0)},
         H(false, "10", "0", "10", "0"), false, "0", "0", "0", "1.00", "0", "11.00"},
        {"all untaxed, exclusive", {L(2, 5.55, 0, "11.10", 0)}, H(false, "10", "5", "0", "0"), true,
         "11.10", "0", "11.10", "0", "0", "11.10"},
        {"all untaxed, inclusive", {L(2, 5.55, 0, "11.10", 0)}, H(true, "10", "0", "0", "0"), false,
         "11.10", "0", "11.10", "0", "0", "11.10"},
        {"all untaxed, added amount still taxed", {L(2, 5.55, 0, "11.10", 0)}, H(false, "10", "0", "10", "0"), false,
         "11.10", "0", "11.10", "1.00", "0", "22.10"},
        {"half a cent of tax rounds up", {L(1, 0.25, 0, "0.25", 1)}, H(false, "10", "0", "0", "0"), false,
         "0.25", "0", "0.25", "0.03", "0", "0.28"},
        {"half a cent of negative tax rounds down", {L(-1, 0.25, 0, "-0.25", 1)}, H(false, "10", "0", "0", "0"), false,
         "-0.25", "0", "-0.25", "-0.03", "0", "-0.28"},
        {"exact binary tie in a tax", {L(1, 100, 0, "100", 1)}, H(false, "8.875", "8.875", "0", "0"), true,
         "100", "0", "100", "8.88", "8.88", "117.76"},
        {"credit note", {L(-2, 5.55, 0, "-11.10", 1)}, H(false, "7", "0", "0", "0"), false,
         "-11.10", "0", "-11.10", "-0.78", "0", "-11.88"},
        {"deduction beyond the goods", {L(1, 10, 0, "10", 1)}, H(false, "10", "0", "0", "20"), false,
         "10", "0", "10", "-1.00", "0", "-11.00"},
        {"inclusive ignores the second tax", {L(1, 107, 0, "107", 1)}, H(true, "7", "5", "0", "0"), true,
         "107", "0", "100", "7.00", "0", "107"},
        {"inclusive base on a decimal tie", {L(1, 1.1055, 0, "1.1055", 1)}, H(true, "10", "0", "0", "0"), false,
         "1.1055", "0", "1.01", "0.0955", "0", "1.1055"},
        {"inclusive, mixed lines and further amounts", {L(1, 10, 0, "10", 1), L(1, 3, 0, "3", 0)},
         H(true, "7", "0", "1", "0.5"), false, "13", "0", "12.31", "0.69", "0", "13.50"},
        {"binary gross of many decimals", {L(3, 0.333, 0, "0.999", 1)}, H(false, "0", "0", "0", "0"), false,
         "0.999", "0", "0.999", "0", "0", "0.999"},
        {"discount sums over lines", {L(1, 19.99, 15, "16.9915", 1), L(2, 0.1, 10, "0.18", 1)},
         H(false, "0", "0", "0", "0"), false, "20.19", "3.0185", "17.1715", "0", "0", "17.1715"},
        {"taxable flag other than 0 counts as taxable", {L(1, 10, 0, "10", 2)}, H(false, "10", "0", "0", "0"), false,
         "10", "0", "10", "1.00", "0", "11.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TArTranTotals t = CalcArTranTotals(c.lines, c.header, c.multiTax);
        EXPECT_EQ(t.AmtGross, M(c.gross));
        // The discount is gross less the line amounts, not a sum of rounded percentages: 20.19 -
        // 17.1715 = 3.0185 in the two-line discount case.
        EXPECT_EQ(t.AmtDisct, M(c.disct));
        EXPECT_EQ(t.AmtGoods, M(c.goods));
        // An inclusive tax can have more than two decimals because it is a remainder: 1.1055 / 1.1
        // = 1.005 rounds to 1.01 and leaves 0.0955.
        EXPECT_EQ(t.AmtTax, M(c.tax));
        EXPECT_EQ(t.AmtTax1, M(c.tax1));
        EXPECT_EQ(t.AmtTotal, M(c.total));
    }
}

TEST(ArTranTotals, ImpossibleInputsAreErrorsNotGarbage) {
    // 1 + rate/100 = 0 would divide by zero.
    EXPECT_THROW(CalcArTranTotals(Example, H(true, "-100", "0", "0", "0"), false), DbError);
    // Sums past NUMERIC(18,4) must not wrap around.
    std::vector<TArTranLine> huge(9, L(0, 0, 0, "99999999999999", 0));
    // Nine such lines add up to 899999999999991, still below the limit of about 922337203685477.
    // The tenth line added next passes it and must raise DbError.
    EXPECT_EQ(CalcArTranTotals(huge, H(false, "0", "0", "0", "0"), false).AmtTotal, Money::fromInt(899999999999991LL));
    huge.push_back(huge.back());
    EXPECT_THROW(CalcArTranTotals(huge, H(false, "0", "0", "0", "0"), false), DbError);
}

TEST(ArTranTotals, TaxesKeepTwoDecimalsOverTheWholeMoneyRange) {
    struct Case {
        const char* goods;
        const char* rate;
        bool inclusive;
    };
    // At this size a double can't hold cents exactly: near 2.5e13 neighbouring doubles are about
    // 0.004 apart. A tax rounded as a double would pick up stray ten-thousandths on its way into
    // Money.
    const Case cases[] = {
        {"250000000000000.1170", "10", false}, {"500000000000000", "7.5", false}, {"123456789012345.6789", "13", false},
        {"800000000000000", "5", true},        {"33333333333333.3333", "7", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.goods);
        const TArTranTotals t = CalcArTranTotals({L(0, 0, 0, c.goods, 1)}, H(c.inclusive, c.rate, "0", "0", "0"), false);
        // One cent is 100 raw units, so a remainder of 0 means whole cents.
        EXPECT_EQ(t.AmtTax.raw() % 100, 0) << t.AmtTax.toString(4).toStdString();
        // The inclusive base is rounded to cents: 800000000000000 / 1.05 gives 761904761904761.90.
        // Since the price itself is in whole cents, the tax left over, 38095238095238.10, is too.
        if (c.inclusive) {
            EXPECT_EQ(t.AmtGoods.raw() % 100, 0) << t.AmtGoods.toString(4).toStdString();
        }
    }
    // 10 % of 250000000000000.1170 is 25000000000000.0117: two decimals make it .01.
    const TArTranTotals t = CalcArTranTotals({L(0, 0, 0, "250000000000000.1170", 1)}, H(false, "10", "0", "0", "0"), false);
    // Four decimals are printed so that leftover ten-thousandths would be visible.
    EXPECT_EQ(t.AmtTax.toString(4), "25000000000000.0100");
}
