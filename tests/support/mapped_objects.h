#pragma once

#include <QByteArray>
#include <QFile>

// Whether a shared object whose file name starts with `prefix` is mapped into this process, or
// into the process `pid`.
inline bool Mapped(const QByteArray& prefix, const QByteArray& pid = "self") {
    QFile maps("/proc/" + pid + "/maps");
    if (!maps.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray& line : maps.readAll().split('\n'))
        if (line.contains("/" + prefix)) return true;
    return false;
}
