#pragma once
// TMailThread: one run of a mail job (1 download, 2 mail assistant, 3 send the outbox, 4 order
// generation, 5 payment reminders) on a worker thread with a database connection of its own. The
// creator makes it in its own thread, which copies everything the job reads; the run reports
// progress lines and ends with exactly one finished(jobId, serial), also after an error or a stop
// request.
#include "mail/uMailSettings.h"
#include <QSqlDatabase>
#include <QStringList>
#include <QThread>
#include <functional>

// What a job sees while it runs (worker thread only).
struct TMailJobContext {
    QSqlDatabase Db;          // the run's own connection
    TMailSettings Settings;
    int JobId = 0;
    int AccountId = 0;        // > 0: a run for that account only (the wizard's)
    int UserId = 0;           // the login when the job was made: log rows carry it
    QString UserName;
    std::function<void(const QString&)> Log;
    std::function<bool()> StopRequested;
    bool Failed = false;      // set by the job when something went wrong
};

namespace MailJob {
constexpr int Download = 1, Assistant = 2, Send = 3, Orders = 4, Reminders = 5;
constexpr int Last = Reminders;  // jobs are 1..Last
}

// Tells the windows of this process, in the thread that made the worker, that a mail job's run
// has ended and what it wrote is committed: mail boxes and timer rows may have changed. One
// notice per run of any worker (timer, run-now, wizard), after an error or a stop request too.
class TMailJobNotifier : public QObject {
    Q_OBJECT
public:
    static TMailJobNotifier& instance();
signals:
    // accountId > 0: a run for that account only (the wizard's), not counted in SYS_TIMER.
    void Finished(int jobId, int accountId);
};

class TMailThread : public QThread {
    Q_OBJECT
public:
    // mainDb: the creator's open main connection, whose database and login the run copies.
    TMailThread(const QSqlDatabase& mainDb, int jobId, int accountId = 0, QObject* parent = nullptr);
    ~TMailThread() override;

    int JobId() const { return FJobId; }
    int AccountId() const { return FAccountId; }
    int Serial() const { return FSerial; }
    // Read after the thread has ended.
    const QStringList& ResultLog() const { return FResultLog; }
    bool Failed() const { return FFailed; }
    bool ConnectionFailed() const { return FConnFailed; }
    TMailSettings& Settings() { return FSettings; }
    // The login the job's writes carry, copied by the creator (the worker never reads it live).
    void SetUser(int userId, const QString& userName) {
        FUserId = userId;
        FUserName = userName;
    }

    // A runner set for a job runs in its place, counted as the job would be.
    using TJobRunner = std::function<void(TMailJobContext&)>;
    static void SetJobRunner(int jobId, TJobRunner runner);
    static QString JobName(int jobId);

signals:
    void LogLine(int jobId, int serial, const QString& line);
    void finished(int jobId, int serial);

protected:
    void run() override;

private:
    void runJob(TMailJobContext& ctx);
    int FJobId;
    int FAccountId;
    int FSerial;
    QString FDbName, FDbUser, FDbPassword, FDbOptions;
    int FLockTimeout = 0;  // the creator's connection's, for the worker's own
    TMailSettings FSettings;
    int FUserId = 0;
    QString FUserName;
    QStringList FResultLog;
    bool FFailed = false;
    bool FConnFailed = false;
};
