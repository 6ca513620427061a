#pragma once

// The catalogue service's executable (CATALOGUE_BINARY) started on a free loopback port, for the
// tests that link neither the service nor its port.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <filesystem>

// Starts the service on `library` at 127.0.0.1:0 and returns the port it announces once its index
// is ready, 0 when it announces none; `out` gets what it printed up to then.
inline int StartServiceProcess(QProcess& process, const std::filesystem::path& library,
                               QByteArray& out) {
    process.start(CATALOGUE_BINARY, {"--library", QString::fromStdString(library.string()),
                                     "--listen", "127.0.0.1:0"});
    if (!process.waitForStarted(10000)) return 0;
    while (!out.contains("songs from") && process.waitForReadyRead(20000)) out += process.readAll();
    const QByteArray marker = "listening on http://127.0.0.1:";
    const auto at = out.indexOf(marker);
    return at < 0 ? 0 : out.mid(at + marker.size()).split('/').first().toInt();
}
