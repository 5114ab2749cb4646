#pragma once
// The one display-mask formatter: grids, print templates, mail merge and reports all format
// numbers and dates through these routines, so a FORMATSTR means the same everywhere.
//
// Number masks (FormatFloat style): 0 digit always shown, # digit shown when significant,
// the first '.' is the decimal point, ',' switches on thousands grouping, E+/E- scientific,
// '...' and "..." literal text, any other character literal. Up to three sections
// "positive;negative;zero": a negative section gets the absolute value (it supplies its own
// sign or parentheses), an empty section falls back to the first, a value that rounds to zero
// takes the zero section or else prints unsigned. Rounding is half away from zero on the exact
// decimal value. Empty mask: shortest plain text.
//
// Date masks (FormatDateTime style, case-insensitive): yy yyyy, m mm mmm mmmm, d dd ddd dddd,
// ddddd (short date) dddddd (long date), h hh, n nn (or m/mm after h/hh), s ss, z zzz,
// t (short time) tt (long time), c (short date, plus long time when not midnight),
// am/pm a/p ampm (12-hour clock), '/' ':' and quoted text literal. English names.
#include "core/Money.h"
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QVariant>
#include <optional>

// The system's own date/time formats ("short date" etc. wherever a text asks for them).
inline const QString ShortDateFormat = QStringLiteral("yyyy-mm-dd");
inline const QString LongDateFormat = QStringLiteral("mmmm d, yyyy");
inline const QString ShortTimeFormat = QStringLiteral("hh:nn");
inline const QString LongTimeFormat = QStringLiteral("hh:nn:ss");

// Doubles are first turned into their shortest round-trip decimal text, so 1.005 is 1.005.
// NaN and infinities give "NAN", "INF", "-INF" whatever the mask.
QString FormatFloat(const QString& mask, double value);
// Exact: works on the int64 ten-thousandths, never through a double.
QString FormatMoney(const QString& mask, Money value);
QString FormatInteger(const QString& mask, qint64 value);
// A plain decimal text ("-1234.5678", "1e3"; no grouping) formatted exactly; nullopt when the
// text is not such a number.
std::optional<QString> FormatDecimalText(const QString& mask, const QString& text);

// Empty mask: "yyyy-mm-dd hh:nn:ss", "yyyy-mm-dd", "hh:nn:ss". Invalid values give "".
QString FormatDateTime(const QString& mask, const QDateTime& value);
QString FormatDate(const QString& mask, const QDate& value);
// A time alone lies on the classic zero day, 1899-12-30.
QString FormatTime(const QString& mask, const QTime& value);

// Formats what a field holds by its mask: integers, doubles, Money, QDate, QTime, QDateTime;
// a string that is a plain decimal number is formatted as that number when a mask is given,
// any other string (and any other type) gives its own text. Null -> "".
QString FormatValue(const QString& mask, const QVariant& value);
