/*
 * Appends an order log row and commits it through TTransaction.
 */
#include "mail/uOrderLog.h"
#include "core/DbError.h"
#include "core/uTransaction.h"
#include <QDateTime>
#include <QSqlQuery>

void InsertOrderLog(const QSqlDatabase& db, qint64 orderId, int logType, qint64 mailId, const QString& action, int userId) {
    TTransaction tx(db);
    // One reading serves both columns, so LOGDATE and LOGTIME cannot fall on different sides of
    // midnight.
    const QDateTime now = QDateTime::currentDateTime();
    ExecSql(db,
            QStringLiteral("INSERT INTO SO_ORDERLOG (SO_ORDER_ID,LOGTYPE,SYS_USER_ID,LOGDATE,LOGTIME,\"ACTION\",SYS_MAIL_ID) "
                           "VALUES (?,?,?,?,?,?,?)"),
            {orderId, logType, userId, now.date(), now.time(), action, mailId});
    tx.commit();
}
