#pragma once
// The sane range of the number columns people type: rates, discounts and amounts. A value out
// of range is refused by the dataset's apply, naming the field, before anything is written, so
// no window, import or command stores a rate of 0 or a price the reports cannot add up.
#include <QString>
#include <QVariant>
#include <functional>

struct TValueRule {
    double Min = 0;
    double Max = 0;
    bool MinExclusive = false;  // "more than Min"
    bool HomeRateIsOne = false;  // an exchange rate: the home currency's (ID 0) is always 1
};

// The largest amount or price one value may hold: a million invoices of it still add up
// within the money type's range in every report.
inline constexpr double MaxAmountValue = 1e9;
inline constexpr double MaxExchangeRate = 1e6;

// The rule of table.column, or nullptr.
const TValueRule* ValueRuleFor(const QString& table, const QString& column);
// Why value cannot be stored in the column labelled label under rule; empty when it can. A
// null value is left to the column's own rules. currencyId: the row's home-currency check (the
// currency row's ID, or the document's SYS_CURRENCY_ID; null when the row names none).
QString ValueRuleRefusal(const QString& label, const TValueRule& rule, const QVariant& value,
                         const QVariant& currencyId = QVariant());
// The currency a row's exchange rate belongs to: the ID of a SYS_CURRENCY row, else the row's
// SYS_CURRENCY_ID.
QString CurrencyColumnOf(const QString& table);
