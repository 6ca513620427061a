/*
 * Tests LazyPlayer against PLAYER_MODULE, using libmpv's "null" audio output, or "pcm" where the
 * sound itself is checked. QSignalSpy records PlayStateChange, Mapped tells whether libmpv is in
 * the process, and engineLoaded tells whether this player created its engine. Qt runs the slots in
 * the order they are declared, so holdsCuedMediumWithoutEngine runs before any other slot can have
 * mapped libmpv. All slots share dir_ and the half-second tone written by initTestCase.
 */
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

#include "playback/lazy_player.h"
#include "support/audio_files.h"
#include "support/audio_output.h"
#include "support/files.h"
#include "support/mapped_objects.h"
#include "support/play_states.h"

namespace {

// Milliseconds, as the QTRY macros take them: every asynchronous engine state must arrive within
// 10 s.
constexpr int kTimeout = 10000;

}  // namespace

// The lazy player against the real player module and libmpv: nothing of the engine is loaded
// before the first address, and afterwards it behaves as the engine does.
class TestLazyPlayer : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();

    // First: nothing may have loaded the module before it.
    void holdsCuedMediumWithoutEngine();
    void opensHeldMediumWhenNeeded_data();
    void opensHeldMediumWhenNeeded();
    void staysFreshWithoutLoadingEngine();
    void forwardsEngineStates_data();
    void forwardsEngineStates();
    void pausesAndResumes();
    void forwardsMoveToPreparedMedium();
    void appliesBalanceSetBeforeFirstAddress_data();
    void appliesBalanceSetBeforeFirstAddress();
    void reportsReadyWithoutModule();

  private:
    QTemporaryDir dir_;
    std::string tone_;  // path of a half-second stereo WAV
};

// initTestCase runs before every test slot, so tone_ exists for all of them; longer files are
// written per test into the same folder.
void TestLazyPlayer::initTestCase() {
    QVERIFY(dir_.isValid());
    tone_ = dir_.filePath("tone.wav").toStdString();
    WriteFile(tone_, MakeSineWav(0.5));
}

// A song resumed paused at start is answered from what was cued, without mapping the engine; the
// first play opens it and plays from the kept second.
void TestLazyPlayer::holdsCuedMediumWithoutEngine() {
    // Five seconds, so a cue at 2.5 falls inside the medium and leaves time to observe Playing
    // before the end.
    const std::string longTone = dir_.filePath("cued.wav").toStdString();
    WriteFile(longTone, MakeSineWav(5));
    // Once mapped, libmpv stays mapped, so this holds only because this slot runs first.
    QVERIFY(!Mapped("libmpv"));
    LazyPlayer player(PLAYER_MODULE, "null");
    QSignalSpy spy(&player, &MediaPlayer::PlayStateChange);
    player.cue(longTone, 2.5, 5);
    player.pause();
    // Preparing the next medium while one is only cued must not load the engine either, as the
    // checks below show.
    player.prepareNext(tone_);
    QCOMPARE(player.playState(), int(Paused));
    QCOMPARE(player.URL(), longTone);
    QCOMPARE(player.getItemInfo("SourceURL"), longTone);
    QCOMPARE(player.currentPosition(), 2.5);
    // 2.5 s reads "00:02": the string shows whole seconds.
    QCOMPARE(player.currentPositionString(), std::string("00:02"));
    QCOMPARE(player.mediaLength(), 5.0);
    QCOMPARE(player.durationString(), std::string("00:05"));
    // -1 while held, against 0 on a fresh player and 100 once a local file is open.
    QCOMPARE(player.downloadProgress(), -1);
    QCOMPARE(player.failure(), std::string());
    QCOMPARE(Recorded(spy), States{Paused});
    QVERIFY(!player.engineLoaded());
    QVERIFY(!Mapped("libmpv"));

    // play is what loads the engine, at once; Playing arrives later through the engine.
    player.play();
    QVERIFY(player.engineLoaded());
    QTRY_COMPARE_WITH_TIMEOUT(player.playState(), int(Playing), kTimeout);
    const double at = player.currentPosition();
    // Starting from the kept 2.5 s, not 0, puts the position in this window despite start-up time.
    QVERIFY2(at >= 2.4 && at < 3.5, std::to_string(at).c_str());
    QTRY_COMPARE_WITH_TIMEOUT(player.playState(), int(Stopped), kTimeout);
    // Only the ends are pinned: the engine's states in between may vary.
    QCOMPARE(Recorded(spy).first(), int(Paused));
    QCOMPARE(Recorded(spy).last(), int(Stopped));
}

void TestLazyPlayer::opensHeldMediumWhenNeeded_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("state");
    // The stop row's -1.0 means the check at the end needs currentPosition within 0.5 of -1 once
    // the held medium is dropped.
    QTest::addColumn<double>("position");  // negative: none
    QTest::newRow("seek: stays paused there") << "seek" << int(Paused) << 3.0;
    QTest::newRow("stop, then play: from its start") << "stop play" << int(Playing) << 0.0;
    QTest::newRow("new address: plays it") << "address" << int(Playing) << 0.0;
    QTest::newRow("stop: nothing opened") << "stop" << int(Stopped) << -1.0;
}

// Whatever needs the medium open loads the engine; a stop or a new address drops what was held.
void TestLazyPlayer::opensHeldMediumWhenNeeded() {
    QFETCH(QString, command);
    QFETCH(int, state);
    QFETCH(double, position);
    const std::string longTone = dir_.filePath("held.wav").toStdString();
    WriteFile(longTone, MakeSineWav(5));
    LazyPlayer player(PLAYER_MODULE, "null");
    player.cue(longTone, 2, 5);
    QSignalSpy seeked(&player, &MediaPlayer::Seeked);
    // The seek opens the medium but leaves it paused, and the engine reports one Seeked.
    if (command == "seek") QVERIFY(player.seek(3));
    if (command.startsWith("stop")) player.stop();
    if (command.endsWith("play")) player.play();
    if (command == "address") player.setURL(tone_);
    // Only a bare stop leaves the engine unloaded; "stop play" loads it through play.
    QCOMPARE(player.engineLoaded(), command != "stop");
    QTRY_COMPARE_WITH_TIMEOUT(player.playState(), state, kTimeout);
    if (command == "seek") QTRY_COMPARE_WITH_TIMEOUT(seeked.count(), 1, kTimeout);
    const double at = player.currentPosition();
    // For the seek row, position must fall between 2.5 and 3.5 s.
    QVERIFY2(std::abs(at - position) < 0.5, std::to_string(at).c_str());
    if (command == "address") QCOMPARE(player.URL(), tone_);
}

// A player with no address answers every query with empty values and reports nothing; play, pause,
// stop and setBalance alone never load the engine.
void TestLazyPlayer::staysFreshWithoutLoadingEngine() {
    LazyPlayer player(PLAYER_MODULE, "null");
    QSignalSpy spy(&player, &MediaPlayer::PlayStateChange);
    player.play();
    player.pause();
    player.stop();
    player.setBalance(0);
    QCOMPARE(player.playState(), int(Undefined));
    QCOMPARE(player.URL(), std::string());
    QCOMPARE(player.currentPositionString(), std::string());
    QCOMPARE(player.durationString(), std::string());
    QCOMPARE(player.downloadProgress(), 0);
    QCOMPARE(player.bufferingProgress(), 0);
    QCOMPARE(player.bandWidth(), 0);
    QCOMPARE(player.getItemInfo("SourceURL"), std::string());
    QCOMPARE(player.getItemInfo("FileType"), std::string());
    QCOMPARE(spy.count(), 0);
    QVERIFY(!player.engineLoaded());

    // The first address loads the engine at once; the short tone runs to its end.
    player.setURL(tone_);
    QVERIFY(player.engineLoaded());
    QVERIFY(Mapped("libmpv"));
    QTRY_COMPARE_WITH_TIMEOUT(Recorded(spy), (States{Transitioning, Playing, MediaEnded, Stopped}),
                              kTimeout);
}

void TestLazyPlayer::forwardsEngineStates_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<States>("expected");
    QTest::newRow("playable file")
        << "tone.wav" << States{Transitioning, Playing, MediaEnded, Stopped};
    // A missing file passes through Transitioning, but a refused scheme or an empty address goes
    // straight to Ready.
    QTest::newRow("missing file") << "absent.wav" << States{Transitioning, Ready};
    QTest::newRow("refused scheme") << "ftp://127.0.0.1/tone.wav" << States{Ready};
    QTest::newRow("empty") << "" << States{Ready};
}

// The first address loads the engine; its states, figures and item details come through as the
// engine reports them.
void TestLazyPlayer::forwardsEngineStates() {
    QFETCH(QString, url);
    QFETCH(States, expected);
    // Bare names are made into paths in dir_; an empty string or an address with a scheme is
    // passed through unchanged.
    const std::string address =
        url.isEmpty() || url.contains("://") ? url.toStdString() : dir_.filePath(url).toStdString();

    LazyPlayer player(PLAYER_MODULE, "null");
    QSignalSpy spy(&player, &MediaPlayer::PlayStateChange);
    player.setURL(address);
    QTRY_COMPARE_WITH_TIMEOUT(Recorded(spy), expected, kTimeout);
    QCOMPARE(player.playState(), expected.last());
    QCOMPARE(player.URL(), address);
    QCOMPARE(player.getItemInfo("SourceURL"), address);
}

void TestLazyPlayer::pausesAndResumes() {
    const std::string longTone = dir_.filePath("long.wav").toStdString();
    WriteFile(longTone, MakeSineWav(5));
    LazyPlayer player(PLAYER_MODULE, "null");
    QSignalSpy spy(&player, &MediaPlayer::PlayStateChange);
    player.setURL(longTone);
    QTRY_COMPARE_WITH_TIMEOUT(player.playState(), int(Playing), kTimeout);
    // File type and download progress come from the engine once the file is open.
    QCOMPARE(player.getItemInfo("FileType"), std::string("wav"));
    QCOMPARE(player.downloadProgress(), 100);
    player.pause();
    // pause and play change the state at once, so they are compared without waiting; stop's report
    // is awaited.
    QCOMPARE(player.playState(), int(Paused));
    player.play();
    QCOMPARE(player.playState(), int(Playing));
    player.stop();
    QTRY_COMPARE_WITH_TIMEOUT(Recorded(spy),
                              (States{Transitioning, Playing, Paused, Playing, Stopped}), kTimeout);
}

// The engine's move on to a prepared medium comes through the module, before that medium's load.
void TestLazyPlayer::forwardsMoveToPreparedMedium() {
    const std::string next = dir_.filePath("next.wav").toStdString();
    WriteFile(next, MakeSineWav(0.5));
    LazyPlayer player(PLAYER_MODULE, "null");
    // The spy is created afterwards, so it records nothing from this ignored call.
    player.prepareNext(next);  // nothing plays yet: ignored
    QSignalSpy spy(&player, &MediaPlayer::PlayStateChange);
    std::vector<std::string> moves;
    connect(&player, &MediaPlayer::MovedToPrepared, this, [&] { moves.push_back(player.URL()); });
    connect(&player, &MediaPlayer::PlayStateChange, this, [&](int state) {
        // The spy connected first, so it has already recorded this report: count 2 is the first
        // Playing, after Transitioning; the second Playing makes 4. The next medium is therefore
        // prepared exactly once.
        if (state == Playing && spy.count() == 2) player.prepareNext(next);
    });
    player.setURL(tone_);
    // Passing into the prepared medium gives Transitioning, Playing again, and one MediaEnded only
    // at the very end.
    QTRY_COMPARE_WITH_TIMEOUT(
        Recorded(spy),
        (States{Transitioning, Playing, Transitioning, Playing, MediaEnded, Stopped}), kTimeout);
    // When MovedToPrepared fires, URL() already reads the prepared medium.
    QCOMPARE(moves, std::vector<std::string>{next});
}

void TestLazyPlayer::appliesBalanceSetBeforeFirstAddress_data() {
    QTest::addColumn<int>("balance");
    QTest::addColumn<bool>("leftHeard");
    QTest::addColumn<bool>("rightHeard");
    QTest::newRow("left only") << 0 << true << false;
    // 0 sends the tone to the left channel only, 100 to the right only.
    QTest::newRow("right only") << 100 << false << true;
}

// A balance chosen before anything played (from the main menu, say) holds for the first medium.
void TestLazyPlayer::appliesBalanceSetBeforeFirstAddress() {
    QFETCH(int, balance);
    QFETCH(bool, leftHeard);
    QFETCH(bool, rightHeard);

    QTemporaryDir out;
    QVERIFY(out.isValid());
    // The pcm output writes audiodump.wav into the working directory, here the temporary folder.
    WorkingDirectory cwd(out.path());
    {
        // The inner scope destroys the player before the dump is read.
        LazyPlayer player(PLAYER_MODULE, "pcm");
        QSignalSpy spy(&player, &MediaPlayer::PlayStateChange);
        player.setBalance(balance);
        QVERIFY(!player.engineLoaded());
        player.setURL(tone_);
        QTRY_COMPARE_WITH_TIMEOUT(Recorded(spy),
                                  (States{Transitioning, Playing, MediaEnded, Stopped}), kTimeout);
    }  // closing the output completes the file

    QFile dump(out.filePath("audiodump.wav"));
    QVERIFY(dump.open(QIODevice::ReadOnly));
    const Peaks peaks = PeakLevels(dump.readAll(), 0, 1);
    QVERIFY2(peaks.left >= 0, "not a stereo PCM file");
    // A peak above 0.1 counts as heard; a silent channel stays below it.
    QCOMPARE(peaks.left > 0.1, leftHeard);
    QCOMPARE(peaks.right > 0.1, rightHeard);
}

// Without its module the player still answers: an address fails as it does when libmpv cannot
// start, and a stop is reported.
void TestLazyPlayer::reportsReadyWithoutModule() {
    // No module exists at this path, so loading must fail.
    LazyPlayer player(dir_.filePath("absent-module.so").toStdString(), "null");
    QSignalSpy spy(&player, &MediaPlayer::PlayStateChange);
    // The test fails unless this warning is printed.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^player module not loaded"));
    player.setURL(tone_);
    QVERIFY(!player.engineLoaded());
    QCOMPARE(player.URL(), tone_);
    QCOMPARE(player.getItemInfo("SourceURL"), tone_);
    player.setURL(tone_);
    player.pause();
    player.stop();
    player.play();
    // Five commands give three reports, and the player ends at Ready, as when libmpv cannot start.
    QCOMPARE(Recorded(spy), (States{Ready, Stopped, Ready}));
    QCOMPARE(player.playState(), int(Ready));
}

// Without a GUI: only a core application is needed, since the player has no widgets.
QTEST_GUILESS_MAIN(TestLazyPlayer)
#include "test_lazy_player.moc"
