/*
 * Rounds binary values to decimals and turns them into money held as whole ten-thousandths.
 * RoundAtDecimals treats values within a tiny relative error of a boundary as lying on it. Line
 * amounts instead multiply price and quantity exactly as integers and then apply the discount.
 * Results that do not fit the money range throw DbError.
 */
#include "sales/uLibRounding.h"
#include "core/DbError.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

long double RoundAtDecimals(long double Value, int Digits, TRoundingMode Mode, double MaxRelErr) {
    if (Mode == rmNone || !std::isfinite(Value)) return Value;
    long double p = 1.0L;
    for (int i = Digits < 0 ? -Digits : Digits; i > 0; --i) p *= 10.0L;
    // Kept as a magnitude, so adding it moves towards plus infinity for negative values too.
    const long double err = std::fabs(Value * static_cast<long double>(MaxRelErr));
    long double s, e;
    if (Digits >= 0) {
        s = Value * p;
        e = err * p;
    } else {
        s = Value / p;
        e = err / p;
    }
    // nearbyintl: nearest, ties to even, whatever the current rounding mode says.
    const auto r = [](long double x) { return std::nearbyintl(x); };
    long double n;
    bool onMagnitude = false;
    switch (Mode) {
    case rmHalfEven:
        // Tries the low side of the widened value and keeps it if even: 2.5 gives 2, while 3.5
        // gives 3 and the second try gives 4. Away from a tie both tries agree.
        n = r(s - e);
        if (std::fmod(n, 2.0L) != 0.0L) n = r(s + e);
        break;
    case rmHalfPositive: n = r(s + e); break;
    case rmHalfNegative: n = r(s - e); break;
    case rmHalfTowardZero: n = r(std::fabs(s) - e); onMagnitude = true; break;
    case rmHalfAwayFromZero: n = r(std::fabs(s) + e); onMagnitude = true; break;
    // Floor as a nearest rounding shifted by half: 2.9 becomes 2.4 and gives 2. Without e, 3 would
    // become the tie 2.5 and give 2.
    case rmFloor: n = r(s + (e - 0.5L)); break;
    case rmCeiling: n = r(s - (e - 0.5L)); break;
    case rmTruncate: n = r(std::fabs(s) + (e - 0.5L)); onMagnitude = true; break;
    case rmAwayFromZero: n = r(std::fabs(s) - (e - 0.5L)); onMagnitude = true; break;
    default: n = r(s); break;
    }
    long double result = Digits >= 0 ? n / p : n * p;
    if (onMagnitude && Value < 0) result = -result;
    return result;
}

double RoundAtDecimals(double Value, int Digits, TRoundingMode Mode) {
    return static_cast<double>(RoundAtDecimals(static_cast<long double>(Value), Digits, Mode, RoundMaxRelErr));
}

double RoundMoney(int Digits, double Value) { return RoundAtDecimals(Value, Digits, rmHalfAwayFromZero); }

namespace {
constexpr long double MaxRaw = 9223372036854775807.0L;

Money moneyFromScaled(long double scaled) {
    if (!std::isfinite(scaled)) throw DbError(QStringLiteral("Amount is not a number"));
    const long double n = std::nearbyintl(scaled);
    // The limit itself is refused on both sides, so the cast cannot overflow and the result can
    // always be negated.
    if (n >= MaxRaw || n <= -MaxRaw) throw DbError(QStringLiteral("Amount is out of range"));
    return Money::fromRaw(static_cast<int64_t>(n));
}

// The shortest decimal that reads back as d, as mantissa x 10^exponent.
void shortestDecimal(double d, __int128& mantissa, int& exponent) {
    if (!std::isfinite(d)) throw DbError(QStringLiteral("Amount is not a number"));
    char buf[64];
    int prec = 14;
    // Tries 15, 16, then 17 significant digits; 17 identify every double. For 0.1, 15 digits
    // suffice, giving 10^14 x 10^-15, which the zero stripping below reduces to 1 x 10^-1.
    for (; prec <= 16; ++prec) {
        std::snprintf(buf, sizeof buf, "%.*e", prec, d);
        if (std::strtod(buf, nullptr) == d) break;
    }
    if (prec > 16) prec = 16;
    // buf: [-]d.ddddde[+-]xx
    const char* c = buf;
    const bool neg = *c == '-';
    if (neg) ++c;
    __int128 m = 0;
    int digits = 0;
    for (; *c && *c != 'e'; ++c) {
        if (*c == '.') continue;
        m = m * 10 + (*c - '0');
        ++digits;
    }
    int exp10 = *c == 'e' ? std::atoi(c + 1) : 0;
    exp10 -= digits - 1;
    while (m != 0 && m % 10 == 0) {
        m /= 10;
        ++exp10;
    }
    mantissa = neg ? -m : m;
    exponent = exp10;
}
}  // namespace

Money MoneyFromRounded(long double value) { return moneyFromScaled(value * Money::Scale); }

Money MoneyRoundedToCents(long double value) {
    // The tie tolerance is relative: capped at a ten-thousandth, so it never moves a large
    // amount by a cent.
    const long double mag = std::fabs(value);
    // From about 182 billion on, the second term is the smaller one and takes over.
    const double tolerance = mag > 0 ? static_cast<double>(std::min<long double>(RoundMaxRelErr, 0.0001L / mag)) : RoundMaxRelErr;
    const long double cents = RoundAtDecimals(value, 2, rmHalfAwayFromZero, tolerance);
    // Extended precision keeps a few ten-thousandths of noise near the top of the range: the
    // scaled value is snapped to its whole cent.
    const int64_t raw = MoneyFromRounded(cents).raw();
    // Integer division truncates towards zero, so 50 is added in the direction of the sign:
    // 1234603 becomes 1234600, and -1234603 becomes -1234600.
    const int64_t snapped = (raw >= 0 ? (raw + 50) / 100 : (raw - 50) / 100) * 100;
    return Money::fromRaw(snapped);
}

Money ApplyDiscountPercent(double Percent, Money Amount) {
    const long double scaled =
        static_cast<long double>(Amount.raw()) * (100.0L - static_cast<long double>(Percent)) / 100.0L;
    return moneyFromScaled(scaled);
}

Money RoundedProduct(double price, double qty) {
    __int128 m1, m2;
    int e1, e2;
    shortestDecimal(price, m1, e1);
    shortestDecimal(qty, m2, e2);
    __int128 m = m1 * m2;  // each below 10^17
    if (m == 0) return Money();
    const bool neg = m < 0;
    if (neg) m = -m;
    int shift = e1 + e2 + 4;  // to ten-thousandths
    const __int128 limit = static_cast<__int128>(INT64_MAX);
    if (shift >= 0) {
        for (; shift > 0; --shift) {
            m *= 10;
            if (m > limit) throw DbError(QStringLiteral("Amount is out of range"));
        }
    } else if (shift < -36) {
        m = 0;  // far below half a ten-thousandth
    } else {
        // The power is at most 10^36 and m is below 10^34, so doubling the remainder still fits
        // 128 bits. For 10.0003 x 0.5, m is 500015 and shift is -1: the quotient 50001 leaves 5, a
        // tie, and being odd goes to 50002, or 5.0002.
        __int128 p = 1;
        for (int i = 0; i < -shift; ++i) p *= 10;
        __int128 q = m / p;
        const __int128 twice = (m % p) * 2;
        if (twice > p || (twice == p && (q & 1) != 0)) ++q;
        m = q;
    }
    if (m > limit) throw DbError(QStringLiteral("Amount is out of range"));
    const auto raw = static_cast<int64_t>(m);
    return Money::fromRaw(neg ? -raw : raw);
}

// Rounds twice, in this order: 10.0003 x 0.5 at 10 percent gives 5.0002, then 4.50018, kept as
// 4.5002.
Money LineAmount(double price, double qty, double disctRate) {
    return ApplyDiscountPercent(disctRate, RoundedProduct(price, qty));
}
