#pragma once
// User-defined fields without widgets: the kinds and their column types, the rules a field
// definition must pass, creating and deleting a field with its metadata, dictionary, print
// template and mail-merge rows (each in one transaction), the deletion checks, placement on a
// page, and the consistency check of metadata against the table's real columns.
#include "core/uSubscribers.h"
#include <QString>
#include <QStringList>
#include <vector>

class QSqlDatabase;
class TClientDataSet;
class TdmMain;

// --- Kinds ---
enum TUdfType { udfText = 0, udfMemo, udfNumeric, udfDate, udfCheckBox, udfDropDown, udfLookup, udfImage };
constexpr int UdfTypeCount = 8;
// "Text Field", "Memo Field", ...; empty for a kind outside 0-7.
QString GetUdfTypeName(int type);
// The wizard's choice text of a kind; empty outside 0-7.
QString GetUdfChoiceText(int type);
// " VARCHAR(30)", " DECIMAL(10,2)", " DATE", " BOOLINT", " ID ", " VARCHAR(200)"; empty outside 0-7.
QString UdfColumnType(int type, int size, int decimals);
// The tables a lookup field may point at.
const QStringList& UdfLookupTables();
// Page size defaults of a control: values below 1 stand for these.
constexpr int UdfDefaultWidth = 120;
constexpr int UdfDefaultHeight = 45;

inline const QString UdfInvalidTypeText = QStringLiteral("Invalid data type specified.");
inline const QString UdfNoFieldIdText = QStringLiteral("Cannot find field id in SYS_OBJECT.");
inline const QString UdfCaptionEmptyText = QStringLiteral("Caption cannot be empty");

// --- Definition rules ---
// The characters and form of a name (rules 1-3) plus what the database itself refuses in a
// column name (a leading digit, a reserved word, more characters than a name may have) and the
// names the program derives for its own columns (a "_LOOKUP" or "_" ending).
bool UdfFieldNameValid(const QSqlDatabase& db, const QString& fldName, QString& Err);
// The columns a window adds to table tbName's rows beside the table's own (calculated ones).
const QStringList& UdfProgramColumns(const QString& tbName);
// The wizard's check of a new field's name on table tbName: the rules above, not used by any
// field-metadata row (rule 4), not a column the table already has nor one a window adds.
bool UdfFieldValidate(TdmMain& dm, const QString& tbName, const QString& fldName, QString& Err);
// "Invalid field name: %s, error: %s, please enter a valid field name and try again."
QString UdfInvalidNameText(const QString& fldName, const QString& err);
// Size, decimals, default value and lookup of the row the wizard edits (rules 7-9).
bool UdfAttributesValid(TdmMain& dm, const TClientDataSet& cds, QString& Err);

// --- Print templates ---
// One band of a print template in which the table is used.
struct TUdfBand {
    int DocType = 0;
    QString DataTable, DataSet, GroupName;
};
// The bands of the templates the table is used in (templates that still exist).
std::vector<TUdfBand> UdfTemplateBands(const QSqlDatabase& db, const QString& tbName);
// A hidden field row at the band's top left in every template of the band's document type.
void insertUdfToDoTemplates(const QSqlDatabase& db, const std::vector<TUdfBand>& bands, const QString& pTitle,
                            const QString& pField, const QString& pFormat, qint64 pObjId, bool pWrap, bool pRightAdj);
void deleteUdfToDoTemplates(const QSqlDatabase& db, qint64 pObjId);

// --- Mail merge ---
bool tableNeededInMailMerge(const QString& tbName);
QString tableFieldDescWithBracket(const QString& tbName, const QString& fldTitle);
void insertOrUpdateUdfToMailMergeIfNeeded(const QSqlDatabase& db, const QString& tbName, const QString& fldName,
                                          const QString& capStr, const QString& fmtStr, bool isInsert);
void deleteUdfToMailMergeIfNeeded(const QSqlDatabase& db, const QString& tbName, const QString& fldName);

// --- Create and delete ---
// Opens cds on the SYS_OBJECT row of a new key and inserts it with the defaults of a new field
// on page sheetNo of tbName, placed below the page's last field (hCeiling: usable page height).
void NewUdfRow(TdmMain& dm, TClientDataSet& cds, const QString& tbName, int sheetNo, int hCeiling);
// Adds the column and writes metadata (the posted row of cds), dictionary, template and
// catalogue rows in one transaction. False with Err on any failure; then nothing stays.
bool createUDF(TdmMain& dm, TClientDataSet& cds, QString& Err, const QString& dropDownDesc, const QString& tbDesc,
               bool needPrint, const std::vector<TUdfBand>& templateQuery);
// Removes metadata, dictionary values and row, template and catalogue rows and the column in
// one transaction. False with Err on any failure; then nothing is removed.
bool deleteUDF(TdmMain& dm, qint64 id, QString& Err);

// --- Deletion checks ---
// True when nothing refers to the field; else Msg lists the saved searches and lookup fields.
bool UdfLinkedBy(const QSqlDatabase& db, qint64 id, const QString& tbName, const QString& fldName, QString& Msg);
// True when some rows hold a value; Msg is then the question to ask.
bool UdfValueCount(const QSqlDatabase& db, const QString& tbName, const QString& fldName, QString& Msg);

// --- Placement ---
struct TUdfPosition {
    int TabNo = 1;
    int Left = 16;
    int Top = 13;
};
TUdfPosition getUDFPosition(const QSqlDatabase& db, const QString& tbName, int tsNo, int hCeiling);
void saveUdfPosition(const QSqlDatabase& db, qint64 id, int left, int top, int width, int height);

// --- Page settings (SYS_TABLENO) ---
struct TUdfPages {
    bool Found = false;
    bool Shown[5] = {false, false, false, false, false};
    QString Names[5];
};
TUdfPages ReadUdfPages(const QSqlDatabase& db, const QString& tbName);
inline const QString UdfPageDefaultCaption = QStringLiteral("UserDefined");

// --- Schema changes and the datasets that read the table ---
// Every part that keeps datasets on a table closes them before its DDL and opens them again
// after it (also after a failure); the kind is the table. Changed: a field was created, deleted
// or re-laid out, so record forms of the table rebuild their columns and pages.
struct TUdfHooks {
    TSubscribers<void(const QString& table)> BeforeDdl;
    TSubscribers<void(const QString& table)> AfterDdl;
    TSubscribers<void(const QString& table)> Changed;
};
TUdfHooks& UdfHooks();

// --- Consistency ---
struct TUdfMismatch {
    qint64 Id = 0;
    QString Table, Field;
    bool ColumnMissing = false;  // metadata row without its column
    QString Expected, Actual;    // column types: from the metadata, in the table
    QString Text() const;
};
// The column's type as the kinds name it ("VARCHAR(30)", "DECIMAL(10,2)", "DATE", a domain by
// its name: "BOOLINT", "ID"), read from RDB$RELATION_FIELDS and RDB$FIELDS; empty when missing.
QString UdfColumnTypeInDatabase(const QSqlDatabase& db, const QString& table, const QString& field);
// Field-metadata rows whose column is missing or of another type than their kind says.
std::vector<TUdfMismatch> CheckUdfFields(const QSqlDatabase& db);
// Removes the metadata, dictionary, template and catalogue rows of fields whose column is
// missing, in one transaction; never drops a column. Returns the number of fields repaired.
int FixUdfFields(const QSqlDatabase& db);

// The columns a lookup field may show: the field-metadata rows of the looked-up table.
QStringList UdfLookupFieldChoices(const QSqlDatabase& db, const QString& table);
