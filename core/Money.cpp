#include "core/Money.h"
#include "core/DbError.h"
#include <cmath>
#include <cstdio>

namespace {
// Half away from zero on a decimal string with arbitrary decimals.
std::optional<Money> parseDecimal(QString s) {
    s = s.trimmed();
    s.remove(QLatin1Char(','));
    if (s.isEmpty()) return std::nullopt;
    bool neg = false;
    if (s.startsWith(QLatin1Char('-'))) { neg = true; s.remove(0, 1); }
    else if (s.startsWith(QLatin1Char('+'))) s.remove(0, 1);
    // Exponent forms ("1e+12") come from the driver's doubles only; expand them exactly.
    if (s.contains(QLatin1Char('e'), Qt::CaseInsensitive)) {
        bool ok = false;
        const double d = s.toDouble(&ok);
        if (!ok || !std::isfinite(d)) return std::nullopt;
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.6f", d);
        s = QString::fromLatin1(buf);
    }
    const qsizetype dot = s.indexOf(QLatin1Char('.'));
    QString intPart = dot < 0 ? s : s.left(dot);
    QString frac = dot < 0 ? QString() : s.mid(dot + 1);
    if (intPart.isEmpty() && frac.isEmpty()) return std::nullopt;
    for (QChar c : intPart + frac)
        if (!c.isDigit()) return std::nullopt;
    // NUMERIC(18,4) is a scaled int64: at most 922337203685477 units.
    if (intPart.size() > 15) return std::nullopt;
    // Up to the column's very ends, 922337203685477.5807 and -922337203685477.5808.
    const uint64_t units = intPart.isEmpty() ? 0 : intPart.toULongLong();
    uint64_t f = 0;
    for (int i = 0; i < 4; ++i) f = f * 10 + uint64_t(i < frac.size() ? frac[i].digitValue() : 0);
    uint64_t mag = units * Money::Scale + f;  // at most 15 digits: no overflow
    if (frac.size() > 4 && frac[4].digitValue() >= 5) ++mag;
    const uint64_t limit = neg ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
    if (mag > limit) return std::nullopt;
    return Money::fromRaw(neg ? static_cast<int64_t>(0 - mag) : static_cast<int64_t>(mag));
}
}  // namespace

Money Money::fromDouble(double d) {
    if (!std::isfinite(d)) return Money();
    // %.17g round-trips; the shortest text that maps back to d is what the database meant.
    char buf[64];
    for (int prec = 15; prec <= 17; ++prec) {
        std::snprintf(buf, sizeof buf, "%.*g", prec, d);
        if (std::strtod(buf, nullptr) == d) break;
    }
    const auto m = parseDecimal(QString::fromLatin1(buf));
    if (!m) throw DbError(QStringLiteral("Amount out of range: ") + QString::fromLatin1(buf));
    return *m;
}

Money Money::fromLongDouble(long double d) {
    if (!std::isfinite(d)) return Money();
    const long double scaled = d * Scale;
    return fromRaw(static_cast<int64_t>(std::llroundl(scaled)));
}

std::optional<Money> Money::parse(const QString& text) { return parseDecimal(text); }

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
    uint64_t a = neg ? static_cast<uint64_t>(-(FRaw + 1)) + 1 : static_cast<uint64_t>(FRaw);
    a = (a + div / 2) / div;  // half away from zero
    uint64_t scale = 1;
    for (int i = 0; i < decimals; ++i) scale *= 10;
    const uint64_t units = a / scale, frac = a % scale;
    QString s = QString::number(units);
    if (decimals > 0) s += QLatin1Char('.') + QString::number(frac).rightJustified(decimals, QLatin1Char('0'));
    if (neg && a != 0) s.prepend(QLatin1Char('-'));
    return s;
}
