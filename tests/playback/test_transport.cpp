/*
 * Drives the main window's playback controls through an AppHarness and checks what reaches the
 * fake player: the locate requests, the addresses assigned, the transport calls and the
 * now-playing title. Each test is data-driven: its `_data` slot adds rows, and the test builds a
 * fresh harness, sets up the list, state and dialog answers, fires a click, menu choice or signal,
 * and drains pending work with h.drain() before comparing. WatchingPlayer and TransportPlayer
 * subclass FakePlayer so a test can watch or react at the moment an address is assigned. That is
 * how the tests check that the title is set before the address and which state the pause button
 * reflects after a load.
 */
#include <QTest>

#include "support/app_harness.h"
#include "support/audio_files.h"
#include "support/files.h"
#include "support/location_requests.h"
#include "support/result_rows.h"

namespace {

// A fake player that notes the title the program shows at the moment the address is assigned,
// and can take a new state as a real one would once it has the address.
class WatchingPlayer : public FakePlayer {
  public:
    // The base call comes first, so the hook runs with the player already holding the new address.
    void setURL(const std::string& u) override {
        FakePlayer::setURL(u);
        // An empty hook is skipped, so plain uses of WatchingPlayer behave exactly like
        // FakePlayer.
        if (onSetURL) onSetURL();
    }
    std::function<void()> onSetURL;
};

// Lets std::string results be compared against the QString data columns with QCOMPARE.
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

class TestTransport : public QObject {
    Q_OBJECT
  private slots:
    void playSelectedRowIgnoresShortTitles_data();
    void playSelectedRowIgnoresShortTitles();
    void playSelectedRowResolvesAndPlays_data();
    void playSelectedRowResolvesAndPlays();
    void openLocalFile_data();
    void openLocalFile();
    void playOrPause_data();
    void playOrPause();
    void stopPlaybackStops();
};

// These are the rows where nothing may happen: no selection (-1), a one-byte title and an empty
// one. Together with the "two-byte title" row of the resolve test, they put the cutoff between one
// and two bytes.
void TestTransport::playSelectedRowIgnoresShortTitles_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("selected");
    QTest::newRow("no row selected") << "Long title" << -1;
    QTest::newRow("one-byte title") << "A" << 0;
    QTest::newRow("empty title") << "" << 0;
}

void TestTransport::playSelectedRowIgnoresShortTitles() {
    QFETCH(QString, title);
    QFETCH(int, selected);
    AppHarness h;
    MainWindow& w = h.window();
    AddResultRow(*w.播放列表框, "Singer", title.toStdString());
    w.播放列表框->setSelectedRow(selected);
    // The "before" values and clearTargets make any side effect visible: a new title, a new
    // address, or a locate request made after setup.
    h.state().nowPlayingTitle = "before";
    h.player.url = "http://before/";
    h.fixture.clearTargets();

    // The menu item is chosen before the double click, so both ways of starting the selected row
    // must leave everything untouched.
    w.试听项->choose();
    emit w.播放列表框->rowDoubleClicked();
    QVERIFY(h.drain());

    QCOMPARE(LocationRequests(h.fixture).size(), size_t(0));
    QVERIFY(h.player.urls.empty());
    QCOMPARE(Q(h.player.url), QString("http://before/"));
    QCOMPARE(Q(h.state().nowPlayingTitle), QString("before"));
}

void TestTransport::playSelectedRowResolvesAndPlays_data() {
    QTest::addColumn<QString>("singer");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("response");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("nowPlaying");
    QTest::newRow("singer and title")
        << "Singer"
        << "Song"
        << "Song$$Singer"
        << "<encode>http://m.example/a/b/tok1</encode><decode>song.mp3</decode>"
        << "http://m.example/a/b/song.mp3"
        << "Singer - Song";
    QTest::newRow("two-byte title")
        << "Singer"
        << "Ab"
        << "Ab$$Singer"
        << "<encode>http://m.example/tok9</encode><decode>x.mp3</decode>"
        << "http://m.example/x.mp3"
        << "Singer - Ab";
    QTest::newRow("no singer: queried by title alone")
        << "Orvanta"
        << "Song"
        << "Song$$"
        << "<encode>http://m.example/a/tok2</encode><decode>s.wma</decode>"
        << "http://m.example/a/s.wma"
        << "Orvanta - Song";
    // An unlocated song assigns the empty address like any other.
    QTest::newRow("not located") << "Singer"
                                 << "Gone"
                                 << "Gone$$Singer"
                                 << ""
                                 << ""
                                 << "Singer - Gone";
}

void TestTransport::playSelectedRowResolvesAndPlays() {
    QFETCH(QString, singer);
    QFETCH(QString, title);
    QFETCH(QString, query);
    QFETCH(QString, response);
    QFETCH(QString, address);
    QFETCH(QString, nowPlaying);
    WatchingPlayer player;
    AppHarness h(&player);
    MainWindow& w = h.window();
    AddResultRow(*w.播放列表框, "Other", "Other song");
    AddResultRow(*w.播放列表框, singer.toStdString(), title.toStdString());
    // The second row is the one played, so the test cannot pass by always taking the first row.
    w.播放列表框->setSelectedRow(1);
    h.state().nowPlayingTitle = "before";
    std::string titleAtAssignment;
    // Captures the title at the instant setURL runs. Comparing it with nowPlaying proves the title
    // is set before the address is assigned, not after.
    player.onSetURL = [&] { titleAtAssignment = h.state().nowPlayingTitle; };
    const std::string target = LocationTarget(query.toStdString());
    // With no response stored, the locate finds nothing, and the row still expects one assignment
    // of the empty address.
    if (!response.isEmpty()) h.fixture.setResponse(target, response.toStdString());
    h.fixture.clearTargets();

    emit w.播放列表框->rowDoubleClicked();
    QVERIFY(h.drain());

    // Exactly one locate request is made, and it goes to the selected row's target.
    QCOMPARE(h.fixture.targets(), std::vector<std::string>{target});
    QCOMPARE(player.urls.size(), size_t(1));
    QCOMPARE(Q(player.urls[0]), address);
    QCOMPARE(Q(titleAtAssignment), nowPlaying);
    QCOMPARE(Q(h.state().nowPlayingTitle), nowPlaying);
}

// title is the first file's name with its last extension removed: "x.y.wma" gives "x.y", and
// "dir.v2/song" gives "song" because a dot in a folder name is not an extension. A cancelled
// dialog keeps "before".
void TestTransport::openLocalFile_data() {
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QStringList>("chosen");  // files made in the test's folder
    QTest::addColumn<QString>("title");       // shown after: the first file's name
    QTest::newRow("several files, several dots")
        << true << QStringList{"x.y.wma", "b.mp3", "c.wav"} << "x.y";
    QTest::newRow("dot only in a folder") << true << QStringList{"dir.v2/song"} << "song";
    QTest::newRow("cancelled") << false << QStringList{} << "before";
}

// The files chosen become rows and the first plays; a cancelled dialog adds nothing, not even the
// file it still names from before.
void TestTransport::openLocalFile() {
    QFETCH(bool, confirm);
    QFETCH(QStringList, chosen);
    QFETCH(QString, title);
    QTemporaryDir dir;
    // The folder is needed so that the "dir.v2/song" row can write its file.
    QVERIFY(QDir(dir.path()).mkpath("dir.v2"));
    std::vector<std::string> paths;
    for (const QString& name : chosen) {
        paths.push_back(dir.filePath(name).toStdString());
        WriteFile(paths.back(), MakeSineWav(0.1));
    }
    AppHarness h;
    MainWindow& w = h.window();
    // The dialog already names an existing file from before, so the cancelled row proves that this
    // earlier name is not added.
    w.打开对话框.fileName = dir.filePath("earlier.wav").toStdString();
    WriteFile(w.打开对话框.fileName, MakeSineWav(0.1));
    h.state().nowPlayingTitle = "before";
    // The dialog answer splits the choice into the first file and the rest, and uses empty values
    // when nothing was chosen.
    h.dialogs.answers.push_back({confirm, paths.empty() ? std::string() : paths.front(),
                                 paths.empty()
                                     ? std::vector<std::string>{}
                                     : std::vector<std::string>(paths.begin() + 1, paths.end())});

    w.打开图形按钮->click();
    QVERIFY(h.drain());

    QCOMPARE(h.dialogs.shown.size(), size_t(1));
    QCOMPARE(Q(h.dialogs.shown[0].title), QString("打开音乐文件"));
    QCOMPARE(Q(h.dialogs.shown[0].filter), Q(w.打开对话框.filter));
    // Every chosen file becomes a row, but only the first is assigned to the player.
    QCOMPARE(w.播放列表框->rowCount(), int(paths.size()));
    QCOMPARE(h.player.urls,
             paths.empty() ? std::vector<std::string>{} : std::vector<std::string>{paths.front()});
    QCOMPARE(Q(h.state().nowPlayingTitle), title);
    // Loading the file makes no play, pause or stop call of its own.
    QVERIFY(h.player.calls.empty());
}

// The player's transport as the real one answers it: pause from Playing or Buffering gives
// Paused, play from Paused gives Playing, and play with an address from Stopped or Ready starts
// loading; anything else changes nothing.
class TransportPlayer : public WatchingPlayer {
  public:
    void play() override {
        FakePlayer::play();
        if (state == Paused) report(Playing);
        // Without an address, Stopped or Ready stays as it is, which the "ready, empty address"
        // row relies on.
        if ((state == Stopped || state == Ready) && !url.empty()) report(Transitioning);
    }
    void pause() override {
        FakePlayer::pause();
        if (state == Playing || state == Buffering) report(Paused);
    }
};

// pressed is true only where the player ends in Playing, e.g. "paused": play gives Playing. In "at
// start, file playing at once" the load reports Playing, so the command pauses and the button ends
// unpressed. A stateOnLoad of 0 is never used, because those rows open no dialog.
void TestTransport::playOrPause_data() {
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<int>("stateOnLoad");  // what the player reports once it has the file
    QTest::addColumn<bool>("asksForFile");
    QTest::addColumn<QString>("call");
    QTest::addColumn<bool>("pressed");  // the button after the click: the player's real state
    QTest::newRow("at start, file playing at once")
        << int(Undefined) << "" << true << int(Playing) << true << "pause" << false;
    QTest::newRow("at start, file still connecting")
        << int(Undefined) << "" << true << int(Transitioning) << true << "play" << false;
    QTest::newRow("at start, dialog cancelled")
        << int(Undefined) << "" << false << int(Undefined) << true << "play" << false;
    QTest::newRow("playing") << int(Playing) << "/m/a.wav" << true << 0 << false << "pause"
                             << false;
    QTest::newRow("paused") << int(Paused) << "/m/a.wav" << true << 0 << false << "play" << true;
    QTest::newRow("stopped") << int(Stopped) << "/m/a.wav" << true << 0 << false << "play" << false;
    QTest::newRow("ready, empty address")
        << int(Ready) << "" << true << 0 << false << "play" << false;
    QTest::newRow("buffering") << int(Buffering) << "http://a/b.mp3" << true << 0 << false
                               << "pause" << false;
}

void TestTransport::playOrPause() {
    QFETCH(int, state);
    QFETCH(QString, url);
    QFETCH(bool, confirm);
    QFETCH(int, stateOnLoad);
    QFETCH(bool, asksForFile);
    QFETCH(QString, call);
    QFETCH(bool, pressed);
    // The button and the main menu's item run the same command.
    for (const bool byMenu : {false, true}) {
        // A fresh player and harness for each pass keep the button's calls out of the menu pass's
        // checks.
        TransportPlayer player;
        AppHarness h(&player);
        h.app->OnMainWindowCreated();
        QVERIFY(h.drain());
        player.state = state;
        player.url = url.toStdString();
        // The player enters stateOnLoad as soon as the chosen file is assigned, before the command
        // picks play or pause.
        player.onSetURL = [&] { player.report(stateOnLoad); };
        QTemporaryDir dir;
        const std::string tone = dir.filePath("tone.wav").toStdString();
        WriteFile(tone, MakeSineWav(0.1));
        // An answer is queued even where no dialog is expected. The count of dialogs shown checks
        // whether it was used.
        h.dialogs.answers.push_back({confirm, tone});

        if (byMenu)
            h.window().播放暂停项->choose();
        else
            h.window().暂停图形按钮->click();
        QVERIFY(h.drain());

        QCOMPARE(h.dialogs.shown.size(), size_t(asksForFile ? 1 : 0));
        QCOMPARE(player.urls, asksForFile && confirm ? std::vector<std::string>{tone}
                                                     : std::vector<std::string>{});
        // Exactly one transport call is made per command.
        QCOMPARE(player.calls, std::vector<std::string>{call.toStdString()});
        QCOMPARE(h.window().暂停图形按钮->pressedState(), pressed);
    }
}

void TestTransport::stopPlaybackStops() {
    AppHarness h;
    h.app->OnMainWindowCreated();
    QVERIFY(h.drain());
    h.player.report(Playing);  // enables the menu item
    // Both the button and the menu item call stop right away, with no drain, and each adds one
    // call.
    h.window().停止图形按钮->click();
    QCOMPARE(h.player.calls, std::vector<std::string>{"stop"});
    h.window().停止项->choose();
    QCOMPARE(h.player.calls, (std::vector<std::string>{"stop", "stop"}));
}

QTEST_MAIN(TestTransport)
#include "test_transport.moc"
