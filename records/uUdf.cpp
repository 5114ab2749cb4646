/*
 * Adds user-defined columns to the program's tables and removes them again, keeping the field's
 * SYS_OBJECT row, drop-down dictionary, print templates and mail merge entries in step with the
 * real column. NewUdfRow prepares a row, createUDF validates and stores it, and deleteUDF undoes
 * that work. Both run their statements through RunTableChange, which closes datasets on the table,
 * commits everything in one transaction and reopens them. UdfLinkedBy and UdfValueCount are
 * questions to ask before a deletion, since deleteUDF asks neither. CheckUdfFields compares the
 * metadata with the database's own dictionary, and FixUdfFields removes metadata whose column is
 * gone.
 */
#include "records/uUdf.h"
#include "data/uApplyUnit.h"
#include "core/DbError.h"
#include "core/uDmMain.h"
#include "core/uLibProc.h"
#include "core/uTransaction.h"
#include "data/uClientDataSet.h"
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <functional>

// ---------------------------------------------------------------------------------------------
// Kinds
// ---------------------------------------------------------------------------------------------
QString GetUdfTypeName(int type) {
    // The array is indexed by the stored UDFTYPE number, so the order of the texts is part of the
    // data format. A new kind needs an entry here and in GetUdfChoiceText at the same position,
    // together with a larger UdfTypeCount. A number outside the range gives an empty string.
    static const char* names[] = {"Text Field", "Memo Field", "Numeric Field", "Date Field",
                                  "Check Box",  "Drop Down",  "Lookup Field",  "Image Link"};
    return type >= 0 && type < UdfTypeCount ? QString::fromLatin1(names[type]) : QString();
}

QString GetUdfChoiceText(int type) {
    static const char* texts[] = {
        "String Edit - Used for single-line free text edit",
        "Memo Edit - Used for multiple-line free text edit",
        "Numeric Edit - Used for numbers, values, money figures etc.",
        "Date Picker - Used for date selection",
        "Check Box - Used for true-or-false option selection",
        "Drop Down Box - Used for single value selection from a drop-down selection list",
        "Lookup Control - Used for value lookup from another table",
        "Image Link - Used to display an image of a linked image file"};
    return type >= 0 && type < UdfTypeCount ? QString::fromLatin1(texts[type]) : QString();
}

// Returns the text that createUDF puts straight behind the column name, hence the leading blank:
// AMOUNT with size 10 and 2 decimals becomes "AMOUNT DECIMAL(10,2)". An empty result means an
// unknown kind, and createUDF stops on it. CheckUdfFields compares the trimmed text with what
// ColumnTypeText reads back, so a change of type here makes existing columns show up as
// mismatches.
QString UdfColumnType(int type, int size, int decimals) {
    switch (type) {
    case udfText:
    case udfMemo:
    case udfDropDown: return QStringLiteral(" VARCHAR(%1)").arg(size);
    case udfNumeric: return QStringLiteral(" DECIMAL(%1,%2)").arg(size).arg(decimals);
    case udfDate: return QStringLiteral(" DATE");
    // BOOLEAN is a native type of Firebird 3, so the 0/1 domain of the database stands for it.
    case udfCheckBox: return QStringLiteral(" BOOLINT");
    // ID is the name of a domain here, not a column. ColumnTypeText reports a domain by its name,
    // so the two texts agree once CheckUdfFields has trimmed the blanks.
    case udfLookup: return QStringLiteral(" ID ");
    case udfImage: return QStringLiteral(" VARCHAR(200)");
    default: return {};
    }
}

// UdfAttributesValid accepts a lookup field only if its table is in this list. The comparison is
// case sensitive, so the names have to stay in upper case as they are stored.
const QStringList& UdfLookupTables() {
    static const QStringList t = {QStringLiteral("AR_ACCT"), QStringLiteral("AR_TRAN"), QStringLiteral("AR_TRANITEM"),
                                  QStringLiteral("IC_ITEM")};
    return t;
}

// ---------------------------------------------------------------------------------------------
// Definition rules
// ---------------------------------------------------------------------------------------------
namespace {
// The most characters a column name may have, as the database's own dictionary says.
// Read once per database: it is a property of the engine's dictionary.
int MaxNameLength(const QSqlDatabase& db) {
    // The key joins connection name and database name, so a connection name reused for another
    // database gets its own entry. The value stays for the life of the process.
    static QHash<QString, int> known;
    const QString key = db.connectionName() + QLatin1Char('|') + db.databaseName();
    if (auto it = known.constFind(key); it != known.constEnd()) return *it;
    QSqlQuery q = ExecSql(db, QStringLiteral("SELECT RDB$CHARACTER_LENGTH FROM RDB$FIELDS WHERE RDB$FIELD_NAME='RDB$FIELD_NAME'"));
    const int n = q.next() ? q.value(0).toInt() : 0;
    // Without a row, or with a length of zero or less, 31 is taken and remembered. A name of 31
    // characters then passes UdfFieldNameValid and one of 32 is refused.
    return known[key] = n > 0 ? n : 31;
}

// The database refuses a reserved word as a plain name: ask its parser, without running anything.
bool IsReservedWord(const QSqlDatabase& db, const QString& name) {
    // Preparing makes the server parse the statement without executing it. The name is pasted into
    // the text, so it may come here only after UdfFieldNameValid has limited it to letters, digits
    // and underscore. Any failure to prepare, whatever its cause, counts as a reserved word.
    QSqlQuery q(db);
    return !q.prepare(QStringLiteral("SELECT 1 AS ") + name + QStringLiteral(" FROM RDB$DATABASE"));
}

// The dictionary holds unquoted names in upper case and the comparison is exact, so table and
// field must already be in upper case.
bool ColumnExists(const QSqlDatabase& db, const QString& table, const QString& field) {
    QSqlQuery q = ExecSql(db,
                          QStringLiteral("SELECT 1 FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME=? AND RDB$FIELD_NAME=?"),
                          {table, field});
    return q.next();
}

QString Upper(const QVariant& v) { return v.toString().trimmed().toUpper(); }
}  // namespace

const QStringList& UdfProgramColumns(const QString& tbName) {
    // The invoice list's paid/overdue column (ArStatusField).
    static const QHash<QString, QStringList> columns = {{QStringLiteral("AR_TRAN"), {QStringLiteral("STATUS")}}};
    // The function returns a reference, so both the empty list and the map are static. A local
    // list would leave the caller with a dangling reference.
    static const QStringList none;
    const auto it = columns.constFind(tbName.trimmed().toUpper());
    return it == columns.constEnd() ? none : *it;
}

// Checks only the name itself, not whether it is taken; UdfFieldValidate adds that. The order
// matters: the tests that need no database come first, name[0] relies on the empty check, and the
// parser is asked only after the character check. Err is set on refusal and left alone on success.
bool UdfFieldNameValid(const QSqlDatabase& db, const QString& fldName, QString& Err) {
    const QString name = fldName.trimmed();
    if (name.isEmpty()) {
        Err = QStringLiteral("Field name cannot be empty");
        return false;
    }
    // This looks at the untrimmed text, so " AGE" is refused for its leading blank although the
    // trimmed name would pass.
    if (fldName.contains(QLatin1Char(' '))) {
        Err = QStringLiteral("Field name cannot contain any space");
        return false;
    }
    for (QChar c : name)
        if (!((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
              c == QLatin1Char('_'))) {
            Err = QStringLiteral("Field name contains invaid characters, please only use upper case \"A\"~\"Z\" or "
                                 "\"0\"~\"9\" or \"_\"");
            return false;
        }
    // What the rules above let through but the ALTER TABLE would refuse.
    if (!(name[0] >= QLatin1Char('A') && name[0] <= QLatin1Char('Z'))) {
        Err = QStringLiteral("Field name must start with a letter \"A\"~\"Z\"");
        return false;
    }
    const int maxLen = MaxNameLength(db);
    if (name.size() > maxLen) {
        Err = QStringLiteral("Field name cannot be longer than %1 characters").arg(maxLen);
        return false;
    }
    if (IsReservedWord(db, name)) {
        Err = QStringLiteral("Field name is a reserved word of the database");
        return false;
    }
    // Names the program makes beside the columns: a lookup field's text column is its name and
    // "_LOOKUP" (its dataset "_LOOKUP_CDS"), and the statements' working columns end in "_".
    for (const char* suffix : {"_LOOKUP", "_LOOKUP_CDS"})
        if (name.endsWith(QLatin1String(suffix))) {
            Err = QStringLiteral("Field name %1 ends in \"%2\", which the program keeps for the names of its lookup columns")
                      .arg(name, QLatin1String(suffix));
            return false;
        }
    if (name.endsWith(QLatin1Char('_'))) {
        Err = QStringLiteral("Field name %1 ends in \"_\", which the program keeps for the names of its working columns").arg(name);
        return false;
    }
    return true;
}

bool UdfFieldValidate(TdmMain& dm, const QString& tbName, const QString& fldName, QString& Err) {
    const QSqlDatabase db = dm.SQLConn_Main();
    if (!UdfFieldNameValid(db, fldName, Err)) return false;
    const QString name = fldName.trimmed();
    const QString table = tbName.trimmed().toUpper();
    // The condition names no table, so a field of that name registered for another table blocks it
    // as well. That is why the message proposes the table name as a prefix, for example AR_TRAN_
    // for a field of AR_TRAN.
    if (dm.SelectFieldWhere(QStringLiteral("FIELD"), QStringLiteral("SYS_OBJECT"),
                            {QStringLiteral("FIELD"), QLatin1Char('\\') + name})
            .toString() == name) {
        Err = QStringLiteral("Field name already been used in the database, (can try to add a pre-fix: %1 in front)")
                  .arg(QLatin1Char('"') + table + QStringLiteral("_\""));
        return false;
    }
    // A column can exist in the table without a SYS_OBJECT row, so the dictionary is asked
    // separately from the registered fields.
    if (ColumnExists(db, CheckSqlName(table), name)) {
        Err = QStringLiteral("Field name already exists as a column of table %1").arg(table);
        return false;
    }
    if (UdfProgramColumns(table).contains(name)) {
        Err = QStringLiteral("Field name %1 is the name of a column the program adds to table %2").arg(name, table);
        return false;
    }
    return true;
}

QString UdfInvalidNameText(const QString& fldName, const QString& err) {
    return QStringLiteral("Invalid field name: %1, error: %2, please enter a valid field name and try again.")
        .arg(fldName, err);
}

// Checks the settings that depend on the kind; the name is left to UdfFieldValidate. Date, check
// box and image fields have nothing to check and fall through to true, while a number outside the
// known kinds is refused by the last branch.
bool UdfAttributesValid(TdmMain& dm, const TClientDataSet& cds, QString& Err) {
    const int type = cds.Value(QStringLiteral("UDFTYPE")).toInt();
    const int size = cds.Value(QStringLiteral("UDFSIZE")).toInt();
    const int dec = cds.Value(QStringLiteral("UDFSIZEDECIMAL")).toInt();
    static const QString sizeText = QStringLiteral("Field size cannot be smaller than 0");
    if (type == udfText || type == udfMemo || type == udfDropDown) {
        if (size < 1) {
            Err = sizeText;
            return false;
        }
    } else if (type == udfNumeric) {
        if (size <= 0) {
            Err = sizeText;
            return false;
        }
        // The decimals are part of the total size, and equality is refused too: size 10 with 2
        // decimals passes, size 2 with 2 decimals does not.
        if (dec >= size) {
            Err = QStringLiteral("Field decimal points cannot be greater than field size");
            return false;
        }
        bool ok = false;
        // The C locale keeps the result independent of the user's regional settings, with the
        // point as decimal mark. An empty default does not convert, so a numeric field must be
        // given one, if only 0.
        QLocale::c().toDouble(cds.Value(QStringLiteral("DEFAULTVAL")).toString().trimmed(), &ok);
        if (!ok) {
            Err = QStringLiteral("Default value is not a valid numeric value");
            return false;
        }
    } else if (type == udfLookup) {
        const QString table = cds.Value(QStringLiteral("LOOKUPTABLE")).toString().trimmed();
        if (table.isEmpty() || !UdfLookupTables().contains(table)) {
            Err = QStringLiteral("Invalid lookup table");
            return false;
        }
        if (!dm.validateLookupField(table, cds.Value(QStringLiteral("RESULTFIELD")).toString().trimmed())) {
            Err = QStringLiteral("Invalid lookup field");
            return false;
        }
    } else if (type < 0 || type >= UdfTypeCount) {
        Err = UdfInvalidTypeText;
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Print templates
// ---------------------------------------------------------------------------------------------
std::vector<TUdfBand> UdfTemplateBands(const QSqlDatabase& db, const QString& tbName) {
    // Inner join: fields left behind by a deleted template have no document type to copy into.
    QSqlQuery q = ExecSql(db, QStringLiteral("SELECT DISTINCT T.DOCTYPE,F.DATATABLE,F.DATASET,F.GROUPNAME FROM "
                                             "SO_DOTEMPLATEFIELD F JOIN SO_DOTEMPLATE T ON T.ID=F.SO_DOTEMPLATE_ID "
                                             "WHERE F.DATATABLE=? AND F.DATASET<>'' AND T.DOCTYPE IS NOT NULL "
                                             "ORDER BY 2 ASC, 4 DESC"),
                          {tbName.trimmed().toUpper()});
    // DISTINCT gives one band per document type, table, dataset and group, however many templates
    // share it. insertUdfToDoTemplates spreads each band over the templates again, so duplicates
    // here would put the field into a template more than once.
    std::vector<TUdfBand> out;
    while (q.next())
        out.push_back({q.value(0).toInt(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()});
    return out;
}

void insertUdfToDoTemplates(const QSqlDatabase& db, const std::vector<TUdfBand>& bands, const QString& pTitle,
                            const QString& pField, const QString& pFormat, qint64 pObjId, bool pWrap, bool pRightAdj) {
    // One execution adds a row to every template of the document type: with three templates of
    // that type, a single band writes three rows. Firebird cannot derive the type of a bare
    // parameter in a select list, hence the casts. They also set the limits, so a title longer
    // than 200 characters raises an error and takes the whole table change back.
    static const QString sql = QStringLiteral(
        "INSERT INTO SO_DOTEMPLATEFIELD (SO_DOTEMPLATE_ID, GROUPNAME, ORDERINGROUP, TITLE, DATASET, DATATABLE, "
        "DATAFIELD, VISIBLE,\"LEFT\", TOP, WORDWRAP, RIGHTADJ, FORMATSTR, SYS_OBJECT_ID) "
        "SELECT ID, CAST(? AS VARCHAR(20)), CAST(? AS INTEGER), CAST(? AS VARCHAR(200)), CAST(? AS VARCHAR(20)), "
        "CAST(? AS VARCHAR(40)), CAST(? AS VARCHAR(40)), CAST(? AS INTEGER), CAST(? AS INTEGER), CAST(? AS INTEGER), "
        "CAST(? AS INTEGER), CAST(? AS INTEGER), CAST(? AS VARCHAR(50)), CAST(? AS INTEGER) "
        "FROM SO_DOTEMPLATE WHERE DOCTYPE=?");
    // The values follow the order of the placeholders, with the document type last for the WHERE.
    // The field starts with VISIBLE 0 at position 0,0, so adding it does not alter existing
    // printouts. An empty format is stored as null. The SYS_OBJECT id written here is what
    // deleteUdfToDoTemplates later finds the rows by.
    for (const TUdfBand& b : bands)
        ExecSql(db, sql,
                {b.GroupName, 999, pTitle, b.DataSet, b.DataTable, pField, 0, 0, 0, BoolToInt(pWrap),
                 BoolToInt(pRightAdj), pFormat.isEmpty() ? QVariant() : QVariant(pFormat), pObjId, b.DocType});
}

void deleteUdfToDoTemplates(const QSqlDatabase& db, qint64 pObjId) {
    ExecSql(db, QStringLiteral("DELETE FROM SO_DOTEMPLATEFIELD WHERE SYS_OBJECT_ID=?"), {pObjId});
}

// ---------------------------------------------------------------------------------------------
// Mail merge
// ---------------------------------------------------------------------------------------------
bool tableNeededInMailMerge(const QString& tbName) {
    // The insert, update and delete of mail merge rows all pass this gate. It compares exactly, so
    // the table name must come in upper case. A table added here also needs its prefix in
    // tableFieldDescWithBracket, otherwise its caption is the bare title in brackets.
    return tbName == QLatin1String("AR_ACCT") || tbName == QLatin1String("AP_ACCT") || tbName == QLatin1String("AR_TRAN");
}

QString tableFieldDescWithBracket(const QString& tbName, const QString& fldTitle) {
    if (tbName == QLatin1String("AR_ACCT")) return QStringLiteral("[Customer.") + fldTitle + QLatin1Char(']');
    if (tbName == QLatin1String("AP_ACCT")) return QStringLiteral("[Supplier.") + fldTitle + QLatin1Char(']');
    if (tbName == QLatin1String("AR_TRAN")) return QStringLiteral("[Invoice.") + fldTitle + QLatin1Char(']');
    return QLatin1Char('[') + fldTitle + QLatin1Char(']');
}

void insertOrUpdateUdfToMailMergeIfNeeded(const QSqlDatabase& db, const QString& tbName, const QString& fldName,
                                          const QString& capStr, const QString& fmtStr, bool isInsert) {
    if (!tableNeededInMailMerge(tbName)) return;
    const QVariant fmt = fmtStr.isEmpty() ? QVariant() : QVariant(fmtStr);
    // The caption is rebuilt from the title for inserts and updates alike: title Region on AR_TRAN
    // gives "[Invoice.Region]". An update finds its row by table and column name, so it can follow
    // a changed title or format but not a changed column name.
    const QString caption = tableFieldDescWithBracket(tbName, capStr);
    if (isInsert)
        ExecSql(db,
                QStringLiteral("INSERT INTO SYS_MAILMERGE (TABLENAME, KEYFIELD, VALFIELD, CAPTION, LOADORDER, NEEDLOOKUP, "
                               "LOOKUPTABLE, LOOKUPKEYFIELD, LOOKUPVALFIELD, MULTILINE, FORMATSTR) "
                               "VALUES (?,?,?,?,?,?,?,?,?,?,?)"),
                {tbName, QStringLiteral("ID"), fldName, caption, 50, 0, QString(), QString(), QString(), 0, fmt});
    else
        ExecSql(db, QStringLiteral("UPDATE SYS_MAILMERGE SET CAPTION=?, FORMATSTR=? WHERE TABLENAME=? AND VALFIELD=?"),
                {caption, fmt, tbName, fldName});
}

void deleteUdfToMailMergeIfNeeded(const QSqlDatabase& db, const QString& tbName, const QString& fldName) {
    if (!tableNeededInMailMerge(tbName)) return;
    ExecSql(db, QStringLiteral("DELETE FROM SYS_MAILMERGE WHERE TABLENAME=? AND VALFIELD=?"), {tbName, fldName});
}

// The dictionary rows of a drop-down field and their values. IN: a table and field may carry
// more than one dictionary row.
static void DeleteUdfDictionary(const QSqlDatabase& db, const QString& table, const QString& field) {
    // The values go first because they are found through their SYS_DICT rows. In the other order
    // the subquery would find nothing and the values would stay behind.
    ExecSql(db, QStringLiteral("DELETE FROM SYS_DICTVAL WHERE DICTID IN (SELECT ID FROM SYS_DICT WHERE TABLENAME=? AND FIELD=?)"),
            {table, field});
    ExecSql(db, QStringLiteral("DELETE FROM SYS_DICT WHERE TABLENAME=? AND FIELD=?"), {table, field});
}

// ---------------------------------------------------------------------------------------------
// Schema changes
// ---------------------------------------------------------------------------------------------
TUdfHooks& UdfHooks() {
    // There is one set of hooks for the whole program, created on first use. BeforeDdl and
    // AfterDdl bracket each table change, and Changed follows only when the change was committed.
    static TUdfHooks hooks;
    return hooks;
}

namespace {
bool ReadsTable(const QString& sql, const QString& table) {
    // The name must directly follow FROM or JOIN and be ended by a blank, a comma, a closing
    // bracket or the end of the text. So a search for AR_TRAN matches "FROM AR_TRAN T" but not
    // "FROM AR_TRANITEM". The name is escaped so that no character of it acts as a pattern.
    const QRegularExpression re(QStringLiteral("\\b(FROM|JOIN)\\s+\"?%1\"?(\\s|$|,|\\))").arg(QRegularExpression::escape(table)),
                                QRegularExpression::CaseInsensitiveOption);
    return re.match(sql).hasMatch();
}

// Firebird refuses DDL on a table that statements of the program hold: every dataset on the
// table is closed for the change and opened again after it, whatever its outcome.
class TDdlHold {
public:
    explicit TDdlHold(const QString& table) : FTable(table) {
        UdfHooks().BeforeDdl.Call(FTable, FTable);
        // Only datasets in browse state are closed, because closing one during an edit or insert
        // would drop the row being entered. The pointers are kept without ownership, so these
        // datasets must outlive the hold.
        for (TClientDataSet* ds : TLookupRegistry::Instance().All())
            if (ds->Active() && ds->State() == TDataSetState::Browse && ReadsTable(ds->CommandText(), FTable)) {
                ds->Close();
                FClosed.push_back(ds);
            }
    }
    // Opens them again; a failure here is told after the change's own outcome.
    void Release(QString& err) {
        // RunTableChange calls this itself and the destructor calls it again. The flag turns the
        // second call into nothing, so datasets are not opened twice and AfterDdl runs once.
        if (FReleased) return;
        FReleased = true;
        for (TClientDataSet* ds : FClosed) {
            // Each dataset has its own try, so one that cannot be opened does not keep the rest
            // closed. Only the first message is kept, and a text already in err, such as the error
            // of the change itself, is not overwritten.
            try {
                ds->Open();
            } catch (const std::exception& e) {
                if (err.isEmpty()) err = QString::fromStdString(e.what());
            }
        }
        try {
            UdfHooks().AfterDdl.Call(FTable, FTable);
        } catch (const std::exception& e) {
            if (err.isEmpty()) err = QString::fromStdString(e.what());
        }
    }
    // Covers the ways out that skip the explicit release. Release catches standard exceptions
    // itself, which matters because an exception leaving a destructor ends the program.
    ~TDdlHold() {
        QString ignored;
        Release(ignored);
    }

private:
    QString FTable;
    std::vector<TClientDataSet*> FClosed;
    bool FReleased = false;
};

QString ErrorText(const std::exception& e) {
    // EAbort gets a fixed text in place of its own message, so the test has to come before the
    // general case.
    if (dynamic_cast<const EAbort*>(&e)) return QStringLiteral("Operation aborted");
    return QString::fromStdString(e.what());
}

// A change of the table's columns with everything that goes with it: one transaction, the
// datasets on the table held, rolled back whole on any error (a failed commit included).
bool RunTableChange(const QSqlDatabase& db, const QString& table, const std::function<void(TApplyUnit&)>& work,
                    QString& Err) {
    // The hold is declared outside the try and the unit inside it. The unit is therefore gone,
    // committed or rolled back, before the datasets reopen on either path. Opening them while the
    // transaction was still pending could bring back the very locks the hold is there to avoid.
    TDdlHold hold(table);
    try {
        TApplyUnit unit(db);
        work(unit);
        // Firebird applies DDL at commit, where some of its checks run: a failed commit is the failure.
        unit.commit();
    } catch (const std::exception& e) {
        Err = ErrorText(e);
        hold.Release(Err);
        return false;
    }
    // At this point the change is committed, so a dataset that fails to reopen does not turn the
    // result into false; its message stays in this local string. Changed is called after the
    // reopening, so its listeners find the datasets in their normal state again.
    QString reopen;
    hold.Release(reopen);
    UdfHooks().Changed.Call(table, table);
    return true;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Create and delete
// ---------------------------------------------------------------------------------------------
void NewUdfRow(TdmMain& dm, TClientDataSet& cds, const QString& tbName, int sheetNo, int hCeiling) {
    // The key is drawn first because the default names are built from it: key 57 gives the column
    // FIELD57 and the title Field57. The position is worked out from the fields already saved on
    // that sheet.
    const QString table = tbName.trimmed().toUpper();
    const qint64 key = dm.GetTableNextKey(QStringLiteral("SYS_OBJECT"));
    const TUdfPosition pos = getUDFPosition(dm.SQLConn_Main(), table, sheetNo, hCeiling);
    cds.Close();
    cds.SetConnection(dm.SQLConn_Main());
    // The query asks for the new key, which should match no row yet; it is opened to get the
    // columns of SYS_OBJECT for the append. The row stays in the dataset, and the database sees it
    // only when createUDF applies it.
    cds.SetCommandText(QStringLiteral("SELECT * FROM SYS_OBJECT WHERE ID=?"));
    cds.SetParams({key});
    cds.SetUpdateTable(QStringLiteral("SYS_OBJECT"));
    cds.SetKeyFields({QStringLiteral("ID")});
    cds.SetUpdateMode(TUpdateMode::WhereKey);
    cds.Open();
    cds.Append();
    const QString id = QString::number(key);
    // UDFHEIGHT is not set here. getUDFPosition puts the default in place of a missing height when
    // this row later serves as the last one on the sheet.
    const std::pair<const char*, QVariant> values[] = {
        {"ID", key},          {"OBJECT", table},       {"FIELD", QStringLiteral("FIELD") + id},
        {"TITLE", QStringLiteral("Field") + id},       {"UDF", 1},
        {"UDFTYPE", 0},       {"VISIBLE", 1},          {"READONLY", 0},
        {"REQUIRED", 0},      {"UDFPRINT", 1},         {"UDFSHEETNO", sheetNo},
        {"UDFTABNO", pos.TabNo}, {"UDFLEFT", pos.Left}, {"UDFTOP", pos.Top},
        {"UDFWIDTH", UdfDefaultWidth}};
    for (const auto& [name, v] : values) cds.SetValue(QLatin1String(name), v);
}

bool createUDF(TdmMain& dm, TClientDataSet& cds, QString& Err, const QString& dropDownDesc, const QString& tbDesc,
               bool needPrint, const std::vector<TUdfBand>& templateQuery) {
    Err.clear();
    const QSqlDatabase db = dm.SQLConn_Main();
    try {
        // A row still being edited is posted first, so the values read below and the row applied
        // at the end are the ones the user entered.
        if (cds.State() == TDataSetState::Edit || cds.State() == TDataSetState::Insert) cds.Post();
        const int type = cds.Value(QStringLiteral("UDFTYPE")).toInt();
        const QString colType = UdfColumnType(type, cds.Value(QStringLiteral("UDFSIZE")).toInt(),
                                              cds.Value(QStringLiteral("UDFSIZEDECIMAL")).toInt());
        if (colType.isEmpty()) {
            Err = UdfInvalidTypeText;
            return false;
        }
        const QString table = Upper(cds.Value(QStringLiteral("OBJECT")));
        const QString field = cds.Value(QStringLiteral("FIELD")).toString().trimmed();
        CheckSqlName(table);
        // Checked again here, before anything is written: the wizard's check may be old.
        if (!UdfFieldValidate(dm, table, field, Err)) {
            Err = UdfInvalidNameText(field, Err);
            return false;
        }
        const QString title = cds.Value(QStringLiteral("TITLE")).toString();
        const QString format = cds.Value(QStringLiteral("FORMATSTR")).toString();
        const qint64 id = cds.Value(QStringLiteral("ID")).toLongLong();

        return RunTableChange(
            db, table,
            [&](TApplyUnit& unit) {
                // Names cannot be bound as parameters in DDL, so they are joined into the text.
                // The table has passed CheckSqlName and the field UdfFieldValidate before this
                // point, and neither may be skipped.
                ExecSql(db, QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD ") + field + colType);
                if (type == udfDropDown) {
                    const qint64 key = dm.GetTableNextKey(QStringLiteral("SYS_DICT")) + 100;
                    ExecSql(db, QStringLiteral("INSERT INTO SYS_DICT (ID,NAME,TABLENAME,FIELD) VALUES (?,?,?,?)"),
                            {key, dropDownDesc + QStringLiteral(" - ") + title, table, field});
                }
                // A memo field is set to wrap and a numeric one to align right. With title Region
                // and description Invoice the template title becomes "Invoice.UDF.Region".
                if (needPrint)
                    insertUdfToDoTemplates(db, templateQuery, tbDesc + QStringLiteral(".UDF.") + title, field, format, id,
                                           type == udfMemo, type == udfNumeric);
                insertOrUpdateUdfToMailMergeIfNeeded(db, table, field, title, format, true);
                // The SYS_OBJECT row is written in the same unit as the column, so a failure
                // leaves neither a column without metadata nor metadata without a column.
                unit.Apply(cds);
            },
            Err);
    } catch (const std::exception& e) {
        // Catches what is thrown before the table change has its own handler, such as a failing
        // Post or a refused table name. Callers get false and a text instead of an exception.
        Err = ErrorText(e);
        return false;
    }
}

bool deleteUDF(TdmMain& dm, qint64 id, QString& Err) {
    Err.clear();
    const QSqlDatabase db = dm.SQLConn_Main();
    try {
        QString table, field;
        int type = 0, print = 0;
        {
            QSqlQuery q = ExecSql(db, QStringLiteral("SELECT ID,OBJECT,FIELD,UDFTYPE,UDFPRINT FROM SYS_OBJECT WHERE UDF=1 AND ID=?"),
                                  {id});
            if (!q.next()) {
                Err = UdfNoFieldIdText;
                return false;
            }
            table = Upper(q.value(1));
            field = q.value(2).toString().trimmed();
            type = q.value(3).toInt();
            print = q.value(4).toInt();
        }
        CheckSqlName(table);
        CheckSqlName(field);
        return RunTableChange(
            db, table,
            [&](TApplyUnit&) {
                // The metadata and the column go in one transaction: if Firebird refuses to drop
                // the column, for instance because another object depends on it, the deleted rows
                // come back as well. Dictionary and template rows are removed only for fields
                // whose type and print flag call for them.
                ExecSql(db, QStringLiteral("DELETE FROM SYS_OBJECT WHERE UDF=1 AND ID=?"), {id});
                if (type == udfDropDown) DeleteUdfDictionary(db, table, field);
                if (print == 1) deleteUdfToDoTemplates(db, id);
                deleteUdfToMailMergeIfNeeded(db, table, field);
                ExecSql(db, QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" DROP ") + field);
            },
            Err);
    } catch (const std::exception& e) {
        Err = ErrorText(e);
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Deletion checks
// ---------------------------------------------------------------------------------------------
bool UdfLinkedBy(const QSqlDatabase& db, qint64 id, const QString& tbName, const QString& fldName, QString& Msg) {
    // The heading is written before anything is known, so Msg is filled even when nothing was
    // found. The result is true when no link exists and false when there is one; read Msg only on
    // false.
    Msg = QStringLiteral("Cannot delete this user defined field, it is being linked by\r");
    bool linked = false;
    QSqlQuery f = ExecSql(db, QStringLiteral("SELECT TABLENAME,NAME FROM SYS_FILTER WHERE TABLENAME=? AND (FIELD1=? OR FIELD2=?)"),
                          {tbName, fldName, fldName});
    while (f.next()) {
        linked = true;
        Msg += QStringLiteral("\r Self-defined Search: ") + f.value(0).toString() + QStringLiteral(" (") +
               f.value(1).toString() + QLatin1Char(')');
    }
    // M is the field to be deleted and D a field that shows it through a lookup. A match needs
    // both the lookup table and the result field, so lookups on other fields of the same table do
    // not count.
    QSqlQuery l = ExecSql(db, QStringLiteral("SELECT D.OBJECT,D.FIELD,D.TITLE FROM SYS_OBJECT M, SYS_OBJECT D WHERE "
                                             "M.OBJECT=D.LOOKUPTABLE AND M.FIELD=D.RESULTFIELD AND M.ID=? "
                                             "ORDER BY D.OBJECT,D.FIELD"),
                          {id});
    while (l.next()) {
        linked = true;
        Msg += QStringLiteral("\r UDF Lookup Field: ") + l.value(0).toString() + QLatin1Char('.') + l.value(1).toString() +
               QStringLiteral(" (") + l.value(2).toString() + QLatin1Char(')');
    }
    return !linked;
}

// Returns true when the column holds values, with the question for the user in Msg; on false Msg
// is left untouched. Only null counts as empty, so a record with an empty string is included. Both
// names go into the text of the query and pass CheckSqlName first.
bool UdfValueCount(const QSqlDatabase& db, const QString& tbName, const QString& fldName, QString& Msg) {
    const QString table = CheckSqlName(tbName.trimmed().toUpper());
    const QString field = CheckSqlName(fldName.trimmed());
    QSqlQuery q = ExecSql(db, QStringLiteral("SELECT COUNT(%1) AS CT FROM %2 WHERE %1 IS NOT NULL").arg(field, table));
    const qint64 ct = q.next() ? q.value(0).toLongLong() : 0;
    if (ct <= 0) return false;
    Msg = QStringLiteral("This UDF field has value(s) in %1 record(s), are you sure to delete?").arg(ct);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Placement
// ---------------------------------------------------------------------------------------------
TUdfPosition getUDFPosition(const QSqlDatabase& db, const QString& tbName, int tsNo, int hCeiling) {
    TUdfPosition p;
    QSqlQuery q = ExecSql(db, QStringLiteral("SELECT UDFLEFT,UDFTOP,UDFHEIGHT,UDFTABNO,UDFWIDTH FROM SYS_OBJECT WHERE "
                                             "OBJECT=? AND UDF=1 AND UDFSHEETNO=? ORDER BY UDFLEFT, UDFTOP"),
                          {tbName.trimmed().toUpper(), tsNo});
    bool any = false;
    int left = 0, top = 0, height = 0, tab = 0, width = 0;
    // The loop keeps the last row only. Sorted by left and then top, that is the lowest field of
    // the rightmost column, and the new field goes after it. The tab number also continues from
    // this row, not from the highest one on the sheet.
    while (q.next()) {
        any = true;
        left = q.value(0).toInt();
        top = q.value(1).toInt();
        height = q.value(2).toInt();
        tab = q.value(3).toInt();
        width = q.value(4).toInt();
    }
    if (!any) return p;
    // A field never laid out carries no size: it stands at the default one.
    if (height < 1) height = UdfDefaultHeight;
    if (width < 1) width = UdfDefaultWidth;
    p.TabNo = tab + 1;
    p.Left = left;
    // With the last field at left 10, top 100, height 20 and width 150, the next top is 125. Under
    // a ceiling of 300 the field goes to 10,125; under a ceiling of 120 it starts a new column at
    // left 165, top 13. The ceiling is compared with the top of the new field, not with its bottom
    // edge.
    if (top + height + 5 > hCeiling) {
        // A new column right of the last one, not on top of it.
        p.Left = left + width + 5;
        p.Top = 13;
    } else {
        p.Top = top + height + 5;
    }
    return p;
}

void saveUdfPosition(const QSqlDatabase& db, qint64 id, int left, int top, int width, int height) {
    // Negative coordinates become 0 and a width or height of 0 or less becomes the default, so a
    // stored layout always has a usable size.
    ExecSql(db, QStringLiteral("UPDATE SYS_OBJECT SET UDFLEFT=?,UDFTOP=?,UDFWIDTH=?,UDFHEIGHT=? WHERE ID=?"),
            {std::max(0, left), std::max(0, top), width <= 0 ? UdfDefaultWidth : width,
             height <= 0 ? UdfDefaultHeight : height, id});
}

TUdfPages ReadUdfPages(const QSqlDatabase& db, const QString& tbName) {
    TUdfPages p;
    QSqlQuery q = ExecSql(db, QStringLiteral("SELECT UDF1,UDF2,UDF3,UDF4,UDF5,UDF1NAME,UDF2NAME,UDF3NAME,UDF4NAME,UDF5NAME "
                                             "FROM SYS_TABLENO WHERE TABLENAME=?"),
                          {tbName});
    if (!q.next()) return p;
    p.Found = true;
    // The select lists the five flags first and the five names after them, so page i has its name
    // at column 5 + i: UDF3 is column 2 and UDF3NAME column 7. A null flag counts as not shown.
    // Without a row for the table, Found is not set.
    for (int i = 0; i < 5; ++i) {
        p.Shown[i] = !q.value(i).isNull() && q.value(i).toInt() == 1;
        p.Names[i] = q.value(5 + i).toString();
    }
    return p;
}

// ---------------------------------------------------------------------------------------------
// Consistency
// ---------------------------------------------------------------------------------------------
namespace {
// The column's type as the field kinds name it: a domain of the database by its name.
QString ColumnTypeText(const QSqlDatabase& db, const QString& table, const QString& field, bool& exists) {
    QSqlQuery q = ExecSql(db, QStringLiteral(
        "SELECT TRIM(R.RDB$FIELD_SOURCE), F.RDB$FIELD_TYPE, F.RDB$FIELD_SUB_TYPE, F.RDB$CHARACTER_LENGTH, "
        "F.RDB$FIELD_PRECISION, F.RDB$FIELD_SCALE FROM RDB$RELATION_FIELDS R JOIN RDB$FIELDS F ON "
        "F.RDB$FIELD_NAME=R.RDB$FIELD_SOURCE WHERE R.RDB$RELATION_NAME=? AND R.RDB$FIELD_NAME=?"),
        {table, field});
    exists = q.next();
    if (!exists) return {};
    const QString source = q.value(0).toString();
    // A column declared with a plain type gets a domain made by Firebird whose name starts with
    // RDB$. Any other source is a domain of the database, and its name is the answer, for example
    // BOOLINT.
    if (!source.startsWith(QLatin1String("RDB$"))) return source;
    const int type = q.value(1).toInt(), sub = q.value(2).toInt(), scale = q.value(5).toInt();
    if (type == 37) return QStringLiteral("VARCHAR(%1)").arg(q.value(3).toInt());
    if (type == 14) return QStringLiteral("CHAR(%1)").arg(q.value(3).toInt());
    if (type == 12) return QStringLiteral("DATE");
    // Firebird stores fixed-point numbers as scaled integers with a negative scale: DECIMAL(10,2)
    // has scale -2 and is shown with 2. The subtype test catches DECIMAL(10,0), whose scale is 0
    // and which would otherwise be reported as a plain integer type.
    if ((type == 7 || type == 8 || type == 16) && (sub > 0 || scale < 0))
        return QStringLiteral("%1(%2,%3)").arg(sub == 1 ? QStringLiteral("NUMERIC") : QStringLiteral("DECIMAL"))
            .arg(q.value(4).toInt()).arg(-scale);
    switch (type) {
    case 7: return QStringLiteral("SMALLINT");
    case 8: return QStringLiteral("INTEGER");
    case 16: return QStringLiteral("BIGINT");
    case 27: return QStringLiteral("DOUBLE PRECISION");
    case 35: return QStringLiteral("TIMESTAMP");
    case 261: return QStringLiteral("BLOB");
    default: return QStringLiteral("TYPE %1").arg(type);
    }
}
}  // namespace

QString UdfColumnTypeInDatabase(const QSqlDatabase& db, const QString& table, const QString& field) {
    bool exists = false;
    return ColumnTypeText(db, table, field, exists);
}

QString TUdfMismatch::Text() const {
    if (ColumnMissing)
        return QStringLiteral("%1.%2 (ID %3): the column is missing").arg(Table, Field).arg(Id);
    return QStringLiteral("%1.%2 (ID %3): the column is %4, the field metadata says %5").arg(Table, Field).arg(Id).arg(Actual, Expected);
}

// Only reads and reports. A field is listed when its column is missing or when the type text
// differs, for example a DECIMAL(12,2) column whose metadata says size 10 and 2 decimals. An
// unknown kind has an empty expected type, so it is listed too.
std::vector<TUdfMismatch> CheckUdfFields(const QSqlDatabase& db) {
    std::vector<TUdfMismatch> out;
    QSqlQuery q = ExecSql(db, QStringLiteral("SELECT ID,OBJECT,FIELD,UDFTYPE,UDFSIZE,UDFSIZEDECIMAL FROM SYS_OBJECT "
                                             "WHERE UDF=1 ORDER BY OBJECT,FIELD"));
    while (q.next()) {
        TUdfMismatch m;
        m.Id = q.value(0).toLongLong();
        m.Table = Upper(q.value(1));
        m.Field = q.value(2).toString().trimmed();
        bool exists = false;
        m.Actual = ColumnTypeText(db, m.Table, m.Field, exists);
        m.Expected = UdfColumnType(q.value(3).toInt(), q.value(4).toInt(), q.value(5).toInt()).trimmed();
        if (!exists) {
            m.ColumnMissing = true;
            out.push_back(m);
        } else if (m.Actual != m.Expected) {
            out.push_back(m);
        }
    }
    return out;
}

int FixUdfFields(const QSqlDatabase& db) {
    TTransaction tr(db);
    int fixed = 0;
    // The list is complete before the first delete, so the deletes do not disturb the check. Only
    // missing columns are handled; a differing type is skipped and stays in the report of
    // CheckUdfFields. The table itself is not altered, so no TDdlHold is needed.
    for (const TUdfMismatch& m : CheckUdfFields(db)) {
        if (!m.ColumnMissing) continue;
        ExecSql(db, QStringLiteral("DELETE FROM SYS_OBJECT WHERE UDF=1 AND ID=?"), {m.Id});
        DeleteUdfDictionary(db, m.Table, m.Field);
        deleteUdfToDoTemplates(db, m.Id);
        deleteUdfToMailMergeIfNeeded(db, m.Table, m.Field);
        ++fixed;
    }
    // One commit for all fields: an error at any of them leaves this line unreached, and no
    // partial cleanup is committed.
    tr.commit();
    return fixed;
}

QStringList UdfLookupFieldChoices(const QSqlDatabase& db, const QString& table) {
    QStringList out;
    // There is no condition on UDF, so built-in and user-defined fields of the table are both
    // offered. ID is left out.
    QSqlQuery q = ExecSql(db, QStringLiteral("SELECT FIELD FROM SYS_OBJECT WHERE OBJECT=? AND FIELD<>'ID' ORDER BY FIELD"), {table});
    while (q.next()) out << q.value(0).toString().trimmed();
    return out;
}
