/*
 * Checks a number against the limits set for its table column and words the refusal. ValueRuleFor
 * finds the rule under "TABLE.COLUMN", or gives nullptr when the column has none. The caller
 * passes that rule to ValueRuleRefusal with the value and, for exchange rates, the row's currency
 * id, which CurrencyColumnOf helps to find. An empty result means the value is accepted.
 */
#include "data/uValueRules.h"
#include "core/Money.h"
#include <QHash>
#include <QLocale>
#include <cmath>

namespace {
const TValueRule kPercent{0, 100};
const TValueRule kRate{0, MaxExchangeRate, true, true};
const TValueRule kCharge{0, MaxAmountValue};
const TValueRule kAmount{-MaxAmountValue, MaxAmountValue};

// Keys must be upper case, because ValueRuleFor converts its arguments before the lookup. The
// pointers name constants of this file and stay valid while the program runs.
const QHash<QString, const TValueRule*>& Rules() {
    static const QHash<QString, const TValueRule*> rules = {
        {QStringLiteral("AR_ACCT.DISCTRATE"), &kPercent},    {QStringLiteral("AR_TRANITEM.DISCTRATE"), &kPercent},
        {QStringLiteral("AR_TRAN.XRATE"), &kRate},           {QStringLiteral("CB_TRAN.XRATE"), &kRate},
        {QStringLiteral("SYS_CURRENCY.XRATE"), &kRate},      {QStringLiteral("AR_TRAN.AMTADD1"), &kCharge},
        {QStringLiteral("AR_TRAN.AMTDEDUCT1"), &kCharge},    {QStringLiteral("IC_ITEM.PRICE0"), &kAmount},
        {QStringLiteral("IC_ITEM.PRICE1"), &kAmount},        {QStringLiteral("IC_ITEM.PRICE2"), &kAmount},
        {QStringLiteral("AR_TRANITEM.PRICE"), &kAmount},     {QStringLiteral("AR_TRANITEM.AMOUNT"), &kAmount},
        {QStringLiteral("CB_TRAN.TRANAMT"), &kAmount},       {QStringLiteral("CB_TRANITEM.AMOUNT"), &kAmount},
        {QStringLiteral("SO_ORDER.TOTALAMT"), &kAmount},
    };
    return rules;
}

QString Number(double d) {
    // Plain digits for the limits people read; the typed value as it was when it is extreme.
    if (std::fabs(d) < 1e15 && d == std::floor(d)) return QLocale::c().toString(qint64(d));
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}
}  // namespace

const TValueRule* ValueRuleFor(const QString& table, const QString& column) {
    return Rules().value(table.toUpper() + QLatin1Char('.') + column.toUpper(), nullptr);
}

QString CurrencyColumnOf(const QString& table) {
    return table.compare(QLatin1String("SYS_CURRENCY"), Qt::CaseInsensitive) == 0 ? QStringLiteral("ID")
                                                                                  : QStringLiteral("SYS_CURRENCY_ID");
}

QString ValueRuleRefusal(const QString& label, const TValueRule& rule, const QVariant& value, const QVariant& currencyId) {
    // Empty values pass: whether a column may be empty is not decided here.
    if (!value.isValid() || value.isNull()) return {};
    bool ok = true;
    const double d = value.userType() == qMetaTypeId<Money>() ? value.value<Money>().toDouble() : value.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return QStringLiteral("%1: \"%2\" is not a number. Nothing was saved.").arg(label, value.toString());
    // Currency id 0 is the home currency. Tested before the range, so that a rate of 0 gets this
    // more precise message.
    if (rule.HomeRateIsOne && currencyId.isValid() && !currencyId.isNull() && currencyId.toLongLong() == 0 && d != 1)
        return QStringLiteral("%1: the home currency's exchange rate is always 1, not %2. Nothing was saved.")
            .arg(label, Number(d));
    // With an exclusive minimum a rate of 0 is too low, while a percentage of 0 passes; the
    // maximum itself is accepted for both.
    const bool low = rule.MinExclusive ? d <= rule.Min : d < rule.Min;
    if (!low && d <= rule.Max) return {};
    const QString range = rule.MinExclusive ? QStringLiteral("more than %1 and at most %2") : QStringLiteral("from %1 to %2");
    return QStringLiteral("%1: %2 is out of range; it must be %3. Nothing was saved.")
        .arg(label, Number(d), range.arg(Number(rule.Min), Number(rule.Max)));
}
