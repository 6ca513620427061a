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
};

}  // namespace

class TestPlaybackEndToEnd : public QObject {
    Q_OBJECT
  private slots:
    void continuousPlayWalksTheList();
    void randomPlayWithOneListedSongRepeatsRowZero();
    void stopByUserStartsNextRow();
    void openDialogIgnoresTheLoadedFile();
};

// Row 2's song cannot be located: the player reports Ready and the advance goes on past it. After
// the last row the list holds no selection and nothing more is asked for.
void TestPlaybackEndToEnd::continuousPlayWalksTheList() {
    Session s({0.5, 0.5, 0, 0.5});
    MainWindow& w = s.h.window();
    w.开启连播->choose();
    s.playRow(0);
    QTRY_VERIFY_WITH_TIMEOUT(w.播放列表框->selectedRow() == -1 && s.player.playState() == Stopped,
                             kTimeout);
    QCOMPARE(s.playedRows(), (std::vector<int>{0, 1, 3}));
    QCOMPARE(QString::fromStdString(s.played.back().title), QString("Singer3 - Song3"));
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

// A stop with continuous play on starts the row after the selected one, as the end of a song does.
void TestPlaybackEndToEnd::stopByUserStartsNextRow() {
    Session s({30, 0.5});
    MainWindow& w = s.h.window();
    w.开启连播->choose();
    s.playRow(0);
    QTRY_COMPARE_WITH_TIMEOUT(s.played.size(), size_t(1), kTimeout);
    QVERIFY(!w.停止项->disabled());
    w.停止图形按钮->click();
    QTRY_COMPARE_WITH_TIMEOUT(s.played.size(), size_t(2), kTimeout);
    QCOMPARE(s.playedRows(), (std::vector<int>{0, 1}));
    QCOMPARE(QString::fromStdString(s.played[1].title), QString("Singer1 - Song1"));
    const auto stopped = std::find(s.states.begin(), s.states.end(), int(Stopped));
    QVERIFY(stopped != s.states.end());
    QVERIFY(std::find(s.states.begin(), stopped, int(MediaEnded)) == stopped);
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

QTEST_MAIN(TestPlaybackEndToEnd)
#include "test_playback_end_to_end.moc"
