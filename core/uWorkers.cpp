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

int TWorkerRegistry::stopAll(int msTotal) {
    for (const auto& t : FThreads)
        if (t && t->isRunning()) {
            t->requestInterruption();
            t->quit();
        }
    QDeadlineTimer deadline(msTotal);
    for (const auto& t : FThreads)
        if (t && t->isRunning()) t->wait(deadline);
    return running();
}
