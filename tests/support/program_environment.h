#pragma once

// The real program's surroundings in a test: its own temporary folder (the single-instance
// socket) and state folder (the session) under `dir`, offscreen, and a catalogue nobody answers.

#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <string>

#include "support/http_fixture.h"

inline QProcessEnvironment ProgramEnvironment(const QTemporaryDir& dir) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TMPDIR", dir.filePath("tmp"));
    env.insert("XDG_STATE_HOME", dir.filePath("state"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("TAMBORO_CATALOGUE",
               QString::fromStdString("127.0.0.1:" + std::to_string(ClosedLoopbackPort())));
    return env;
}
