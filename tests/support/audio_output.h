#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <cstring>

// What libmpv's "pcm" audio output wrote: it writes audiodump.wav into the working directory.

// Peak level (0..1) of each channel of a stereo 16-bit or float WAV, over its frames in
// [from, to), fractions of the whole. Sizes in the header are not trusted.
struct Peaks {
    double left = -1, right = -1;
};
inline Peaks PeakLevels(const QByteArray& wav, double from, double to) {
    auto u16 = [&wav](qsizetype at) { return quint16(quint8(wav[at]) | quint8(wav[at + 1]) << 8); };
    auto u32 = [&](qsizetype at) { return quint32(u16(at)) | quint32(u16(at + 2)) << 16; };
    Peaks peaks;
    if (wav.size() < 12 || !wav.startsWith("RIFF") || wav.mid(8, 4) != "WAVE") return peaks;
    int tag = 0, channels = 0, bits = 0;
    for (qsizetype at = 12; at + 8 <= wav.size();) {
        const QByteArray id = wav.mid(at, 4);
        const qsizetype size = u32(at + 4), body = at + 8;
        if (id == "fmt " && body + 16 <= wav.size()) {
            tag = u16(body);
            channels = u16(body + 2);
            bits = u16(body + 14);
            if (tag == 0xFFFE && body + 26 <= wav.size()) tag = u16(body + 24);
        } else if (id == "data") {
            if (channels != 2 || !((tag == 1 && bits == 16) || (tag == 3 && bits == 32)))
                return peaks;
            const qsizetype frameBytes = bits / 8 * 2;
            const qsizetype frames = (wav.size() - body) / frameBytes;
            peaks = {0, 0};
            for (auto i = qsizetype(frames * from); i < qsizetype(frames * to); ++i) {
                double value[2];
                for (int c = 0; c < 2; ++c) {
                    const qsizetype p = body + i * frameBytes + c * bits / 8;
                    if (bits == 16) {
                        value[c] = std::abs(qint16(u16(p)) / 32768.0);
                    } else {
                        const quint32 raw = u32(p);
                        float f;
                        std::memcpy(&f, &raw, sizeof f);
                        value[c] = std::abs(f);
                    }
                }
                peaks.left = std::max(peaks.left, value[0]);
                peaks.right = std::max(peaks.right, value[1]);
            }
            return peaks;
        }
        at = body + size + (size & 1);
    }
    return peaks;
}

// Makes a folder the working directory for the life of the guard; the "pcm" audio output writes
// audiodump.wav there.
struct WorkingDirectory {
    explicit WorkingDirectory(const QString& path) : previous(QDir::currentPath()) {
        QDir::setCurrent(path);
    }
    ~WorkingDirectory() { QDir::setCurrent(previous); }
    QString previous;
};
