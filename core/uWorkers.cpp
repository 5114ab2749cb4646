/*
 * Tracks worker threads through guarded pointers, so a thread deleted elsewhere reads as null and
 * is skipped. Stopping goes from the hooks to the stop requests and then to the wait.
 */
#include "core/uWorkers.h"
#include <QDeadlineTimer>

TWorkerRegistry& TWorkerRegistry::instance() {
    static TWorkerRegistry r;
    return r;
}

void TWorkerRegistry::add(QThread* t) {
    FThreads.removeAll(nullptr);
    FThreads.append(t);
}

int TWorkerRegistry::running() const {
    int n = 0;
    for (const auto& t : FThreads)
        if (t && t->isRunning()) ++n;
    return n;
}

void TWorkerRegistry::addStopHook(QObject* owner, std::function<void()> hook) {
    FStopHooks.append({QPointer<QObject>(owner), std::move(hook)});
}

int TWorkerRegistry::stopAll(int msTotal) {
    const auto hooks = FStopHooks;
    for (const auto& [owner, hook] : hooks)
        if (owner && hook) hook();
    for (const auto& t : FThreads)
        if (t && t->isRunning()) {
            // Interruption reaches code that polls for it; quit ends a thread's event loop.
            t->requestInterruption();
            t->quit();
        }
    // One deadline is shared, so several slow threads cannot add up their waits.
    QDeadlineTimer deadline(msTotal);
    for (const auto& t : FThreads)
        if (t && t->isRunning()) t->wait(deadline);
    return running();
}
