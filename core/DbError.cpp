/*
 * ExecSql prepares, binds and runs in that order, passing both outcomes to ThrowIfFailed, which
 * raises a DbError with the error text and the statement.
 */
#include "core/DbError.h"
#include "core/uLockWait.h"
#include <QVariant>

void ThrowIfFailed(const QSqlQuery& q, bool ok) {
    if (ok) return;
    const QSqlError e = q.lastError();
    QString text = e.text().trimmed();
    if (text.isEmpty()) text = QStringLiteral("Database statement failed");
    // Every write that met another workstation's change reads the same, whichever window it was.
    if (IsLockConflict(text)) text = LockConflictText() + QLatin1String("\n\n") + text;
    throw DbError(text + QLatin1String("\n") + q.lastQuery());
}

QSqlQuery ExecSql(const QSqlDatabase& db, const QString& sql, const QVariantList& binds) {
    QSqlQuery q(db);
    // Has to be set before execution; callers can then only step forward through the rows.
    q.setForwardOnly(true);
    ThrowIfFailed(q, q.prepare(sql));
    for (const QVariant& v : binds) q.addBindValue(v);
    ThrowIfFailed(q, ExecWatched(q));
    return q;
}
