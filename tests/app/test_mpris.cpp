/*
 * Tests the media-player service end to end over a real session bus. Each test gets a fresh
 * null-output player, an app harness and a registered MprisService from init, and cleanup tears
 * them down in reverse. Tests drive the service through a separate Client connection or through
 * the external playerctl tool. Client records what the service announces, so tests can wait for
 * PropertiesChanged and Seeked as well as reading values back with Get. Demarshalled turns
 * Metadata replies into plain maps, and most checks poll with the shared timeout because the
 * service answers from this thread's event loop.
 */
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app/mpris_service.h"
#include "playback/mpv_player.h"
#include "support/app_harness.h"
#include "support/audio_files.h"
#include "support/env_override.h"
#include "support/files.h"
#include "support/location_requests.h"
#include "support/result_rows.h"
#include "support/tagged_audio.h"

namespace {

// Milliseconds allowed for every wait in this file, whether a D-Bus reply, a state change or a
// playerctl run.
constexpr int kTimeout = 10000;
constexpr char kRoot[] = "org.mpris.MediaPlayer2";
constexpr char kPlayer[] = "org.mpris.MediaPlayer2.Player";
constexpr char kProperties[] = "org.freedesktop.DBus.Properties";

// A second connection to the test's session bus, so that every call really crosses the bus.
// Calls are asynchronous: the service answers from this same thread's event loop.
class Client : public QObject {
    Q_OBJECT
  public:
    // The connection is named, so the destructor can drop exactly this one. Both signal
    // subscriptions are made before any test call, so no announcement is missed.
    Client() : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "mpris-client")) {
        bus_.connect(MprisService::kServiceName, MprisService::kObjectPath, kProperties,
                     "PropertiesChanged", this,
                     SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
        bus_.connect(MprisService::kServiceName, MprisService::kObjectPath, kPlayer, "Seeked", this,
                     SLOT(seeked(qlonglong)));
    }
    ~Client() override { QDBusConnection::disconnectFromBus("mpris-client"); }

    bool connected() const { return bus_.isConnected(); }

    QDBusMessage call(const QString& interface, const QString& method,
                      const QVariantList& arguments = {}) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            MprisService::kServiceName, MprisService::kObjectPath, interface, method);
        message.setArguments(arguments);
        QDBusPendingCall pending = bus_.asyncCall(message);
        // On timeout a default QDBusMessage comes back, whose type is neither ReplyMessage nor
        // ErrorMessage, so callers checking the type fail instead of hanging.
        if (!QTest::qWaitFor([&] { return pending.isFinished(); }, kTimeout)) return {};
        return pending.reply();
    }
    // Get answers with a variant that wraps a QDBusVariant; both layers are peeled off. Any error
    // reply yields an invalid QVariant, so callers' toString or toBool give empty or false.
    QVariant get(const QString& interface, const QString& name) {
        const QDBusMessage reply = call(kProperties, "Get", {interface, name});
        if (reply.type() != QDBusMessage::ReplyMessage) return {};
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }
    QDBusMessage set(const QString& name, const QVariant& value) {
        // Only Player properties are set this way; the value is wrapped in QDBusVariant because
        // Set takes a variant-typed argument.
        return call(kProperties, "Set", {kPlayer, name, QVariant::fromValue(QDBusVariant(value))});
    }
    // The last value announced for a player property; invalid when none was.
    QVariant announced(const QString& name) const { return changes_.value(name); }
    void forget() { changes_.clear(); }

    // Positions from each Seeked signal in microseconds, in arrival order; tests count them to
    // know how many seeks the service reported.
    QList<qlonglong> seeks;

  private slots:
    // Root-interface changes are dropped. A later value for the same key overwrites the earlier
    // one, and the invalidated-names list is ignored.
    void propertiesChanged(const QString& interface, const QVariantMap& changed,
                           const QStringList&) {
        if (interface != kPlayer) return;
        for (auto it = changed.begin(); it != changed.end(); ++it) changes_[it.key()] = it.value();
    }
    void seeked(qlonglong position) { seeks.append(position); }

  private:
    QDBusConnection bus_;
    QVariantMap changes_;
};

// A nested a{sv} such as Metadata may arrive still marshalled as a QDBusArgument, so it is cast
// explicitly; anything else goes through toMap, which gives an empty map for an invalid value.
QVariantMap Demarshalled(const QVariant& value) {
    if (value.canConvert<QDBusArgument>()) return qdbus_cast<QVariantMap>(value);
    return value.toMap();
}

}  // namespace

class TestMpris : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void init();
    void cleanup();

    void listsThePlayer();
    void describesItself();
    void playsPausesAndStops();
    void seeksAndSetsPosition();
    void opensOnlyPlayableAddresses_data();
    void opensOnlyPlayableAddresses();
    void setsVolumeThroughTheKnob();
    void stepsThroughTheList();
    void raisesFromTheTray();
    void quitsThroughTheNormalExit();
    void staysQuietWithoutBus();
    void offersAFilesTagsAndCover();
    void loopAndShuffleAreTheListMenusPlaySettings();

  private:
    // Runs playerctl on the player; its standard output, trimmed.
    QByteArray playerctl(const QStringList& arguments);
    // Opens the 61-second file through OpenUri and returns once the player reports Playing; tests
    // call it as their first step.
    void playMinute();

    QTemporaryDir dir_;
    std::string minute_;
    std::unique_ptr<MpvPlayer> player_;
    std::unique_ptr<AppHarness> h_;
    std::unique_ptr<MprisService> service_;
    std::unique_ptr<Client> client_;
};

// Fails at once when there is no session bus. The 61-second sine file is written once and shared
// by every test; its length gives the 61000000 µs expected for mpris:length.
void TestMpris::initTestCase() {
    QVERIFY2(QDBusConnection::sessionBus().isConnected(),
             "no session bus: run through scripts/test.sh, which starts a private one");
    minute_ = dir_.filePath("minute.wav").toStdString();
    WriteFile(minute_, MakeSineWav(61.0));
}

// The main window is created and the harness drained before the service is built, so the service
// starts from settled state. The client connects only after the name is registered.
void TestMpris::init() {
    player_ = std::make_unique<MpvPlayer>("null");
    h_ = std::make_unique<AppHarness>(player_.get());
    h_->app->OnMainWindowCreated();
    QVERIFY(h_->drain());
    service_ = std::make_unique<MprisService>(*h_->app);
    QVERIFY(service_->Register(QDBusConnection::sessionBus()));
    client_ = std::make_unique<Client>();
    QVERIFY(client_->connected());
}

// The bus name and object path are released before the service is destroyed, so the next init can
// register them again.
void TestMpris::cleanup() {
    client_.reset();
    QDBusConnection::sessionBus().unregisterService(MprisService::kServiceName);
    QDBusConnection::sessionBus().unregisterObject(MprisService::kObjectPath);
    service_.reset();
    h_.reset();
    player_.reset();
}

void TestMpris::playMinute() {
    const QDBusMessage reply = client_->call(
        kPlayer, "OpenUri", {QUrl::fromLocalFile(dir_.filePath("minute.wav")).toString()});
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    QTRY_COMPARE_WITH_TIMEOUT(player_->playState(), int(Playing), kTimeout);
}

// What `playerctl -l` and `playerctl metadata` see.
void TestMpris::listsThePlayer() {
    playMinute();
    QProcess list;
    list.start("playerctl", {"-l"});
    QTRY_COMPARE_WITH_TIMEOUT(list.state(), QProcess::NotRunning, kTimeout);
    // playerctl -l prints one player name per line, with the common MPRIS prefix removed.
    QVERIFY(list.readAllStandardOutput().split('\n').contains("tamboro"));

    QProcess metadata;
    metadata.start("playerctl", {"-p", "tamboro", "metadata", "--format", "{{title}} {{status}}"});
    QTRY_COMPARE_WITH_TIMEOUT(metadata.state(), QProcess::NotRunning, kTimeout);
    // The title comes from the file name without its extension: "minute.wav" gives "minute".
    QCOMPARE(metadata.readAllStandardOutput().trimmed(), QByteArray("minute Playing"));
}

void TestMpris::describesItself() {
    QCOMPARE(client_->get(kRoot, "Identity").toString(), QString("Tamboro"));
    QCOMPARE(client_->get(kRoot, "DesktopEntry").toString(), QString("tamboro"));
    QCOMPARE(client_->get(kRoot, "CanQuit").toBool(), true);
    QCOMPARE(client_->get(kRoot, "CanRaise").toBool(), true);
    QCOMPARE(client_->get(kRoot, "SupportedUriSchemes").toStringList(),
             (QStringList{"file", "http", "https"}));
    QVERIFY(client_->get(kRoot, "SupportedMimeTypes").toStringList().contains("audio/mpeg"));
    // Before anything is opened, status is Stopped, metadata is empty and seeking is not offered.
    QCOMPARE(client_->get(kPlayer, "PlaybackStatus").toString(), QString("Stopped"));
    QCOMPARE(Demarshalled(client_->get(kPlayer, "Metadata")), QVariantMap());
    QCOMPARE(client_->get(kPlayer, "CanSeek").toBool(), false);
}

void TestMpris::playsPausesAndStops() {
    playMinute();
    QTRY_COMPARE_WITH_TIMEOUT(client_->announced("PlaybackStatus").toString(), QString("Playing"),
                              kTimeout);
    const QVariantMap metadata = Demarshalled(client_->get(kPlayer, "Metadata"));
    QCOMPARE(metadata.value("xesam:title").toString(), QString("minute"));
    QCOMPARE(metadata.value("xesam:url").toString(),
             QUrl::fromLocalFile(dir_.filePath("minute.wav")).toString());
    // 61 s × 1,000,000 µs per second.
    QCOMPARE(metadata.value("mpris:length").toLongLong(), 61000000LL);
    QVERIFY(metadata.value("mpris:trackid")
                .value<QDBusObjectPath>()
                .path()
                .startsWith("/org/mpris/MediaPlayer2/track/"));

    // PlayPause from Playing gives Paused, and the change is announced as well as reflected in the
    // player.
    client_->call(kPlayer, "PlayPause");
    QTRY_COMPARE_WITH_TIMEOUT(client_->announced("PlaybackStatus").toString(), QString("Paused"),
                              kTimeout);
    QCOMPARE(player_->playState(), int(Paused));
    client_->call(kPlayer, "Pause");  // already paused: stays so
    client_->call(kPlayer, "Play");
    QTRY_COMPARE_WITH_TIMEOUT(player_->playState(), int(Playing), kTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(client_->announced("PlaybackStatus").toString(), QString("Playing"),
                              kTimeout);
    client_->call(kPlayer, "Stop");
    QTRY_COMPARE_WITH_TIMEOUT(client_->announced("PlaybackStatus").toString(), QString("Stopped"),
                              kTimeout);
    QCOMPARE(player_->playState(), int(Stopped));
}

void TestMpris::seeksAndSetsPosition() {
    playMinute();
    // CanSeek only turns true once playback has a known length, so the test waits for it before
    // reading the track id.
    QTRY_VERIFY_WITH_TIMEOUT(client_->get(kPlayer, "CanSeek").toBool(), kTimeout);
    const QVariant track = Demarshalled(client_->get(kPlayer, "Metadata")).value("mpris:trackid");

    // SetPosition takes an absolute position for the current track id: 30 s in microseconds,
    // accepted within half a second.
    client_->call(kPlayer, "SetPosition", {track, qlonglong(30000000)});
    QTRY_COMPARE_WITH_TIMEOUT(client_->seeks.size(), 1, kTimeout);
    QVERIFY(std::abs(client_->seeks[0] - 30000000) < 500000);
    QVERIFY(client_->get(kPlayer, "Position").toLongLong() >= client_->seeks[0]);

    // A relative seek of −10 s from about 30 s lands near 20 s. The tolerance is wider because
    // playback keeps advancing between the two calls.
    client_->call(kPlayer, "Seek", {qlonglong(-10000000)});
    QTRY_COMPARE_WITH_TIMEOUT(client_->seeks.size(), 2, kTimeout);
    QVERIFY(std::abs(client_->seeks[1] - 20000000) < 1500000);

    // Another track's id, and a position past the end, are ignored.
    client_->call(kPlayer, "SetPosition",
                  {QVariant::fromValue(QDBusObjectPath("/org/mpris/MediaPlayer2/track/9999")),
                   qlonglong(5000000)});
    client_->call(kPlayer, "SetPosition", {track, qlonglong(90000000)});
    client_->call(kPlayer, "Play");  // a round trip after the ignored calls
    QCOMPARE(client_->seeks.size(), 2);
    QCOMPARE(player_->playState(), int(Playing));

    // Seeking beyond the end is the next song; with nothing listed, nothing more plays.
    client_->call(kPlayer, "Seek", {qlonglong(100000000)});
    QCOMPARE(player_->playState(), int(Playing));
}

void TestMpris::opensOnlyPlayableAddresses_data() {
    QTest::addColumn<QString>("uri");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("ftp") << "ftp://127.0.0.1/a.mp3" << false;
    QTest::newRow("generated source") << "av://lavfi:sine" << false;
    QTest::newRow("no scheme") << "minute.wav" << false;
    // %HTTP% is replaced by the fixture's base address in the test body, so this row points at a
    // file the fixture serves.
    QTest::newRow("http") << "%HTTP%/minute.wav" << true;
}

void TestMpris::opensOnlyPlayableAddresses() {
    QFETCH(QString, uri);
    QFETCH(bool, accepted);
    // A 2-second WAV is served for the http row; the other rows never reach the network.
    h_->fixture.serveBytes("/minute.wav", MakeSineWav(2.0), "audio/wav");
    uri.replace("%HTTP%", QString::fromStdString(h_->fixture.url("")));
    const QDBusMessage reply = client_->call(kPlayer, "OpenUri", {uri});
    if (!accepted) {
        QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
        QCOMPARE(reply.errorName(), QString("org.freedesktop.DBus.Error.InvalidArgs"));
        // A rejected address must leave the player without any URL.
        QCOMPARE(player_->URL(), std::string());
        return;
    }
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    // An accepted address reaches the player unchanged.
    QCOMPARE(QString::fromStdString(player_->URL()), uri);
    QTRY_COMPARE_WITH_TIMEOUT(player_->playState(), int(Playing), kTimeout);
}

void TestMpris::setsVolumeThroughTheKnob() {
    // The volume the knob sets, on the knob's own mapping: at its start, the start-up volume.
    QCOMPARE(h_->window().音量拖动->left(), -13);
    // At the knob's start position (left −13) the reported volume is 33050/65535.
    QCOMPARE(client_->get(kPlayer, "Volume").toDouble(), 33050 / 65535.0);
    h_->mixer.calls.clear();
    // The knob goes to the place whose volume is nearest, and sets it as a drag does.
    QCOMPARE(client_->set("Volume", 0.25).type(), QDBusMessage::ReplyMessage);
    QCOMPARE(h_->window().音量拖动->left(), -31);
    QVERIFY(h_->mixer.calls.size() >= 2);
    QCOMPARE(QString::fromStdString(h_->mixer.calls[1]), QString("volume 16053 16062"));
    QCOMPARE(client_->get(kPlayer, "Volume").toDouble(), 16053 / 65535.0);
    QTRY_COMPARE_WITH_TIMEOUT(client_->announced("Volume").toDouble(), 16053 / 65535.0, kTimeout);
    client_->set("Volume", 0.75);
    QCOMPARE(h_->window().音量拖动->left(), -1);
    // The last mixer call is the same one that ends a drag, so an outside change is finished as a
    // drag would be.
    QCOMPARE(QString::fromStdString(h_->mixer.calls.back()), QString("finish 2"));
    // 7.0 is beyond the range. The knob stops at left 12 and Volume reads 1.0.
    client_->set("Volume", 7.0);
    QCOMPARE(h_->window().音量拖动->left(), 12);
    QCOMPARE(client_->get(kPlayer, "Volume").toDouble(), 1.0);
}

// Next and Previous take the neighbouring rows the way continuous play does.
void TestMpris::stepsThroughTheList() {
    h_->fixture.serveBytes("/media/a.wav", MakeSineWav(30.0), "audio/wav");
    ResultList& list = *h_->window().播放列表框;
    for (int i = 0; i < 3; ++i) {
        const std::string title = "Song" + std::to_string(i);
        AddResultRow(list, "Singer", title);
        // Every row's location request is answered with the one served WAV, so any row can play.
        h_->fixture.setResponse(LocationTarget(title + "$$Singer"),
                                LocationAnswer(h_->fixture.url("/media/x"), "a.wav"));
    }
    // listedCount must match the three added rows for Next and Previous to move within them.
    h_->state().listedCount = 3;
    list.setSelectedRow(0);

    // Next from row 0 selects row 1 and plays it; the title and artist come from that row.
    client_->call(kPlayer, "Next");
    QCOMPARE(list.selectedRow(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(player_->playState(), int(Playing), kTimeout);
    QVariantMap metadata = Demarshalled(client_->get(kPlayer, "Metadata"));
    QCOMPARE(metadata.value("xesam:title").toString(), QString("Song1"));
    QCOMPARE(metadata.value("xesam:artist").toStringList(), QStringList{"Singer"});

    client_->call(kPlayer, "Previous");
    QCOMPARE(list.selectedRow(), 0);
    // The announced metadata is awaited, not read back, so this also checks that Previous
    // announces the change.
    QTRY_COMPARE_WITH_TIMEOUT(
        Demarshalled(client_->announced("Metadata")).value("xesam:title").toString(),
        QString("Song0"), kTimeout);
    client_->call(kPlayer, "Previous");  // nothing above the first row
    QCOMPARE(list.selectedRow(), 0);
}

void TestMpris::raisesFromTheTray() {
    // Raise must show a window hidden to the tray, while 显示项 stays hidden.
    h_->app->chrome.HideToTray();
    QVERIFY(!h_->window().isVisible());
    client_->call(kRoot, "Raise");
    QVERIFY(h_->window().isVisible());
    QVERIFY(!h_->window().显示项->visible());
}

void TestMpris::quitsThroughTheNormalExit() {
    client_->call(kRoot, "Quit");
    // Quit takes the app's exit path exactly once and runs its cleanup.
    QCOMPARE(h_->quits, 1);
    QVERIFY(h_->app->cleanedUp());
}

void TestMpris::staysQuietWithoutBus() {
    MprisService service(*h_->app);
    // A connection built from an empty name is not connected, so Register refuses it.
    QVERIFY(!service.Register(QDBusConnection(QString())));
    // The name is held by the service of init().
    QVERIFY(!service.Register(QDBusConnection::sessionBus()));
}

QByteArray TestMpris::playerctl(const QStringList& arguments) {
    QProcess process;
    process.start("playerctl", QStringList{"-p", "tamboro"} + arguments);
    // The player answers on this thread: the loop must run while playerctl waits.
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, kTimeout))
        return "(timed out)";
    // Standard output is trimmed so comparisons ignore the trailing newline.
    return process.readAllStandardOutput().trimmed();
}

// A local file is described by its tags, and its row in the window shows them too.
void TestMpris::offersAFilesTagsAndCover() {
    QTemporaryDir cache;
    // The cache home is redirected to a temporary folder, so the cover file can be found and
    // checked under it.
    const EnvOverride cacheHome("XDG_CACHE_HOME", cache.path().toUtf8());
    const QString path = dir_.filePath("tagged.flac");
    // Title, artist, album and cover bytes, in the order the checks below read them back.
    const AudioTags tags{"星光小路", "林雨", "夜行", "\x89PNG-cover"};
    QVERIFY(WriteTaggedAudio(path.toStdString(), 3.0, tags));
    QCOMPARE(client_->call(kPlayer, "OpenUri", {QUrl::fromLocalFile(path).toString()}).type(),
             QDBusMessage::ReplyMessage);
    QTRY_COMPARE_WITH_TIMEOUT(player_->playState(), int(Playing), kTimeout);
    // The tags are read on a worker and announced when they are back.
    QTRY_COMPARE_WITH_TIMEOUT(
        Demarshalled(client_->announced("Metadata")).value("xesam:album").toString(),
        QString("夜行"), kTimeout);
    const QVariantMap metadata = Demarshalled(client_->get(kPlayer, "Metadata"));
    QCOMPARE(metadata.value("xesam:title").toString(), QString("星光小路"));
    QCOMPARE(metadata.value("xesam:artist").toStringList(), QStringList{"林雨"});
    QCOMPARE(metadata.value("xesam:album").toString(), QString("夜行"));
    // The art URL must be a local file inside the redirected cache, holding exactly the embedded
    // cover bytes.
    const QUrl art(metadata.value("mpris:artUrl").toString());
    QVERIFY2(art.isLocalFile() && art.toLocalFile().startsWith(cache.path()),
             qPrintable(art.toString()));
    QCOMPARE(ReadFile(art.toLocalFile()), tags.cover);
    QCOMPARE(playerctl({"metadata", "--format", "{{artist}} {{album}}"}), QByteArray("林雨 夜行"));
    // The window's row shows the tags as "artist - title".
    QCOMPARE(QString::fromStdString(h_->state().nowPlayingTitle), QString("林雨 - 星光小路"));
}

// Set from outside, they are set through the menu's routines and stored as the menu stores
// them; toggled in the menu, they are announced.
void TestMpris::loopAndShuffleAreTheListMenusPlaySettings() {
    MainWindow& w = h_->window();
    // The store the app writes its settings to; sync before each read picks up what the app just
    // wrote.
    QSettings stored(QSettings::IniFormat, QSettings::UserScope, "Zendrik");
    // With nothing set, loop reads None.
    QCOMPARE(playerctl({"loop"}), QByteArray("None"));
    // loop Playlist checks 开启连播 and stores Lx.
    playerctl({"loop", "Playlist"});
    QVERIFY(w.开启连播->checked());
    stored.sync();
    QCOMPARE(stored.value("Lx").toString(), QString("真"));
    playerctl({"shuffle", "On"});
    QVERIFY(w.随即播放->checked());
    stored.sync();
    QCOMPARE(stored.value("SJ").toString(), QString("真"));
    QCOMPARE(playerctl({"shuffle"}), QByteArray("On"));
    QCOMPARE(playerctl({"loop"}), QByteArray("Playlist"));

    // The menu's continuous-play item with both on turns random play off.
    w.开启连播->choose();
    QTRY_COMPARE_WITH_TIMEOUT(client_->announced("Shuffle"), QVariant(false), kTimeout);
    QVERIFY(w.开启连播->checked());
    // loop None unchecks both items.
    playerctl({"loop", "None"});
    QVERIFY(!w.开启连播->checked() && !w.随即播放->checked());
    QTRY_COMPARE_WITH_TIMEOUT(client_->announced("LoopStatus").toString(), QString("None"),
                              kTimeout);
    // A single song is never repeated.
    playerctl({"loop", "Track"});
    // The Track request is turned down, and loop still reads None.
    QCOMPARE(playerctl({"loop"}), QByteArray("None"));
}

QTEST_MAIN(TestMpris)
#include "test_mpris.moc"
