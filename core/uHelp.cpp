/*
 * Reads help entries from SYS_HELP over the main connection, which must be open: HelpEntries lists
 * IDs and captions, and HelpEntryAddress later fetches the URL for one of those IDs.
 */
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
