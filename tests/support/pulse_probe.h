#pragma once

// Reads a PulseAudio sink's state back with `pactl`, independently of the code under test. The
// server is the one PULSE_SERVER names (scripts/pulse-for-tests.sh starts one for the tests).

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

struct PulseSinkState {
    QString name;
    QStringList channels;           // positions in the sink's order, e.g. "front-left"
    std::vector<unsigned> volumes;  // raw volumes per channel, 65536 = 100 %
    bool muted = false;
};

// Runs pactl with `args`; the standard output, or nothing when it fails or takes over 5 s.
inline std::optional<QByteArray> RunPactl(const QStringList& args) {
    QProcess pactl;
    pactl.start("pactl", args);
    if (!pactl.waitForFinished(5000)) {
        pactl.kill();
        pactl.waitForFinished(1000);
        return std::nullopt;
    }
    if (pactl.exitStatus() != QProcess::NormalExit || pactl.exitCode() != 0) return std::nullopt;
    return pactl.readAllStandardOutput();
}

inline std::optional<QString> DefaultSinkName() {
    const auto out = RunPactl({"get-default-sink"});
    if (!out) return std::nullopt;
    const QString name = QString::fromUtf8(*out).trimmed();
    if (name.isEmpty()) return std::nullopt;
    return name;
}

// The sink called `name`, or nothing when there is no such sink.
inline std::optional<PulseSinkState> ReadSink(const QString& name) {
    const auto out = RunPactl({"--format=json", "list", "sinks"});
    if (!out) return std::nullopt;
    for (const auto& entry : QJsonDocument::fromJson(*out).array()) {
        const QJsonObject sink = entry.toObject();
        if (sink["name"].toString() != name) continue;
        PulseSinkState state;
        state.name = name;
        state.muted = sink["mute"].toBool();
        // JSON objects do not keep their order: the channel map gives it.
        state.channels = sink["channel_map"].toString().split(',', Qt::SkipEmptyParts);
        const QJsonObject volume = sink["volume"].toObject();
        for (const QString& channel : state.channels) {
            const QJsonValue value = volume[channel].toObject()["value"];
            if (!value.isDouble()) return std::nullopt;
            state.volumes.push_back(static_cast<unsigned>(value.toInteger()));
        }
        return state;
    }
    return std::nullopt;
}

inline std::optional<PulseSinkState> ReadDefaultSink() {
    const auto name = DefaultSinkName();
    if (!name) return std::nullopt;
    return ReadSink(*name);
}
