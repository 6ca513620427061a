/*
 * Tests the continuous and random play settings and the automatic move to the next row that they
 * drive. The two marks are stored as text under keys Lx and SJ in an INI file in the harness's
 * config folder. They are read once, in OnMainWindowCreated, and a file that cannot be written or
 * is oversized is reported in a single dialog. Advancing is driven by the fake player. Finishing a
 * medium sets the MP3切换时钟 timer to 200 ms. When it fires, the next row is selected, located
 * through a request to the fixture, and its address is assigned to the player. Most tests call
 * OnMainWindowCreated and drain before acting, then use FillList or StartContinuous to put rows
 * and location answers in place.
 */
#include <QDir>
#include <QFile>
#include <QTest>

#include "support/app_harness.h"
#include "support/location_requests.h"
#include "support/result_rows.h"
#include "support/tmpfs_mount.h"

namespace {

// The on and off texts written for the two marks; only the exact kOn text restores a mark at
// start.
const char kOn[] = "真";
const char kOff[] = "假";

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

QString IniPath(const AppHarness& h) {
    return h.configDir.path() + "/Zendrik.ini";
}

// The stored value as another program would read it from the file; "<none>" when absent.
QString Stored(const AppHarness& h, const char* key) {
    // A fresh QSettings reads the file on disk, so this shows what was actually written, not what
    // the program holds in memory.
    const QSettings file(IniPath(h), QSettings::IniFormat);
    return file.contains(key) ? file.value(key).toString() : QString("<none>");
}

void WriteIni(const AppHarness& h, const QByteArray& text) {
    QFile file(IniPath(h));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// For example, IniFor(true, false) gives "[General]\nLx=" followed by kOn, then "\nSJ=" followed
// by kOff and a newline.
QByteArray IniFor(bool continuous, bool random) {
    return QByteArray("[General]\nLx=") + (continuous ? kOn : kOff) +
           "\nSJ=" + (random ? kOn : kOff) + "\n";
}

// Hides the harness's ::LocationTarget so tests can pass title and singer. For example, ("Song1",
// "Singer1") wraps "Song1$$Singer1". The special-cased singer drops the singer part and wraps
// "Lost$$" for the title Lost.
std::string LocationTarget(const std::string& title, const std::string& singer) {
    return ::LocationTarget(singer == "Orvanta" ? title + "$$" : title + "$$" + singer);
}

// Rows "Singer i" / "Song i"; each song is found at http://media.example/i/song<i>.mp3.
void FillList(AppHarness& h, int rows) {
    MainWindow& w = h.window();
    for (int i = 0; i < rows; ++i) {
        const std::string singer = "Singer" + std::to_string(i);
        const std::string title = "Song" + std::to_string(i);
        AddResultRow(*w.播放列表框, singer, title);
        h.fixture.setResponse(
            LocationTarget(title, singer),
            LocationAnswer("http://media.example/" + std::to_string(i) + "/tok" + std::to_string(i),
                           "song" + std::to_string(i) + ".mp3"));
    }
    // listedCount bounds the random draws, so setting it to rows lets random play reach every
    // filled row.
    h.state().listedCount = rows;
}

// The started program with `rows` songs listed, row `selected` selected and continuous play on; no
// request seen yet.
void StartContinuous(AppHarness& h, int rows, int selected) {
    // The window must be created and drained before rows are added, because OnMainWindowCreated
    // restores the marks and may itself send requests.
    h.app->OnMainWindowCreated();
    QVERIFY(h.drain());
    FillList(h, rows);
    h.window().开启连播->choose();
    h.window().播放列表框->setSelectedRow(selected);
    // Clearing the recorded targets after setup means later checks on LocationRequests see only
    // requests caused by advancing.
    h.fixture.clearTargets();
}

std::string AddressOf(int row) {
    return "http://media.example/" + std::to_string(row) + "/song" + std::to_string(row) + ".mp3";
}

// A player that answers an empty address with Ready at once, inside the assignment, as the real
// one does (and, like it, says nothing when it was Ready already).
class ReadyAtOncePlayer : public FakePlayer {
  public:
    // Reporting inside setURL means the program's state handler runs while it is still assigning
    // the address. An empty address reports Ready at once, which is what drives the tests that
    // move past unlocated rows.
    void setURL(const std::string& u) override {
        FakePlayer::setURL(u);
        report(u.empty() ? Ready : Transitioning);
    }
};

}  // namespace

class TestAutoAdvance : public QObject {
    Q_OBJECT
  private slots:
    void togglesWriteTheSettingsFile();
    void restartRestoresTheMarks();
    void unstorableSettingsReportedOnce_data();
    void unstorableSettingsReportedOnce();
    void settingsReadOnceAtStart();
    void oversizedSettingsFileIgnored();
    void restoresOnlyTheOnText_data();
    void restoresOnlyTheOnText();
    void toggleBranches_data();
    void toggleBranches();

    void walksDownOneRowPerSong();
    void restsAfterTheLastRow();
    void clearingContinuousPlayAllowsOneMoreAdvance();
    void randomPlayDrawsFromListedCount();
    void randomPlayWithoutRangeTakesFirstRow_data();
    void randomPlayWithoutRangeTakesFirstRow();
    void nothingSelectedLeavesTimerRunning_data();
    void nothingSelectedLeavesTimerRunning();
    void advancesToUnlocatedAndOrvantaRows();
    void goesOnPastUnlocatedRows_data();
    void goesOnPastUnlocatedRows();
    void preparesTheNextSongNearItsEnd();
};

void TestAutoAdvance::togglesWriteTheSettingsFile() {
    AppHarness h;
    h.app->OnMainWindowCreated();
    QVERIFY(h.drain());
    MainWindow& w = h.window();
    // No settings file exists until a command writes one; starting up does not create it.
    QVERIFY(!QFile::exists(IniPath(h)));
    w.开启连播->choose();
    QCOMPARE(Stored(h, "Lx"), QString(kOn));
    // Choosing 开启连播 writes only Lx; SJ appears only once 随即播放 has been chosen.
    QCOMPARE(Stored(h, "SJ"), QString("<none>"));
    w.随即播放->choose();
    QCOMPARE(Stored(h, "SJ"), QString(kOn));

    // The file is plain UTF-8 text under the general section.
    QFile file(IniPath(h));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QVERIFY2(text.contains("Lx=真") && text.contains("SJ=真"), qPrintable(text));

    // With both marks on, 开启连播 keeps continuous play on and clears random play, which matches the
    // "continuous: on,on" row of toggleBranches.
    w.开启连播->choose();
    QCOMPARE(Stored(h, "Lx"), QString(kOn));
    QCOMPARE(Stored(h, "SJ"), QString(kOff));
    w.开启连播->choose();
    QCOMPARE(Stored(h, "Lx"), QString(kOff));
}

// Settings that cannot be stored are reported once, naming the file; the session's marks stay
// as the user chose them.
void TestAutoAdvance::unstorableSettingsReportedOnce_data() {
    QTest::addColumn<QString>("obstacle");
    QTest::newRow("a folder in place of the file") << "folder";
    QTest::newRow("a file on a read-only file system") << "read-only";
}

void TestAutoAdvance::unstorableSettingsReportedOnce() {
    QFETCH(QString, obstacle);
    AppHarness h;
    std::unique_ptr<TmpfsMount> mount;
    if (obstacle == "folder") {
        // A directory at the file's path makes every write fail, even for root.
        QVERIFY(QDir().mkpath(IniPath(h)));
    } else {
        // Permissions alone do not stop the root user the tests may run as.
        mount = std::make_unique<TmpfsMount>(h.configDir.path(), "size=1m");
        // The test is skipped, not failed, where mounting is not allowed, for example when the run
        // lacks the privileges to mount.
        if (!mount->mounted()) QSKIP("cannot mount a tmpfs here: " + mount->error());
        WriteIni(h, IniFor(false, false));
        // The file is written before the remount, so a readable file with both marks off exists
        // when the program starts.
        QVERIFY(mount->RemountReadOnly());
    }
    h.app->OnMainWindowCreated();
    MainWindow& w = h.window();

    // Three choices and three failed writes, yet the marks still follow the user's choices and
    // only one dialog appears.
    w.开启连播->choose();
    w.随即播放->choose();
    w.随即播放->choose();
    QVERIFY(w.开启连播->checked());
    QVERIFY(!w.随即播放->checked());
    QCOMPARE(h.dialogs.messages.size(), size_t(1));
    QVERIFY2(Q(h.dialogs.messages[0].text).contains(IniPath(h)),
             h.dialogs.messages[0].text.c_str());
    QCOMPARE(int(h.dialogs.messages[0].icon), int(Dialogs::Exclamation));
}

void TestAutoAdvance::restartRestoresTheMarks() {
    QByteArray saved;
    {
        // The first start lives in its own scope, so it is gone before the second begins; only the
        // file's bytes carry over.
        AppHarness first;
        first.app->OnMainWindowCreated();
        QVERIFY(first.drain());
        first.window().随即播放->choose();  // switches continuous play on as well
        QFile file(IniPath(first));
        QVERIFY(file.open(QIODevice::ReadOnly));
        saved = file.readAll();
    }
    AppHarness second;
    WriteIni(second, saved);
    // Before OnMainWindowCreated nothing has been read, so the mark is still off.
    QVERIFY(!second.window().开启连播->checked());
    second.app->OnMainWindowCreated();
    QVERIFY(second.drain());
    QVERIFY(second.window().开启连播->checked());
    QVERIFY(second.window().随即播放->checked());
    // continuousSetting and randomSetting keep the raw texts read at start.
    QCOMPARE(Q(second.state().continuousSetting), QString(kOn));
    QCOMPARE(Q(second.state().randomSetting), QString(kOn));
}

// The file is parsed once: later reads come from memory, not from the file again.
void TestAutoAdvance::settingsReadOnceAtStart() {
    AppHarness h;
    WriteIni(h, IniFor(true, false));
    h.app->OnMainWindowCreated();
    QVERIFY(h.drain());
    QVERIFY(h.window().开启连播->checked());
    // The file now says the opposite, yet ReadText still returns the values parsed at start.
    WriteIni(h, IniFor(false, true));
    QCOMPARE(Q(h.settings.ReadText("Lx")), QString(kOn));
    QCOMPARE(Q(h.settings.ReadText("SJ")), QString(kOff));
}

// A file far larger than any settings file is reported, naming it, and neither parsed nor
// written: the marks start off, and choosing them leaves the file as it was.
void TestAutoAdvance::oversizedSettingsFileIgnored() {
    AppHarness h;
    // The on-on settings come first, followed by 2 MiB of ';' characters. If the file were parsed,
    // both marks would come on, so marks that start off show it was ignored.
    const QByteArray ini = IniFor(true, true) + QByteArray(2 * 1024 * 1024, ';') + "\n";
    WriteIni(h, ini);
    h.app->OnMainWindowCreated();
    QVERIFY(h.drain());
    MainWindow& w = h.window();
    QVERIFY(!w.开启连播->checked());
    QVERIFY(!w.随即播放->checked());
    QCOMPARE(h.dialogs.messages.size(), size_t(1));
    QVERIFY2(Q(h.dialogs.messages[0].text).contains(IniPath(h)),
             h.dialogs.messages[0].text.c_str());

    // The mark changes in memory, but no write is attempted: there is no second dialog, and the
    // file stays byte for byte the same.
    w.开启连播->choose();
    QVERIFY(w.开启连播->checked());
    QCOMPARE(h.dialogs.messages.size(), size_t(1));
    QFile file(IniPath(h));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), ini);
}

void TestAutoAdvance::restoresOnlyTheOnText_data() {
    QTest::addColumn<QByteArray>("ini");  // empty: no file at all
    QTest::addColumn<bool>("continuous");
    QTest::addColumn<bool>("random");
    QTest::newRow("no file") << QByteArray() << false << false;
    QTest::newRow("both on") << IniFor(true, true) << true << true;
    QTest::newRow("both off") << IniFor(false, false) << false << false;
    QTest::newRow("random alone") << IniFor(false, true) << false << true;
    // Other true-looking texts such as "1" or "true" do not restore a mark, and neither does an
    // empty value or a missing key.
    QTest::newRow("digits and words") << QByteArray("[General]\nLx=1\nSJ=true\n") << false << false;
    QTest::newRow("one missing") << QByteArray("[General]\nSJ=真\n") << false << true;
    QTest::newRow("empty values") << QByteArray("[General]\nLx=\nSJ=\n") << false << false;
}

void TestAutoAdvance::restoresOnlyTheOnText() {
    QFETCH(QByteArray, ini);
    QFETCH(bool, continuous);
    QFETCH(bool, random);
    AppHarness h;
    if (!ini.isEmpty()) WriteIni(h, ini);
    h.app->OnMainWindowCreated();
    QVERIFY(h.drain());
    QCOMPARE(h.window().开启连播->checked(), continuous);
    QCOMPARE(h.window().随即播放->checked(), random);
    // The menu actions' checked states must mirror the marks.
    QCOMPARE(h.window().开启连播->action()->isChecked(), continuous);
    QCOMPARE(h.window().随即播放->action()->isChecked(), random);
}

void TestAutoAdvance::toggleBranches_data() {
    QTest::addColumn<bool>("continuous");
    QTest::addColumn<bool>("random");
    QTest::addColumn<bool>("chooseRandom");
    QTest::addColumn<bool>("continuousAfter");
    QTest::addColumn<bool>("randomAfter");
    // Read off this table: 开启连播 turns continuous play on if random play was on and always clears
    // random play; otherwise it flips continuous play. 随即播放 turns both on when random play was
    // off; when it was on, it clears random play and leaves continuous play on.
    QTest::newRow("continuous: off,off") << false << false << false << true << false;
    QTest::newRow("continuous: on,off") << true << false << false << false << false;
    QTest::newRow("continuous: off,on") << false << true << false << true << false;
    QTest::newRow("continuous: on,on") << true << true << false << true << false;
    QTest::newRow("random: off,off") << false << false << true << true << true;
    QTest::newRow("random: on,off") << true << false << true << true << true;
    QTest::newRow("random: off,on") << false << true << true << true << false;
    QTest::newRow("random: on,on") << true << true << true << true << false;
}

// Every branch of both commands: the marks that follow, and stored values that match them.
void TestAutoAdvance::toggleBranches() {
    QFETCH(bool, continuous);
    QFETCH(bool, random);
    QFETCH(bool, chooseRandom);
    QFETCH(bool, continuousAfter);
    QFETCH(bool, randomAfter);
    AppHarness h;
    WriteIni(h, IniFor(continuous, random));
    h.app->OnMainWindowCreated();
    QVERIFY(h.drain());
    MainWindow& w = h.window();
    QCOMPARE(w.开启连播->checked(), continuous);
    QCOMPARE(w.随即播放->checked(), random);

    (chooseRandom ? w.随即播放 : w.开启连播)->choose();

    QCOMPARE(w.开启连播->checked(), continuousAfter);
    QCOMPARE(w.随即播放->checked(), randomAfter);
    QCOMPARE(w.开启连播->action()->isChecked(), continuousAfter);
    QCOMPARE(w.随即播放->action()->isChecked(), randomAfter);
    QCOMPARE(Stored(h, "Lx"), QString(continuousAfter ? kOn : kOff));
    QCOMPARE(Stored(h, "SJ"), QString(randomAfter ? kOn : kOff));
    // The texts read at start are not updated by the commands.
    QCOMPARE(Q(h.state().continuousSetting), QString(continuous ? kOn : kOff));
}

// With continuous play on, each end of a song leads to the next row, 200 ms later.
void TestAutoAdvance::walksDownOneRowPerSong() {
    AppHarness h;
    StartContinuous(h, 4, 0);
    MainWindow& w = h.window();
    for (int next = 1; next < 4; ++next) {
        // Ending the medium only arms the 200 ms timer; the next row is not selected until it
        // fires.
        h.player.finishMedium();
        QCOMPARE(w.MP3切换时钟->interval(), 200);
        QTRY_COMPARE_WITH_TIMEOUT(h.player.urls.size(), size_t(next), 5000);
        QCOMPARE(w.播放列表框->selectedRow(), next);
        QCOMPARE(Q(h.player.url), Q(AddressOf(next)));
        const QString title = QString("Singer%1 - Song%1").arg(next);
        QCOMPARE(Q(h.state().nowPlayingTitle), title);
        QCOMPARE(w.搜索框->text(), title);
        // Once the advance has happened, the timer's interval goes back to 0.
        QCOMPARE(w.MP3切换时钟->interval(), 0);
        QCOMPARE(LocationRequests(h.fixture).back(),
                 LocationTarget("Song" + std::to_string(next), "Singer" + std::to_string(next)));
        // Moving the player through Transitioning to Playing makes the next finishMedium a fresh
        // end of a song.
        h.player.report(Transitioning);
        h.player.report(Playing);
    }
    // One location request for each of rows 1 to 3; row 0 never needed one.
    QCOMPARE(LocationRequests(h.fixture).size(), size_t(3));
}

// After the last row continuous play rests: the switch timer stops, and a row the user picks
// later (to download it, say) starts nothing by itself.
void TestAutoAdvance::restsAfterTheLastRow() {
    AppHarness h;
    StartContinuous(h, 3, 2);
    MainWindow& w = h.window();
    // Row 2 is the last of three, so there is no next row: the selection clears to -1 and nothing
    // is located or assigned.
    h.player.finishMedium();
    QTRY_COMPARE_WITH_TIMEOUT(w.播放列表框->selectedRow(), -1, 5000);
    QCOMPARE(w.MP3切换时钟->interval(), 0);
    QVERIFY(LocationRequests(h.fixture).empty());
    QVERIFY(h.player.urls.empty());

    // Selecting a row later neither arms the timer nor assigns an address, even after pending
    // events run.
    w.播放列表框->setSelectedRow(0);
    QCOMPARE(w.MP3切换时钟->interval(), 0);
    QCoreApplication::processEvents();
    QVERIFY(h.player.urls.empty());
    QCOMPARE(w.播放列表框->selectedRow(), 0);
}

void TestAutoAdvance::clearingContinuousPlayAllowsOneMoreAdvance() {
    AppHarness h;
    h.app->OnMainWindowCreated();
    QVERIFY(h.drain());
    MainWindow& w = h.window();
    FillList(h, 3);
    w.开启连播->choose();
    w.播放列表框->setSelectedRow(0);
    h.player.finishMedium();
    // Continuous play is switched off while the 200 ms timer is already armed; the advance to row
    // 1 still happens once.
    w.开启连播->choose();
    QVERIFY(!w.开启连播->checked());
    QTRY_COMPARE_WITH_TIMEOUT(h.player.urls.size(), size_t(1), 5000);
    QCOMPARE(w.播放列表框->selectedRow(), 1);
    QCOMPARE(w.MP3切换时钟->interval(), 0);
    // With continuous play now off, a later Stopped report does not arm the timer again.
    h.player.report(Stopped);
    QCOMPARE(w.MP3切换时钟->interval(), 0);
}

void TestAutoAdvance::randomPlayDrawsFromListedCount() {
    AppHarness h;
    h.app->OnMainWindowCreated();
    QVERIFY(h.drain());
    MainWindow& w = h.window();
    FillList(h, 6);
    h.state().listedCount = 3;  // only the last list loaded counts
    w.随即播放->choose();
    QVERIFY(w.开启连播->checked());
    w.播放列表框->setSelectedRow(5);
    // The start-up lists draw too.
    const int seedsBefore = h.random.seeds;
    const size_t drawsBefore = h.random.draws.size();
    // AdvanceToNextSong is called directly, so there is no wait for the timer; each call draws
    // once and selects the drawn row.
    for (int i = 1; i <= 12; ++i) {
        h.app->autoAdvance.AdvanceToNextSong();
        QVERIFY(h.drain());
        QCOMPARE(h.random.seeds, seedsBefore + i);  // re-seeded from the clock for every draw
        QCOMPARE(h.random.draws.size(), drawsBefore + i);
        const int drawn = h.random.draws.back();
        // Six rows are filled but listedCount is 3, so every draw must fall in 0 to 2.
        QVERIFY2(drawn >= 0 && drawn < 3, qPrintable(QString::number(drawn)));
        QCOMPARE(w.播放列表框->selectedRow(), drawn);
        QCOMPARE(Q(h.player.url), Q(AddressOf(drawn)));
    }
}

void TestAutoAdvance::randomPlayWithoutRangeTakesFirstRow_data() {
    QTest::addColumn<int>("listedCount");
    QTest::newRow("one listed") << 1;
    QTest::newRow("none listed") << 0;
    QTest::newRow("below zero") << -4;
}

void TestAutoAdvance::randomPlayWithoutRangeTakesFirstRow() {
    QFETCH(int, listedCount);
    AppHarness h;
    h.app->OnMainWindowCreated();
    QVERIFY(h.drain());
    MainWindow& w = h.window();
    FillList(h, 3);
    h.state().listedCount = listedCount;
    w.随即播放->choose();
    // Starting from different rows, including row 0 itself, shows the result is always row 0
    // whenever listedCount is 1 or less.
    for (const int from : {2, 0, 1, 0}) {
        w.播放列表框->setSelectedRow(from);
        h.player.urls.clear();
        h.app->autoAdvance.AdvanceToNextSong();
        QVERIFY(h.drain());
        QCOMPARE(w.播放列表框->selectedRow(), 0);
        QCOMPARE(h.player.urls, std::vector<std::string>{AddressOf(0)});
    }
}

void TestAutoAdvance::nothingSelectedLeavesTimerRunning_data() {
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("title");
    QTest::newRow("no row") << -1 << "Song";
    QTest::newRow("one-byte title") << 0 << "S";
}

void TestAutoAdvance::nothingSelectedLeavesTimerRunning() {
    QFETCH(int, selected);
    QFETCH(QString, title);
    AppHarness h;
    h.app->OnMainWindowCreated();
    QVERIFY(h.drain());
    MainWindow& w = h.window();
    FillList(h, 2);
    // Column 2 holds the title; row 0's title is replaced here.
    w.播放列表框->setCellText(0, 2, title.toStdString());
    w.播放列表框->setSelectedRow(selected);
    w.MP3切换时钟->setInterval(200);
    h.fixture.clearTargets();
    h.state().nowPlayingTitle = "before";
    h.app->autoAdvance.AdvanceToNextSong();
    QVERIFY(h.drain());
    // In both rows the call changes nothing: the timer keeps its 200 ms, the selection and the
    // shown title stay, and nothing is requested or assigned.
    QCOMPARE(w.MP3切换时钟->interval(), 200);
    QCOMPARE(w.播放列表框->selectedRow(), selected);
    QVERIFY(LocationRequests(h.fixture).empty());
    QVERIFY(h.player.urls.empty());
    QCOMPARE(Q(h.state().nowPlayingTitle), QString("before"));
}

void TestAutoAdvance::advancesToUnlocatedAndOrvantaRows() {
    AppHarness h;
    h.app->OnMainWindowCreated();
    QVERIFY(h.drain());
    MainWindow& w = h.window();
    FillList(h, 1);
    // Two rows are added after row 0. Nobody has no registered answer; the special-cased singer
    // gets the answer set below.
    for (const char* singer : {"Nobody", "Orvanta"}) {
        const int row = w.播放列表框->insertRow();
        w.播放列表框->setCellText(row, 1, singer);
        w.播放列表框->setCellText(row, 2, "Lost");
    }
    h.fixture.setResponse(LocationTarget("Lost", "Orvanta"),
                          "<encode>http://media.example/o/tokO</encode><decode>o.mp3</decode>");
    w.播放列表框->setSelectedRow(0);
    h.fixture.clearTargets();

    // The unlocated song's empty address is assigned like any other.
    h.app->autoAdvance.AdvanceToNextSong();
    QVERIFY(h.drain());
    QCOMPARE(h.player.urls, std::vector<std::string>{""});
    QCOMPARE(w.搜索框->text(), QString("Nobody - Lost"));

    h.app->autoAdvance.AdvanceToNextSong();
    QVERIFY(h.drain());
    QCOMPARE(h.player.urls, (std::vector<std::string>{"", "http://media.example/o/o.mp3"}));
    QCOMPARE(w.搜索框->text(), QString("Orvanta - Lost"));
    // Both rows were requested, which shows the unlocated row still cost a request; the second
    // target has no singer part.
    QCOMPARE(
        LocationRequests(h.fixture),
        (std::vector<std::string>{LocationTarget("Lost", "Nobody"),
                                  "/x?op=12&count=1&mtype=2&title=Lost$$$$$$&listenreelect=0"}));
}

// Any number of unlocated rows in a row are passed over, whichever state the player was in when
// the first one came up; the real player says nothing when it stays Ready.
void TestAutoAdvance::goesOnPastUnlocatedRows_data() {
    QTest::addColumn<int>("unlocated");
    QTest::addColumn<int>("startState");
    QTest::newRow("one, after a song ended") << 1 << int(Stopped);
    QTest::newRow("two, after a song ended") << 2 << int(Stopped);
    QTest::newRow("three, after a song ended") << 3 << int(Stopped);
    QTest::newRow("two, from Ready") << 2 << int(Ready);
}

void TestAutoAdvance::goesOnPastUnlocatedRows() {
    QFETCH(int, unlocated);
    QFETCH(int, startState);
    ReadyAtOncePlayer player;
    AppHarness h(&player);
    h.app->OnMainWindowCreated();
    QVERIFY(h.drain());
    MainWindow& w = h.window();
    FillList(h, unlocated + 2);
    // Replacing the titles changes their location targets, so the answers FillList registered no
    // longer match and these rows stay unlocated.
    for (int row = 1; row <= unlocated; ++row)
        w.播放列表框->setCellText(row, 2, "Lost" + std::to_string(row));  // no answer: not located
    w.开启连播->choose();
    w.播放列表框->setSelectedRow(0);
    // The Stopped row follows MediaEnded with Stopped, like the end of a song; the Ready row
    // starts from Ready, which the player does not repeat when it assigns an empty address.
    if (startState == Stopped) player.report(MediaEnded);
    player.report(startState);
    const size_t assigned = static_cast<size_t>(unlocated) + 1;
    QTRY_COMPARE_WITH_TIMEOUT(player.urls.size(), assigned, 5000);
    // For example, with 2 unlocated rows: rows 1 and 2 get empty addresses, row 3 gets its real
    // one, and the selection ends at 3.
    std::vector<std::string> expected(static_cast<size_t>(unlocated), "");
    expected.push_back(AddressOf(unlocated + 1));
    QCOMPARE(player.urls, expected);
    QCOMPARE(w.播放列表框->selectedRow(), unlocated + 1);
}

// The next row is located once the playing song has ten seconds or less to go, and handed to the
// player; when the player moves on, the window shows that row and song without a new load.
void TestAutoAdvance::preparesTheNextSongNearItsEnd() {
    AppHarness h;
    StartContinuous(h, 3, 0);
    MainWindow& w = h.window();
    // The player is set up as if it were playing row 0's address, with 50 of 100 seconds left on
    // the first tick, so nothing is prepared yet.
    h.player.url = AddressOf(0);
    h.player.lengthSeconds = 100;
    h.player.positionSeconds = 50;
    h.player.report(Playing);
    emit w.实时时钟->tick();
    QVERIFY(h.drain());
    QVERIFY(LocationRequests(h.fixture).empty());

    // 100 - 90.5 leaves 9.5 seconds, within the ten-second window. Two ticks pass, yet only one
    // request is made.
    h.player.positionSeconds = 90.5;
    emit w.实时时钟->tick();
    QVERIFY(h.drain());
    emit w.实时时钟->tick();
    QVERIFY(h.drain());
    QCOMPARE(LocationRequests(h.fixture),
             std::vector<std::string>{LocationTarget("Song1", "Singer1")});
    QCOMPARE(Q(h.player.prepared), Q(AddressOf(1)));

    // When the player moves on to the prepared address, the window takes on row 1's title, the
    // buffer label and the selection, and no setURL is made.
    h.player.positionSeconds = 0;
    h.player.finishMedium();
    QCOMPARE(w.播放列表框->selectedRow(), 1);
    QCOMPARE(Q(h.state().nowPlayingTitle), QString("Singer1 - Song1"));
    QCOMPARE(w.搜索框->text(), QString("Singer1 - Song1"));
    QCOMPARE(Q(w.缓冲标签->caption()), QString("Singer1 - Song1"));
    QCOMPARE(w.MP3切换时钟->interval(), 0);
    QVERIFY(h.player.urls.empty());

    // 5 seconds are left in the new song, so row 2 is prepared next.
    h.player.positionSeconds = 95;
    emit w.实时时钟->tick();
    QVERIFY(h.drain());
    QCOMPARE(Q(h.player.prepared), Q(AddressOf(2)));
}

QTEST_MAIN(TestAutoAdvance)
#include "test_auto_advance.moc"
