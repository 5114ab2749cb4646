#pragma once
// The SQL worksheet's rules without the window: splitting a script into statements and running
// each one as a query or a command.
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

// The statements of a script, without their ";" and without the comments and blanks around
// them. ";" ends a statement only outside string literals ('...', also Q'{...}'), quoted
// identifiers ("...") and comments (-- to the end of the line, /* ... */); lines beginning with
// "---" are comments too. Empty statements are dropped; the last one needs no ";".
// "SET TERM x ;" makes x the terminator until the next "SET TERM", as isql does, so trigger and
// procedure bodies can be run.
QStringList SplitSqlStatements(const QString& script);

// The rows of a query, held for the grid.
struct TSqlRows {
    QStringList Columns;
    QList<QVariantList> Rows;
};

// What the window shows of a run.
class ISqlWorkSheetSink {
public:
    virtual ~ISqlWorkSheetSink() = default;
    virtual void Log(const QString& line) = 0;
    virtual void ShowRows(TSqlRows rows) = 0;  // and bring the "Grids" page up
    virtual void ShowMessages() = 0;           // bring the "Messages" page up
    virtual void Status(const QString& text) = 0;
};

enum class TSqlRunKind { Query, Command, Failed };

// Runs one statement on db, each in its own transaction. Whether it is a query is the
// prepared statement's type, not its text: an UPDATE with a sub-select is a command.
TSqlRunKind RunSqlStatement(const QSqlDatabase& db, const QString& statement, ISqlWorkSheetSink& sink);
// Whether a statement that gives rows reads them through a cursor (SELECT, WITH, EXECUTE BLOCK)
// rather than as the single row of outputs the statement itself returns.
bool SqlStatementOpensCursor(const QString& statement);
// Runs every statement of the script in order; a failing one does not stop the rest.
void RunSqlScript(const QSqlDatabase& db, const QString& script, ISqlWorkSheetSink& sink);

// "SQL WorkSheet  - name": the file name without folder, "Untitled" for a new text.
QString SqlWorkSheetTitle(const QString& filePath);
// "Line: %3d   Col: %3d" with one-based values.
QString SqlWorkSheetCursorText(int line, int column);
