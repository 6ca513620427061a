/*
 * Tests NowPlaying, which describes the track the FakePlayer points at, using AppState's title and
 * the player's own values. For a local file, whether given as a path or as a file URL, the tags
 * are read on a worker, and the file's name stands in until the read lands. Known answers with
 * what is known now. Current takes in a read still on its way. WhenRead calls back at once when
 * nothing is pending, or when the read lands. OnTagsRead fires once per finished read. A catalogue
 * address is described from the row text alone, and embedded cover bytes are written to a file
 * under XDG_CACHE_HOME.
 */
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <optional>

#include "playback/now_playing.h"
#include "state/app_state.h"
#include "support/env_override.h"
#include "support/fakes.h"
#include "support/files.h"
#include "support/tagged_audio.h"

namespace {

// Converts UTF-8 std::string to QString so that QCOMPARE prints readable values when a case fails.
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// The cover is built with an explicit byte count, so the exact bytes, not a C string cut short,
// are compared with the cover file written to the cache.
const AudioTags kTags{"星光小路", "林雨", "夜行", std::string("\x89PNG\r\n\x1a\n-cover-", 16)};

}  // namespace

class TestNowPlaying : public QObject {
    Q_OBJECT
  private slots:
    void readsALocalFilesTags_data();
    void readsALocalFilesTags();
    void wholeTrackWaitsForTheReadOnItsWay();
    void keepsTheNameOfAnUntaggedFile();
    void describesACatalogueSongByItsRow();
};

// Both rows must reach the same local file: one names it by plain path, the other by a file URL
// that NowPlaying has to turn back into a path.
void TestNowPlaying::readsALocalFilesTags_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("asFileUrl");
    QTest::newRow("flac by path") << "song.flac" << false;
    QTest::newRow("mp3 by file address") << "song.mp3" << true;
}

void TestNowPlaying::readsALocalFilesTags() {
    QFETCH(QString, name);
    QFETCH(bool, asFileUrl);
    QTemporaryDir dir, cache;
    // Points the cache home at a temporary directory for this scope, so the cover file lands where
    // the test can find it and is removed with it.
    const EnvOverride cacheHome("XDG_CACHE_HOME", cache.path().toUtf8());
    const std::string path = dir.filePath(name).toStdString();
    QVERIFY(WriteTaggedAudio(path, 2.0, kTags));
    FakePlayer player;
    player.url = asFileUrl ? QUrl::fromLocalFile(Q(path)).toString().toStdString() : path;
    AppState state;
    // The name shown before tags arrive; Known must report this until the worker's result is taken
    // in.
    state.nowPlayingTitle = "song";
    NowPlaying nowPlaying(state, player);
    int reads = 0;
    // Counts finished reads; it must still be 1 after the later Known calls, so Known neither
    // starts nor reports another read.
    nowPlaying.OnTagsRead([&reads] { ++reads; });

    // The tags are read on a worker: until they are back, the file is described by its name.
    QCOMPARE(Q(nowPlaying.Known().title), QString("song"));
    QVERIFY(nowPlaying.Known().artPath.empty());
    std::optional<TrackInfo> told;
    // Registered while the read is still pending, so the callback must not run yet, only once the
    // worker's result arrives.
    nowPlaying.WhenRead([&told](const TrackInfo& t) { told = t; });
    QVERIFY(!told);
    // QTRY_COMPARE runs the event loop, up to its default timeout, so the worker's result can be
    // delivered.
    QTRY_COMPARE(reads, 1);
    QVERIFY(told);
    QCOMPARE(Q(told->title), Q(kTags.title));
    const TrackInfo track = nowPlaying.Known();
    QCOMPARE(reads, 1);
    QCOMPARE(Q(track.title), Q(kTags.title));
    QCOMPARE(Q(track.artist), Q(kTags.artist));
    QCOMPARE(Q(track.album), Q(kTags.album));
    // The file holds 2.0 seconds of audio; a tolerance of 0.1 allows for the length read from the
    // encoded file.
    QVERIFY2(std::abs(track.lengthSeconds - 2.0) < 0.1,
             qPrintable(QString::number(track.lengthSeconds)));
    // The cover is a file of the user's cache, holding the embedded bytes.
    QVERIFY2(Q(track.artPath).startsWith(cache.path() + "/tamboro/covers/"),
             qPrintable(Q(track.artPath)));
    QCOMPARE(ReadFile(std::filesystem::path(track.artPath)), kTags.cover);
    // The player's own length wins once it knows one.
    player.lengthSeconds = 2.5;
    // With the player reporting 2.5, Current gives that over the 2.0 read from the tags.
    QCOMPARE(nowPlaying.Current().lengthSeconds, 2.5);
}

// The properties window, opened just as a song starts, asks for the whole track: the read on its
// way is taken in then, and told to those waiting for it once.
void TestNowPlaying::wholeTrackWaitsForTheReadOnItsWay() {
    QTemporaryDir dir, cache;
    const EnvOverride cacheHome("XDG_CACHE_HOME", cache.path().toUtf8());
    const std::string path = dir.filePath("song.mp3").toStdString();
    QVERIFY(WriteTaggedAudio(path, 2.0, kTags));
    FakePlayer player;
    player.url = path;
    AppState state;
    NowPlaying nowPlaying(state, player);
    int reads = 0;
    nowPlaying.OnTagsRead([&reads] { ++reads; });
    // No title is set in the state, so Known falls back to the file's name without its extension.
    QCOMPARE(Q(nowPlaying.Known().title), QString("song"));
    // Current blocks on the pending read and returns the tags, which already counts as the single
    // read.
    QCOMPARE(Q(nowPlaying.Current().album), Q(kTags.album));
    QCOMPARE(reads, 1);
    // Delivers anything the worker queued; reads staying at 1 shows the read already taken in is
    // not reported a second time.
    QCoreApplication::processEvents();
    QCOMPARE(reads, 1);
}

void TestNowPlaying::keepsTheNameOfAnUntaggedFile() {
    QTemporaryDir dir;
    const std::string path = dir.filePath("plain.wav").toStdString();
    // Content that is not audio, so the tag read yields nothing.
    WriteFile(path, std::string("not audio"));
    FakePlayer player;
    player.url = path;
    AppState state;
    state.nowPlayingTitle = "shown";
    NowPlaying nowPlaying(state, player);
    std::optional<TrackInfo> told;
    nowPlaying.WhenRead([&told](const TrackInfo& t) { told = t; });
    // WhenRead still calls back when the read fails.
    QTRY_VERIFY(told);
    const TrackInfo track = nowPlaying.Current();
    // After the failed read, the title is the file's stem, not the state's "shown".
    QCOMPARE(Q(track.title), QString("plain"));
    QVERIFY(track.artist.empty() && track.album.empty() && track.artPath.empty());
}

void TestNowPlaying::describesACatalogueSongByItsRow() {
    FakePlayer player;
    // Not a local file, so no read is started.
    player.url = "http://127.0.0.1:1/m/1.mp3";
    AppState state;
    // The row text is split at the first " - ": the artist before it, and the rest, including its
    // own separator, as the title.
    state.nowPlayingTitle = "林雨 - 星光 - 小路";
    NowPlaying nowPlaying(state, player);
    // Nothing to read: the row's text is all there is, at once.
    std::optional<TrackInfo> told;
    nowPlaying.WhenRead([&told](const TrackInfo& t) { told = t; });
    // Checked right after registering: the callback ran inside WhenRead.
    QVERIFY(told);
    const TrackInfo track = nowPlaying.Current();
    QCOMPARE(Q(track.title), QString("星光 - 小路"));
    QCOMPARE(Q(track.artist), QString("林雨"));
    QVERIFY(track.album.empty() && track.artPath.empty());
}

QTEST_MAIN(TestNowPlaying)
#include "test_now_playing.moc"
