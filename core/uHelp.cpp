#include "core/uHelp.h"
#include "core/DbError.h"
#include "core/uDmMain.h"
#include <QSqlQuery>

QList<THelpEntry> HelpEntries(TdmMain& dm, const QString& table) {
    QList<THelpEntry> out;
    QSqlQuery q = ExecSql(dm.SQLConn_Main(), QStringLiteral("SELECT ID, CAPTION FROM SYS_HELP WHERE TABLENAME=? ORDER BY SORTORDER"), {table});
    while (q.next()) out.append({q.value(0).toLongLong(), q.value(1).toString()});
    return out;
}

QString HelpEntryAddress(TdmMain& dm, qint64 id, const QString& tutorialBase) {
    QSqlQuery q = ExecSql(dm.SQLConn_Main(), QStringLiteral("SELECT URL FROM SYS_HELP WHERE ID=?"), {id});
    return tutorialBase + (q.next() ? q.value(0).toString() : QString());
}

QList<TPatchStep> PendingPatchSteps(TdmMain& dm) {
    QList<TPatchStep> out;
    QDate version;
    {
        QSqlQuery q = ExecSql(dm.SQLConn_Main(), QStringLiteral("SELECT ID,VERSION FROM SYS WHERE ID=1"));
        if (!q.next() || q.value(1).isNull()) return out;
        version = q.value(1).toDate();
    }
    QSqlQuery p = ExecSql(dm.SQLConn_DbPatch(),
                          QStringLiteral("SELECT B.VERSION,B.DESCRIPTION,I.COMMAND FROM BATCH B,BATCH_ITEM I "
                                         "WHERE B.ID=I.BATCH_ID AND B.VERSION>? ORDER BY B.VERSION"),
                          {version});
    while (p.next()) out.append({p.value(0).toDate(), p.value(1).toString(), p.value(2).toString()});
    return out;
}
