/*
 * Turns SIGTERM, SIGINT and SIGHUP into a call on the UI thread through a socket pair, and runs a
 * cleanup from atexit. The handler only writes a byte; a QSocketNotifier on the other end reads it
 * inside the event loop and calls endProgram. The destructor restores the defaults only for
 * handlers it installed, drops the cleanup and closes the pair.
 */
#include "shell/exit_paths.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <csignal>
#include <cstdlib>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
int signalPipe[2] = {-1, -1};
QSocketNotifier* notifier = nullptr;
std::function<void()> cleanupAtExit;

// Only async-signal-safe work here: the UI thread reads the byte and ends the program.
void OnSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto n = write(signalPipe[1], &byte, 1);
}

void RunCleanupAtExit() {
    if (cleanupAtExit) cleanupAtExit();
}

}  // namespace

ExitPaths::ExitPaths(std::function<void()> endProgram, std::function<void()> cleanup) {
    // The static registers atexit once per process; later objects only replace the cleanup, and a
    // failed registration leaves it unset.
    static const bool registered = std::atexit(RunCleanupAtExit) == 0;
    if (registered) cleanupAtExit = std::move(cleanup);
    // Without the pair no handler is installed, but the cleanup still runs at exit.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
    notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [end = std::move(endProgram)] {
                         char byte;
                         // The byte is drained so the notifier does not fire again for it.
                         [[maybe_unused]] const auto n = read(signalPipe[0], &byte, 1);
                         end();
                     });
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART keeps interrupted system calls from failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (const int signal : kSignals) {
        // A signal ignored from the start (nohup, a background job) stays ignored.
        struct sigaction previous = {};
        if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        sigaction(signal, &action, nullptr);
    }
}

ExitPaths::~ExitPaths() {
    for (const int signal : kSignals) {
        struct sigaction current = {};
        // Only handlers still set to OnSignal are reset, so one installed elsewhere since, or a
        // kept SIG_IGN, is left alone.
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == OnSignal)
            std::signal(signal, SIG_DFL);
    }
    // Cleared so that a later exit() does not call into an object that has gone.
    cleanupAtExit = nullptr;
    delete notifier;
    notifier = nullptr;
    for (int& fd : signalPipe) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
}
