/*
 * Finds out which table and connection the metadata of a data control belongs to, and reads that
 * metadata or adds to it. ResolveCtrlBinding goes from the data source to its dataset, takes the
 * table name out of the SQL text and the connection from the dataset. Table and column are then
 * the key for the field row and for the dictionary. Nothing is kept between calls, so each read
 * sees the current state of the database.
 */
#include "controls/uCtrlMeta.h"
#include "core/DbError.h"
#include "core/Prompt.h"
#include "core/uLibProc.h"
#include "data/uDataSource.h"
#include <QSqlQuery>

namespace {
// The dollar sign counts as part of a name, so the last letters of A$FROM are not taken for the
// keyword.
bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); }

// Position just after the top-level keyword FROM, or -1. Brackets, string literals and quoted
// names are skipped so that a sub-select or a column named like a keyword does not count.
qsizetype afterTopLevelFrom(const QString& s) {
    int depth = 0;
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = s[i];
        // Jumps to the closing quote. A doubled quote as in 'it''s' works without special care,
        // because it reads as two literals side by side. An unclosed quote gives -1.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const qsizetype end = s.indexOf(c, i + 1);
            if (end < 0) return -1;
            i = end;
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            // A surplus closing bracket is ignored; a negative depth would hide every later FROM.
            if (depth > 0) --depth;
        } else if (depth == 0 && c == QLatin1Char('F') && s.mid(i, 4) == QLatin1String("FROM") &&
                   (i == 0 || !isNameChar(s[i - 1])) && (i + 4 >= n || !isNameChar(s[i + 4]))) {
            // In "SELECT A FROM T" the F is at 9, so the result is 13, the blank before T. The
            // caller skips blanks.
            return i + 4;
        }
    }
    return -1;
}
}  // namespace

QString DerivedTableName(const QString& commandText) {
    // The search compares with upper-case "FROM", so the text must be converted first. "select
    // (select max(x) from b) from c" gives "C", since the inner FROM lies in brackets.
    const QString s = commandText.toUpper();
    qsizetype i = afterTopLevelFrom(s);
    if (i < 0) return QString();
    while (i < s.size() && s[i].isSpace()) ++i;
    if (i >= s.size()) return QString();
    if (s[i] == QLatin1Char('"')) {
        const qsizetype end = s.indexOf(QLatin1Char('"'), i + 1);
        // The name is returned without its quotes and may contain blanks; a missing closing quote
        // gives an empty result.
        return end < 0 ? QString() : s.mid(i + 1, end - i - 1);
    }
    // Reading stops at the first character that cannot be in a name, so "FROM T1,T2" and "FROM T1
    // A" both give "T1".
    const qsizetype start = i;
    while (i < s.size() && isNameChar(s[i])) ++i;
    return s.mid(start, i - start);  // empty for a derived table "FROM (SELECT ...)"
}

TCtrlMeta ReadCtrlMeta(const QSqlDatabase& db, const QString& table, const QString& field) {
    TCtrlMeta m;
    QSqlQuery q = ExecSql(db,
                          QStringLiteral("SELECT TITLE,REQUIRED,READONLY,CTRLFLAG,FORMATSTR FROM SYS_OBJECT "
                                         "WHERE OBJECT=? AND FIELD=?"),
                          {table, field});
    // Without a row the defaults are returned with Found false, which tells this case from a row
    // whose columns are empty.
    if (!q.next()) return m;
    m.Found = true;
    m.Title = q.value(0).toString();
    m.Required = IntToBool(q.value(1));
    m.ReadOnly = IntToBool(q.value(2));
    m.CtrlFlag = q.value(3).toInt();
    m.FormatStr = q.value(4).toString();
    return m;
}

// Works step by step and stops at the first fault that makes the next step impossible, so the
// caller may get a partly filled binding.
TCtrlBinding ResolveCtrlBinding(const TDataSource* source, const QString& dataField, const QString& ctrlName) {
    TCtrlBinding b;
    Prompt& p = Prompt::current();
    const TClientDataSet* ds = source ? source->DataSet() : nullptr;
    if (!ds) {
        p.information(QStringLiteral("Datasource not set for: ") + ctrlName);
        return b;
    }
    // A missing command text is reported but does not stop the work: TableName stays empty and the
    // connection is still looked up.
    if (ds->CommandText().trimmed().isEmpty())
        p.information(QStringLiteral("CommandText not set for: ") + ctrlName + QLatin1Char('.') + ds->objectName());
    else
        b.TableName = DerivedTableName(ds->CommandText());
    // The dataset holds its connection itself: that is the connection the metadata comes from.
    const QSqlDatabase db = ds->Connection();
    if (!db.isValid() || !db.isOpen()) {
        p.information(QStringLiteral("SQLConnection not set for: ") + ctrlName);
        return b;
    }
    // Set before the data field is checked, so a control without one still returns a usable
    // connection.
    b.HasConnection = true;
    b.ConnectionName = db.connectionName();
    if (dataField.isEmpty()) {
        p.information(QStringLiteral("DataField not set for: ") + ctrlName);
        return b;
    }
    b.Ok = true;
    return b;
}

namespace {
// Several dictionaries for one column would make a single-row sub-select fail: the first wins.
const char* const DictIdSql = "SELECT FIRST 1 ID FROM SYS_DICT WHERE TABLENAME=? AND FIELD=? ORDER BY ID";
}

// A column without a dictionary makes the sub-select NULL, which matches no row. The empty list
// therefore does not tell "no dictionary" from "no values"; AddDictValue does.
QStringList ReadDictValues(const QSqlDatabase& db, const QString& table, const QString& field) {
    QStringList out;
    QSqlQuery q = ExecSql(db,
                          QStringLiteral("SELECT DICTVAL FROM SYS_DICTVAL WHERE DICTID = (") +
                              QLatin1String(DictIdSql) + QStringLiteral(") ORDER BY ID"),
                          {table, field});
    while (q.next()) out << q.value(0).toString();
    return out;
}

TDictAddResult AddDictValue(const QSqlDatabase& db, const QString& table, const QString& field, const QString& value) {
    // Trimming serves only this test; the value is compared and stored with its outer blanks.
    if (value.trimmed().isEmpty()) return TDictAddResult::Empty;
    QSqlQuery d = ExecSql(db, QLatin1String(DictIdSql), {table, field});
    if (!d.next()) return TDictAddResult::NoDictionary;
    const QVariant dictId = d.value(0);
    // The search is limited to this dictionary, so the same value may also stand in another one.
    QSqlQuery e = ExecSql(db, QStringLiteral("SELECT DICTVAL FROM SYS_DICTVAL WHERE DICTVAL=? AND DICTID=?"),
                          {value, dictId});
    if (e.next()) return TDictAddResult::Exists;
    ExecSql(db, QStringLiteral("INSERT INTO SYS_DICTVAL (DICTID,DICTVAL) VALUES (?,?)"), {dictId, value});
    return TDictAddResult::Added;
}
