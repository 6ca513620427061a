// The real program, given no catalogue, starts the real bundled service as its child; however the
// program ends (quit over the bus, SIGTERM, SIGKILL), even before the service is ready, no service
// process is left, nor a file of the run's secret. Run in a network of its own, so that nothing
// answers at the built-in catalogue address.
#include <signal.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <string>

#include "support/audio_files.h"
#include "support/files.h"
#include "support/process_gone.h"

namespace {

constexpr int kTimeout = 30000;

// The parent process id and the name the kernel keeps for `pid` (its first 15 bytes).
bool ReadStat(const QString& pid, qint64& parent, QString& name) {
    const QString stat = QString::fromStdString(ReadFile(QString("/proc/%1/stat").arg(pid)));
    const qsizetype open = stat.indexOf('('), close = stat.lastIndexOf(')');
    if (open < 0 || close < open) return false;
    name = stat.mid(open + 1, close - open - 1);
    parent = stat.mid(close + 2).split(' ').value(1).toLongLong();
    return true;
}

qint64 ServiceChildOf(qint64 program) {
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
        qint64 parent = 0;
        QString name;
        if (ReadStat(pid, parent, name) && parent == program && name.startsWith("tamboro-catalog"))
            return pid.toLongLong();
    }
    return 0;
}

}  // namespace

class TestServiceLifetime : public QObject {
    Q_OBJECT

    QTemporaryDir scratch_;
    QProcess bus_;
    QString busAddress_;

    QString runtime() const { return scratch_.filePath("runtime"); }
    QProcessEnvironment Environment(const QString& config) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_CONFIG_HOME", config);
        env.insert("XDG_STATE_HOME", config + "/state");
        env.insert("XDG_RUNTIME_DIR", runtime());
        // The single-instance socket goes here: no other Tamboro of this user takes the start.
        env.insert("TMPDIR", scratch_.filePath("tmp"));
        env.insert("DBUS_SESSION_BUS_ADDRESS", busAddress_);
        return env;
    }

    // The program over the test's library, with its own folders and bus.
    void Start(QProcess& tamboro, const QString& config) {
        tamboro.setProcessEnvironment(Environment(config));
        tamboro.setProcessChannelMode(QProcess::ForwardedChannels);
        tamboro.start(TAMBORO_BIN, {"--library", scratch_.filePath("library")});
        QVERIFY(tamboro.waitForStarted(kTimeout));
    }
    QStringList SecretFiles() const {
        return QDir(runtime()).entryList({"*.token"}, QDir::Files | QDir::Hidden);
    }

  private slots:
    void initTestCase() {
        QVERIFY(scratch_.isValid());
        QCOMPARE(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        for (const char* folder : {"runtime", "config", "tmp", "library"})
            QVERIFY(QDir().mkpath(scratch_.filePath(folder)));
        QFile::setPermissions(runtime(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        WriteFile(scratch_.filePath("library/tone.wav"), MakeSineWav(2));
        // A bus of the test's own, to quit the program the way a desktop does.
        bus_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        QVERIFY(bus_.waitForReadyRead(kTimeout));
        busAddress_ = QString::fromUtf8(bus_.readLine()).trimmed();
        QVERIFY(!busAddress_.isEmpty());
    }
    void cleanupTestCase() {
        bus_.terminate();
        bus_.waitForFinished(kTimeout);
    }

    // --library serves its folder for the run even though a server was chosen earlier.
    void libraryWinsOverASavedServer() {
        QTemporaryDir config;
        WriteFile(config.filePath("Zendrik.ini"),
                  "[Subsonic]\naddress=http://127.0.0.1:9\nuser=me\n");
        QProcess tamboro;
        Start(tamboro, config.path());
        qint64 service = 0;
        QTRY_VERIFY_WITH_TIMEOUT((service = ServiceChildOf(tamboro.processId())) != 0, kTimeout);
        QCOMPARE(::kill(static_cast<pid_t>(tamboro.processId()), SIGTERM), 0);
        QVERIFY(tamboro.waitForFinished(kTimeout));
        QVERIFY(ProcessGone(service));
    }

    void noServiceOutlivesTheProgram_data() {
        QTest::addColumn<QString>("end");
        QTest::newRow("quit over the bus") << "quit";
        QTest::newRow("SIGTERM") << "term";
        QTest::newRow("SIGKILL") << "kill";
    }
    void noServiceOutlivesTheProgram() {
        QFETCH(QString, end);
        QProcess tamboro;
        Start(tamboro, scratch_.filePath("config"));

        qint64 service = 0;
        QTRY_VERIFY_WITH_TIMEOUT((service = ServiceChildOf(tamboro.processId())) != 0, kTimeout);

        if (end == "quit") {
            QDBusConnection bus = QDBusConnection::connectToBus(busAddress_, "lifetime");
            QVERIFY(bus.isConnected());
            QTRY_VERIFY_WITH_TIMEOUT(
                bus.interface()->isServiceRegistered("org.mpris.MediaPlayer2.tamboro"), kTimeout);
            bus.call(QDBusMessage::createMethodCall("org.mpris.MediaPlayer2.tamboro",
                                                    "/org/mpris/MediaPlayer2",
                                                    "org.mpris.MediaPlayer2", "Quit"));
        } else {
            QCOMPARE(
                ::kill(static_cast<pid_t>(tamboro.processId()), end == "term" ? SIGTERM : SIGKILL),
                0);
        }
        QVERIFY(tamboro.waitForFinished(kTimeout));
        if (end != "kill") QCOMPARE(tamboro.exitCode(), 0);
        QVERIFY(ProcessGone(service));
        QCOMPARE(SecretFiles(), QStringList());
    }

    // Killed while its service is still starting, the program leaves no file of the secret: the
    // secret never was in one.
    void noSecretFileWhenKilledBeforeReady() {
        // Every file made in the runtime folder, however briefly.
        const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        QVERIFY(watch >= 0);
        QVERIFY(inotify_add_watch(watch, runtime().toUtf8().constData(), IN_CREATE) >= 0);
        QProcess tamboro;
        Start(tamboro, scratch_.filePath("config"));
        qint64 service = 0;
        QTRY_VERIFY_WITH_TIMEOUT((service = ServiceChildOf(tamboro.processId())) != 0, kTimeout);
        const QStringList whileStarting = SecretFiles();
        QCOMPARE(::kill(static_cast<pid_t>(tamboro.processId()), SIGKILL), 0);
        QVERIFY(tamboro.waitForFinished(kTimeout));
        QVERIFY(ProcessGone(service));
        QCOMPARE(whileStarting, QStringList());
        QCOMPARE(SecretFiles(), QStringList());
        QStringList made;
        alignas(inotify_event) char events[4096];
        for (ssize_t got; (got = ::read(watch, events, sizeof events)) > 0;) {
            for (char* at = events; at < events + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if (event->len > 0) made << QString::fromUtf8(event->name);
                at += sizeof(inotify_event) + event->len;
            }
        }
        ::close(watch);
        QCOMPARE(made.filter(".token"), QStringList());
    }
};

QTEST_MAIN(TestServiceLifetime)
#include "test_service_lifetime.moc"
