#pragma once
// What the captioned data controls read from the database: where a control's field metadata
// lives (table and connection), the SYS_OBJECT row of its field, and the dictionary of a
// dictionary box. Kept out of the widgets so the rules are testable without a display.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class TDataSource;

// The table a dataset reads, from its command text: the first name after the top-level FROM
// ("SELECT * FROM SYS_USER WHERE ID=1" -> "SYS_USER"), upper case; empty when there is none.
QString DerivedTableName(const QString& commandText);

// One SYS_OBJECT row as the controls use it.
struct TCtrlMeta {
    bool Found = false;
    QString Title;
    bool Required = false;
    bool ReadOnly = false;
    int CtrlFlag = 0;
    QString FormatStr;
};
TCtrlMeta ReadCtrlMeta(const QSqlDatabase& db, const QString& table, const QString& field);

// Where a control's metadata is read: the result of the resolving step done at load time.
struct TCtrlBinding {
    bool Ok = false;            // table and connection found, data field set
    bool HasConnection = false; // the connection step succeeded (the dictionary fill needs it)
    QString TableName;
    QString ConnectionName;
};
// Resolves table and connection of a control bound to dataField of source, reporting each
// configuration fault through Prompt::current().information with the control's name.
TCtrlBinding ResolveCtrlBinding(const TDataSource* source, const QString& dataField, const QString& ctrlName);

// The dictionary values of a column (SYS_DICT/SYS_DICTVAL) in the order returned.
QStringList ReadDictValues(const QSqlDatabase& db, const QString& table, const QString& field);

enum class TDictAddResult { NoDictionary, Added, Exists, Empty };
// Adds value to the column's dictionary unless it is there already. A blank value adds nothing.
TDictAddResult AddDictValue(const QSqlDatabase& db, const QString& table, const QString& field, const QString& value);
