/*
 * Reads, adds and deletes the flags in SYS_TABLEFLAG and stamps a flag's ID onto rows of a table.
 * Applying and deleting each run in a TTransaction and take effect only when commit is reached.
 */
#include "records/uFlags.h"
#include "core/DbError.h"
#include "core/uLockWait.h"
#include "core/uDmMain.h"
#include "core/uLibProc.h"
#include "core/uTransaction.h"
#include <QSqlError>
#include <QSqlQuery>

std::vector<TFlag> ReadFlags(const QSqlDatabase& db, const QString& table) {
    QSqlQuery q = ExecSql(db, QStringLiteral("SELECT ID,TITLE,IMGID,IMGIDX,READONLY FROM SYS_TABLEFLAG WHERE TABLENAME=? ORDER BY ID"),
                          {table});
    std::vector<TFlag> out;
    while (q.next())
        out.push_back({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toInt(), q.value(3).toInt(), q.value(4).toInt()});
    return out;
}

void ApplyFlag(TdmMain& dm, const QString& table, const QList<qint64>& ids, qint64 flagId) {
    const QSqlDatabase db = dm.SQLConn_Main();
    TTransaction tx(db);
    QSqlQuery q(db);
    // A table name cannot be a bound value, so it is quoted into the text; the statement is
    // prepared once and run for each ID.
    const QString sql = QStringLiteral("UPDATE ") + QuoteSqlName(table) + QStringLiteral(" SET SYS_TABLEFLAG_ID=? WHERE ID=?");
    if (!q.prepare(sql)) throw DbError(q.lastError().text());
    for (qint64 id : ids) {
        q.bindValue(0, flagId);
        q.bindValue(1, id);
        // Throwing here leaves before commit, so the rows already updated do not keep the flag
        // either.
        if (!ExecWatched(q)) throw DbError(q.lastError().text());
    }
    tx.commit();
}

qint64 AddFlag(TdmMain& dm, const QString& table, const QString& title, int imgId, int imgIdx) {
    // The key is drawn before the insert, so it can be returned without reading the row back.
    const qint64 id = dm.GetTableNextKey(QStringLiteral("SYS_TABLEFLAG"));
    ExecSql(dm.SQLConn_Main(),
            QStringLiteral("INSERT INTO SYS_TABLEFLAG (ID,TABLENAME,TITLE,IMGID,IMGIDX,READONLY) VALUES (?,?,?,?,?,0)"),
            {id, table, title, imgId, imgIdx});
    return id;
}

bool DeleteFlag(TdmMain& dm, qint64 flagId) {
    const QSqlDatabase db = dm.SQLConn_Main();
    TTransaction tx(db);
    // Checked in the delete's transaction: a flag made a system flag meanwhile stays.
    QSqlQuery q = ExecSql(db, QStringLiteral("SELECT READONLY FROM SYS_TABLEFLAG WHERE ID=? WITH LOCK"), {flagId});
    // WITH LOCK holds the row until the transaction ends, so READONLY cannot change before the
    // delete. A flag that no longer exists passes too: the delete finds nothing and the result is
    // true.
    if (q.next() && q.value(0).toInt() == 1) return false;
    ExecSql(db, QStringLiteral("DELETE FROM SYS_TABLEFLAG WHERE ID=?"), {flagId});
    tx.commit();
    return true;
}
