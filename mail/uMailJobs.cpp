/*
 * Holds one busy flag per mail job for the whole process, turns timer minutes into milliseconds
 * and writes order-log rows. A run must Take its job's flag first and Release it when done, but
 * only if Take gave true, because Release clears the flag whoever set it. InsertOrderLog and
 * TOrderLogWriter share one statement and one value list; the writer also keeps its prepared query
 * between rows.
 */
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
    // The largest product, 35791 * 60000 = 2147460000, still fits an int; 35792 minutes would not.
    return int(std::min(minutes, TimerIntervalMaxMinutes) * 60000);
}

namespace {
const QString OrderLogInsert = QStringLiteral(
    "INSERT INTO SO_ORDERLOG (SO_ORDER_ID,LOGTYPE,SYS_USER_ID,LOGDATE,LOGTIME,\"ACTION\",SYS_MAIL_ID) VALUES (?,?,?,?,?,?,?)");

QVariantList OrderLogValues(qint64 soOrderId, int logType, qint64 sysMailId, const QString& action, int userId) {
    const QDateTime now = QDateTime::currentDateTime();
    const QTime t = now.time();
    // The order must stay that of the columns in OrderLogInsert; the time is cut to whole seconds.
    return {soOrderId, logType, userId, now.date(), QTime(t.hour(), t.minute(), t.second()), action, sysMailId};
}
}  // namespace

void InsertOrderLog(const QSqlDatabase& db, qint64 soOrderId, int logType, qint64 sysMailId, const QString& action,
                    int userId) {
    ExecSql(db, OrderLogInsert, OrderLogValues(soOrderId, logType, sysMailId, action, userId));
}

TOrderLogWriter::TOrderLogWriter(const QSqlDatabase& db) : FDb(db) {}
TOrderLogWriter::~TOrderLogWriter() = default;

void TOrderLogWriter::Insert(qint64 soOrderId, int logType, qint64 sysMailId, const QString& action, int userId) {
    if (!FQuery) {
        auto q = std::make_unique<QSqlQuery>(FDb);
        ThrowIfFailed(*q, q->prepare(OrderLogInsert));
        // Stored only after a successful prepare, so after a failure the next Insert prepares
        // again.
        FQuery = std::move(q);
    }
    const QVariantList values = OrderLogValues(soOrderId, logType, sysMailId, action, userId);
    for (int i = 0; i < values.size(); ++i) FQuery->bindValue(i, values[i]);
    ThrowIfFailed(*FQuery, FQuery->exec());
}
