/*
 * Turns quit signals into a callback on the event loop and guards the way out through exit(). The
 * signals stay blocked while a detached thread collects them with sigwait and writes a byte to a
 * socket pair, whose other end wakes a notifier. Separately, an armed exit handler closes the
 * connections under a time limit and ends the process.
 */
#include "core/uShutdown.h"
#include <QObject>
#include <QSocketNotifier>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/socket.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace {
int g_pipe[2] = {-1, -1};
std::atomic<bool> g_quit{false};
std::function<void()> g_closeConnections;
bool g_armed = false;
bool g_atexitRegistered = false;

sigset_t quitSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, s);
    return set;
}

// The embedded engine installs handlers of its own for these signals when it attaches. Blocked
// in every thread and taken by sigwait here, they never reach any handler.
void waitForQuitSignals() {
    const sigset_t set = quitSignals();
    for (;;) {
        int sig = 0;
        if (::sigwait(&set, &sig) != 0) continue;
        // Set before the byte is written, so the callback it wakes already finds
        // QuitSignalReceived true.
        g_quit.store(true);
        const char c = 1;
        [[maybe_unused]] const ssize_t n = ::write(g_pipe[0], &c, 1);
    }
}

void exitGuard() {
    if (!g_armed) return;
    g_armed = false;
    // Started before the closing, which may block: after 5 seconds the alarm ends the process.
    ShutdownWatchdog(5);
    if (g_closeConnections) {
        // An exception leaving an exit handler would call std::terminate.
        try {
            g_closeConnections();
        } catch (...) {
        }
    }
    // _exit does not flush the stdio buffers, so pending output would be lost.
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(1);
}
}  // namespace

void BlockQuitSignals() {
    const sigset_t set = quitSignals();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void InstallQuitSignals(QObject* parent, std::function<void()> onSignal) {
    // Only the first successful call counts; a later one returns here and its onSignal is dropped.
    if (g_pipe[0] >= 0) return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return;
    }
    auto* notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, parent);
    QObject::connect(notifier, &QSocketNotifier::activated, parent, [onSignal = std::move(onSignal)] {
        char buf[16];
        // Empties the socket, or the notifier would fire again; three signals waiting together are
        // three bytes but one onSignal call.
        [[maybe_unused]] const ssize_t n = ::read(g_pipe[1], buf, sizeof buf);
        if (onSignal) onSignal();
    });
    // Before the thread starts, as it inherits this mask and sigwait needs the signals blocked.
    BlockQuitSignals();
    std::thread(waitForQuitSignals).detach();
}

TQuitSignalsLetThrough::TQuitSignalsLetThrough() {
    sigset_t old;
    const sigset_t set = quitSignals();
    // SIGTERM stands for all three, which are blocked together; the destructor blocks them again
    // only if they were blocked before.
    if (::pthread_sigmask(SIG_UNBLOCK, &set, &old) == 0) FWasBlocked = sigismember(&old, SIGTERM) == 1;
}

TQuitSignalsLetThrough::~TQuitSignalsLetThrough() {
    if (!FWasBlocked) return;
    const sigset_t set = quitSignals();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

bool QuitSignalReceived() { return g_quit.load(); }

void ArmExitGuard(std::function<void()> closeConnections) {
    g_closeConnections = std::move(closeConnections);
    g_armed = true;
    if (!g_atexitRegistered) {
        g_atexitRegistered = true;
        std::atexit(exitGuard);
    }
}

void DisarmExitGuard() {
    // An atexit handler cannot be unregistered, so the cleared flag makes it return at once.
    g_armed = false;
    g_closeConnections = nullptr;
}

void ShutdownWatchdog(unsigned seconds) {
    // SIGALRM's default action ends the process: a detach stuck in the engine cannot keep it.
    std::signal(SIGALRM, SIG_DFL);
    ::alarm(seconds);
}
