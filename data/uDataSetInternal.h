#pragma once
// Shared by the client dataset's own source files, never included elsewhere: the row storage
// and the value helpers that conversion, ordering and apply have in common.
#include "data/uClientDataSet.h"
#include "data/uRowStorage.h"
#include <QSqlQuery>

// A row's values in one block (data/uRowStorage.h), read and written through the layout.
struct TClientDataSet::TRowValues : TRowBlock {
    using TRowBlock::TRowBlock;
    TRowValues() = default;
};

struct TClientDataSet::TRowLayout : TRowShape {
    explicit TRowLayout(TRowShape s) : TRowShape(std::move(s)) {}
};

struct TClientDataSet::TRow {
    TRowValues Values;
    std::unique_ptr<TRowValues> Orig;  // as read, while a change is pending
    TUpdateStatus Status = TUpdateStatus::Unmodified;
    bool Dead = false;  // cancelled insert, or deleted and applied
    bool Logged = false;
};

namespace DataSetValues {

inline const int MoneyTypeId = qMetaTypeId<Money>();

inline bool isNullValue(const QVariant& v) { return !v.isValid() || v.isNull(); }

template <class T> inline const T& as(const QVariant& v) { return *static_cast<const T*>(v.constData()); }

// The driver's double for a scaled NUMERIC: the nearest ten-thousandth.
Money moneyFromDouble(double d);
// True when the driver's value of a money column may have lost digits (see LoadRows).
bool beyondDriverPrecision(const QVariant& v);
// sql with the given money columns as exact text in their places.
QString exactMoneySql(const QString& sql, int columns, const std::vector<int>& moneyCols);
// sql as a derived table filtered on fields = ? each.
QString wrapWhere(const QString& sql, const QString& alias, const QStringList& fields);

int compareValues(const QVariant& a, const QVariant& b, TFieldType t, bool ci);
bool sameValue(const QVariant& a, const QVariant& b, TFieldType t);
// One column of two rows compared as compareValues would, natively where the storage allows.
int compareCells(const TRowShape& shape, const TRowBlock& a, const TRowBlock& b, int column, TFieldType t, bool ci);
inline bool sameCell(const TRowShape& shape, const TRowBlock& a, const TRowBlock& b, int column, TFieldType t) {
    return compareCells(shape, a, b, column, t, false) == 0;
}
// The type a column's values have when they come from the driver or a field's setter.
int storedTypeOf(TFieldType t);
QMetaType metaTypeOf(TFieldType t);
bool keysEqual(const QVariantList& a, const QVariantList& b);
bool anyNull(const QVariantList& l);
bool integralKey(const QVariant& v, qint64& out);
qsizetype charCount(const QString& s);
// Refuses, by the field's name, a text longer than its column.
void checkTextFits(const TField& f, const QVariant& v);
// What the driver is handed for a value of a field of that type, and the marker it is bound through.
QVariant bindValue(TFieldType type, const QVariant& v);
QString paramMarker(TFieldType type);

}  // namespace DataSetValues

// What changed, as controls are told it: emitted at once, or remembered while they are disabled.
enum class TClientDataSet::TChange : int {
    State,        // stateChanged
    Opened,       // stateChanged, refreshed, scrolled
    Closed,       // stateChanged, refreshed
    Rows,         // refreshed, scrolled: rows or their order changed wholesale
    Refreshed,    // refreshed
    Scrolled,     // scrolled
    RowInserted,  // rowInserted(index)
    RowRemoved,   // rowRemoved(index)
    RowChanged,   // rowChanged(index); nothing for index -1
    RowMoved,     // rowMoved(index, current row): the current row was repositioned
    Field,        // fieldChanged(index), the lookup fields shown through it, rowChanged(current)
    Lookups,      // every lookup field, then refreshed: a lookup source changed
    RowsAppended, // rowsAppended(index, last row): rows read later joined the end of the view
};

// The rest of a partial read: the open cursor and what each column needs on the way in.
struct TClientDataSet::TFetch {
    QSqlQuery Query;
    std::vector<const TField*> ColField;  // per column; null: kept as the driver gives it
    std::vector<char> Convert;            // per column: through ConvertIn
    // Values other actions changed after the open, for rows not read yet (RefreshFieldAsRead):
    // the snapshot still holds the old ones.
    struct TLater { int KeyColumn; TFieldType KeyType; QVariant Key; int Column; QVariant Value; };
    std::vector<TLater> Later;
};
