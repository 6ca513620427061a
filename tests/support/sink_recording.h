#pragma once

// Records what a PulseAudio sink plays, from its monitor (after the sink's volume), with parec.

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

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
