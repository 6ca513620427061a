/*
 * Drives MpvPlayer through Qt Test cases. Each case builds a player on the "null" or "pcm" audio
 * output and assigns an address with setURL. It then checks the PlayStateChange sequence that a
 * QSignalSpy records, together with the position, duration, network and item figures. initTestCase
 * writes the tone, an unplayable file and a minute-long WAV into a temporary folder, makes that
 * folder the working folder, and serves two of the files over the shared HttpFixture. Cases that
 * need a stall, a trickle or a live stream start their own fixture. Handlers connected to
 * PlayStateChange act at a chosen state, so that a pause, stop or preparation happens at a known
 * point of playback.
 */
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>

#include "playback/mpv_player.h"
#include "support/audio_files.h"
#include "support/audio_output.h"
#include "support/files.h"
#include "support/http_fixture.h"
#include "support/play_states.h"

namespace {

// Milliseconds, as the QTRY_*_WITH_TIMEOUT macros take it. Every wait in the cases uses this one
// bound.
constexpr int kTimeout = 10000;

// A network stream may or may not need to fill its cache before it plays.
States WithoutInitialBuffering(States states) {
    // The loop starts at 1 because each entry is compared with the one before it. After a removal,
    // i-- makes the same index be checked again. So {Transitioning, Buffering, Buffering, Playing}
    // becomes {Transitioning, Playing}. A Buffering that follows Playing, as in a stall, is kept.
    for (qsizetype i = 1; i < states.size(); ++i)
        if (states[i] == Buffering && states[i - 1] == Transitioning) states.removeAt(i--);
    return states;
}

// True only for the minutes:seconds form, such as "01:01". An empty string and the hour form
// "1:00:00" both fail.
bool IsClock(const std::string& text) {
    // Static, so the pattern is compiled once and reused across calls.
    static const QRegularExpression clock("^\\d\\d:\\d\\d$");
    return clock.match(QString::fromStdString(text)).hasMatch();
}

// Holds the rest of a body back from the client until opened: a stall the test controls.
class Gate {
  public:
    // The flag is set under the lock before notifying. A waiter that checks the predicate after
    // this point therefore sees it, even if it was not yet waiting when open ran.
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // Bounded, so that a failed test cannot keep the server thread from joining.
    bool wait() {
        // The predicate form returns at once if the gate is already open and ignores spurious
        // wake-ups. It yields false only when 20 seconds pass with the gate closed.
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [this] { return open_; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    // Only ever set, never cleared: once opened, a gate stays open for every later chunk.
    bool open_ = false;
};

// Serves `body` at `path`: the first `before` bytes at once, the rest after the gate opens, all at
// once or, with bytesPerSecond > 0, trickling at about that rate.
void ServeGated(HttpFixture& http, const std::string& path, std::string body, size_t before,
                std::shared_ptr<Gate> gate, long bytesPerSecond = 0) {
    // The body is held in a shared_ptr so that every copy of the by-value handler and provider
    // lambdas reads the same string. The string then outlives this function for as long as the
    // server keeps the route.
    auto shared = std::make_shared<std::string>(std::move(body));
    http.server.Get(path, [=](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(
            shared->size(), "audio/wav",
            [=](size_t offset, size_t length, httplib::DataSink& sink) {
                // The first write is capped at the boundary, so a call never crosses `before`. For
                // example, with before 1000, offset 0 and length 4096, only 1000 bytes go out, and
                // the next call starts at offset 1000 and waits at the gate.
                if (offset < before)
                    return sink.write(shared->data() + offset, std::min(before - offset, length));
                // A false return ends the response. A gate that times out therefore drops the
                // connection instead of holding the server thread.
                if (!gate->wait()) return false;
                if (bytesPerSecond <= 0) return sink.write(shared->data() + offset, length);
                // Twenty 50 ms pauses per second, each followed by one chunk, approximate the
                // rate. At 48000 bytes per second each chunk is 2400 bytes.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                // The floor of 1 keeps the chunk from being zero for rates under 20 bytes per
                // second, which would make no progress.
                const size_t chunk = std::max<size_t>(1, bytesPerSecond / 20);
                return sink.write(shared->data() + offset, std::min(chunk, length));
            });
    });
}

// The same tone with one channel: the stereo file's left samples under a mono header.
std::string MonoFrom(const std::string& stereo) {
    // The 44-byte header is kept and patched below. After it, each 4-byte stereo frame contributes
    // its first 2 bytes, the left 16-bit sample.
    std::string mono = stereo.substr(0, 44);
    for (size_t at = 44; at + 4 <= stereo.size(); at += 4) mono += stereo.substr(at, 2);
    // Writes v little-endian into `bytes` bytes at offset `at`, as WAV header fields are stored.
    auto put = [&mono](size_t at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) mono[at + i] = char(v >> (8 * i) & 0xFF);
    };
    // For example, 88200 bytes of stereo data give 44100 mono bytes. The RIFF size at offset 4
    // then becomes 36 + 44100 = 44136, that is, the file size minus 8.
    const uint32_t data = uint32_t(mono.size() - 44);
    put(4, 36 + data, 4);
    put(22, 1, 2);          // channels
    put(28, 44100 * 2, 4);  // byte rate
    put(32, 2, 2);          // block align
    put(40, data, 4);
    return mono;
}

}  // namespace

// The slots are run by Qt Test in declaration order. Each `_data` slot fills the table that its
// namesake runs once per row.
class TestMpvPlayer : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void cleanupTestCase();

    void formatsClock_data();
    void formatsClock();

    void reportsStateSequence_data();
    void reportsStateSequence();

    void leavesFreshPlayerUndefined();
    void pausesAndResumes();
    void stopsAndPlaysAgainFromStart();
    void playFromReadyRetriesLoadedAddress_data();
    void playFromReadyRetriesLoadedAddress();
    void reportsDuration();

    void buffersThroughStallAndReportsNetwork();
    void measuresReceiveRate();
    void destroysWhileStreaming_data();
    void destroysWhileStreaming();
    void destroysWhileConnecting();

    void seeks_data();
    void seeks();
    void seekPastEndFinishes_data();
    void seekPastEndFinishes();
    void refusesSeek();

    void appliesBalance_data();
    void appliesBalance();
    void keepsPlayingWhileBalanceChanges();

    void reportsItemInfo_data();
    void reportsItemInfo();

    void followsPreparedMedium_data();
    void followsPreparedMedium();

  private:
    // Expands the placeholders at run time, because the temporary folder, the server's base
    // address and the closed port are only known after initTestCase.
    std::string expand(const QString& pattern) const;

    QTemporaryDir dir_;
    // Restored in cleanupTestCase, so the working folder does not stay inside a folder that
    // QTemporaryDir deletes.
    QString previousDir_;
    std::string tone_;  // a half-second stereo WAV
    // Started in initTestCase and stopped in cleanupTestCase. Cases that need their own route
    // behaviour start a separate local HttpFixture instead.
    HttpFixture http_;
    // Used by the "unreachable address" rows: a loopback port on which nothing accepts.
    int closedPort_ = 0;
};

void TestMpvPlayer::initTestCase() {
    QVERIFY(dir_.isValid());
    // Relative paths in the cases are relative to the temporary folder.
    previousDir_ = QDir::currentPath();
    // Must come before any case runs, since rows such as "tone.wav" and "-" rely on the working
    // folder.
    QVERIFY(QDir::setCurrent(dir_.path()));

    tone_ = MakeSineWav(0.5);
    WriteFile(dir_.filePath("tone.wav").toStdString(), tone_);
    // Four thousand 'x' bytes carry no valid header. The file exists but cannot be played, which
    // separates "unplayable" from "missing".
    WriteFile(dir_.filePath("notes.wav").toStdString(), std::string(4000, 'x'));

    http_.serveBytes("/tone.wav", tone_, "audio/wav");
    // A 61-second tone, long enough for seeks to 30 to 50 seconds and for a duration of "01:01".
    const std::string minute = MakeSineWav(61.0);
    WriteFile(dir_.filePath("minute.wav").toStdString(), minute);
    // Slower than it plays, so that a seek far ahead must ask for a byte range.
    http_.serveBytes("/minute.wav", minute, "audio/wav", 400000);
    // Started only after both routes are registered.
    http_.start();

    closedPort_ = ClosedLoopbackPort();
}

void TestMpvPlayer::cleanupTestCase() {
    http_.stop();
    QDir::setCurrent(previousDir_);
}

// The same pattern always yields the same string, which lets the cases compare player.URL() with
// expand(...) of the row's address.
std::string TestMpvPlayer::expand(const QString& pattern) const {
    QString text = pattern;
    text.replace("%TMP%", dir_.path());
    // url("") gives the server's base, so "%HTTP%/tone.wav" becomes a full address on the shared
    // fixture.
    text.replace("%HTTP%", QString::fromStdString(http_.url("")));
    text.replace("%CLOSED%", QString::number(closedPort_));
    return text.toStdString();
}

// The rows pin FormatClock's rules. Fractions are truncated, not rounded (59.99 gives "00:59").
// Minutes are always two digits. An hour or more adds an unpadded hour field. Negative and NaN
// inputs read as zero.
void TestMpvPlayer::formatsClock_data() {
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0.0 << "00:00";
    QTest::newRow("fraction dropped") << 59.99 << "00:59";
    QTest::newRow("one minute") << 60.0 << "01:00";
    QTest::newRow("two-digit minutes") << 605.0 << "10:05";
    QTest::newRow("just under an hour") << 3599.9 << "59:59";
    QTest::newRow("one hour") << 3600.0 << "1:00:00";
    QTest::newRow("hours minutes seconds") << 3725.0 << "1:02:05";
    QTest::newRow("ten hours") << 36000.0 << "10:00:00";
    QTest::newRow("negative") << -3.0 << "00:00";
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "00:00";
}

void TestMpvPlayer::formatsClock() {
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(FormatClock(seconds)), text);
}

// The three end sequences are: played through, Transitioning then Ready for a load that fails, and
// Ready alone for an address refused before anything is opened.
void TestMpvPlayer::reportsStateSequence_data() {
    QTest::addColumn<QStringList>("urls");  // assigned one right after the other
    QTest::addColumn<States>("expected");

    const States played{Transitioning, Playing, MediaEnded, Stopped};
    const States failed{Transitioning, Ready};
    const States refused{Ready};

    QTest::newRow("local file") << QStringList{"%TMP%/tone.wav"} << played;
    QTest::newRow("relative path") << QStringList{"tone.wav"} << played;
    QTest::newRow("file address") << QStringList{"file://%TMP%/tone.wav"} << played;
    QTest::newRow("http stream") << QStringList{"%HTTP%/tone.wav"} << played;
    QTest::newRow("empty") << QStringList{""} << refused;
    QTest::newRow("missing file") << QStringList{"%TMP%/absent.wav"} << failed;
    // A lone dash is tried as a file name in the temporary folder. No such file exists, so the
    // load fails instead of reading standard input.
    QTest::newRow("dash is a file, not standard input") << QStringList{"-"} << failed;
    QTest::newRow("unplayable file") << QStringList{"%TMP%/notes.wav"} << failed;
    QTest::newRow("unreachable address")
        << QStringList{"http://127.0.0.1:%CLOSED%/tone.wav"} << failed;
    QTest::newRow("http not found") << QStringList{"%HTTP%/nothing.wav"} << failed;
    QTest::newRow("ftp scheme") << QStringList{"ftp://127.0.0.1/tone.wav"} << refused;
    QTest::newRow("generated source") << QStringList{"av://lavfi:sine"} << refused;
    QTest::newRow("forced network layer") << QStringList{"lavf://%HTTP%/tone.wav"} << refused;

    // Only the last assignment counts: events of the medium it replaced are not reported.
    QTest::newRow("missing replaced by playable")
        << QStringList{"%TMP%/absent.wav", "%TMP%/tone.wav"} << played;
    // The first address's Transitioning is the only one reported. The replacing load's failure
    // then ends in Ready, with no Playing from the tone.
    QTest::newRow("playable replaced by missing")
        << QStringList{"%TMP%/tone.wav", "%TMP%/absent.wav"} << failed;
    // The empty address gives the same reported sequence as a failed load: one Transitioning, then
    // Ready.
    QTest::newRow("playable replaced by empty") << QStringList{"%TMP%/tone.wav", ""} << failed;
    QTest::newRow("stream replaced by local file")
        << QStringList{"%HTTP%/tone.wav", "%TMP%/tone.wav"} << played;
}

void TestMpvPlayer::reportsStateSequence() {
    QFETCH(QStringList, urls);
    QFETCH(States, expected);

    // "null" selects an output that plays without sound, so the timing of states still follows the
    // medium.
    MpvPlayer player("null");
    QSignalSpy spy(&player, &MediaPlayer::PlayStateChange);
    // All assignments happen in one go, before the event loop runs. Any events of the earlier
    // media arrive while the later one is already current.
    for (const QString& url : urls) player.setURL(expand(url));

    // The initial cache fill of the http rows is filtered out, so local and stream rows share one
    // expected sequence.
    QTRY_COMPARE_WITH_TIMEOUT(WithoutInitialBuffering(Recorded(spy)), expected, kTimeout);
    QCOMPARE(player.playState(), expected.last());
    QCOMPARE(player.URL(), expand(urls.last()));
    // Every end state here, Stopped or Ready, has nothing open, so no position text is given.
    QCOMPARE(player.currentPositionString(), std::string());
}

// Without an assigned address the controls do nothing. The state stays Undefined, no signal is
// emitted, and every figure is empty or zero.
void TestMpvPlayer::leavesFreshPlayerUndefined() {
    MpvPlayer player("null");
    QSignalSpy spy(&player, &MediaPlayer::PlayStateChange);
    player.play();
    player.pause();
    player.stop();
    QCOMPARE(player.playState(), int(Undefined));
    QCOMPARE(spy.count(), 0);
    QCOMPARE(player.currentPositionString(), std::string());
    QCOMPARE(player.durationString(), std::string());
    QCOMPARE(player.downloadProgress(), 0);
    QCOMPARE(player.bandWidth(), 0);
    QCOMPARE(player.getItemInfo("SourceURL"), std::string());
    QCOMPARE(player.getItemInfo("FileType"), std::string());
}

void TestMpvPlayer::pausesAndResumes() {
    MpvPlayer player("null");
    QSignalSpy spy(&player, &MediaPlayer::PlayStateChange);
    // Pausing from the handler keeps the half-second tone from ending first.
    bool pausedOnce = false;
    // The handler is connected after the spy. Qt calls slots in connection order, so the spy has
    // already recorded Playing when the handler pauses.
    connect(&player, &MediaPlayer::PlayStateChange, this, [&](int state) {
        if (state == Playing && !pausedOnce) {
            pausedOnce = true;
            player.pause();
        }
    });
    player.setURL(expand("%TMP%/tone.wav"));

    QTRY_COMPARE_WITH_TIMEOUT(Recorded(spy), (States{Transitioning, Playing, Paused}), kTimeout);
    QVERIFY(IsClock(player.currentPositionString()));
    // The half-second tone truncates to zero whole seconds.
    QCOMPARE(player.durationString(), std::string("00:00"));
    // Pausing an already paused medium reports nothing, so the count stays at 3.
    player.pause();  // already paused: no second report
    QCOMPARE(spy.count(), 3);

    player.play();
    QTRY_COMPARE_WITH_TIMEOUT(
        Recorded(spy), (States{Transitioning, Playing, Paused, Playing, MediaEnded, Stopped}),
        kTimeout);
    // After MediaEnded and Stopped nothing is open, so the position text is empty again.
    QCOMPARE(player.currentPositionString(), std::string());
}

// The stop at the first Playing leaves the tone loaded. play then reopens it from the start
// instead of resuming, which yields a fresh Transitioning.
void TestMpvPlayer::stopsAndPlaysAgainFromStart() {
    MpvPlayer player("null");
    QSignalSpy spy(&player, &MediaPlayer::PlayStateChange);
    bool stoppedOnce = false;
    connect(&player, &MediaPlayer::PlayStateChange, this, [&](int state) {
        if (state == Playing && !stoppedOnce) {
            stoppedOnce = true;
            player.stop();
        }
    });
    player.setURL(expand("%TMP%/tone.wav"));

    QTRY_COMPARE_WITH_TIMEOUT(Recorded(spy), (States{Transitioning, Playing, Stopped}), kTimeout);
    QCOMPARE(player.currentPositionString(), std::string());
    // A second stop on a stopped medium emits nothing.
    player.stop();
    QCOMPARE(spy.count(), 3);

    player.play();
    QTRY_COMPARE_WITH_TIMEOUT(
        Recorded(spy),
        (States{Transitioning, Playing, Stopped, Transitioning, Playing, MediaEnded, Stopped}),
        kTimeout);

    // After the end, play starts the same medium again.
    player.play();
    // Eleven is the seven states already recorded plus the four of another full play-through.
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 11, kTimeout);
    QCOMPARE(Recorded(spy).mid(7), (States{Transitioning, Playing, MediaEnded, Stopped}));
}

void TestMpvPlayer::playFromReadyRetriesLoadedAddress_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<States>("expected");
    QTest::newRow("missing file tried again")
        << "%TMP%/absent.wav" << States{Transitioning, Ready, Transitioning, Ready};
    // With nothing to play, play from Ready emits nothing further. Only the single Ready from
    // setURL remains.
    QTest::newRow("empty address: nothing to play") << "" << States{Ready};
    QTest::newRow("refused scheme: nothing opened") << "av://lavfi:sine" << States{Ready};
}

void TestMpvPlayer::playFromReadyRetriesLoadedAddress() {
    QFETCH(QString, url);
    QFETCH(States, expected);

    MpvPlayer player("null");
    QSignalSpy spy(&player, &MediaPlayer::PlayStateChange);
    player.setURL(expand(url));
    // Waits until the first attempt has settled before calling play, so the retry is not mixed
    // with the first load.
    QTRY_COMPARE_WITH_TIMEOUT(player.playState(), int(Ready), kTimeout);
    player.play();
    QTRY_COMPARE_WITH_TIMEOUT(Recorded(spy), expected, kTimeout);
    QCOMPARE(player.playState(), int(Ready));
}

void TestMpvPlayer::reportsDuration() {
    MpvPlayer player("null");
    QSignalSpy spy(&player, &MediaPlayer::PlayStateChange);
    connect(&player, &MediaPlayer::PlayStateChange, this, [&](int state) {
        if (state == Playing) player.pause();
    });
    player.setURL(expand("%TMP%/minute.wav"));
    QTRY_COMPARE_WITH_TIMEOUT(player.playState(), int(Paused), kTimeout);
    // 61 seconds becomes "01:01". Pausing at the first Playing keeps the position at "00:00".
    QCOMPARE(player.durationString(), std::string("01:01"));
    QCOMPARE(player.currentPositionString(), std::string("00:00"));

    player.stop();
    QCOMPARE(player.currentPositionString(), std::string());
    // Stopping closes playback but keeps the medium's length. Assigning an empty address clears
    // it.
    QCOMPARE(player.durationString(), std::string("01:01"));  // still the medium's
    player.setURL("");
    QCOMPARE(player.durationString(), std::string());
}

// A stream whose second part arrives only when the test says so: it starts (after filling its
// cache), runs dry while playing, resumes, and ends. Network figures are read at each point.
void TestMpvPlayer::buffersThroughStallAndReportsNetwork() {
    // With the first 5/8 of a two-second body sent, playback can start and then run dry about 1.25
    // seconds in.
    const std::string body = MakeSineWav(2.0);
    auto gate = std::make_shared<Gate>();
    HttpFixture http;
    // The later portion of the body is held back until the gate opens.
    ServeGated(http, "/stall.wav", body, body.size() * 5 / 8, gate);
    http.start();
    // It is declared after http, so its destructor runs first and opens the gate. A provider still
    // waiting can then return before the fixture shuts its server down, even when a check fails
    // early.
    struct OpenAtEnd {
        std::shared_ptr<Gate> gate;
        ~OpenAtEnd() { gate->open(); }
    } openAtEnd{gate};

    MpvPlayer player("null");
    QSignalSpy spy(&player, &MediaPlayer::PlayStateChange);
    // Pause as soon as playback resumes after the stall, to read figures while the medium is
    // still open.
    connect(&player, &MediaPlayer::PlayStateChange, this, [&](int state) {
        const States seen = Recorded(spy);
        // Recorded(spy) already includes the current state, because the spy was connected first.
        // The second Playing is the resume after the stall.
        if (state == Playing && seen.count(Playing) == 2) player.pause();
    });
    // The query names an mp3, but FileType below still reads "wav". The type comes from the path,
    // not the query.
    const std::string url = http.url("/stall.wav?name=other.mp3");
    player.setURL(url);

    QTRY_COMPARE_WITH_TIMEOUT(WithoutInitialBuffering(Recorded(spy)),
                              (States{Transitioning, Playing, Buffering}), kTimeout);
    // The full body size is already known while only part of it has arrived.
    QCOMPARE(player.getItemInfo("FileSize"), std::to_string(body.size()));
    QCOMPARE(player.getItemInfo("FileType"), std::string("wav"));
    QCOMPARE(player.getItemInfo("SourceURL"), url);
    // Progress is strictly between 0 and 100 during the stall: some bytes have arrived, the rest
    // are held at the gate.
    QVERIFY(player.downloadProgress() > 0);
    QVERIFY(player.downloadProgress() < 100);
    QVERIFY(player.bufferingProgress() < 100);
    // With nothing arriving, the rate measured over the recent past decays to 0, so this waits for
    // it.
    QTRY_COMPARE_WITH_TIMEOUT(player.bandWidth(), 0, kTimeout);  // nothing arrives now
    QVERIFY(IsClock(player.currentPositionString()));

    gate->open();
    QTRY_COMPARE_WITH_TIMEOUT(WithoutInitialBuffering(Recorded(spy)),
                              (States{Transitioning, Playing, Buffering, Playing, Paused}),
                              kTimeout);
    // Once the whole body is in, progress reaches 100 and, with no bytes flowing, the rate reads
    // 0.
    QTRY_COMPARE_WITH_TIMEOUT(player.downloadProgress(), 100, kTimeout);
    QCOMPARE(player.bandWidth(), 0);
    QCOMPARE(player.bufferingProgress(), 100);

    // Resumes from the pause so the medium plays out. The figures stay at full and zero after the
    // end.
    player.play();
    QTRY_COMPARE_WITH_TIMEOUT(
        WithoutInitialBuffering(Recorded(spy)),
        (States{Transitioning, Playing, Buffering, Playing, Paused, Playing, MediaEnded, Stopped}),
        kTimeout);
    QCOMPARE(player.downloadProgress(), 100);
    QCOMPARE(player.bandWidth(), 0);
    QCOMPARE(player.getItemInfo("FileSize"), std::to_string(body.size()));
}

// The rate is in bits per second over about the last second: a stream trickling at up to 48 kB/s
// reads in the hundreds of thousands, not the byte count, and falls to 0 once everything has
// arrived.
void TestMpvPlayer::measuresReceiveRate() {
    // Sent as 2400-byte chunks every 50 ms by ServeGated.
    const long bytesPerSecond = 48000;
    const std::string body = MakeSineWav(2.0);
    auto gate = std::make_shared<Gate>();
    gate->open();
    HttpFixture http;
    // Only the last 96000 bytes trickle, about two seconds' worth at this rate. The rest is sent
    // at once.
    ServeGated(http, "/slow.wav", body, body.size() - 2 * bytesPerSecond, gate, bytesPerSecond);
    http.start();

    MpvPlayer player("null");
    player.setURL(http.url("/slow.wav"));
    // The window is 96000 to 768000 bits per second around the nominal 384000. A reading in bytes,
    // 48000, would fall below it.
    QTRY_VERIFY_WITH_TIMEOUT(
        player.bandWidth() > bytesPerSecond * 8 / 4 && player.bandWidth() < bytesPerSecond * 8 * 2,
        kTimeout);
    QVERIFY(player.downloadProgress() < 100);
    // The trickle finishes in about two seconds, after which the measured rate returns to 0.
    QTRY_COMPARE_WITH_TIMEOUT(player.downloadProgress(), 100, kTimeout);
    QCOMPARE(player.bandWidth(), 0);
}

void TestMpvPlayer::destroysWhileStreaming_data() {
    QTest::addColumn<double>("before");  // fraction of the body sent before the stall
    QTest::addColumn<int>("state");
    // A quarter of the body lets the request start but not the playback, so the player is still in
    // Transitioning. At 5/8 it plays, runs dry and reports Buffering.
    QTest::newRow("while opening") << 0.25 << int(Transitioning);
    QTest::newRow("while stalled in playback") << 0.625 << int(Buffering);
}

// Destroying the player while libmpv waits on a silent server must neither hang nor leave libmpv
// calling back into freed memory.
void TestMpvPlayer::destroysWhileStreaming() {
    QFETCH(double, before);
    QFETCH(int, state);
    const std::string body = MakeSineWav(2.0);
    auto gate = std::make_shared<Gate>();
    HttpFixture http;
    ServeGated(http, "/stall.wav", body, size_t(body.size() * before), gate);
    http.start();
    struct OpenAtEnd {
        std::shared_ptr<Gate> gate;
        ~OpenAtEnd() { gate->open(); }
    } openAtEnd{gate};

    auto player = std::make_unique<MpvPlayer>("null");
    QSignalSpy spy(player.get(), &MediaPlayer::PlayStateChange);
    player->setURL(http.url("/stall.wav"));
    // Waits until the request has reached the server, so destruction happens while the player is
    // actually waiting on it.
    QTRY_VERIFY_WITH_TIMEOUT(!http.targets().empty(), kTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(Recorded(spy).contains(state), kTimeout);
    // Destroys the player while the server withholds the rest. The case passes if this returns and
    // the later event processing does not crash.
    player.reset();
    QCoreApplication::processEvents();  // a wake-up queued before destruction is dropped
}

// The same while the server has accepted the connection but never answers.
void TestMpvPlayer::destroysWhileConnecting() {
    SilentServer silent;
    auto player = std::make_unique<MpvPlayer>("null");
    player->setURL("http://" + silent.host() + "/tone.wav");
    QTRY_VERIFY_WITH_TIMEOUT(silent.wasConnected(), kTimeout);
    // The connection is open but no reply has come, so the load has not settled.
    QCOMPARE(player->playState(), int(Transitioning));
    player.reset();
    QCoreApplication::processEvents();
}

void TestMpvPlayer::seeks_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("paused");
    QTest::addColumn<double>("target");
    QTest::addColumn<double>("landed");
    // The landed column is where the position should sit right after the call. Only the negative
    // target differs: it lands at the start.
    QTest::newRow("local file, ahead") << "%TMP%/minute.wav" << false << 30.0 << 30.0;
    QTest::newRow("local file, negative is the start")
        << "%TMP%/minute.wav" << false << -5.0 << 0.0;
    QTest::newRow("local file, paused") << "%TMP%/minute.wav" << true << 40.0 << 40.0;
    // The served minute arrives slower than it plays, so 45 seconds lies beyond what has been
    // received and needs a ranged request.
    QTest::newRow("http stream, beyond what has arrived")
        << "%HTTP%/minute.wav" << false << 45.0 << 45.0;
    QTest::newRow("http stream, paused") << "%HTTP%/minute.wav" << true << 50.0 << 50.0;
}

// The position moves at once to the target, Seeked reports where playback landed, and a paused
// medium stays paused there.
void TestMpvPlayer::seeks() {
    QFETCH(QString, url);
    QFETCH(bool, paused);
    QFETCH(double, target);
    QFETCH(double, landed);

    // Clears the shared fixture's record of requests, so the range check below sees only this
    // row's requests.
    http_.clearTargets();
    MpvPlayer player("null");
    connect(&player, &MediaPlayer::PlayStateChange, this, [&](int state) {
        // paused is captured by reference but stays fixed for the row, so the handler pauses at
        // each Playing.
        if (state == Playing && paused) player.pause();
    });
    player.setURL(expand(url));
    const int running = paused ? Paused : Playing;
    QTRY_COMPARE_WITH_TIMEOUT(player.playState(), running, kTimeout);
    QCOMPARE(player.mediaLength(), 61.0);

    QSignalSpy seeked(&player, &MediaPlayer::Seeked);
    // True means the seek was accepted. The position is checked right after, without waiting.
    QVERIFY(player.seek(target));
    QCOMPARE(player.currentPosition(), landed);
    QTRY_COMPARE_WITH_TIMEOUT(seeked.count(), 1, kTimeout);
    // The landing reported by Seeked may differ from the target by less than half a second.
    QVERIFY2(std::abs(seeked[0][0].toDouble() - landed) < 0.5,
             qPrintable(QString::number(seeked[0][0].toDouble())));
    QTRY_COMPARE_WITH_TIMEOUT(player.playState(), running, kTimeout);
    // Paused, the position stays where the seek landed; playing, it moves on from there.
    const double reached = seeked[0][0].toDouble();
    // Playing, the position may have advanced since Seeked, but by under two seconds.
    if (paused)
        QCOMPARE(player.currentPosition(), reached);
    else
        QVERIFY(player.currentPosition() >= reached && player.currentPosition() < reached + 2);
    // A request whose Range does not start with "bytes=0-" proves that the player asked the server
    // for bytes further into the file.
    if (url.startsWith("%HTTP%") && landed > 0) {
        const auto ranges = http_.ranges();
        QVERIFY2(std::any_of(ranges.begin(), ranges.end(),
                             [](const std::string& r) { return r.rfind("bytes=0-", 0) != 0; }),
                 "no byte range past the start was asked for");
    }
}

void TestMpvPlayer::seekPastEndFinishes_data() {
    QTest::addColumn<QString>("url");
    QTest::newRow("local file") << "%TMP%/minute.wav";
    QTest::newRow("http stream") << "%HTTP%/minute.wav";
}

// Past the end is the end: the medium finishes as if it had played out.
void TestMpvPlayer::seekPastEndFinishes() {
    QFETCH(QString, url);
    MpvPlayer player("null");
    QSignalSpy spy(&player, &MediaPlayer::PlayStateChange);
    player.setURL(expand(url));
    QTRY_COMPARE_WITH_TIMEOUT(player.playState(), int(Playing), kTimeout);
    // A target of 1000 seconds is clamped to the 61-second length and leads to MediaEnded, then
    // Stopped.
    QVERIFY(player.seek(1000));
    QCOMPARE(player.currentPosition(), 61.0);
    QTRY_COMPARE_WITH_TIMEOUT(player.playState(), int(Stopped), kTimeout);
    // Only the last two states are compared, since the earlier ones include any initial buffering.
    QCOMPARE(Recorded(spy).mid(Recorded(spy).size() - 2), (States{MediaEnded, Stopped}));
    // -1 is the position when nothing is playing. refusesSeek shows the same value on a fresh
    // player.
    QCOMPARE(player.currentPosition(), -1.0);
}

// Nothing to seek: nothing open, a stopped medium, and a live stream of unknown length.
void TestMpvPlayer::refusesSeek() {
    MpvPlayer player("null");
    QSignalSpy seeked(&player, &MediaPlayer::Seeked);
    // With nothing loaded, seek returns false, and both position and length read -1.
    QVERIFY(!player.seek(1));
    QCOMPARE(player.currentPosition(), -1.0);
    QCOMPARE(player.mediaLength(), -1.0);

    player.setURL(expand("%TMP%/minute.wav"));
    QTRY_COMPARE_WITH_TIMEOUT(player.playState(), int(Playing), kTimeout);
    // A stopped medium is not seekable, though it stays loaded.
    player.stop();
    QVERIFY(!player.seek(1));

    // A live stream: chunked, and a WAV header that leaves the size open.
    std::string live = MakeSineWav(20.0);
    // Overwriting the RIFF size at offset 4 and the data size at offset 40 with all-one bytes
    // leaves the stream without a usable length.
    for (const size_t at : {size_t(4), size_t(40)}) live.replace(at, 4, std::string(4, '\xFF'));
    HttpFixture http;
    // A chunked reply sends no Content-Length either. The provider sends 20000 bytes every 50 ms
    // and calls done once the offset passes the end.
    http.route("/live.wav", [live](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("audio/wav", [live](size_t offset,
                                                             httplib::DataSink& sink) {
            if (offset >= live.size()) {
                sink.done();
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return sink.write(live.data() + offset, std::min<size_t>(20000, live.size() - offset));
        });
    });
    http.start();
    player.setURL(http.url("/live.wav"));
    QTRY_COMPARE_WITH_TIMEOUT(player.playState(), int(Playing), kTimeout);
    QCOMPARE(player.mediaLength(), -1.0);
    // A refused seek leaves playback running and emits no Seeked.
    QVERIFY(!player.seek(5));
    QCOMPARE(player.playState(), int(Playing));
    QCOMPARE(seeked.count(), 0);
}

void TestMpvPlayer::appliesBalance_data() {
    QTest::addColumn<int>("balance");
    QTest::addColumn<bool>("mono");
    QTest::addColumn<bool>("leftHeard");
    QTest::addColumn<bool>("rightHeard");
    // 0 sends the sound to the left only, 50 to both, and 100 to the right only.
    QTest::newRow("left only") << 0 << false << true << false;
    QTest::newRow("centre") << 50 << false << true << true;
    QTest::newRow("right only") << 100 << false << false << true;
    // The mono rows check that a one-channel medium still comes out as two channels, with the
    // balance steering it.
    QTest::newRow("left only, mono medium") << 0 << true << true << false;
    QTest::newRow("right only, mono medium") << 100 << true << false << true;
}

// Set before anything is loaded, the balance holds for the first medium and for the next load.
void TestMpvPlayer::appliesBalance() {
    QFETCH(int, balance);
    QFETCH(bool, mono);
    QFETCH(bool, leftHeard);
    QFETCH(bool, rightHeard);

    QTemporaryDir out;
    QVERIFY(out.isValid());
    // The "pcm" output writes audiodump.wav into the working folder, which is why the dump is read
    // from out below.
    WorkingDirectory cwd(out.path());
    const QString medium = out.filePath("medium.wav");
    WriteFile(medium.toStdString(), mono ? MonoFrom(tone_) : tone_);
    {
        MpvPlayer player("pcm");
        QSignalSpy spy(&player, &MediaPlayer::PlayStateChange);
        // Set before setURL, so the balance must be kept and applied when the first medium loads.
        player.setBalance(balance);
        player.setURL(medium.toStdString());
        QTRY_COMPARE_WITH_TIMEOUT(Recorded(spy),
                                  (States{Transitioning, Playing, MediaEnded, Stopped}), kTimeout);
        player.play();
        // Eight is two full four-state runs. The second play checks that the balance still holds
        // on the next load.
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 8, kTimeout);
        QCOMPARE(player.playState(), int(Stopped));
    }  // closing the output completes the file

    // The player's scope has ended, so the output has finished writing the file before it is read.
    QFile dump(out.filePath("audiodump.wav"));
    QVERIFY(dump.open(QIODevice::ReadOnly));
    const Peaks peaks = PeakLevels(dump.readAll(), 0, 1);
    // A negative left peak from PeakLevels signals that the dump could not be read as stereo PCM.
    QVERIFY2(peaks.left >= 0, "not a stereo PCM file");
    QCOMPARE(peaks.left > 0.1, leftHeard);
    QCOMPARE(peaks.right > 0.1, rightHeard);
    // A muted side must be near silence, not just quieter: under 0.001 against the 0.1 threshold
    // for heard.
    if (!leftHeard) QVERIFY(peaks.left < 0.001);
    if (!rightHeard) QVERIFY(peaks.right < 0.001);
}

// Changed during playback, the balance is applied in place: the medium is not loaded again.
void TestMpvPlayer::keepsPlayingWhileBalanceChanges() {
    MpvPlayer player("null");
    QSignalSpy spy(&player, &MediaPlayer::PlayStateChange);
    connect(&player, &MediaPlayer::PlayStateChange, this, [&](int state) {
        // Both balance changes run at each Playing. A single Transitioning in the expected
        // sequence shows that neither one reloaded the medium.
        if (state != Playing) return;
        player.setBalance(0);
        player.setBalance(100);
    });
    player.setURL(expand("%TMP%/tone.wav"));
    QTRY_COMPARE_WITH_TIMEOUT(Recorded(spy), (States{Transitioning, Playing, MediaEnded, Stopped}),
                              kTimeout);
}

void TestMpvPlayer::reportsItemInfo_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    // The extension is taken from the last path segment and lower-cased. The dot in the folder
    // "a.b" plays no part, as the next row shows, where a name without a dot gives an empty type.
    QTest::newRow("type of a local file, lower-case") << "%TMP%/a.b/Song.Name.MP3"
                                                      << "FileType"
                                                      << "mp3";
    QTest::newRow("type without extension") << "%TMP%/a.b/song"
                                            << "FileType"
                                            << "";
    // The query's "y.mp3" is ignored, and "Wav" from the path is lower-cased.
    QTest::newRow("type of an address ignores the query")
        << "http://127.0.0.1:%CLOSED%/x/Track.Wav?file=y.mp3"
        << "FileType"
        << "wav";
    QTest::newRow("type of a file address") << "file://%TMP%/tone.wav"
                                            << "FileType"
                                            << "wav";
    // The size is the byte count of the file on disk. It is empty for a missing file or an
    // unreachable address.
    QTest::newRow("size of a local file") << "%TMP%/tone.wav"
                                          << "FileSize" << QString::number(MakeSineWav(0.5).size());
    QTest::newRow("size of a relative path")
        << "tone.wav"
        << "FileSize" << QString::number(MakeSineWav(0.5).size());
    QTest::newRow("size of a missing file") << "%TMP%/absent.wav"
                                            << "FileSize"
                                            << "";
    QTest::newRow("size of an unreachable address") << "http://127.0.0.1:%CLOSED%/tone.wav"
                                                    << "FileSize"
                                                    << "";
    // SourceURL gives the address exactly as assigned, even when it is relative or refused.
    QTest::newRow("source as assigned, relative") << "tone.wav"
                                                  << "SourceURL"
                                                  << "tone.wav";
    QTest::newRow("source as assigned, refused") << "ftp://127.0.0.1/a.mp3"
                                                 << "SourceURL"
                                                 << "ftp://127.0.0.1/a.mp3";
    QTest::newRow("other names are empty") << "%TMP%/tone.wav"
                                           << "Title"
                                           << "";
}

void TestMpvPlayer::reportsItemInfo() {
    QFETCH(QString, url);
    QFETCH(QString, name);
    QFETCH(QString, expected);

    MpvPlayer player("null");
    player.setURL(expand(url));
    // Lets an expected value name the temporary folder the same way the address does.
    expected.replace("%TMP%", dir_.path());
    QCOMPARE(QString::fromStdString(player.getItemInfo(name.toStdString())), expected);
}

void TestMpvPlayer::followsPreparedMedium_data() {
    QTest::addColumn<QString>("next");
    QTest::addColumn<QString>("then");  // what follows the preparation while the first plays
    QTest::addColumn<States>("expected");
    QTest::addColumn<bool>("moved");

    // followed has a second Transitioning straight after Playing, with no MediaEnded or Stopped
    // between the two media.
    const States followed{Transitioning, Playing, Transitioning, Playing, MediaEnded, Stopped};
    const States alone{Transitioning, Playing, MediaEnded, Stopped};
    QTest::newRow("local file") << "%TMP%/tone.wav"
                                << "" << followed << true;
    QTest::newRow("http stream") << "%HTTP%/tone.wav"
                                 << "" << followed << true;
    // The move still happens and MovedToPrepared is emitted. The missing file then fails to open
    // and settles in Ready.
    QTest::newRow("missing file fails after the move")
        << "%TMP%/absent.wav"
        << "" << States{Transitioning, Playing, Transitioning, Ready} << true;
    QTest::newRow("refused address is not prepared") << "ftp://127.0.0.1/tone.wav"
                                                     << "" << alone << false;
    QTest::newRow("cancelled") << "%TMP%/tone.wav"
                               << "cancel" << alone << false;
    // A pause between preparation and the end drops the prepared medium. The tone plays out alone
    // after resuming.
    QTest::newRow("dropped by a pause")
        << "%TMP%/tone.wav"
        << "pause" << States{Transitioning, Playing, Paused, Playing, MediaEnded, Stopped} << false;
}

// The prepared medium starts at the first one's end as a load of its own, never after a Stopped.
void TestMpvPlayer::followsPreparedMedium() {
    QFETCH(QString, next);
    QFETCH(QString, then);
    QFETCH(States, expected);
    QFETCH(bool, moved);

    MpvPlayer player("null");
    QSignalSpy states(&player, &MediaPlayer::PlayStateChange);
    QSignalSpy moves(&player, &MediaPlayer::MovedToPrepared);
    // Limits the preparation to the first Playing. Without it, the Playing of the moved-to medium
    // would prepare again.
    bool prepared = false;
    connect(&player, &MediaPlayer::PlayStateChange, this, [&](int state) {
        if (state != Playing || prepared) return;
        prepared = true;
        // Called while the first tone is playing, before its end.
        player.prepareNext(expand(next));
        if (then == "cancel") player.cancelPrepared();
        if (then == "pause") {
            player.pause();
            player.play();
        }
    });
    player.setURL(expand("%TMP%/tone.wav"));

    QTRY_COMPARE_WITH_TIMEOUT(WithoutInitialBuffering(Recorded(states)), expected, kTimeout);
    // Exactly one MovedToPrepared is emitted when the move happens, and none when the preparation
    // was refused, cancelled or dropped.
    QCOMPARE(moves.count(), moved ? 1 : 0);
    // After a move the player's address is the prepared one. Otherwise it stays the tone's.
    QCOMPARE(player.URL(), expand(moved ? next : "%TMP%/tone.wav"));
}

// Runs the tests under a QCoreApplication with no GUI. The moc include that follows is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestMpvPlayer)
#include "test_mpv_player.moc"
