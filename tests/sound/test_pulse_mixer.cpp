// The PulseAudio mixer against a real server: what it sets is read back with pactl.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <vector>

#include "sound/pulse_mixer.h"
#include "support/env_override.h"
#include "support/pulse_probe.h"

using Volumes = std::vector<unsigned>;
// The declaration lets Volumes serve as a QTest data column and appear in QCOMPARE.
Q_DECLARE_METATYPE(Volumes)

namespace {

// A second null sink with its own channel map, made the default sink while it lives.
class ExtraSink {
  public:
    ExtraSink(const QString& name, const QString& channelMap, const QString& previousDefault)
        : previous_(previousDefault) {
        // Counts the names in the map, so the 5.1 map's six names give channels=6.
        const auto channels = channelMap.split(',').size();
        const auto out =
            RunPactl({"load-module", "module-null-sink", "sink_name=" + name,
                      QString("channels=%1").arg(channels), "channel_map=" + channelMap});
        // If loading fails, module_ stays empty and ok() stays false. The destructor still
        // restores the previous default sink.
        if (!out) return;
        // load-module prints the index of the new module, which is kept for unload-module.
        module_ = QString::fromUtf8(*out).trimmed();
        ok_ = RunPactl({"set-default-sink", name}).has_value();
    }
    ~ExtraSink() {
        // The default is moved back before the sink is unloaded.
        RunPactl({"set-default-sink", previous_});
        if (!module_.isEmpty()) RunPactl({"unload-module", module_});
    }
    bool ok() const { return ok_; }

  private:
    QString previous_;
    QString module_;
    bool ok_ = false;
};

// True only when both pactl calls succeed. The volume is in PulseAudio's raw units.
bool Prime(const QString& sink, unsigned volume, bool muted) {
    return RunPactl({"set-sink-volume", sink, QString::number(volume)}) &&
           RunPactl({"set-sink-mute", sink, muted ? "1" : "0"});
}

int ClientCount() {
    const auto out = RunPactl({"list", "short", "clients"});
    // Returns one per line of the short client list, or -1 when pactl fails.
    return out ? static_cast<int>(out->count('\n')) : -1;
}

// A PulseAudio server of this test's own, loaded with only the lines of `script`.
class PrivateServer {
  public:
    explicit PrivateServer(const QString& script) {
        // On any early return the daemon never starts, and listening() stays false.
        if (!dir_.isValid()) return;
        socket_ = dir_.filePath("native");
        QFile file(dir_.filePath("server.pa"));
        if (!file.open(QIODevice::WriteOnly)) return;
        file.write(script.toUtf8());
        // The script is followed by a native-protocol socket inside the temporary directory.
        // Anonymous authentication lets clients connect without a cookie.
        file.write(QString("load-module module-native-protocol-unix auth-anonymous=1 socket=%1\n")
                       .arg(socket_)
                       .toUtf8());
        file.close();
        QDir(dir_.path()).mkpath("runtime");
        QDir(dir_.path()).mkpath("home");
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("PULSE_RUNTIME_PATH", dir_.filePath("runtime"));
        env.insert("HOME", dir_.filePath("home"));
        env.remove("PULSE_SERVER");
        env.remove("DISPLAY");  // no D-Bus daemon autolaunched through X11
        // On the tests' session bus the main test server already holds PulseAudio's bus name.
        env.remove("DBUS_SESSION_BUS_ADDRESS");
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        // -n skips the default script and -F loads this file instead. --exit-idle-time=-1 keeps
        // the server up with no clients, and --daemonize=no keeps it a child that process_ can
        // terminate.
        process_.start("pulseaudio", {"--daemonize=no", "--exit-idle-time=-1", "-n", "-F",
                                      dir_.filePath("server.pa")});
    }
    ~PrivateServer() {
        // The server gets up to 5 s to exit on SIGTERM before it is killed.
        process_.terminate();
        if (process_.waitForFinished(5000)) return;
        process_.kill();
        process_.waitForFinished(5000);
    }
    QString address() const { return "unix:" + socket_; }
    // The socket file appears once the server has loaded the native-protocol module.
    bool listening() const { return QFile::exists(socket_); }
    QByteArray log() { return process_.readAll(); }

  private:
    QTemporaryDir dir_;
    QString socket_;
    QProcess process_;
};

}  // namespace

class TestPulseMixer : public QObject {
    Q_OBJECT

  private:
    QString sink_;

  private slots:
    void initTestCase() {
        // A QSKIP here skips every case in the class.
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            QSKIP(
                "PULSE_SERVER is not set: run through scripts/test.sh, or eval the output of "
                "scripts/pulse-for-tests.sh first");
        sink_ = qEnvironmentVariable("TAMBORO_TEST_SINK", "tamboro_null");
        QVERIFY2(ReadSink(sink_), "the test sink is not on the server");
    }

    void init() {
        // Every case starts from the test sink as the default, whatever the last one left.
        QVERIFY(RunPactl({"set-default-sink", sink_}));
    }

    void setsLeftAndRightSides_data() {
        QTest::addColumn<long long>("left");
        QTest::addColumn<long long>("right");
        QTest::addColumn<unsigned>("expectedLeft");
        QTest::addColumn<unsigned>("expectedRight");
        // Expected: round(value × 65536 / 65535) after clamping to 0..65535.
        QTest::newRow("start-up volume") << 33050LL << 33069LL << 33051u << 33070u;
        QTest::newRow("first drag step") << 46270LL << 46296LL << 46271u << 46297u;
        QTest::newRow("silent") << 0LL << 0LL << 0u << 0u;
        QTest::newRow("full scale") << 65535LL << 65535LL << 65536u << 65536u;
        // Both sides clamp to 65535 and then scale to 65536.
        QTest::newRow("knob at far right, clamped") << 79320LL << 79365LL << 65536u << 65536u;
        QTest::newRow("one side clamped") << 70000LL << 30000LL << 65536u << 30000u;
        QTest::newRow("negative is silent") << -1LL << 65535LL << 0u << 65536u;
    }
    void setsLeftAndRightSides() {
        QFETCH(long long, left);
        QFETCH(long long, right);
        QFETCH(unsigned, expectedLeft);
        QFETCH(unsigned, expectedRight);
        // Starting at 12345 means a mixer that writes nothing cannot pass.
        QVERIFY(Prime(sink_, 12345, false));

        PulseMixer mixer;
        QVERIFY(mixer.OpenMixer(4));
        mixer.SetMixerVolume(left, right);
        mixer.FinishMixer(2);

        const auto sink = ReadSink(sink_);
        QVERIFY(sink);
        // The test sink has exactly two channels, one per side.
        QCOMPARE(sink->channels, QStringList({"front-left", "front-right"}));
        QCOMPARE(sink->volumes, Volumes({expectedLeft, expectedRight}));
        QCOMPARE(sink->muted, false);
    }

    void followsTheSinksChannelMap_data() {
        QTest::addColumn<QString>("channelMap");
        QTest::addColumn<long long>("left");
        QTest::addColumn<long long>("right");
        QTest::addColumn<Volumes>("expected");
        const QString surround51 = "front-left,front-right,front-center,lfe,rear-left,rear-right";
        QTest::newRow("5.1, left only")
            << surround51 << 65535LL << 0LL << Volumes{65536, 0, 32768, 32768, 65536, 0};
        QTest::newRow("5.1, start-up volume") << surround51 << 33050LL << 33069LL
                                              << Volumes{33051, 33070, 33060, 33060, 33051, 33070};
        QTest::newRow("7.1, right only")
            << "front-left,front-right,front-center,lfe,rear-left,rear-right,side-left,side-right"
            << 0LL << 65535LL << Volumes{0, 65536, 32768, 32768, 0, 65536, 0, 65536};
        QTest::newRow("mono takes the mean of the clamped sides")
            << "mono" << 70000LL << 30000LL << Volumes{47768};
        QTest::newRow("off-centre, top and aux positions")
            << "front-left-of-center,front-right-of-center,aux0,top-rear-right" << 46270LL
            << 46296LL << Volumes{46271, 46297, 46284, 46297};
    }
    void followsTheSinksChannelMap() {
        QFETCH(QString, channelMap);
        QFETCH(long long, left);
        QFETCH(long long, right);
        QFETCH(Volumes, expected);
        const QString name = "tamboro_layout";
        // The extra sink is the default during this case. The checks below show that the mixer
        // writes to the default sink only.
        ExtraSink extra(name, channelMap, sink_);
        QVERIFY(extra.ok());
        QVERIFY(Prime(name, 12345, false));
        // The old default is also primed, so its volumes can show it was not touched.
        QVERIFY(Prime(sink_, 12345, false));

        PulseMixer mixer;
        QVERIFY(mixer.OpenMixer(4));
        mixer.SetMixerVolume(left, right);
        mixer.FinishMixer(2);

        const auto sink = ReadSink(name);
        QVERIFY(sink);
        QCOMPARE(sink->channels.join(','), channelMap);
        QCOMPARE(sink->volumes, expected);
        // The sink that was the default before is left alone.
        QCOMPARE(ReadSink(sink_)->volumes, Volumes({12345, 12345}));
    }

    void mute_data() {
        QTest::addColumn<bool>("mutedBefore");
        QTest::addColumn<bool>("on");
        QTest::newRow("mutes") << false << true;
        QTest::newRow("unmutes") << true << false;
        QTest::newRow("muting a muted sink keeps it muted") << true << true;
        QTest::newRow("unmuting an unmuted sink keeps it on") << false << false;
    }
    void mute() {
        QFETCH(bool, mutedBefore);
        QFETCH(bool, on);
        QVERIFY(Prime(sink_, 12345, mutedBefore));

        PulseMixer mixer;
        QVERIFY(mixer.OpenMixer(4));
        mixer.SetMixerMute(on);
        mixer.FinishMixer(2);

        const auto sink = ReadSink(sink_);
        QVERIFY(sink);
        QCOMPARE(sink->muted, on);
        // The volumes are unchanged, so SetMixerMute touches only the mute flag.
        QCOMPARE(sink->volumes, Volumes({12345, 12345}));
    }

    void doesNothingUnlessOpen_data() {
        QTest::addColumn<QString>("before");
        QTest::newRow("never opened") << "none";
        QTest::newRow("after finish") << "finished";
        QTest::newRow("after a failed open") << "failed";
    }
    void doesNothingUnlessOpen() {
        QFETCH(QString, before);
        // A mixer that acted would change both values.
        QVERIFY(Prime(sink_, 12345, false));
        QTemporaryDir dir;

        PulseMixer mixer;
        if (before == "finished") {
            QVERIFY(mixer.OpenMixer(4));
            mixer.FinishMixer(2);
        } else if (before == "failed") {
            // The mixer reads PULSE_SERVER on every OpenMixer.
            EnvOverride server("PULSE_SERVER", ("unix:" + dir.filePath("missing")).toUtf8());
            QVERIFY(!mixer.OpenMixer(4));
        }
        // If the mixer acted, these calls would move both sides and set the mute.
        mixer.SetMixerVolume(65535, 0);
        mixer.SetMixerMute(true);
        mixer.FinishMixer(2);

        const auto sink = ReadSink(sink_);
        QVERIFY(sink);
        QCOMPARE(sink->volumes, Volumes({12345, 12345}));
        QCOMPARE(sink->muted, false);
    }

    void disconnectsOnFinishAndDestruction() {
        const int idle = ClientCount();
        // A positive baseline also rules out a failed pactl call, which returns -1.
        QVERIFY(idle > 0);
        {
            PulseMixer mixer;
            // Two rounds show that a finished mixer can open again and that each finish
            // disconnects.
            for (int round = 0; round < 2; ++round) {
                QVERIFY(mixer.OpenMixer(4));
                QTRY_COMPARE_WITH_TIMEOUT(ClientCount(), idle + 1, 5000);
                mixer.FinishMixer(2);
                QTRY_COMPARE_WITH_TIMEOUT(ClientCount(), idle, 5000);
            }
            // Left open, so only the destructor at the end of the block can disconnect it.
            QVERIFY(mixer.OpenMixer(4));
            QTRY_COMPARE_WITH_TIMEOUT(ClientCount(), idle + 1, 5000);
        }
        QTRY_COMPARE_WITH_TIMEOUT(ClientCount(), idle, 5000);
    }

    void openFailsWithoutAServer_data() {
        QTest::addColumn<bool>("silent");
        QTest::newRow("no socket") << false;
        QTest::newRow("socket that never answers") << true;
    }
    void openFailsWithoutAServer() {
        QFETCH(bool, silent);
        QTemporaryDir dir;
        const QByteArray path = dir.filePath("native").toUtf8();
        int fd = -1;
        if (silent) {
            // Connections queue in the backlog and are never accepted: the handshake never ends.
            fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            QVERIFY(fd >= 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            // sun_path must also hold the terminating zero. address{} zeroed it, so the copied
            // path ends in zero.
            QVERIFY(static_cast<size_t>(path.size()) < sizeof address.sun_path);
            std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
            QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            QCOMPARE(::listen(fd, 4), 0);
        }
        EnvOverride server("PULSE_SERVER", "unix:" + path);

        PulseMixer mixer;
        QElapsedTimer timer;
        timer.start();
        const bool opened = mixer.OpenMixer(4);
        const qint64 elapsed = timer.elapsed();
        // The listener is closed only after the timing, so it stays up for the whole OpenMixer
        // call.
        if (fd >= 0) ::close(fd);
        QVERIFY(!opened);
        // The contract is a 2 s bound on the connection; the margin only absorbs a loaded machine.
        QVERIFY2(elapsed < 4000, qPrintable(QString("OpenMixer took %1 ms").arg(elapsed)));
    }

    void openFailsOnAServerWithoutSinks() {
        // With an empty script the server loads only the native-protocol module, so it has no
        // sinks.
        PrivateServer empty("");
        // The server's merged output is the failure message if the socket never appears.
        QTRY_VERIFY2_WITH_TIMEOUT(empty.listening(), empty.log().constData(), 10000);
        EnvOverride server("PULSE_SERVER", empty.address().toUtf8());
        // The server answers: the failure below is the missing sink, not the connection.
        QVERIFY(RunPactl({"info"}));
        PulseMixer mixer;
        QVERIFY(!mixer.OpenMixer(4));
        // These run after the failed open; the test checks none of their effects.
        mixer.SetMixerVolume(0, 0);
        mixer.FinishMixer(2);
    }
};

QTEST_GUILESS_MAIN(TestPulseMixer)
#include "test_pulse_mixer.moc"
