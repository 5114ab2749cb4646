/*
 * Runs one mail job in a thread of its own, on a database connection of its own. The constructor
 * copies what the job needs from the creator's side; run opens the connection, fills a
 * TMailJobContext with settings, log and stop callbacks, and hands it to runJob, which picks the
 * job. Errors end up as log lines and a failed flag, and the finished signal closes each run,
 * including one that could not connect.
 */
#include "mail/uMailThread.h"
#include "mail/uMailAssistant.h"
#include "core/DbError.h"
#include "core/uLockWait.h"
#include "core/uWorkers.h"
#include "mail/uMailDownload.h"
#include "mail/uMailSend.h"
#include "mail/uReminder.h"
#include <QHash>
#include <QMutex>
#include <QSqlError>
#include <atomic>

namespace {
// Tells workers for the same job apart, in their signals and in their connection names; the first
// worker gets 1.
std::atomic<int> g_serial{0};
QMutex g_runnersLock;
// Hold g_runnersLock around each use: runners are set from one thread and looked up from the
// workers.
QHash<int, TMailThread::TJobRunner>& runners() {
    static QHash<int, TMailThread::TJobRunner> r;
    return r;
}
}  // namespace

// Only the login data of mainDb are kept, because a Qt SQL connection may be used only in the
// thread that created it.
TMailThread::TMailThread(const QSqlDatabase& mainDb, int jobId, int accountId, QObject* parent)
    : QThread(parent), FJobId(jobId), FAccountId(accountId), FSerial(++g_serial),
      FDbName(mainDb.databaseName()), FDbUser(mainDb.userName()), FDbPassword(mainDb.password()),
      FDbOptions(mainDb.connectOptions()), FLockTimeout(LockTimeout(mainDb)), FSettings(TMailSettings::Read()) {
    TWorkerRegistry::instance().add(this);
    // Queued to the creator's thread; the values are copied, so the notice needs no live worker.
    TMailJobNotifier& notifier = TMailJobNotifier::instance();
    connect(this, &TMailThread::finished, &notifier,
            [&notifier, job = FJobId, account = FAccountId](int, int) { emit notifier.Finished(job, account); },
            Qt::QueuedConnection);
}

// Created at the first call, and queued notices arrive in the thread that made that call.
TMailJobNotifier& TMailJobNotifier::instance() {
    static TMailJobNotifier n;
    return n;
}

// A QThread must not be destroyed while it runs. The wait lasts until the job next asks
// StopRequested and returns, so a job that seldom asks holds up the caller.
TMailThread::~TMailThread() {
    requestInterruption();
    wait();
}

// A later runner for the same job replaces the earlier one; an empty one brings the built-in job
// back.
void TMailThread::SetJobRunner(int jobId, TJobRunner runner) {
    QMutexLocker lock(&g_runnersLock);
    runners()[jobId] = std::move(runner);
}

QString TMailThread::JobName(int jobId) {
    switch (jobId) {
    case MailJob::Download: return QStringLiteral("下载邮件");
    case MailJob::Assistant: return QStringLiteral("邮件助理");
    case MailJob::Send: return QStringLiteral("发送邮件");
    case MailJob::Orders: return QStringLiteral("生成订单");
    case MailJob::Reminders: return QStringLiteral("付款提醒");
    default: return QString::number(jobId);
    }
}

void TMailThread::run() {
    // Connection names are shared by the whole process, and a repeated name would replace a
    // connection in use. Job 3 with serial 7 gives "mailjob_3_7_" and the object's address in hex.
    const QString connName = QStringLiteral("mailjob_%1_%2_%3").arg(FJobId).arg(FSerial).arg(quintptr(this), 0, 16);
    TMailJobContext ctx;
    ctx.Settings = FSettings;
    ctx.JobId = FJobId;
    ctx.AccountId = FAccountId;
    ctx.UserId = FUserId;
    ctx.UserName = FUserName;
    ctx.Log = [this](const QString& line) {
        // Appended in the worker's thread without a lock, so other threads may read FResultLog
        // only after the run has ended.
        FResultLog << line;
        emit LogLine(FJobId, FSerial, line);
    };
    ctx.StopRequested = [this] { return isInterruptionRequested(); };
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), connName);
        db.setDatabaseName(FDbName);
        db.setUserName(FDbUser);
        db.setPassword(FDbPassword);
        db.setConnectOptions(FDbOptions);
        // The connection keeps its own copy, since a QString detaches before it is written to. The
        // worker's copy is gone after this, so a worker object is good for one run.
        FDbPassword.fill(QLatin1Char('\0'));
        if (!db.open()) {
            // runJob is not reached on this path, so the run is not counted in SYS_TIMER.
            FConnFailed = FFailed = true;
            ctx.Log(QStringLiteral("Connect to database failed: ") + db.lastError().text().trimmed() +
                    QStringLiteral(" 定时器进程没有执行"));
        } else {
            SetLockTimeout(db, FLockTimeout);
            ctx.Db = db;
            try {
                // An exception that left run would end the whole program, hence the handlers down
                // to the catch-all.
                runJob(ctx);
            } catch (const DbError& e) {
                ctx.Failed = true;
                ctx.Log(MailLogTime() + QLatin1Char(' ') + e.message());
            } catch (const std::exception& e) {
                ctx.Failed = true;
                ctx.Log(MailLogTime() + QLatin1Char(' ') + QString::fromUtf8(e.what()));
            } catch (...) {
                ctx.Failed = true;
                ctx.Log(MailLogTime() + QStringLiteral(" Unknown error"));
            }
            FFailed = FFailed || ctx.Failed;
            // Every handle on the connection must be gone before removeDatabase: this one is
            // cleared here, and db ends with the block.
            ctx.Db = QSqlDatabase();
            SetLockTimeout(db, 0);
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(connName);
    // Sent from inside run, so the thread is still alive for a moment when receivers hear of it.
    // This is the class's own signal with job and serial, not QThread's without arguments.
    emit finished(FJobId, FSerial);
}

void TMailThread::runJob(TMailJobContext& ctx) {
    // A job that ran counts in SYS_TIMER, even when it ended with an error; a wizard run does not.
    struct CountRun {
        TMailJobContext& c;
        bool enabled;
        // Runs on return and while an exception passes through, when ctx.Db is still open. A
        // DbError must be caught here, since one leaving a destructor would end the program.
        ~CountRun() {
            if (!enabled) return;
            try {
                UpdateTimerRun(c.Db, c.JobId);
            } catch (const DbError& e) {
                c.Failed = true;
                c.Log(MailLogTime() + QLatin1Char(' ') + e.message());
            }
        }
    };
    // A runner set for the job takes its place (tests stand in a job that runs until stopped).
    TJobRunner runner;
    {
        // The lock covers only the copying of the runner; held during the job, it would block
        // SetJobRunner and other workers.
        QMutexLocker lock(&g_runnersLock);
        runner = runners().value(ctx.JobId);
    }
    if (runner) {
        // An AccountId above 0 marks a run for one account, which is not counted.
        CountRun count{ctx, ctx.AccountId <= 0};
        runner(ctx);
        return;
    }
    switch (ctx.JobId) {
    case MailJob::Download: {
        CountRun count{ctx, ctx.AccountId <= 0};
        TMailDownload d(ctx.Db, ctx.Settings, ctx.Log, ctx.StopRequested);
        if (!d.DownloadMails(LoadMailAccounts(ctx.Db, ctx.AccountId))) ctx.Failed = true;
        break;
    }
    case MailJob::Send: {
        CountRun count{ctx, ctx.AccountId <= 0};
        RunMailSendJob(ctx);
        break;
    }
    case MailJob::Assistant: {
        // Counted whatever AccountId says, as are the two jobs below.
        CountRun count{ctx, true};
        RunMailAssistantJob(ctx);
        break;
    }
    case MailJob::Reminders: {
        CountRun count{ctx, true};
        RunReminderJob(ctx);
        break;
    }
    case MailJob::Orders: {
        // Order generation from mails has nothing to do yet; the run is counted.
        CountRun count{ctx, true};
        break;
    }
    // An unknown job without a runner does nothing, is not counted and does not fail.
    default:
        break;
    }
}
