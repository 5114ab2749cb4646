#pragma once
// The rules of the foreign-key lookup control and its pop-up list, without widgets: reading the
// lookup statement, the text shown for a key, the pop-up's rows, titles and widths, the search
// as the user types, picking a row and remembering column widths. The windows only show this.
#include "data/uClientDataSet.h"
#include <QRect>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

// What the control takes from its lookup statement.
struct TLookupSqlInfo {
    QString Table;       // the referenced table
    QStringList Fields;  // column names in order, upper case; [0] the ID, [1] the shown value
    QStringList Widths;  // pop-up column widths, one per field ("100" each)
    bool Ok() const { return !Table.isEmpty() && Fields.size() >= 2; }
};
// Upper case; the table is the first word after the first "FROM ", the columns the text between
// the first blank and the first " FROM", split at the commas.
TLookupSqlInfo ParseLookupSQL(const QString& lookupSql);

// "SELECT " + second column + "  FROM " + table + " WHERE " + first column + " = ?" (the key bound).
QString LookupTextSQL(const TLookupSqlInfo& info);
// The text shown for a key: empty for a null key or a row that is gone.
QString ReadLookupText(const QSqlDatabase& db, const TLookupSqlInfo& info, const QVariant& key);

// With the phonetic search on, ",PY(column)" for every column but the first goes just before the
// first " FROM" (any case); off, the statement is returned unchanged.
QString AddPYFieldsToSQL(const QString& sql, const QStringList& fields, bool pinyinOn);

// The rows of the pop-up list: the lookup statement's result, searched as the user types and
// picked from. Fields and widths are the control's own lists (shared, not copied).
class TPnFkeyLookup {
public:
    TPnFkeyLookup(const QSqlDatabase& db, const QString& lookupSql, const QString& lookupTable,
                  QStringList* fields, QStringList* widths);

    // Runs the statement (with the PY columns when pinyinOn), hides the ID and PY columns, reads
    // titles and widths, positions on keyId (>= 0) or applies searchText (keyId < 0).
    void OpenLookupDS(qint64 keyId, const QString& searchText, bool pinyinOn);
    // Titles and widths from SYS_OBJECT of the table; returns the total width (each column + 2,
    // the hidden ID included). A LOOKUPWIDTH above 639 gives 100.
    int GetColumnNames();
    // Filters the loaded rows: every string column but the ID (PY columns included) containing
    // the text, letter case ignored. Empty text or on == false shows every row.
    void ApplyFilter(const QString& text, bool on = true);
    // The filter as readable text (the search box's hint); empty without a filter.
    const QString& FilterExpression() const { return FFilterText; }
    int Count() const { return DS.RecordCount(); }
    QString CountText() const { return QLatin1Char('(') + QString::number(Count()) + QLatin1Char(')'); }

    // Values of the current row for the control's fields (ID first, PY columns left out).
    QVariantList SelectedRow() const;
    // Writes the current row into target: the key column gets the ID, dataField1 the further
    // columns by position. False when there is no row. Too many targets: the message, key only.
    bool ReturnSelection(TClientDataSet& target, const QString& keyField, const QString& dataField1,
                         const QString& popupName) const;
    // Writes LOOKUPWIDTH for every column whose width changed (gridWidths: one per field, -1 =
    // unknown); the shared widths follow.
    void SaveColumnWidth(const std::vector<int>& gridWidths);

    TClientDataSet DS;
    QStringList Titles;  // one per field
    int TotalWidth = 0;

private:
    QString FConnName;
    QString FLookupSql;
    QString FLookupTable;
    QStringList* FFields;
    QStringList* FWidths;
    QString FFilterText;
};

// Picking rules on their own: key := row[0]; dataField1 without a comma := row[1]; with commas,
// part i (not empty) := row[i + 1]. More parts than row columns after the ID: the message
// popupName + ".DataField1 (...) has more columns than lookup fields." and no further copy.
void ApplyLookupPick(TClientDataSet& target, const QString& keyField, const QString& dataField1,
                     const QVariantList& row, const QString& popupName);

// Where the pop-up goes: below the control, else above it, kept inside the work area. A width of
// 0 is the control's width (at least 60); a height of 0 is width x 10 / 16.
QRect PlaceLookupPopup(const QRect& ctrlScreenRect, int width, int height, const QRect& workArea);
