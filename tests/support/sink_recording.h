#pragma once

// Records what a PulseAudio sink plays, from its monitor (after the sink's volume), with parec.

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "support/pulse_probe.h"

inline constexpr int kSinkRecordingRate = 44100;

// Started at once; collect() waits for the first `ms` of sound, so the test may act meanwhile.
class SinkRecorder {
  public:
    explicit SinkRecorder(const QString& sink) {
        parec_.start("parec", {"--device=" + sink + ".monitor", "--format=s16le", "--channels=2",
                               QString("--rate=%1").arg(kSinkRecordingRate), "--latency-msec=20"});
        started_ = parec_.waitForStarted(5000);
        timer_.start();
    }
    ~SinkRecorder() {
        parec_.kill();
        parec_.waitForFinished(5000);
    }
    SinkRecorder(const SinkRecorder&) = delete;
    SinkRecorder& operator=(const SinkRecorder&) = delete;

    // 16-bit stereo, the channels interleaved; nothing when the recorder fails or stalls.
    std::optional<std::vector<int16_t>> collect(int ms) {
        if (!started_) return std::nullopt;
        const qint64 wanted = qint64(kSinkRecordingRate) * ms / 1000 * 4;
        while (data_.size() < wanted && timer_.elapsed() < ms + 5000) {
            if (parec_.waitForReadyRead(500)) data_ += parec_.readAllStandardOutput();
            if (parec_.state() == QProcess::NotRunning) break;
        }
        if (data_.size() < wanted) return std::nullopt;
        std::vector<int16_t> samples(static_cast<size_t>(wanted / 2));
        std::memcpy(samples.data(), data_.constData(), samples.size() * 2);
        return samples;
    }

  private:
    QProcess parec_;
    bool started_ = false;
    QElapsedTimer timer_;
    QByteArray data_;
};

inline std::optional<std::vector<int16_t>> RecordSink(const QString& sink, int ms) {
    return SinkRecorder(sink).collect(ms);
}

inline constexpr int kSinkWaitMs = 15000;

// Records `ms` at a time until `accept` takes a recording (a change reaches the sink after the
// player's buffers), for at most `withinMs`; the last recording when none is taken.
template <typename Accept>
std::optional<std::vector<int16_t>> AwaitSinkSound(const QString& sink, int ms, Accept accept,
                                                   int withinMs = kSinkWaitMs) {
    QElapsedTimer timer;
    timer.start();
    std::optional<std::vector<int16_t>> samples;
    do {
        samples = RecordSink(sink, ms);
        if (samples && accept(*samples)) return samples;
    } while (timer.elapsed() < withinMs);
    return samples;
}

// The test sink as the sound server's default, at full volume and unmuted so that its monitor
// records what is played into it; its volume and mute are put back when this goes.
class SinkForRecording {
  public:
    explicit SinkForRecording(const QString& sink) : sink_(sink) {
        if (!RunPactl({"set-default-sink", sink_})) return;
        saved_ = ReadSink(sink_);
        if (saved_ && RunPactl({"set-sink-volume", sink_, "65536"}) &&
            RunPactl({"set-sink-mute", sink_, "0"}))
            ready_ = true;
    }
    ~SinkForRecording() {
        if (!saved_) return;
        QStringList volumes{"set-sink-volume", sink_};
        for (unsigned v : saved_->volumes) volumes << QString::number(v);
        RunPactl(volumes);
        RunPactl({"set-sink-mute", sink_, saved_->muted ? "1" : "0"});
    }
    SinkForRecording(const SinkForRecording&) = delete;
    SinkForRecording& operator=(const SinkForRecording&) = delete;

    // The sink is there and set.
    bool ready() const { return ready_; }

  private:
    QString sink_;
    std::optional<PulseSinkState> saved_;
    bool ready_ = false;
};
