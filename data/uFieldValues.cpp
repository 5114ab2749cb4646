// Values of the client dataset: conversion on the way in and out, comparison, display text,
// and the TField accessors over them.
#include "data/uDataSetInternal.h"
#include "core/uLibProc.h"
#include "core/DbError.h"
#include "core/MaskFormat.h"
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace DataSetValues {

// The driver's double for a scaled NUMERIC: the nearest ten-thousandth. Small values take the
// direct rounding, which matches Money::fromDouble whenever no tie is near; the rest go the
// exact (slower) way.
Money moneyFromDouble(double d) {
    // Below 10^9 the scaled value stays under 10^13, where neighbouring doubles lie about 0.002
    // apart, so the 0.01 margin around a tie is wider than the rounding error of the product. A
    // NaN fails this test and goes to Money::fromDouble.
    if (std::fabs(d) < 1e9) {
        const double scaled = d * 10000.0;
        // Floor, not truncation, keeps the fraction in 0 to 1 for negatives too: -1.23456 scales
        // to -12345.6, floor gives -12346 with fraction 0.4, and raw -12346 is the nearest.
        const double fl = std::floor(scaled);
        const double frac = scaled - fl;
        if (std::fabs(frac - 0.5) > 0.01) return Money::fromRaw(static_cast<int64_t>(frac < 0.5 ? fl : fl + 1));
    }
    return Money::fromDouble(d);
}

// From 10^9 on, the driver's double (it reads NUMERIC(18,4) as one, whatever the precision
// policy) may miss the last digit, or leave the column's range at its very ends; below it the
// double's shortest text is the exact value. v: what the driver handed over.
bool beyondDriverPrecision(const QVariant& v) {
    if (v.typeId() == QMetaType::Double) return std::fabs(as<double>(v)) >= 1e9;
    if (v.typeId() != QMetaType::QString) return false;
    const QString& s = as<QString>(v);
    // Text with an exponent counts as beyond precision whatever its size, because its digits do
    // not show its magnitude.
    if (s.contains(QLatin1Char('e'), Qt::CaseInsensitive)) return true;
    qsizetype digits = 0;
    // Counts the digits before the point and skips a sign: "-999999999.99" has nine and passes,
    // "1234567890.5" has ten and is reported. Ten digits begin at 10^9, the same limit as for
    // doubles above.
    for (QChar c : s) {
        if (c == QLatin1Char('.')) break;
        if (c.isDigit()) ++digits;
    }
    return digits > 9;
}

// Three-way comparison by field type. A null sorts before every value and equals another null, so
// rows with empty cells keep a definite order.
int compareValues(const QVariant& a, const QVariant& b, TFieldType t, bool ci) {
    const bool an = isNullValue(a), bn = isNullValue(b);
    if (an || bn) return an == bn ? 0 : (an ? -1 : 1);
    switch (t) {
    case TFieldType::String:
    case TFieldType::Memo:
        if (a.typeId() == QMetaType::QString && b.typeId() == QMetaType::QString)
            return as<QString>(a).compare(as<QString>(b), ci ? Qt::CaseInsensitive : Qt::CaseSensitive);
        return a.toString().compare(b.toString(), ci ? Qt::CaseInsensitive : Qt::CaseSensitive);
    case TFieldType::Money: {
        // A value that already is Money is taken directly; anything else is converted first, so
        // both sides compare as exact amounts, not as doubles.
        const Money x = a.userType() == MoneyTypeId ? as<Money>(a) : Money::fromVariant(a);
        const Money y = b.userType() == MoneyTypeId ? as<Money>(b) : Money::fromVariant(b);
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    case TFieldType::Float: {
        const double x = a.toDouble(), y = b.toDouble();
        // A NaN is neither smaller nor larger than anything, so it compares as equal here.
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    case TFieldType::Date: {
        const QDate x = a.toDate(), y = b.toDate();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    case TFieldType::Time: {
        const QTime x = a.toTime(), y = b.toTime();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    case TFieldType::DateTime: {
        const QDateTime x = a.toDateTime(), y = b.toDateTime();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    case TFieldType::Blob: {
        const QByteArray x = a.toByteArray(), y = b.toByteArray();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    // Integer, LargeInt and Boolean land here. Text that is not a number converts to 0 and sorts
    // as such.
    default: {
        const qint64 x = a.toLongLong(), y = b.toLongLong();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    }
}

// Case counts here: changing "abc" to "ABC" makes a different value, while two nulls are the same.
bool sameValue(const QVariant& a, const QVariant& b, TFieldType t) { return compareValues(a, b, t, false) == 0; }

// Compares the stored bytes when compareNative can, and builds QVariants only when it declines,
// for instance for a value kept aside. Both ways must give the same order, or a sort would mix two
// orderings.
int compareCells(const TRowShape& shape, const TRowBlock& a, const TRowBlock& b, int column, TFieldType t, bool ci) {
    int c = 0;
    if (TRowBlock::compareNative(shape, a, b, column, t, ci ? Qt::CaseInsensitive : Qt::CaseSensitive, c)) return c;
    return compareValues(a.get(shape, column), b.get(shape, column), t, ci);
}

// The type ids match what Coerce produces, such as int for Boolean, so coerced values fit their
// native slots. UnknownType means that TRowShape stores nothing natively for the column.
int storedTypeOf(TFieldType t) {
    switch (t) {
    case TFieldType::Integer: case TFieldType::Boolean: return QMetaType::Int;
    case TFieldType::LargeInt: return QMetaType::LongLong;
    case TFieldType::Float: return QMetaType::Double;
    case TFieldType::Money: return MoneyTypeId;
    case TFieldType::String: case TFieldType::Memo: return QMetaType::QString;
    case TFieldType::Blob: return QMetaType::QByteArray;
    case TFieldType::Date: return QMetaType::QDate;
    case TFieldType::Time: return QMetaType::QTime;
    case TFieldType::DateTime: return QMetaType::QDateTime;
    default: return QMetaType::UnknownType;
    }
}

// The type a parameter is bound with, used by bindValue for typed nulls. It differs from
// storedTypeOf for Money, which is stored as Money but bound as text.
QMetaType metaTypeOf(TFieldType t) {
    switch (t) {
    case TFieldType::Integer: return QMetaType(QMetaType::Int);
    case TFieldType::LargeInt: return QMetaType(QMetaType::LongLong);
    case TFieldType::Float: return QMetaType(QMetaType::Double);
    case TFieldType::Money: return QMetaType(QMetaType::QString);  // bound as exact text
    case TFieldType::Date: return QMetaType(QMetaType::QDate);
    case TFieldType::Time: return QMetaType(QMetaType::QTime);
    case TFieldType::DateTime: return QMetaType(QMetaType::QDateTime);
    case TFieldType::Blob: return QMetaType(QMetaType::QByteArray);
    case TFieldType::Boolean: return QMetaType(QMetaType::Int);
    default: return QMetaType(QMetaType::QString);
    }
}

// Compares keys position by position through their text, so an int 7 and a 64-bit 7 match although
// their types differ. A null matches only a null.
bool keysEqual(const QVariantList& a, const QVariantList& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const bool an = isNullValue(a[i]), bn = isNullValue(b[i]);
        if (an != bn) return false;
        if (!an && a[i].toString() != b[i].toString()) return false;
    }
    return true;
}

bool anyNull(const QVariantList& l) {
    for (const QVariant& v : l)
        if (isNullValue(v)) return true;
    // An empty list counts as having a null, so a caller needs one test to learn that there is no
    // complete key.
    return l.isEmpty();
}

// Yields a whole number only when nothing is lost: 5.0 gives 5, while 5.5 and NaN are refused.
// Text is refused as well, and out stays untouched on failure.
bool integralKey(const QVariant& v, qint64& out) {
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::LongLong: case QMetaType::UInt: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort:
        out = v.toLongLong();
        return true;
    case QMetaType::Double: {
        const double d = v.toDouble();
        if (d != std::floor(d)) return false;
        out = static_cast<qint64>(d);
        return true;
    }
    default:
        if (v.userType() == MoneyTypeId) {
            const Money m = as<Money>(v);
            // Money holds scaled integers, so a remainder means decimals: 5.0000 is raw 50000 and
            // gives 5, while 5.2500 is raw 52500 and is refused.
            if (m.raw() % Money::Scale) return false;
            out = m.raw() / Money::Scale;
            return true;
        }
        return false;
    }
}

// Characters as the database counts them: a surrogate pair is one.
qsizetype charCount(const QString& s) { return DbCharCount(s); }

// A text longer than its column would be cut (or refused half-way by the database): refuse it by
// the field's name before anything is written.
void checkTextFits(const TField& f, const QVariant& v) {
    // Only String fields that take part in updates and have a positive Size are checked; memos and
    // fields without a size have no limit here.
    if (f.DataType() != TFieldType::String || !f.InUpdate() || f.Size() <= 0 || isNullValue(v)) return;
    const qsizetype n = charCount(v.toString());
    if (n > f.Size())
        throw DbError(QStringLiteral("The text of field '%1' is too long: %2 characters where at most %3 fit")
                          .arg(f.FieldName())
                          .arg(n)
                          .arg(f.Size()));
}

// Goes together with bindValue, which hands Money over as text; change both or neither.
QString paramMarker(TFieldType type) {
    // The driver truncates scaled numerics bound as numbers; exact text converts exactly.
    return type == TFieldType::Money ? QStringLiteral("CAST(? AS VARCHAR(40))") : QStringLiteral("?");
}

QVariant bindValue(TFieldType type, const QVariant& v) {
    // A null still carries its field's type, so the parameter is bound as a typed null instead of
    // an untyped one.
    if (isNullValue(v)) return QVariant(metaTypeOf(type));
    switch (type) {
    case TFieldType::Money: return Money::fromVariant(v).toString(4);
    case TFieldType::Memo: return v.toString();
    default: return v;
    }
}

}  // namespace DataSetValues

using namespace DataSetValues;

namespace {
// A static inside the function is built on first use, so the hook can be set during static
// initialisation of another source file.
TDisplayTextHook& hookStorage() {
    static TDisplayTextHook h;
    return h;
}
}  // namespace

QString DefaultDisplayText(const TField& f, const QVariant& v) {
    if (isNullValue(v)) return QString();
    // A display format applies to the field's own non-text values; lookup fields and texts skip it
    // and are shown by type below.
    if (!f.DisplayFormat().isEmpty() && f.FieldKind() != TFieldKind::Lookup && f.DataType() != TFieldType::String &&
        f.DataType() != TFieldType::Memo)
        return FormatValue(f.DisplayFormat(), v);
    switch (f.DataType()) {
    case TFieldType::Money: return Money::fromVariant(v).toString(2);
    // Fifteen significant digits hide binary noise: the sum of 0.1 and 0.2 shows as 0.3.
    case TFieldType::Float: return QString::number(v.toDouble(), 'g', 15);
    case TFieldType::Date: return v.toDate().toString(Qt::ISODate);
    case TFieldType::Time: return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    case TFieldType::DateTime: return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case TFieldType::Blob: return QStringLiteral("(BLOB)");
    default:
        // A field of another type can still hold a Money value, so the value's own type decides
        // here.
        if (v.userType() == MoneyTypeId) return as<Money>(v).toString(2);
        return v.toString();
    }
}

void SetDisplayTextHook(TDisplayTextHook hook) { hookStorage() = std::move(hook); }

// Falls back to DefaultDisplayText while no hook is set; setting an empty hook therefore restores
// the default.
const TDisplayTextHook& DisplayTextHook() {
    static const TDisplayTextHook def = DefaultDisplayText;
    return hookStorage() ? hookStorage() : def;
}

// ---------------------------------------------------------------------------------------------
// TRowRef, TField
// ---------------------------------------------------------------------------------------------
QVariant TRowRef::value(int fieldIndex) const { return FDs->RowValue(FRow, fieldIndex); }
// Resolves the name and then the index on each call, so a loop over many rows is cheaper with the
// index overload.
QVariant TRowRef::value(const QString& fieldName) const { return FDs->RowValue(FRow, FDs->FieldByName(fieldName)->Index()); }

TField::TField(TClientDataSet* ds, const QString& name, TFieldType type, TFieldKind kind)
    : FDataSet(ds), FName(name), FType(type), FKind(kind) {}

// Searches the dataset's field list each time instead of keeping a position, so the result stays
// right when the list changes. It is -1 for a field that is not in the list.
int TField::Index() const {
    for (int i = 0; i < FDataSet->FieldCount(); ++i)
        if (FDataSet->Fields(i) == this) return i;
    return -1;
}

bool TField::IsNumeric() const {
    switch (FType) {
    case TFieldType::Integer: case TFieldType::LargeInt: case TFieldType::Float: case TFieldType::Money: return true;
    default: return false;
    }
}

void TField::SetLookup(const QString& keyField, const QString& lookupDataSet, const QString& lookupKeyField,
                       const QString& lookupResultField) {
    FKeyField = keyField;
    FLookupDataSet = lookupDataSet;
    FLookupKeyField = lookupKeyField;
    FLookupResultField = lookupResultField;
    // Drops the pointer kept for the earlier key field, which would otherwise outlive the change
    // of name.
    FKeyFieldPtr = nullptr;
}

// The field holds no data: this and the accessors below find their index and ask the dataset, so
// they follow its current row.
QVariant TField::Value() const { return FDataSet->Value(Index()); }
void TField::SetValue(const QVariant& v) { FDataSet->SetValue(Index(), v); }
QVariant TField::OldValue() const { return FDataSet->OldValue(Index()); }
bool TField::IsNull() const { return isNullValue(Value()); }
qint64 TField::AsLargeInt() const {
    const QVariant v = Value();
    // Integer division cuts the decimals towards zero: 1.9999 gives 1 and -1.9999 gives -1.
    if (v.userType() == MoneyTypeId) return as<Money>(v).raw() / Money::Scale;
    return v.toLongLong();
}
double TField::AsFloat() const {
    const QVariant v = Value();
    if (v.userType() == MoneyTypeId) return as<Money>(v).toDouble();
    return v.toDouble();
}
Money TField::AsMoney() const { return Money::fromVariant(Value()); }
QString TField::AsString() const {
    const QVariant v = Value();
    if (isNullValue(v)) return QString();
    // Four decimals keep the whole stored amount, unlike the two decimals of DefaultDisplayText.
    // Use this text for data and DisplayText for the screen.
    if (v.userType() == MoneyTypeId) return as<Money>(v).toString(4);
    if (FType == TFieldType::Blob) return QString::fromUtf8(v.toByteArray());
    return v.toString();
}
QDate TField::AsDate() const {
    const QVariant v = Value();
    return v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
}
QTime TField::AsTime() const {
    const QVariant v = Value();
    return v.typeId() == QMetaType::QDateTime ? v.toDateTime().time() : v.toTime();
}
QDateTime TField::AsDateTime() const {
    const QVariant v = Value();
    // A plain date becomes the first moment of that day in local time, which is not 00:00 where a
    // clock change skips midnight.
    return v.typeId() == QMetaType::QDate ? v.toDate().startOfDay() : v.toDateTime();
}
QByteArray TField::AsBytes() const { return Value().toByteArray(); }
QString TField::DisplayText() const { return DisplayTextHook()(*this, Value()); }

// ---------------------------------------------------------------------------------------------
// Conversion
// ---------------------------------------------------------------------------------------------
QVariant TClientDataSet::ConvertIn(const QVariant& v, const TField& f) const {
    // The lenient way in, for values as the driver delivers them: it throws nothing itself, where
    // Coerce refuses what does not fit. Null values of any type become one plain invalid QVariant.
    if (isNullValue(v)) return QVariant();
    switch (f.FType) {
    case TFieldType::Money: {
        // Text that Money::parse does not accept becomes a default Money instead of raising an
        // error.
        if (v.typeId() == QMetaType::QString) return QVariant::fromValue(Money::parse(as<QString>(v)).value_or(Money()));
        if (v.typeId() == QMetaType::Double) return QVariant::fromValue(moneyFromDouble(as<double>(v)));
        return QVariant::fromValue(Money::fromVariant(v));
    }
    case TFieldType::Memo:
        if (v.typeId() == QMetaType::QByteArray) return QString::fromUtf8(as<QByteArray>(v));
        return v;
    default:
        return v;
    }
}

// The strict way in: returns the value in the field's stored type, an invalid QVariant for null,
// or throws DbError. Each branch reports failure through ok, and the check at the end raises the
// error.
QVariant TClientDataSet::Coerce(const QVariant& v, const TField& f) const {
    if (isNullValue(v)) return QVariant();
    bool ok = true;
    QVariant out;
    const bool isText = v.typeId() == QMetaType::QString;
    // Blank text clears a number, date or blob field to null, as when a user empties an edit
    // control. In String and Memo fields it is kept as text.
    if (isText && as<QString>(v).trimmed().isEmpty() && f.FType != TFieldType::String && f.FType != TFieldType::Memo)
        return QVariant();
    switch (f.FType) {
    case TFieldType::Integer:
    case TFieldType::Boolean: {
        // Must come before integralKey, which does not accept a bool.
        if (v.typeId() == QMetaType::Bool) { out = v.toBool() ? 1 : 0; break; }
        qint64 x = 0;
        if (!integralKey(v, x)) {
            // Text arrives here because integralKey refuses it; "12" gives 12, and "abc" leaves ok
            // false and ends in the error below.
            x = v.toLongLong(&ok);
            if (!ok) break;
        }
        // A wrapped value would be another row's key: refuse instead.
        const qint64 lo = f.FSize == 2 ? INT16_MIN : INT32_MIN, hi = f.FSize == 2 ? INT16_MAX : INT32_MAX;
        // With a field size of 2, 40000 is refused; stored in 16 bits it would have become -25536.
        if (x < lo || x > hi)
            throw DbError(QStringLiteral("%1 is out of range for field '%2' (%3 to %4)").arg(x).arg(f.FName).arg(lo).arg(hi));
        out = static_cast<int>(x);
        break;
    }
    case TFieldType::LargeInt: {
        qint64 x = 0;
        if (integralKey(v, x)) out = x;
        else { const qlonglong i = v.toLongLong(&ok); out = i; }
        break;
    }
    case TFieldType::Float:
        if (v.userType() == MoneyTypeId) out = as<Money>(v).toDouble();
        else { const double d = v.toDouble(&ok); out = d; }
        break;
    case TFieldType::Money:
        // Money passes unchanged, text is parsed without a detour through double, and doubles are
        // rounded by Money::fromDouble. Other types must hold a whole number.
        if (v.userType() == MoneyTypeId) out = v;
        else if (isText) {
            const auto m = Money::parse(as<QString>(v));
            ok = m.has_value();
            if (ok) out = QVariant::fromValue(*m);
        } else if (v.typeId() == QMetaType::Double) out = QVariant::fromValue(Money::fromDouble(as<double>(v)));
        else { qint64 x = 0; ok = integralKey(v, x); out = QVariant::fromValue(Money::fromInt(x)); }
        break;
    case TFieldType::String:
    case TFieldType::Memo:
        if (v.userType() == MoneyTypeId) out = as<Money>(v).toString(4);
        else if (v.typeId() == QMetaType::QByteArray) out = QString::fromUtf8(as<QByteArray>(v));
        else out = v.toString();
        break;
    case TFieldType::Date:
        // A date and time loses its time part; text must be an ISO date, so the result does not
        // depend on the user's locale.
        if (v.typeId() == QMetaType::QDateTime) out = v.toDateTime().date();
        else if (isText) { const QDate d = QDate::fromString(as<QString>(v).trimmed(), Qt::ISODate); ok = d.isValid(); out = d; }
        else { out = v.toDate(); ok = out.toDate().isValid(); }
        break;
    case TFieldType::Time:
        if (v.typeId() == QMetaType::QDateTime) out = v.toDateTime().time();
        else if (isText) { const QTime t = QTime::fromString(as<QString>(v).trimmed(), Qt::ISODate); ok = t.isValid(); out = t; }
        else { out = v.toTime(); ok = out.toTime().isValid(); }
        break;
    case TFieldType::DateTime:
        if (v.typeId() == QMetaType::QDate) out = v.toDate().startOfDay();
        else if (isText) { const QDateTime t = QDateTime::fromString(as<QString>(v).trimmed(), Qt::ISODate); ok = t.isValid(); out = t; }
        else { out = v.toDateTime(); ok = out.toDateTime().isValid(); }
        break;
    case TFieldType::Blob:
        // Text is stored as UTF-8, which is also how AsString reads a blob back.
        out = isText ? as<QString>(v).toUtf8() : v.toByteArray();
        break;
    default:
        out = v;
    }
    // Names the value as it was given, not the failed conversion, so the user recognises the
    // input.
    if (!ok) throw DbError(QStringLiteral("'%1' is not a valid value for field '%2'").arg(v.toString(), f.FName));
    return out;
}

