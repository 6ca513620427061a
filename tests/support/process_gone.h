#pragma once

// Waits, bounded, until a process has ended; a child of the test is reaped on the way.

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <QtTest>
#include <cerrno>

inline bool ProcessGone(qint64 pid, int timeoutMs = 30000) {
    const auto p = static_cast<pid_t>(pid);
    return QTest::qWaitFor(
        [p] { return waitpid(p, nullptr, WNOHANG) == p || (kill(p, 0) != 0 && errno == ESRCH); },
        timeoutMs);
}
