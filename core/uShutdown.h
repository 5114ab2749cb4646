#pragma once
// How the process ends. SIGTERM, SIGINT and SIGHUP end the program as a logout would (a thread
// waits for them and writes to a pipe; the event loop does the rest on the main thread). If the
// process ends through exit() instead of main's return (Qt does that when the display goes
// away) the database connections are closed first, and detaching can never hang the exit.
#include <functional>

class QObject;

// Blocks the quit signals in the calling thread and in every thread it starts later: call it
// first thing in main, before any library starts a thread of its own.
void BlockQuitSignals();
// Takes the quit signals on a thread of their own; onSignal runs on the main thread.
void InstallQuitSignals(QObject* parent, std::function<void()> onSignal);
// While alive, the calling thread lets the quit signals through, so that a program started
// meanwhile (a web browser) gets the normal signal mask instead of inheriting ours.
class TQuitSignalsLetThrough {
public:
    TQuitSignalsLetThrough();
    ~TQuitSignalsLetThrough();
    TQuitSignalsLetThrough(const TQuitSignalsLetThrough&) = delete;
    TQuitSignalsLetThrough& operator=(const TQuitSignalsLetThrough&) = delete;

private:
    bool FWasBlocked = false;
};
// True once a quit signal arrived.
bool QuitSignalReceived();

// While armed, an exit() closes the connections through closeConnections, then ends the
// process at once (status 1) instead of running the static destructors that would detach
// through a dead engine. Arm after the connections exist: handlers run in reverse order.
void ArmExitGuard(std::function<void()> closeConnections);
// main's own way out: the connections were closed in order.
void DisarmExitGuard();
// Starts a watchdog that kills the process if closing the connections takes longer than
// seconds; 0 stops it.
void ShutdownWatchdog(unsigned seconds);
