/*
 * Tests how the main window answers each play state the fake player reports. It covers the
 * intervals of the buffering, position, network and switch timers, the pause button's pressed
 * state, the top and bottom captions, whether the stop and properties items are enabled, and
 * whether a fresh current media object is taken. A table holds one row per state, and each row
 * runs with continuous play on and off. The other cases check the text the buffering, position and
 * network displays format from the player's values, and that their timers drive them. Each case
 * creates the main window through OnMainWindowCreated and drains pending work before touching any
 * control.
 */
#include <QTest>

#include "support/app_harness.h"

namespace {

// With kKeep, Expected returns the preset value, so the check passes only if the state leaves that
// control as it was.
constexpr int kKeep = -1;  // the control is not touched
// Compared against int(disabled()), so 1 means the item is disabled.
constexpr int kEnabled = 0, kDisabled = 1;
// Recognised by pointer, not by text, when the expected top caption is worked out.
const char* const kTitleCell = "<title>";  // the top label shows nowPlayingTitle

// Distinct running intervals, so that a timer the state leaves alone is told apart from one it
// sets; long enough never to tick while a case runs.
constexpr int kPresetBuffering = 71000, kPresetPosition = 72000, kPresetNetwork = 73000,
              kPresetSwitch = 74000;

// Each row gives, for one state, the buffering, position and network timer intervals, the pause
// button's pressed state, and the top and bottom captions (nullptr leaves them unchanged). It also
// gives the switch timer interval, checked only under continuous play, and the stop and properties
// items' disabled state.
struct Row {
    int state;
    int buffering, position, network;
    bool pressed;
    const char* top;
    const char* bottom;
    int switchTimer;
    int stopItem, propertiesItem;
};

const char kPick[] = "请选择一个列表播放";
const char kConnecting[] = "正在连接中,请稍后...";

// What every play state does to the window.
const Row kTable[] = {
    {Undefined, 0, kKeep, kKeep, false, nullptr, nullptr, 0, kDisabled, kDisabled},
    // A Stopped that does not follow MediaEnded is the user's stop: continuous play rests.
    {Stopped, 0, 0, 0, false, "已停止", kPick, 0, kDisabled, kDisabled},
    {Paused, 0, 0, 500, false, "已暂停", nullptr, kKeep, kEnabled, kEnabled},
    {Playing, 0, 1000, 500, true, kTitleCell, nullptr, kKeep, kEnabled, kEnabled},
    {ScanForward, 0, kKeep, kKeep, false, nullptr, nullptr, 0, kKeep, kDisabled},
    {ScanReverse, 0, kKeep, kKeep, false, nullptr, nullptr, 0, kKeep, kDisabled},
    {Buffering, 100, kKeep, 500, false, nullptr, nullptr, 0, kEnabled, kEnabled},
    {Waiting, 0, kKeep, 500, false, "正在加载中...", nullptr, 0, kEnabled, kEnabled},
    {MediaEnded, 0, 0, 0, false, "播放结束", kPick, 0, kDisabled, kDisabled},
    {Transitioning, 0, kKeep, 0, false, kConnecting, kConnecting, 0, kEnabled, kEnabled},
    {Ready, 0, kKeep, 0, false, "准备就绪", kPick, 200, kDisabled, kDisabled},
    {Reconnecting, 0, kKeep, kKeep, false, "尝试重新连接中...", nullptr, 0, kEnabled, kEnabled},
    {Last, 0, kKeep, kKeep, false, nullptr, nullptr, 0, kEnabled, kEnabled},
};

// For example, Expected(kKeep, 71000) gives 71000 and Expected(500, 71000) gives 500; a bool
// preset arrives as 0 or 1.
int Expected(int cell, int preset) {
    return cell == kKeep ? preset : cell;
}

}  // namespace

class TestPlayStateDisplay : public QObject {
    Q_OBJECT
  private slots:
    void answersEveryState_data();
    void answersEveryState();
    void takesFreshMediaOnEveryPlaying();
    void switchTimerRestartsAfterMediaEnded();

    void showsNetworkProgress_data();
    void showsNetworkProgress();
    void showsPlayPosition_data();
    void showsPlayPosition();
    void showsBuffering_data();
    void showsBuffering();
    void showsMediumPausedBeforeItPlayed();
    void timersDriveTheDisplays();
};

void TestPlayStateDisplay::answersEveryState_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("continuous");
    // The bound 13 must match kTable's length: 13 rows times two modes give 26 cases, tagged by
    // the state's numeric value.
    for (int i = 0; i < 13; ++i)
        for (const bool continuous : {true, false})
            QTest::addRow("%d %s", kTable[i].state, continuous ? "continuous" : "single")
                << i << continuous;
}

void TestPlayStateDisplay::answersEveryState() {
    QFETCH(int, row);
    QFETCH(bool, continuous);
    const Row& r = kTable[row];
    AppHarness h;
    h.app->OnMainWindowCreated();
    QVERIFY(h.drain());
    MainWindow& w = h.window();
    w.开启连播->setChecked(continuous);
    // Used by rows whose top cell is kTitleCell.
    h.state().nowPlayingTitle = "Singer - Title";

    // Each preset the opposite way in turn, so that an untouched cell shows as untouched.
    for (const bool preset : {false, true}) {
        // A new media object each round lets the check tell whether the state replaced
        // currentMedia.
        const auto media = ObtainCurrentMedia(h.player);
        h.state().currentMedia = media;
        w.缓冲时钟->setInterval(kPresetBuffering);
        w.实时时钟->setInterval(kPresetPosition);
        w.播放下载时钟->setInterval(kPresetNetwork);
        w.MP3切换时钟->setInterval(kPresetSwitch);
        // Preset opposite to the expected value, so every state, not only some, must set the
        // pressed state itself.
        w.暂停图形按钮->setPressedState(!r.pressed);
        w.缓冲标签->setCaption("top before");
        w.播放下载标签->setCaption("bottom before");
        w.停止项->setDisabled(preset);
        w.属性项->setDisabled(preset);

        // The player reports only changes: it comes from another state each time.
        h.player.state = r.state == Undefined ? Stopped : Undefined;
        h.player.report(r.state);

        QCOMPARE(w.缓冲时钟->interval(), Expected(r.buffering, kPresetBuffering));
        QCOMPARE(w.实时时钟->interval(), Expected(r.position, kPresetPosition));
        QCOMPARE(w.播放下载时钟->interval(), Expected(r.network, kPresetNetwork));
        // Without continuous play, no state touches the switch timer.
        QCOMPARE(w.MP3切换时钟->interval(),
                 continuous ? Expected(r.switchTimer, kPresetSwitch) : kPresetSwitch);
        QCOMPARE(w.暂停图形按钮->pressedState(), r.pressed);
        // nullptr expects the preset text, the sentinel expects nowPlayingTitle, and anything else
        // is the literal caption.
        const std::string top = !r.top                ? "top before"
                                : r.top == kTitleCell ? "Singer - Title"
                                                      : r.top;
        QCOMPARE(QString::fromStdString(w.缓冲标签->caption()), QString::fromStdString(top));
        QCOMPARE(QString::fromStdString(w.播放下载标签->caption()),
                 QString::fromUtf8(r.bottom ? r.bottom : "bottom before"));
        // For example, ScanForward keeps the stop item, so with preset true the expected value is
        // 1.
        QCOMPARE(int(w.停止项->disabled()), Expected(r.stopItem, preset));
        QCOMPARE(int(w.属性项->disabled()), Expected(r.propertiesItem, preset));
        // Only Playing replaces currentMedia, and the new object must be non-null.
        if (r.state == Playing) {
            QVERIFY(h.state().currentMedia);
            QVERIFY(h.state().currentMedia != media);
        } else {
            QCOMPARE(h.state().currentMedia, media);
        }
    }
}

// Playing takes the duration string into a new media object; Paused keeps that object, and the
// next Playing replaces it again.
void TestPlayStateDisplay::takesFreshMediaOnEveryPlaying() {
    AppHarness h;
    h.app->OnMainWindowCreated();
    QVERIFY(h.drain());
    h.player.duration = "03:25";
    h.player.report(Playing);
    const auto first = h.state().currentMedia;
    QVERIFY(first);
    QCOMPARE(first->durationString(), std::string("03:25"));
    h.player.report(Paused);
    QCOMPARE(h.state().currentMedia, first);
    h.player.report(Playing);
    QVERIFY(h.state().currentMedia);
    QVERIFY(h.state().currentMedia != first);
}

// Under continuous play, a Stopped right after MediaEnded sets the switch timer to 200, unlike the
// user's Stopped row, which gives 0. Transitioning clears it to 0, and Ready sets 200 again.
void TestPlayStateDisplay::switchTimerRestartsAfterMediaEnded() {
    AppHarness h;
    h.app->OnMainWindowCreated();
    QVERIFY(h.drain());
    MainWindow& w = h.window();
    w.开启连播->setChecked(true);
    h.player.report(Playing);
    QCOMPARE(w.MP3切换时钟->interval(), 0);
    h.player.report(MediaEnded);
    QCOMPARE(w.MP3切换时钟->interval(), 0);
    h.player.report(Stopped);
    QCOMPARE(w.MP3切换时钟->interval(), 200);
    h.player.report(Transitioning);
    QCOMPARE(w.MP3切换时钟->interval(), 0);
    h.player.report(Ready);
    QCOMPARE(w.MP3切换时钟->interval(), 200);
}

// The rate is bandWidth divided by 10240, rounded down: 1000000 gives 97, 102399 gives 9 and
// 102400 gives 10. Only 100% with a zero rate shows the finished text and stops the timer.
void TestPlayStateDisplay::showsNetworkProgress_data() {
    QTest::addColumn<int>("progress");
    QTest::addColumn<int>("bandWidth");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("keepsRunning");
    QTest::newRow("example") << 40 << 1000000 << "已下载 40%,速度 97KB/s" << true;
    QTest::newRow("nothing arriving yet") << 40 << 0 << "已下载 40%,速度 0KB/s" << true;
    QTest::newRow("under ten KB/s") << 99 << 102399 << "已下载 99%,速度 9KB/s" << true;
    QTest::newRow("exactly ten KB/s") << 0 << 102400 << "已下载 0%,速度 10KB/s" << true;
    QTest::newRow("whole but still receiving")
        << 100 << 500000 << "已下载 100%,速度 48KB/s" << true;
    // INT_MAX divides to 209715 without overflow.
    QTest::newRow("largest rate") << 3 << 2147483647 << "已下载 3%,速度 209715KB/s" << true;
    QTest::newRow("reception finished") << 100 << 0 << "接收缓存已完成" << false;
}

void TestPlayStateDisplay::showsNetworkProgress() {
    QFETCH(int, progress);
    QFETCH(int, bandWidth);
    QFETCH(QString, caption);
    QFETCH(bool, keepsRunning);
    AppHarness h;
    h.app->OnMainWindowCreated();
    QVERIFY(h.drain());
    h.player.download = progress;
    h.player.band = bandWidth;
    h.player.report(Playing);
    // Playing starts the network timer at 500 before the display is called directly.
    QCOMPARE(h.window().播放下载时钟->interval(), 500);
    h.app->playStateDisplay.ShowNetworkProgress();
    QCOMPARE(QString::fromStdString(h.window().播放下载标签->caption()), caption);
    QCOMPARE(h.window().播放下载时钟->interval(), keepsRunning ? 500 : 0);
}

void TestPlayStateDisplay::showsPlayPosition_data() {
    QTest::addColumn<QString>("position");
    QTest::addColumn<QString>("duration");
    QTest::addColumn<QString>("caption");
    QTest::newRow("playing") << "01:02"
                             << "03:25"
                             << "01:02/03:25";
    // A missing position shows as 00:00, but a missing duration stays empty, unless both are
    // missing, when each becomes 00:00.
    QTest::newRow("no position yet") << ""
                                     << "03:25"
                                     << "00:00/03:25";
    QTest::newRow("no duration") << "01:02"
                                 << ""
                                 << "01:02/";
    QTest::newRow("neither, as after a failure") << ""
                                                 << ""
                                                 << "00:00/00:00";
    // Strings of an hour or more pass through unchanged.
    QTest::newRow("over an hour") << "1:00:07"
                                  << "1:10:00"
                                  << "1:00:07/1:10:00";
}

void TestPlayStateDisplay::showsPlayPosition() {
    QFETCH(QString, position);
    QFETCH(QString, duration);
    QFETCH(QString, caption);
    AppHarness h;
    h.app->OnMainWindowCreated();
    QVERIFY(h.drain());
    h.player.position = position.toStdString();
    h.player.duration = duration.toStdString();
    h.player.report(Playing);
    h.app->playStateDisplay.ShowPlayPosition();
    QCOMPARE(QString::fromStdString(h.window().进度透明标签->caption()), caption);
}

// A song kept from the last run comes paused, held unopened: its second and length show at once,
// and nothing claims to be received.
void TestPlayStateDisplay::showsMediumPausedBeforeItPlayed() {
    AppHarness h;
    h.app->OnMainWindowCreated();
    QVERIFY(h.drain());
    const std::string before = h.window().播放下载标签->caption();
    h.player.position = "00:42";
    h.player.duration = "01:01";
    // A download of -1 makes ShowNetworkProgress leave the bottom caption untouched and leaves its
    // timer at 0. Paused itself writes the position display at once.
    h.player.download = -1;
    h.player.report(Paused);
    QCOMPARE(h.window().进度透明标签->caption(), std::string("00:42/01:01"));
    h.app->playStateDisplay.ShowNetworkProgress();
    QCOMPARE(h.window().播放下载标签->caption(), before);
    QCOMPARE(h.window().播放下载时钟->interval(), 0);
}

void TestPlayStateDisplay::showsBuffering_data() {
    QTest::addColumn<int>("progress");
    QTest::addColumn<QString>("caption");
    QTest::newRow("start") << 0 << "缓冲 0%";
    QTest::newRow("part") << 37 << "缓冲 37%";
    QTest::newRow("full") << 100 << "缓冲 100%";
}

void TestPlayStateDisplay::showsBuffering() {
    QFETCH(int, progress);
    QFETCH(QString, caption);
    AppHarness h;
    h.app->OnMainWindowCreated();
    QVERIFY(h.drain());
    h.player.buffering = progress;
    // Called directly; the caption comes from player.buffering alone, with no state report needed.
    h.app->playStateDisplay.ShowBuffering();
    QCOMPARE(QString::fromStdString(h.window().缓冲标签->caption()), caption);
}

// The displays run on their timers' ticks, and the finished reception stops its own timer.
void TestPlayStateDisplay::timersDriveTheDisplays() {
    AppHarness h;
    h.app->OnMainWindowCreated();
    QVERIFY(h.drain());
    MainWindow& w = h.window();
    h.state().nowPlayingTitle = "Singer - Title";
    h.player.buffering = 37;
    h.player.download = 60;
    // 204800 / 10240 gives the 20 expected below.
    h.player.band = 204800;
    h.player.report(Buffering);
    // Waits for the buffering and network timers to tick, up to 5 s.
    QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(w.缓冲标签->caption()), QString("缓冲 37%"),
                              5000);
    QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(w.播放下载标签->caption()),
                              QString("已下载 60%,速度 20KB/s"), 5000);

    // The next Playing writes the title back over the buffering display.
    h.player.position = "00:01";
    h.player.duration = "00:09";
    h.player.report(Playing);
    // Checked at once, before any timer tick: the report itself restores the title.
    QCOMPARE(QString::fromStdString(w.缓冲标签->caption()), QString("Singer - Title"));
    QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(w.进度透明标签->caption()),
                              QString("00:01/00:09"), 5000);

    // Reception finishing while playing: the next network tick writes the finished text and sets
    // its own interval to 0, leaving the top caption alone.
    h.player.download = 100;
    h.player.band = 0;
    QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(w.播放下载标签->caption()),
                              QString("接收缓存已完成"), 5000);
    QCOMPARE(w.播放下载时钟->interval(), 0);
    QCOMPARE(QString::fromStdString(w.缓冲标签->caption()), QString("Singer - Title"));
}

QTEST_MAIN(TestPlayStateDisplay)
#include "test_play_state_display.moc"
