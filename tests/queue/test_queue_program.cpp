// The queue across runs of the real program (libmpv on the tests' null sink, offscreen): a second
// start with --enqueue hands its files to the running program; killed outright once the session
// was kept, the program starts again with the queue back and the song paused where it was.

#include <signal.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "app/mpris_service.h"
#include "queue/session_store.h"
#include "support/audio_files.h"
#include "support/files.h"
#include "support/mapped_objects.h"
#include "support/program_environment.h"

namespace {

// A loaded machine may take long to start the program and libmpv; every wait is for an event,
// bounded generously.
constexpr int kTimeout = 60000;

// What the running program answers on the bus.
class Mpris {
  public:
    QVariant Get(const QString& name) const {
        QDBusMessage call =
            QDBusMessage::createMethodCall(MprisService::kServiceName, MprisService::kObjectPath,
                                           "org.freedesktop.DBus.Properties", "Get");
        call << "org.mpris.MediaPlayer2.Player" << name;
        return bus_.call(call, QDBus::Block, kTimeout)
            .arguments()
            .value(0)
            .value<QDBusVariant>()
            .variant();
    }
    QString Status() const { return Get("PlaybackStatus").toString(); }
    QString Url() const {
        return qdbus_cast<QVariantMap>(Get("Metadata")).value("xesam:url").toString();
    }
    double Position() const { return Get("Position").toLongLong() / 1e6; }
    void Call(const QString& interface, const QString& method, const QVariantList& args = {}) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            MprisService::kServiceName, MprisService::kObjectPath, interface, method);
        call.setArguments(args);
        bus_.call(call, QDBus::Block, kTimeout);
    }
    bool Registered() const {
        return bus_.interface()->isServiceRegistered(MprisService::kServiceName);
    }

  private:
    QDBusConnection bus_ = QDBusConnection::sessionBus();
};

QString FileUrl(const QString& path) {
    return QUrl::fromLocalFile(path).toString();
}

}  // namespace

class TestQueueProgram : public QObject {
    Q_OBJECT

  private slots:
    void queueHandedOverAndKeptThroughAKill();

  private:
    // The same surroundings for every start.
    void Start(QProcess& program, const QStringList& arguments) const {
        program.setProcessEnvironment(ProgramEnvironment(dir_));
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(TAMBORO_BINARY, arguments);
    }
    // The session the program keeps: the queue's paths, the song's, its position.
    struct Kept {
        QStringList queue;
        QString song;
        double position = -1;
    };
    Kept Session() const {
        Kept kept;
        const std::optional<KeptSession> session =
            SessionStore(dir_.filePath("state/tamboro")).Load();
        if (!session) return kept;
        const auto path = [](const QueuedSong& song) {
            return QString::fromStdString(song.song.path);
        };
        for (const QueuedSong& song : session->queue) kept.queue << path(song);
        if (session->song) kept.song = path(*session->song);
        kept.position = session->position;
        return kept;
    }
    QString Song(const QString& name, double seconds) const {
        const QString path = dir_.filePath(name);
        WriteFile(path.toStdString(), MakeSineWav(seconds));
        return path;
    }

    QTemporaryDir dir_;
};

void TestQueueProgram::queueHandedOverAndKeptThroughAKill() {
    QVERIFY2(QDBusConnection::sessionBus().isConnected(),
             "no session bus: run through scripts/test.sh");
    QVERIFY(QDir(dir_.path()).mkdir("tmp"));
    const QString heard = Song("heard.wav", 60), next = Song("下一首.wav", 5),
                  later = Song("later.wav", 5);
    Mpris mpris;

    QProcess first;
    Start(first, {heard});
    QTRY_VERIFY_WITH_TIMEOUT(mpris.Registered(), kTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(mpris.Status(), QString("Playing"), kTimeout);

    // The second start hands the files over and ends; they join the queue, which is kept.
    QProcess second;
    Start(second, {"--enqueue", next, later});
    QVERIFY(second.waitForFinished(kTimeout));
    QCOMPARE(second.exitCode(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(Session().queue, QStringList({next, later}), kTimeout);
    QCOMPARE(mpris.Url(), FileUrl(heard));

    // Some way into the song, kept while it plays; then the program is killed outright.
    QTRY_VERIFY_WITH_TIMEOUT(mpris.Get("CanSeek").toBool(), kTimeout);
    mpris.Call("org.mpris.MediaPlayer2.Player", "Seek", {qlonglong(20 * 1000000)});
    QTRY_VERIFY_WITH_TIMEOUT(Session().song == heard && Session().position >= 20, kTimeout);
    QCOMPARE(kill(pid_t(first.processId()), SIGKILL), 0);
    QVERIFY(first.waitForFinished(kTimeout));
    const Kept kept = Session();
    QCOMPARE(kept.queue, QStringList({next, later}));

    // The next start shows the song paused where it was kept; nothing plays by itself.
    QProcess again;
    Start(again, {});
    QTRY_VERIFY_WITH_TIMEOUT(mpris.Registered(), kTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(mpris.Status(), QString("Paused"), kTimeout);
    QCOMPARE(mpris.Url(), FileUrl(heard));
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(mpris.Position() - kept.position) < 0.5, kTimeout);
    QCOMPARE(mpris.Status(), QString("Paused"));
    // Shown paused without the player's engine: it is loaded when something plays.
    const QByteArray pid = QByteArray::number(again.processId());
    QVERIFY(!Mapped("libmpv", pid));

    // The queue came back: the next song is its first.
    mpris.Call("org.mpris.MediaPlayer2.Player", "Next");
    QTRY_COMPARE_WITH_TIMEOUT(mpris.Url(), FileUrl(next), kTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(mpris.Status(), QString("Playing"), kTimeout);
    QVERIFY(Mapped("libmpv", pid));
    QTRY_COMPARE_WITH_TIMEOUT(Session().queue, QStringList{later}, kTimeout);

    mpris.Call("org.mpris.MediaPlayer2", "Quit");
    QVERIFY(again.waitForFinished(kTimeout));
    QCOMPARE(again.exitStatus(), QProcess::NormalExit);
    QCOMPARE(again.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestQueueProgram)
#include "test_queue_program.moc"
