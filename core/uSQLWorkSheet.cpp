#include "core/uSQLWorkSheet.h"
#include "core/uLockWait.h"
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {
bool isIdentChar(char16_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

char16_t closingOf(char16_t open) {
    switch (open) {
    case '(': return ')';
    case '[': return ']';
    case '{': return '}';
    case '<': return '>';
    default: return open;
    }
}
}  // namespace

QStringList SplitSqlStatements(const QString& script) {
    QStringList out;
    const char16_t* s = reinterpret_cast<const char16_t*>(script.constData());
    const qsizetype n = script.size();
    qsizetype start = -1;  // first character of the statement that is not blank or comment
    qsizetype end = 0;     // one past its last such character
    // "SET TERM" changes the terminator, as in isql, so procedure and trigger bodies keep their ";".
    QString term = QStringLiteral(";");
    static const QRegularExpression setTerm(QStringLiteral("^SET\\s+TERM\\s+(\\S+)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    auto flush = [&] {
        if (start >= 0) {
            const QString st = script.mid(start, end - start);
            // Cheap test first: most statements are not terminator changes.
            const QRegularExpressionMatch m = (st.size() < 40 && st.startsWith(QLatin1String("SET"), Qt::CaseInsensitive))
                                                  ? setTerm.match(st)
                                                  : QRegularExpressionMatch();
            if (m.hasMatch()) term = m.captured(1);
            else out.append(st);
        }
        start = -1;
    };
    auto atTerm = [&](qsizetype at) {
        return s[at] == term.front().unicode() &&
               (term.size() == 1 || QStringView(script).mid(at, term.size()) == term);
    };
    auto mark = [&](qsizetype from, qsizetype to) {
        if (start < 0) start = from;
        end = to;
    };
    qsizetype i = 0;
    while (i < n) {
        const char16_t c = s[i];
        if (atTerm(i)) {
            flush();
            i += term.size();
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++i;
        } else if (c == '-' && i + 1 < n && s[i + 1] == '-') {
            while (i < n && s[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            qsizetype j = i + 2;
            while (j + 1 < n && !(s[j] == '*' && s[j + 1] == '/')) ++j;
            i = j + 1 < n ? j + 2 : n;
        } else if (c == '\'' || c == '"') {
            // A doubled quote stays inside; an unterminated literal runs to the end.
            qsizetype j = i + 1;
            for (;;) {
                while (j < n && s[j] != c) ++j;
                if (j + 1 < n && s[j + 1] == c) {
                    j += 2;
                    continue;
                }
                break;
            }
            j = j < n ? j + 1 : n;
            mark(i, j);
            i = j;
        } else if ((c == 'q' || c == 'Q') && i + 2 < n && s[i + 1] == '\'' && (i == 0 || !isIdentChar(s[i - 1]))) {
            const char16_t close = closingOf(s[i + 2]);
            qsizetype j = i + 3;
            while (j + 1 < n && !(s[j] == close && s[j + 1] == '\'')) ++j;
            j = j + 1 < n ? j + 2 : n;
            mark(i, j);
            i = j;
        } else {
            qsizetype j = i + 1;
            const char16_t term0 = term.front().unicode();
            // Plain text runs up to the next character that may change the state.
            while (j < n) {
                const char16_t d = s[j];
                if (d == term0 || d == '\'' || d == '"' || d == '-' || d == '/' || d == ' ' || d == '\n' || d == '\r' ||
                    d == '\t' || d == 'q' || d == 'Q')
                    break;
                ++j;
            }
            mark(i, j);
            i = j;
        }
    }
    flush();
    return out;
}

bool SqlStatementOpensCursor(const QString& statement) {
    static const QRegularExpression lead(QStringLiteral("^(?:\\s|--[^\\n]*\\n?|/\\*.*?\\*/|\\()*(\\w+)(?:\\s+(\\w+))?"),
                                         QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = lead.match(statement);
    if (!m.hasMatch()) return true;
    const QString first = m.captured(1).toUpper();
    if (first == QLatin1String("SELECT") || first == QLatin1String("WITH")) return true;
    return first == QLatin1String("EXECUTE") && m.captured(2).compare(QLatin1String("BLOCK"), Qt::CaseInsensitive) == 0;
}

TSqlRunKind RunSqlStatement(const QSqlDatabase& db, const QString& statement, ISqlWorkSheetSink& sink) {
    sink.Log(QString(180, QLatin1Char('-')));
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // Run as typed: no placeholders are parsed out of the user's text.
    if (!ExecWatched(q, statement)) {
        const QString msg = q.lastError().text();
        sink.Status(QStringLiteral("Error: ") + msg);
        sink.Log(QStringLiteral("Execution failed with error: ") + msg);
        return TSqlRunKind::Failed;
    }
    // A statement that gives no columns (EXECUTE BLOCK or EXECUTE PROCEDURE without outputs)
    // has no cursor to read: the driver reports it as a select, but fetching from it would fail.
    if (q.isSelect() && q.record().count() > 0) {
        TSqlRows rows;
        const QSqlRecord rec = q.record();
        for (int c = 0; c < rec.count(); ++c) rows.Columns << rec.fieldName(c);
        // The driver reads the outputs of EXECUTE PROCEDURE and of INSERT, UPDATE, DELETE or
        // MERGE ... RETURNING with the statement and would repeat that one row without end;
        // only SELECT, WITH and EXECUTE BLOCK open a cursor.
        const bool cursor = SqlStatementOpensCursor(statement);
        while ((cursor || rows.Rows.isEmpty()) && q.next()) {
            QVariantList row;
            row.reserve(rec.count());
            for (int c = 0; c < rec.count(); ++c) row << q.value(c);
            rows.Rows.append(std::move(row));
        }
        if (q.lastError().isValid()) {
            const QString msg = q.lastError().text();
            sink.Status(QStringLiteral("Error: ") + msg);
            sink.Log(QStringLiteral("Execution failed with error: ") + msg);
            return TSqlRunKind::Failed;
        }
        const qsizetype count = rows.Rows.size();
        sink.Log(statement);
        sink.ShowRows(std::move(rows));
        sink.Status(QStringLiteral("Query execution completed successfully."));
        sink.Log(QStringLiteral("Execution successfull with total result rows: ") + QString::number(count));
        return TSqlRunKind::Query;
    }
    sink.ShowMessages();
    sink.Status(QStringLiteral("Query execution completed successfully."));
    sink.Log(QStringLiteral("Execution successfull"));
    return TSqlRunKind::Command;
}

void RunSqlScript(const QSqlDatabase& db, const QString& script, ISqlWorkSheetSink& sink) {
    for (const QString& st : SplitSqlStatements(script)) RunSqlStatement(db, st, sink);
}

QString SqlWorkSheetTitle(const QString& filePath) {
    const QString name = filePath.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(filePath).fileName();
    return QStringLiteral("%1 - %2").arg(QStringLiteral("SQL WorkSheet "), name);
}

QString SqlWorkSheetCursorText(int line, int column) {
    return QString::asprintf("Line: %3d   Col: %3d", line, column);
}
