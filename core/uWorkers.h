#pragma once
// Background workers still running when the program ends are asked to stop and waited for.
#include <QList>
#include <QPointer>
#include <QThread>

class TWorkerRegistry {
public:
    static TWorkerRegistry& instance();
    void add(QThread* t);
    // Asks every running worker to stop, then waits up to msTotal for all of them together.
    // Returns the number still running afterwards.
    int stopAll(int msTotal);
    int running() const;

private:
    QList<QPointer<QThread>> FThreads;
};
