// The real program, given no catalogue, starts the real bundled service as its child; however the
// program ends (quit over the bus, SIGTERM, SIGKILL) no service process is left, nor the file of
// the run's secret. Run in a network of its own, so that nothing answers at the built-in
// catalogue address.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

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

// An orphan comes to this process (a subreaper), which reaps it here.
bool ProcessGone(qint64 pid) {
    const auto p = static_cast<pid_t>(pid);
    return QTest::qWaitFor(
        [p] { return waitpid(p, nullptr, WNOHANG) == p || (kill(p, 0) != 0 && errno == ESRCH); },
        kTimeout);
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
        env.insert("XDG_RUNTIME_DIR", runtime());
        // The single-instance socket goes here: no other Tamboro of this user takes the start.
        env.insert("TMPDIR", scratch_.filePath("tmp"));
        env.insert("DBUS_SESSION_BUS_ADDRESS", busAddress_);
        return env;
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
        tamboro.setProcessEnvironment(Environment(config.path()));
        tamboro.setProcessChannelMode(QProcess::ForwardedChannels);
        tamboro.start(TAMBORO_BIN, {"--library", scratch_.filePath("library")});
        QVERIFY(tamboro.waitForStarted(kTimeout));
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
        tamboro.setProcessEnvironment(Environment(scratch_.filePath("config")));
        tamboro.setProcessChannelMode(QProcess::ForwardedChannels);
        tamboro.start(TAMBORO_BIN, {"--library", scratch_.filePath("library")});
        QVERIFY(tamboro.waitForStarted(kTimeout));

        qint64 service = 0;
        QTRY_VERIFY_WITH_TIMEOUT((service = ServiceChildOf(tamboro.processId())) != 0, kTimeout);
        // The secret's file goes once the service has its index.
        const QStringList tokens{"*.token"};
        QTRY_VERIFY_WITH_TIMEOUT(QDir(runtime()).entryList(tokens, QDir::Files).isEmpty(),
                                 kTimeout);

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
        QVERIFY(QDir(runtime()).entryList(tokens, QDir::Files).isEmpty());
    }
};

QTEST_MAIN(TestServiceLifetime)
#include "test_service_lifetime.moc"
