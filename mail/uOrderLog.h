#pragma once
// The order log: one SO_ORDERLOG row per action taken on a shop order.
#include <QSqlDatabase>
#include <QString>

namespace OrderLogType {
constexpr int Mail = 1;
}

// Appends one entry on db with a statement of its own, inside the transaction open there (the
// caller's unit), else in one of its own. userId is the user the caller copied when its work
// began (a worker never reads the login while it may change); the date and time are now. A
// mailId of 0 (no mail) is stored as 0. Throws DbError.
void InsertOrderLog(const QSqlDatabase& db, qint64 orderId, int logType, qint64 mailId, const QString& action, int userId);
