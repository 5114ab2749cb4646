#pragma once
// Field metadata (SYS_OBJECT) and the column set of a record form's dataset: titles,
// visibility, formats, defaults, the default sort, and lookup columns fed by the program's
// shared lookup datasets.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <vector>

class TdmMain;
class TClientDataSet;
class TField;
class QSqlDatabase;

struct TSysObjectRow {
    int ID = 0;
    QString Field;
    QString Title;
    int Visible = 0;
    int Required = 0;
    int ReadOnly = 0;
    int CtrlFlag = 0;
    QString FormatStr;
    QVariant DefaultVal;  // null = no default
    QString LookupTable;
    QString ResultField;
    int OrderBy = 0;
    int LookupWidth = 0;
    int Udf = 0;
};

// The metadata rows of a table, ordered by FIELD.
std::vector<TSysObjectRow> ReadSysObject(const QSqlDatabase& db, const QString& tableName);
// Exact (case-sensitive) match on FIELD; null when none.
const TSysObjectRow* FindSysObject(const std::vector<TSysObjectRow>& rows, const QString& field);

struct TLookupField {
    QString BaseTableName;
    QString BaseFieldName;
    QString LookupFieldName;
    QString LookupTableName;
    QString LookupResultFields;
    QString LookupCDSComponentName;
};

// Select-list term of a lookup's shown text; resultColumn receives the column it is named as.
// Names are checked: a RESULTFIELD that is not a list of column names throws DbError.
QString LookupDisplayExpression(const QString& resultField, QString& resultColumn);
// "SELECT ID," + expression + " FROM " + table + " ORDER BY ID"
QString LookupCDSQuery(const QString& lookupTable, const QString& resultField, QString& resultColumn);
// The shared lookup dataset named keyField + "_LOOKUP_CDS", created and opened on first use.
TClientDataSet* GetLookupCDS(TdmMain& dm, const QString& keyField, const QString& lookupTable,
                             const QString& resultField, QString& resultColumn);
// Re-reads every shared lookup dataset whose entry has this base table.
// Re-reads every open shared lookup dataset over table, so a row just saved there shows at once
// wherever that table is looked up (a new bank in the receipts list, a quick-added customer).
void RefreshLookupsOfTable(const QString& table);
void RefreshLookupCDS(const std::vector<TLookupField>& lookups, const QString& baseTableName);
int GetLookupFieldIndexByLookupFieldName(const std::vector<TLookupField>& lookups, const QString& baseTable,
                                         const QString& lookupFieldName);

// What building a column set writes back into its record form.
struct TColumnSetTarget {
    std::vector<TLookupField>* Lookups = nullptr;  // appended to, never shrunk
    QString* OrderByField = nullptr;               // set from ORDERBY when empty
    QStringList* FilterTitles = nullptr;           // filter field lists (FillCondBoxes only)
    QStringList* FilterNames = nullptr;
    std::function<void()> DeleteGridLayout;        // DbChanged: the list grid's layout file goes
    std::function<void()> FilterLoad;              // FillCondBoxes: load the saved searches
};

// Builds the column set of a closed dataset whose command text is set: the data fields from the
// statement, then titles, visibility, defaults, formats and lookup columns from SYS_OBJECT.
void PopulateCDSWithLookupFields(TdmMain& dm, TClientDataSet& cds, const QString& tableName, bool fillCondBoxes,
                                 bool dbChanged, TColumnSetTarget& target);

// Columns never selected, shown or exported (secrets).
bool IsSecretColumn(const QString& tableName, const QString& field);
// The select list with secret columns left out: "*" becomes the table's column list without them.
QString SafeSelectList(const QSqlDatabase& db, const QString& tableName, const QString& selectList);

// Shown text of a field value: through the one display-mask formatter when the field carries a
// display format.
QString RecordDisplayText(const TField& f, const QVariant& v);
