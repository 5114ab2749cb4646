#pragma once
// What the timer view, run-now and the wizard share about running the mail jobs: one run of a
// job at a time in the whole process, and the timer period of a SYS_TIMER row.
#include <QSqlDatabase>
#include <QString>
#include <QSqlQuery>
#include <memory>

// One flag per job (1..4): a timer run, a run-now and a wizard run of the same job never
// overlap, so the same Outbox is never sent twice by this program.
namespace MailJobBusy {
// Takes the job's flag; false when a run of that job holds it already.
bool Take(int jobId);
void Release(int jobId);
bool IsBusy(int jobId);
}  // namespace MailJobBusy

// Milliseconds between runs for INTERVAL minutes; 0 when the timer must not run (0 or less).
// Large values are clamped to what a timer can hold.
int TimerIntervalMs(qint64 minutes);
constexpr qint64 TimerIntervalMaxMinutes = 35791;  // about 24.8 days: INT_MAX milliseconds

// LOGTYPE of the order-log rows of mail actions.
constexpr int MailLogTypeMail = 1;

// Appends one SO_ORDERLOG row on db (inside the transaction open there, if any), by userId,
// dated now. Throws DbError.
void InsertOrderLog(const QSqlDatabase& db, qint64 soOrderId, int logType, qint64 sysMailId, const QString& action,
                    int userId);

// InsertOrderLog for many rows in one transaction: the statement prepared once, for no longer
// than the unit open at its first row.
class TOrderLogWriter {
public:
    explicit TOrderLogWriter(const QSqlDatabase& db);
    ~TOrderLogWriter();
    void Insert(qint64 soOrderId, int logType, qint64 sysMailId, const QString& action, int userId);

private:
    QSqlDatabase FDb;
    std::unique_ptr<QSqlQuery> FQuery;
};

