#pragma once
// Decimal rounding of binary values, and the money roundings of invoice arithmetic.
#include "core/Money.h"

enum TRoundingMode : int {
    rmNone = 0,
    rmHalfEven = 1,
    rmHalfPositive = 2,
    rmHalfNegative = 3,
    rmHalfTowardZero = 4,
    rmHalfAwayFromZero = 5,
    rmFloor = 6,
    rmCeiling = 7,
    rmTruncate = 8,
    rmAwayFromZero = 9,
};

// The relative error a double picks up from a few binary operations (bits 3CC3C0000001E5ED):
// values this close to a decimal boundary count as lying on it.
inline constexpr double RoundMaxRelErr = 5.481726184209375e-16;

// Rounds Value to Digits decimals (negative Digits: tens, hundreds, ...). Ties are decided
// after widening the value by MaxRelErr, so 2.675 is a tie although binary holds 2.67499...
long double RoundAtDecimals(long double Value, int Digits, TRoundingMode Mode, double MaxRelErr);
double RoundAtDecimals(double Value, int Digits, TRoundingMode Mode);

// Half away from zero with the fixed tolerance: the rounding of every tax amount.
double RoundMoney(int Digits, double Value);

// A rounded value (at most four decimals meant) as money, ties to even on the scaled value;
// throws DbError beyond NUMERIC(18,4).
Money MoneyFromRounded(long double value);

// Half away from zero (with the fixed tolerance) to whole cents, as money: exact over the
// whole range of the money type, where a double no longer holds the cents.
Money MoneyRoundedToCents(long double value);

// Amount x (100 - Percent) / 100 on the scaled integer in extended precision, rounded to a
// ten-thousandth with ties to even (the current rounding mode).
Money ApplyDiscountPercent(double Percent, Money Amount);

// PRICE x QTY rounded to a ten-thousandth, ties to even. Both factors are taken as the shortest
// decimals that read back as the stored doubles, and multiplied exactly, so a decimal tie such
// as 10.0003 x 0.5 = 5.00015 really is a tie. Throws DbError beyond NUMERIC(18,4).
Money RoundedProduct(double price, double qty);

// The amount of an invoice line: the discount applied to the rounded PRICE x QTY.
Money LineAmount(double price, double qty, double disctRate);
