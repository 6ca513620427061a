#include <QTemporaryDir>
#include <QTest>

#include "playback/mpv_player.h"
#include "support/app_harness.h"
#include "support/audio_files.h"
#include "support/files.h"
#include "support/location_requests.h"
#include "support/result_rows.h"

namespace {

constexpr int kTimeout = 20000;

std::string LocationTarget(const std::string& title, const std::string& singer) {
    return ::LocationTarget(title + "$$" + singer);
}

// What the window shows each time the player starts playing a song.
struct Played {
    int row;
    std::string title;
};

QString Shown(const std::vector<int>& numbers) {
    QStringList shown;
    for (int n : numbers) shown << QString::number(n);
    return shown.join(' ');
}

// The real program on a real player, with a list whose songs are served by the fixture as WAV.
class Session {
  public:
    // A row with `seconds` of audio; 0 makes a row the catalogue cannot locate.
    explicit Session(const std::vector<double>& songs) : player("null"), h(&player) {
        h.app->OnMainWindowCreated();
        QVERIFY(h.drain());
        MainWindow& w = h.window();
        for (size_t i = 0; i < songs.size(); ++i) {
            const std::string n = std::to_string(i);
            AddResultRow(*w.播放列表框, "Singer" + n, "Song" + n);
            if (songs[i] <= 0) continue;  // unrouted: an empty answer
            h.fixture.serveBytes("/m/" + n + "/song" + n + ".wav", MakeSineWav(songs[i]),
                                 "audio/wav");
            h.fixture.setResponse(
                LocationTarget("Song" + n, "Singer" + n),
                LocationAnswer(h.fixture.url("/m/" + n + "/tok" + n), "song" + n + ".wav"));
        }
        h.state().listedCount = static_cast<int>(songs.size());
        // Connected after the program's own handler, so it sees the window already updated.
        QObject::connect(&player, &MediaPlayer::PlayStateChange, &player, [this](int state) {
            states.push_back(state);
            if (state == Playing)
                played.push_back(
                    {h.window().播放列表框->selectedRow(), h.window().缓冲标签->caption()});
        });
        QObject::connect(&player, &MediaPlayer::MovedToPrepared, &player, [this] { ++moves; });
    }

    std::vector<int> playedRows() const {
        std::vector<int> rows;
        for (const auto& p : played) rows.push_back(p.row);
        return rows;
    }
    void playRow(int row) {
        h.window().播放列表框->setSelectedRow(row);
        emit h.window().播放列表框->rowDoubleClicked();
    }

    MpvPlayer player;
    AppHarness h;
    std::vector<int> states;
    std::vector<Played> played;
    int moves = 0;  // times the player went on to a prepared song
};

}  // namespace

class TestPlaybackEndToEnd : public QObject {
    Q_OBJECT
  private slots:
    void continuousPlayWalksTheList();
    void randomPlayWithOneListedSongRepeatsRowZero();
    void stopByUserLeavesThePlayerStopped_data();
    void stopByUserLeavesThePlayerStopped();
    void openDialogIgnoresTheLoadedFile();
    void continuousPlayFollowsThePreparedSongs();
    void cancelsThePreparedSong_data();
    void cancelsThePreparedSong();
};

// Row 2's song cannot be located: the player reports Ready and the advance goes on past it. After
// the last row the list holds no selection and nothing more is asked for.
void TestPlaybackEndToEnd::continuousPlayWalksTheList() {
    // Long enough for each next row to be located while the one before plays.
    Session s({1.5, 1.5, 0, 1.5});
    MainWindow& w = s.h.window();
    w.开启连播->choose();
    s.playRow(0);
    QTRY_VERIFY_WITH_TIMEOUT(w.播放列表框->selectedRow() == -1 && s.player.playState() == Stopped,
                             kTimeout);
    QCOMPARE(s.playedRows(), (std::vector<int>{0, 1, 3}));
    QCOMPARE(QString::fromStdString(s.played.back().title), QString("Singer3 - Song3"));
    // Row 2 is asked for once, ahead of its turn: the switch passes it over on that answer.
    QCOMPARE(LocationRequests(s.h.fixture),
             (std::vector<std::string>{
                 LocationTarget("Song0", "Singer0"), LocationTarget("Song1", "Singer1"),
                 LocationTarget("Song2", "Singer2"), LocationTarget("Song3", "Singer3")}));
    // The unlocated row was reached and reported Ready, with its empty address.
    QVERIFY(std::find(s.states.begin(), s.states.end(), int(Ready)) != s.states.end());
    QCOMPARE(w.搜索框->text(), QString("Singer3 - Song3"));
    QCOMPARE(QString::fromStdString(w.缓冲标签->caption()), QString("已停止"));
}

void TestPlaybackEndToEnd::randomPlayWithOneListedSongRepeatsRowZero() {
    Session s({0.5, 0.5, 0.5});
    MainWindow& w = s.h.window();
    s.h.state().listedCount = 1;
    w.随即播放->choose();
    QVERIFY(w.开启连播->checked());
    s.playRow(2);
    QTRY_VERIFY_WITH_TIMEOUT(s.played.size() >= 4, kTimeout);
    const std::vector<int> rows = s.playedRows();
    QCOMPARE(rows[0], 2);
    for (size_t i = 1; i < rows.size(); ++i) QCOMPARE(rows[i], 0);
}

void TestPlaybackEndToEnd::stopByUserLeavesThePlayerStopped_data() {
    QTest::addColumn<QString>("stop");
    QTest::addColumn<bool>("random");
    for (const bool random : {false, true}) {
        const char* play = random ? "random play" : "continuous play";
        QTest::addRow("button, %s", play) << "button" << random;
        QTest::addRow("menu, %s", play) << "menu" << random;
    }
}

// Only a song that reached its end moves on: after a stop by the user, with continuous or random
// play on, the player stays stopped and nothing more is asked for.
void TestPlaybackEndToEnd::stopByUserLeavesThePlayerStopped() {
    QFETCH(QString, stop);
    QFETCH(bool, random);
    Session s({30, 0.5, 0.5});
    MainWindow& w = s.h.window();
    if (random)
        w.随即播放->choose();
    else
        w.开启连播->choose();
    QVERIFY(w.开启连播->checked());
    s.playRow(0);
    QTRY_COMPARE_WITH_TIMEOUT(s.played.size(), size_t(1), kTimeout);
    QVERIFY(!w.停止项->disabled());
    if (stop == "button")
        w.停止图形按钮->click();
    else
        w.停止项->choose();
    QCOMPARE(s.player.playState(), int(Stopped));
    QCOMPARE(w.MP3切换时钟->interval(), 0);
    QVERIFY(s.h.drain());
    // Well past the switch timer's 200 ms.
    QTest::qWait(1000);
    QCOMPARE(s.player.playState(), int(Stopped));
    QCOMPARE(s.playedRows(), std::vector<int>{0});
    QCOMPARE(QString::fromStdString(w.缓冲标签->caption()), QString("已停止"));
}

// Play/pause right after start asks for a file and plays it; choosing the same file again in the
// open dialog leaves playback alone, so the pause that follows is the next state reported.
void TestPlaybackEndToEnd::openDialogIgnoresTheLoadedFile() {
    QTemporaryDir dir;
    const std::string path = dir.filePath("tone.wav").toStdString();
    WriteFile(path, MakeSineWav(30));
    Session s({});
    MainWindow& w = s.h.window();
    s.h.dialogs.answers.push_back({true, path});
    w.暂停图形按钮->click();
    QCOMPARE(s.h.dialogs.shown.size(), size_t(1));
    QTRY_COMPARE_WITH_TIMEOUT(s.player.playState(), int(Playing), kTimeout);
    QCOMPARE(QString::fromStdString(w.缓冲标签->caption()), QString("tone"));
    QVERIFY(w.暂停图形按钮->pressedState());

    const size_t before = s.states.size();
    s.h.dialogs.answers.push_back({true, path});
    w.打开图形按钮->click();
    QCOMPARE(s.h.dialogs.shown.size(), size_t(2));
    w.暂停图形按钮->click();
    QTRY_COMPARE_WITH_TIMEOUT(s.player.playState(), int(Paused), kTimeout);
    QCOMPARE(std::vector<int>(s.states.begin() + before, s.states.end()), std::vector<int>{Paused});
    QVERIFY(!w.暂停图形按钮->pressedState());
    QCOMPARE(std::count(s.states.begin(), s.states.end(), int(Transitioning)), 1);
}

// Each next song is handed to the player while the one before plays: it starts at that one's end
// without a Stopped that would advance a second time, and the window follows the song heard.
void TestPlaybackEndToEnd::continuousPlayFollowsThePreparedSongs() {
    Session s({1.5, 1.5, 1.5});
    MainWindow& w = s.h.window();
    w.开启连播->choose();
    s.playRow(0);
    QTRY_VERIFY_WITH_TIMEOUT(w.播放列表框->selectedRow() == -1 && s.player.playState() == Stopped,
                             kTimeout);
    QCOMPARE(s.playedRows(), (std::vector<int>{0, 1, 2}));
    QCOMPARE(s.moves, 2);
    QCOMPARE(QString::fromStdString(s.played[1].title), QString("Singer1 - Song1"));
    QCOMPARE(QString::fromStdString(s.played[2].title), QString("Singer2 - Song2"));
    // The catalogue's streams may fill their cache first.
    std::erase(s.states, int(Buffering));
    QCOMPARE(s.states, (std::vector<int>{Transitioning, Playing, Transitioning, Playing,
                                         Transitioning, Playing, MediaEnded, Stopped}));
    QCOMPARE(w.搜索框->text(), QString("Singer2 - Song2"));
    QCOMPARE(s.h.state().nowPlayingTitle, std::string("Singer2 - Song2"));
    QCOMPARE(LocationRequests(s.h.fixture),
             (std::vector<std::string>{LocationTarget("Song0", "Singer0"),
                                       LocationTarget("Song1", "Singer1"),
                                       LocationTarget("Song2", "Singer2")}));
}

void TestPlaybackEndToEnd::cancelsThePreparedSong_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<std::vector<int>>("rows");  // played, in order
    QTest::addColumn<int>("moves");
    QTest::newRow("continuous play off") << "continuous off" << std::vector<int>{0} << 0;
    QTest::newRow("double-click on another row") << "double-click" << std::vector<int>{0, 3} << 0;
    QTest::newRow("new list") << "new list" << std::vector<int>{0} << 0;
    // A stop leaves the player stopped: the prepared row never plays.
    QTest::newRow("stop") << "stop" << std::vector<int>{0} << 0;
    // Prepared again once playing goes on (row 0 plays twice: at its start and after the pause).
    QTest::newRow("pause and play") << "pause" << std::vector<int>{0, 0, 1, 2, 3} << 3;
}

// Row 1 is prepared as soon as row 0 plays; the action comes before row 0 ends.
void TestPlaybackEndToEnd::cancelsThePreparedSong() {
    QFETCH(QString, action);
    QFETCH(std::vector<int>, rows);
    QFETCH(int, moves);
    Session s({3, 1, 1, 1});
    MainWindow& w = s.h.window();
    w.开启连播->choose();
    s.playRow(0);
    QTRY_COMPARE_WITH_TIMEOUT(LocationRequests(s.h.fixture).size(), size_t(2), kTimeout);
    QVERIFY(s.h.drain());
    QCOMPARE(s.playedRows(), std::vector<int>{0});
    if (action == "continuous off") {
        w.开启连播->choose();
    } else if (action == "double-click") {
        s.playRow(3);
    } else if (action == "new list") {
        w.播放列表框->deleteAllRows();
        AddResultRow(*w.播放列表框, "Other", "Another");
    } else if (action == "stop") {
        w.停止图形按钮->click();
    } else {
        w.暂停图形按钮->click();
        QCOMPARE(s.player.playState(), int(Paused));
        w.暂停图形按钮->click();
    }
    QTRY_VERIFY2_WITH_TIMEOUT(
        s.player.playState() == Stopped && s.playedRows() == rows &&
            (w.播放列表框->selectedRow() == -1 || !w.开启连播->checked() || action == "stop"),
        qPrintable(Shown(s.playedRows()) + " / " + Shown(s.states)), kTimeout);
    QCOMPARE(s.moves, moves);
    QCOMPARE(std::count(s.states.begin(), s.states.end(), int(Stopped)), 1);
}

QTEST_MAIN(TestPlaybackEndToEnd)
#include "test_playback_end_to_end.moc"
