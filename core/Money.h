#pragma once
// Exact money: a signed count of ten-thousandths (four decimals), as NUMERIC(18,4) stores it.
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <compare>
#include <cstdint>
#include <optional>

class Money {
public:
    static constexpr int64_t Scale = 10000;
    constexpr Money() = default;
    static constexpr Money fromRaw(int64_t tenThousandths) { Money m; m.FRaw = tenThousandths; return m; }
    static constexpr Money fromInt(int64_t units) { return fromRaw(units * Scale); }
    // Rounds to the nearest ten-thousandth, ties away from zero, from the shortest decimal text
    // of d, so 0.1 + 0.2 style noise from the driver never shifts the last digit.
    static Money fromDouble(double d);
    static Money fromLongDouble(long double d);
    // Parses "-1234.5678", "1,234.56", "  12 "; more than four decimals round half away from zero.
    static std::optional<Money> parse(const QString& text);
    // From a value read by the driver (double, integer, string, or Money); null -> 0.
    static Money fromVariant(const QVariant& v);

    constexpr int64_t raw() const { return FRaw; }
    double toDouble() const { return static_cast<double>(FRaw) / Scale; }
    long double toLongDouble() const { return static_cast<long double>(FRaw) / Scale; }
    // Plain text with exactly `decimals` decimals (0..4), rounding half away from zero; no grouping.
    QString toString(int decimals = 4) const;
    bool isZero() const { return FRaw == 0; }

    constexpr Money operator+(Money o) const { return fromRaw(FRaw + o.FRaw); }
    constexpr Money operator-(Money o) const { return fromRaw(FRaw - o.FRaw); }
    constexpr Money operator-() const { return fromRaw(-FRaw); }
    Money& operator+=(Money o) { FRaw += o.FRaw; return *this; }
    Money& operator-=(Money o) { FRaw -= o.FRaw; return *this; }
    constexpr auto operator<=>(const Money&) const = default;

private:
    int64_t FRaw = 0;
};

Q_DECLARE_METATYPE(Money)

// Whole cents, half a cent away from zero: a sum of money as a bank moves it.
constexpr Money RoundedToCents(Money m) {
    const int64_t cent = Money::Scale / 100;
    const int64_t half = Money::Scale / 200;
    return Money::fromRaw(m.raw() >= 0 ? (m.raw() + half) / cent * cent : -((-m.raw() + half) / cent * cent));
}
// What a user sees, types and pays is cents: an invoice whose total exceeds what was paid by
// less than half a cent (a four-decimal total paid to the cent) is settled, as is one paid in
// excess. The one rule for paid and unpaid everywhere.
inline constexpr Money HalfCent = Money::fromRaw(Money::Scale / 200);
constexpr bool IsSettled(Money total, Money paid) { return total - paid < HalfCent; }
// What can be paid on what is still open: whole cents, a half cent paying the cent (so that the
// payment settles the invoice); nothing on an amount that is settled already.
constexpr Money PayableCents(Money open) {
    return open < HalfCent ? Money() : Money::fromRaw((open.raw() + Money::Scale / 200) / (Money::Scale / 100) * (Money::Scale / 100));
}
// The same rule as an SQL condition over two column expressions: true while the invoice is still
// open. An empty paid amount counts as nothing paid.
QString UnsettledSql(const QString& total, const QString& paid);
