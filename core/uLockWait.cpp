/*
 * Puts a time limit on database statements that may wait for a row lock. A guard object registers
 * its statement with one background thread, which sleeps until the nearest deadline and then
 * raises a cancel on the attachment through the Firebird client library. Timeouts, watches and the
 * thread's state share one mutex. The timeout has to be set before the guard is built, and the
 * guard has to enclose the exec, because its constructor reads the timeout and its destructor ends
 * the watch.
 */
#include "core/uLockWait.h"
#include <QSqlDriver>
#include <QVariant>
#include <chrono>
#include <condition_variable>
#include <dlfcn.h>
#include <map>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
// ISC_STATUS fb_cancel_operation(ISC_STATUS*, isc_db_handle*, ISC_USHORT); fb_cancel_raise = 3.
using CancelFn = long (*)(long*, unsigned int*, unsigned short);
constexpr unsigned short CancelDisable = 1, CancelEnable = 2, CancelRaise = 3;

CancelFn cancelFunction() {
    static const CancelFn fn = [] {
        // RTLD_NOLOAD gives a handle only if the library is already in the process; the second
        // call loads it otherwise. The static keeps the result, null included, so the search is
        // made once.
        void* lib = dlopen("libfbclient.so.2", RTLD_NOW | RTLD_NOLOAD);
        if (!lib) lib = dlopen("libfbclient.so.2", RTLD_NOW);
        return lib ? reinterpret_cast<CancelFn>(dlsym(lib, "fb_cancel_operation")) : nullptr;
    }();
    return fn;
}

// The attachment handle behind a Qt connection (the driver hands it out as its number).
unsigned int nativeHandle(const QSqlDriver* driver) {
    if (!driver) return 0;
    const QVariant h = driver->handle();
    return h.isValid() && h.constData() ? *static_cast<const unsigned int*>(h.constData()) : 0;
}

struct Watch {
    unsigned int Handle;
    Clock::time_point Deadline;
    bool Cancelled = false;
};

class Watcher {
public:
    static Watcher& instance() {
        static Watcher w;
        return w;
    }
    long long add(unsigned int handle, int seconds) {
        std::lock_guard<std::mutex> lock(FMutex);
        // The thread starts with the first watch. FMutex is held here, so two first callers cannot
        // both start it.
        if (!FThread.joinable()) FThread = std::thread([this] { run(); });
        const long long id = ++FNextId;
        FWatches[id] = {handle, Clock::now() + std::chrono::seconds(seconds)};
        // The new deadline may come before the one the thread sleeps on: asleep for 30 seconds, it
        // must wake to notice a watch of 5.
        FWake.notify_all();
        return id;
    }
    bool remove(long long id) {
        std::lock_guard<std::mutex> lock(FMutex);
        const auto it = FWatches.find(id);
        if (it == FWatches.end()) return false;
        const bool cancelled = it->second.Cancelled;
        FWatches.erase(it);
        return cancelled;
    }
    bool cancelled(long long id) {
        std::lock_guard<std::mutex> lock(FMutex);
        const auto it = FWatches.find(id);
        return it != FWatches.end() && it->second.Cancelled;
    }
    // By the connection's driver, which a statement knows too; guarded by FMutex.
    std::map<const QSqlDriver*, int> Timeouts;
    std::mutex FMutex;

private:
    ~Watcher() {
        {
            std::lock_guard<std::mutex> lock(FMutex);
            FStop = true;
            FWake.notify_all();
        }
        if (FThread.joinable()) FThread.join();
    }
    void run() {
        std::unique_lock<std::mutex> lock(FMutex);
        while (!FStop) {
            auto next = Clock::time_point::max();
            const auto now = Clock::now();
            for (auto& [id, w] : FWatches) {
                // A cancelled watch stays in the map until its owner removes it, so the owner can
                // still learn of the cancel. Skipping it here prevents a second cancel and keeps
                // its past deadline out of next.
                if (w.Cancelled) continue;
                if (w.Deadline <= now) {
                    // Under the lock: the statement's owner cannot end the watch meanwhile.
                    long status[20] = {};
                    unsigned int handle = w.Handle;
                    if (CancelFn cancel = cancelFunction()) cancel(status, &handle, CancelRaise);
                    w.Cancelled = true;
                } else if (w.Deadline < next) {
                    next = w.Deadline;
                }
            }
            // Both waits release FMutex, which lets add and remove in. After any wake the loop
            // works out the deadlines afresh, so an early wake does no harm.
            if (next == Clock::time_point::max()) FWake.wait(lock);
            else FWake.wait_until(lock, next);
        }
    }
    std::map<long long, Watch> FWatches;
    std::condition_variable FWake;
    std::thread FThread;
    long long FNextId = 0;
    bool FStop = false;
};

}  // namespace

namespace {
int timeoutOf(const QSqlDriver* driver) {
    if (!driver) return 0;
    Watcher& w = Watcher::instance();
    // The lock ends with this call. The watch's constructor goes on to add, which takes the same
    // mutex, and that mutex is not recursive.
    std::lock_guard<std::mutex> lock(w.FMutex);
    const auto it = w.Timeouts.find(driver);
    return it == w.Timeouts.end() ? 0 : it->second;
}
}  // namespace

void SetLockTimeout(const QSqlDatabase& db, int seconds) {
    const QSqlDriver* driver = db.driver();
    if (!driver) return;
    Watcher& w = Watcher::instance();
    std::lock_guard<std::mutex> lock(w.FMutex);
    if (seconds > 0) w.Timeouts[driver] = seconds;
    else w.Timeouts.erase(driver);
}

int LockTimeout(const QSqlDatabase& db) { return timeoutOf(db.driver()); }

TStatementWatch::TStatementWatch(const QSqlDatabase& db) : TStatementWatch(db.driver()) {}

TStatementWatch::TStatementWatch(const QSqlDriver* driver) {
    const int seconds = timeoutOf(driver);
    if (seconds <= 0) return;
    FHandle = nativeHandle(driver);
    if (FHandle) FId = Watcher::instance().add(FHandle, seconds);
}

TStatementWatch::~TStatementWatch() {
    // Ids start at 1, so an FId of 0 means no watch was started: no timeout, or no handle. A watch
    // that ended uncancelled needs nothing more.
    if (!FId || !Watcher::instance().remove(FId)) return;
    // The cancel may have come as the statement was finishing anyway; switching cancelling off
    // and on again drops it, so it never reaches the connection's next statement.
    if (CancelFn cancel = cancelFunction()) {
        long status[20] = {};
        unsigned int handle = FHandle;
        cancel(status, &handle, CancelDisable);
        cancel(status, &handle, CancelEnable);
    }
}

bool MayWaitForLock(const QString& sql) {
    const QString t = sql.trimmed();
    const bool read = t.startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive) ||
                      t.startsWith(QLatin1String("WITH"), Qt::CaseInsensitive);
    // "select id from t with lock" starts like a read but takes row locks, so it is watched, as is
    // any text that starts with neither SELECT nor WITH.
    return !read || t.contains(QLatin1String("WITH LOCK"), Qt::CaseInsensitive);
}

bool ExecWatched(QSqlQuery& q) {
    if (!MayWaitForLock(q.lastQuery())) return q.exec();
    TStatementWatch watch(q.driver());
    return q.exec();
}

bool ExecWatched(QSqlQuery& q, const QString& sql) {
    if (!MayWaitForLock(sql)) return q.exec(sql);
    TStatementWatch watch(q.driver());
    return q.exec(sql);
}

// Ask while the guard still lives: its destructor erases the entry that holds the answer.
bool TStatementWatch::Cancelled() const { return FId && Watcher::instance().cancelled(FId); }

bool IsLockConflict(const QString& errorText) {
    return errorText.contains(QLatin1String("update conflicts with concurrent update")) ||
           errorText.contains(QLatin1String("lock conflict on no wait transaction")) ||
           errorText.contains(QLatin1String("lock time-out")) ||
           errorText.contains(QLatin1String("operation was cancelled"));
}

bool IsUpdateConflict(const QString& errorText) {
    return errorText.contains(QLatin1String("update conflicts with concurrent update"));
}

QString LockConflictText() {
    return QStringLiteral("Another user is changing the same record at this moment, so nothing was saved. "
                          "Try again in a moment.");
}
