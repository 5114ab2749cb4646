#include "mail/uMailJobs.h"
#include "core/DbError.h"
#include <QDateTime>
#include <atomic>

namespace {
std::atomic<bool> g_busy[8];
bool validJob(int jobId) { return jobId >= 1 && jobId < 8; }
}  // namespace

bool MailJobBusy::Take(int jobId) {
    if (!validJob(jobId)) return false;
    bool expected = false;
    return g_busy[jobId].compare_exchange_strong(expected, true);
}

void MailJobBusy::Release(int jobId) {
    if (validJob(jobId)) g_busy[jobId].store(false);
}

bool MailJobBusy::IsBusy(int jobId) { return validJob(jobId) && g_busy[jobId].load(); }

int TimerIntervalMs(qint64 minutes) {
    if (minutes <= 0) return 0;
    return int(std::min(minutes, TimerIntervalMaxMinutes) * 60000);
}

void InsertOrderLog(const QSqlDatabase& db, qint64 soOrderId, int logType, qint64 sysMailId, const QString& action,
                    int userId) {
    const QDateTime now = QDateTime::currentDateTime();
    const QTime t = now.time();
    ExecSql(db,
            QStringLiteral("INSERT INTO SO_ORDERLOG (SO_ORDER_ID,LOGTYPE,SYS_USER_ID,LOGDATE,LOGTIME,\"ACTION\",SYS_MAIL_ID) "
                           "VALUES (?,?,?,?,?,?,?)"),
            {soOrderId, logType, userId, now.date(), QTime(t.hour(), t.minute(), t.second()), action, sysMailId});
}
