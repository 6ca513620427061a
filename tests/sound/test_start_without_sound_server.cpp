// The real program started where no sound server answers: the window and the media-player
// interface come without waiting for one, and the program still ends when it is asked to.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>

#include "app/mpris_service.h"
#include "support/program_environment.h"

namespace {

// A loaded machine may take long to start the program; every wait is for an event, bounded
// generously. Before the start-up volume stopped holding the start, the interface never came.
constexpr int kTimeout = 60000;

// A sound server's socket that takes connections and never says a word.
class SilentSocket {
  public:
    explicit SilentSocket(const QString& path) {
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = path.toLocal8Bit();
        std::memcpy(address.sun_path, name.constData(),
                    std::min<size_t>(name.size(), sizeof address.sun_path - 1));
        listening_ = fd_ >= 0 &&
                     bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     listen(fd_, 16) == 0;
    }
    ~SilentSocket() {
        if (fd_ >= 0) close(fd_);
    }
    SilentSocket(const SilentSocket&) = delete;
    SilentSocket& operator=(const SilentSocket&) = delete;
    bool listening() const { return listening_; }

  private:
    int fd_ = -1;
    bool listening_ = false;
};

bool Registered() {
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(
        MprisService::kServiceName);
}

QVariant Get(const QString& interface, const QString& name) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(MprisService::kServiceName, MprisService::kObjectPath,
                                       "org.freedesktop.DBus.Properties", "Get");
    call << interface << name;
    return QDBusConnection::sessionBus()
        .call(call, QDBus::Block, kTimeout)
        .arguments()
        .value(0)
        .value<QDBusVariant>()
        .variant();
}

}  // namespace

class TestStartWithoutSoundServer : public QObject {
    Q_OBJECT

  private slots:
    void interfaceComesAtOnce_data() {
        QTest::addColumn<QString>("server");
        QTest::newRow("the named server's socket is missing") << "missing";
        QTest::newRow("the named server never answers") << "silent";
        QTest::newRow("no server named and no runtime folder") << "";
    }
    void interfaceComesAtOnce() {
        QFETCH(QString, server);
        QVERIFY2(QDBusConnection::sessionBus().isConnected(),
                 "no session bus: run through scripts/test.sh");
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("tmp"));
        SilentSocket silent(dir.filePath("silent"));
        QVERIFY(silent.listening());

        QProcessEnvironment env = ProgramEnvironment(dir);
        for (const char* name : {"PULSE_SERVER", "PULSE_RUNTIME_PATH", "PULSE_COOKIE"})
            env.remove(name);
        if (!server.isEmpty()) env.insert("PULSE_SERVER", "unix:" + dir.filePath(server));
        env.insert("XDG_RUNTIME_DIR", dir.filePath("no-runtime"));
        env.insert("HOME", dir.path());
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        QProcess program;
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(TAMBORO_BINARY, {});
        QVERIFY(program.waitForStarted());

        QTRY_VERIFY_WITH_TIMEOUT(Registered() || program.state() == QProcess::NotRunning, kTimeout);
        QVERIFY2(Registered(), "the media-player interface never came");
        QCOMPARE(Get("org.mpris.MediaPlayer2", "Identity").toString(), QString("Tamboro"));
        // The message box about the volume may be open by now; the request still ends it.
        QDBusMessage quit =
            QDBusMessage::createMethodCall(MprisService::kServiceName, MprisService::kObjectPath,
                                           "org.mpris.MediaPlayer2", "Quit");
        QDBusConnection::sessionBus().call(quit, QDBus::Block, kTimeout);
        QVERIFY(program.waitForFinished(kTimeout));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestStartWithoutSoundServer)
#include "test_start_without_sound_server.moc"
