/*
 * Converts amounts between text, floating point, variants and FRaw, a signed 64-bit count of
 * ten-thousandths. Text and doubles both pass through moneyOfText, which rounds on decimal digits;
 * fromLongDouble scales in binary instead. For an amount out of range parse gives nullopt and
 * fromDouble throws, while fromVariant makes zero of text it cannot read.
 */
#include "core/Money.h"
#include "core/DbError.h"
#include "core/DecimalText.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {
// Half away from zero at the fourth decimal, within NUMERIC(18,4): at most 15 digits before the
// point, up to the column's very ends, 922337203685477.5807 and -922337203685477.5808.
template <class Ch>
std::optional<Money> moneyOfText(const Ch* s, std::size_t n) {
    const auto d = ScanDecimal(s, n, true);
    if (!d || d->IntLen > 15) return std::nullopt;
    // "1.23456" has IntLen 1, so roundAt is 5: the first five digits give 12345 and the 6 rounds
    // it up to 12346. Below zero no digit matches, and the result is 0.
    const int roundAt = d->IntLen + 4;  // index of the digit just past the fourth decimal
    const int used = std::max(roundAt, 0);
    uint64_t mag = 0;  // at most 19 digits: no overflow
    bool up = false;
    int k = 0;
    d->forEachDigit([&](int digit) {
        if (k < used) mag = mag * 10 + uint64_t(digit);
        else if (k == roundAt) up = digit >= 5;
        ++k;
    });
    // "1.5" has two digits of the five used, so 15 becomes 15000.
    for (int j = std::min(k, used); j < used; ++j) mag *= 10;  // decimals the text leaves out
    if (up) ++mag;
    const uint64_t limit = d->Negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
    if (mag > limit) return std::nullopt;
    // Negating in unsigned arithmetic reaches the lowest int64 value without signed overflow.
    return Money::fromRaw(d->Negative ? static_cast<int64_t>(0 - mag) : static_cast<int64_t>(mag));
}
}  // namespace

Money Money::fromDouble(double d) {
    if (!std::isfinite(d)) return Money();
    // %.17g round-trips; the shortest text that maps back to d is what the database meant.
    char buf[64];
    // Starting at 15 digits lets 0.1 print as 0.1, not 0.10000000000000001.
    for (int prec = 15; prec <= 17; ++prec) {
        std::snprintf(buf, sizeof buf, "%.*g", prec, d);
        if (std::strtod(buf, nullptr) == d) break;
    }
    const auto m = moneyOfText(buf, std::strlen(buf));
    if (!m) throw DbError(QStringLiteral("Amount out of range: ") + QString::fromLatin1(buf));
    return *m;
}

Money Money::fromLongDouble(long double d) {
    if (!std::isfinite(d)) return Money();
    const long double scaled = d * Scale;
    return fromRaw(static_cast<int64_t>(std::llroundl(scaled)));
}

std::optional<Money> Money::parse(const QString& text) {
    const QStringView t = QStringView(text).trimmed();
    return moneyOfText(t.utf16(), static_cast<std::size_t>(t.size()));
}

Money Money::fromVariant(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return Money();
    if (v.userType() == qMetaTypeId<Money>()) return v.value<Money>();
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return fromInt(v.toLongLong());
    case QMetaType::QString:
        return parse(v.toString()).value_or(Money());
    default:
        return fromDouble(v.toDouble());
    }
}

QString Money::toString(int decimals) const {
    if (decimals < 0) decimals = 0;
    if (decimals > 4) decimals = 4;
    int64_t div = 1;
    for (int i = decimals; i < 4; ++i) div *= 10;
    const bool neg = FRaw < 0;
    // Adding 1 before the negation keeps the lowest int64 value from overflowing.
    uint64_t a = neg ? static_cast<uint64_t>(-(FRaw + 1)) + 1 : static_cast<uint64_t>(FRaw);
    // Raw 12350 at two decimals: (12350 + 50) / 100 = 124, shown as 1.24.
    a = (a + div / 2) / div;  // half away from zero
    uint64_t scale = 1;
    for (int i = 0; i < decimals; ++i) scale *= 10;
    const uint64_t units = a / scale, frac = a % scale;
    QString s = QString::number(units);
    if (decimals > 0) s += QLatin1Char('.') + QString::number(frac).rightJustified(decimals, QLatin1Char('0'));
    // Raw -40 at two decimals rounds to 0 and prints without a sign.
    if (neg && a != 0) s.prepend(QLatin1Char('-'));
    return s;
}

QString UnsettledSql(const QString& total, const QString& paid) {
    // A null paid amount counts as 0.
    return QStringLiteral("(%1-COALESCE(%2,0))>=%3").arg(total, paid, HalfCent.toString(4));
}
