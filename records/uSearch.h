#pragma once
// Saved searches (SYS_FILTER rows) and the quick date filters of a record form, without
// widgets: the operator and combination lists, the translation of one or two conditions into a
// WHERE with bound values, the stored rows, and the status texts.
#include "data/uClientDataSet.h"
#include "records/uFieldMeta.h"
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class QSqlDatabase;
class TChildCore;

// A list text and what is stored and used for it.
struct TSearchChoice {
    QString Text;
    QString Value;
};
// "Contains" = LIKE ... "Less Than or Equals To" = <=, in list order.
const std::vector<TSearchChoice>& SearchOperators();
// "Above Condition Only" = IGNORE, "And Below Condition" = AND, "Or Below Condition" = OR.
const std::vector<TSearchChoice>& SearchCombinations();
inline const QString SearchIgnore = QStringLiteral("IGNORE");

struct TSearchCondition {
    QString Field;  // a column name or a lookup name (key column + "_LOOKUP")
    QString Sign;   // a stored operator
    QString Value;  // as typed
};

struct TSearch {
    TSearchCondition C1;
    QString AndOr = SearchIgnore;
    TSearchCondition C2;  // unused with IGNORE
};

// The fields a form offers: its hidden filter names and its lookup list.
struct TSearchFields {
    QString TableName;
    QStringList Names;
    std::vector<TLookupField> Lookups;
};

// The WHERE of a search. Values are bound as text and converted by the database, so a quote
// in a value stays a quote; fields, operators and the combination must come from the lists.
struct TSearchWhere {
    QString Sql;          // with CAST(? AS VARCHAR(500)) for every value
    QVariantList Binds;
    QString DisplayText;  // the same with the values written as literals, for messages
};
// Throws DbError for a field the form does not offer, an unknown operator or combination, or a
// lookup whose table or result columns are not plain names.
TSearchWhere BuildSearchWhere(const TSearch& search, const TSearchFields& fields);

inline const QString NoRecordFoundText = QStringLiteral("No record found");
inline const QString MismatchedTypeText = QStringLiteral("Error happend due to mismatched data type provided");

// Runs the search over the whole table (keeping the form's standing restriction). A statement
// the database refuses leaves the list closed and throws DbError with the query text and the
// database's message; no rows report "No record found". False when nothing was found.
bool SearchRecords(TChildCore& form, const TSearch& search);

// --- SYS_FILTER ---
struct TSysFilterRow {
    QString TableName, Name, Field1, Sign1, Value1, AndOr, Field2, Sign2, Value2;
    QDateTime Value1Date, Value2Date;
    int Value1Int = 0, Value2Int = 0, LoadOrder = 0, TreeViewId = 0;
    bool Value1Boolean = false, Value2Boolean = false, Enabled = true;
    double Value1Float = 0, Value2Float = 0;
};
void InsertSysFilter(const QSqlDatabase& db, const TSysFilterRow& row);
void DeleteSysFilter(const QSqlDatabase& db, const QString& tableName, const QString& name);
// The names of a table's saved searches in the order read.
QStringList SysFilterNames(const QSqlDatabase& db, const QString& tableName);
std::optional<TSysFilterRow> ReadSysFilter(const QSqlDatabase& db, const QString& tableName, const QString& name);
// A name taken, letter case ignored (asked of the table: another workstation may have saved it).
bool SysFilterNameTaken(const QSqlDatabase& db, const QString& tableName, const QString& name);
// A record-form search as stored: the current date and time, zeros, -9999, true flags.
TSysFilterRow SearchFilterRow(const QString& tableName, const QString& name, const TSearch& search,
                              const QDateTime& now = QDateTime::currentDateTime());
inline constexpr int FilterNameLength = 30;
inline const QString FilterNamePrompt = QStringLiteral("Please enter filter name");
inline const QString FilterExistsText = QStringLiteral("Mail filter already exists");
inline const QString Condition1EmptyText = QStringLiteral("Condition 1 cannot be empty");
inline const QString Condition2EmptyText = QStringLiteral("Condition 2 cannot be empty");

// --- Quick date filters and status texts ---
enum : int { QuickFilterNone = 500, QuickFilterToday = 501, QuickFilterWeek = 502, QuickFilterMonth = 503 };
// "Record Count: " + rows shown ("Record Count: " alone when closed).
QString RecordCountText(const TClientDataSet& ds);
// The count alone: "1234", or "256+" while the list is still reading.
QString RecordCountFigure(const TClientDataSet& ds);
// Puts the date filter of the tag (and the standing one) on the rows loaded; it stays when the
// dataset is opened again. Returns "Filtered By: " + description. also: a further row filter
// kept with it (the list's find box), not part of the description.
QString ApplyDateQuickFilter(TClientDataSet& ds, const QString& filterField, const QString& caption,
                             const QString& standingDesc, const TClientDataSet::FilterFunction& standing, int tag,
                             const QDate& today = QDate::currentDate(),
                             const TClientDataSet::FilterFunction& also = {});
// Rows where a visible text column (lookup names included) holds text, letter case ignored;
// matched in memory as plain text. Null for an empty text.
TClientDataSet::FilterFunction FindTextFilter(const TClientDataSet& ds, const QString& text);
