#pragma once
// Background workers still running when the program ends are asked to stop and waited for.
#include <QList>
#include <QPointer>
#include <QThread>
#include <functional>

class TWorkerRegistry {
public:
    static TWorkerRegistry& instance();
    void add(QThread* t);
    // Asks every running worker to stop, then waits up to msTotal for all of them together.
    // Returns the number still running afterwards.
    int stopAll(int msTotal);
    int running() const;
    // Run first by stopAll, while owner lives: whoever starts workers on a schedule stops that.
    void addStopHook(QObject* owner, std::function<void()> hook);

private:
    QList<QPointer<QThread>> FThreads;
    QList<QPair<QPointer<QObject>, std::function<void()>>> FStopHooks;
};
