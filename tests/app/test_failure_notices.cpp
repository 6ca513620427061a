/*
 * Tests the desktop notices the program sends when catalogue requests, playback, adding files or
 * downloads fail, and when a song starts or a download finishes. Each test builds an AppHarness,
 * drives the app through its transport, lists or downloads, then asks the NotificationService how
 * often a summary was told and reads the body of the notice. initTestCase writes one 30-second
 * sine WAV that several tests play first. init registers a fresh service before each test and
 * cleanup drops it, so every test counts only its own notices. Tests that need real behaviour use
 * MpvPlayer with the "null" output and CurlTransferEngine.
 */
#include <QBuffer>
#include <QDBusConnection>
#include <QImage>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "download/curl_transfer_engine.h"
#include "playback/mpv_player.h"
#include "support/app_harness.h"
#include "support/audio_files.h"
#include "support/env_override.h"
#include "support/files.h"
#include "support/location_requests.h"
#include "support/notification_service.h"
#include "support/result_rows.h"
#include "support/stderr_capture.h"
#include "support/tagged_audio.h"
#include "support/tmpfs_mount.h"

namespace {

// The ceiling for every wait on the real player, the real engine or the fixture's server: 20
// seconds.
constexpr int kTimeoutMs = 20000;

// Short helper that turns the harness's std::string values into QString, so they can be searched
// for in notice bodies.
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// The summaries the notices carry.
const QString kCatalogue = "曲库请求失败";
const QString kNotPlayed = "无法播放";
const QString kBroke = "播放中断";
// The data rows show a missing local file told under this summary, not under kNotPlayed.
const QString kNotAdded = "未添加";

}  // namespace

class TestFailureNotices : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void init();
    void cleanup();
    void tellsACatalogueOutageOnce_data();
    void tellsACatalogueOutageOnce();
    void anAnswerEndsTheOutage();
    void tellsWhyAnAddressDidNotPlay_data();
    void tellsWhyAnAddressDidNotPlay();
    void tellsWhenThereIsNoSoundServer();
    void namesTheAddressesNotPlayed();
    void tellsTheSongThatStarts_data();
    void tellsTheSongThatStarts();
    void tellsWhyADownloadFailed_data();
    void tellsWhyADownloadFailed();
    void tellsAFileGoneFromTheList_data();
    void tellsAFileGoneFromTheList();
    void playFailuresCarryNoCredentials_data();
    void playFailuresCarryNoCredentials();
    void songNoticesReplaceEachOtherWithTheirCovers();

  private:
    // Waits until `summary` has been told `count` times, and a moment more to see that it is
    // not told again.
    bool toldExactly(const QString& summary, int count);
    // The body of the last notice of `summary`: a song's notice may come between.
    QString lastBody(const QString& summary) const;

    // Lives for the whole test case: it holds song_ and is also the folder for "file:" addresses
    // that are never written.
    QTemporaryDir dir_;
    std::string song_;
    // Recreated in init and reset in cleanup, so notices from one test never reach the next one's
    // counts.
    std::unique_ptr<NotificationService> service_;
};

void TestFailureNotices::initTestCase() {
    QVERIFY2(QDBusConnection::sessionBus().isConnected(),
             "no session bus: run through scripts/test.sh, which starts a private one");
    // Written once and 30 seconds long, so it is still playing when a test goes on to its next
    // step.
    song_ = dir_.filePath("song.wav").toStdString();
    WriteFile(song_, MakeSineWav(30.0));
}

void TestFailureNotices::init() {
    service_ = std::make_unique<NotificationService>();
    QVERIFY(service_->Register());
}

void TestFailureNotices::cleanup() {
    service_.reset();
}

bool TestFailureNotices::toldExactly(const QString& summary, int count) {
    return service_->toldExactly(summary, count);
}

QString TestFailureNotices::lastBody(const QString& summary) const {
    return service_->lastBody(summary);
}

void TestFailureNotices::tellsACatalogueOutageOnce_data() {
    QTest::addColumn<bool>("serviceStopped");
    QTest::addColumn<QString>("reason");
    // With the fixture stopped, no connection is possible; with it running but given no answers,
    // the row expects the reason to name HTTP 404.
    QTest::newRow("nothing listens") << true << "无法连接";
    QTest::newRow("every request refused") << false << "服务器回答 HTTP 404";
}

// The start-up lists and a later search all fail: one notice, naming the address and why.
void TestFailureNotices::tellsACatalogueOutageOnce() {
    QFETCH(bool, serviceStopped);
    QFETCH(QString, reason);
    AppHarness h;
    // Stopped before OnMainWindowCreated, so the start-up lists already fail and the later search
    // joins the same outage.
    if (serviceStopped) h.fixture.stop();
    h.app->OnMainWindowCreated();
    QVERIFY(h.drain());
    h.window().搜索框->setText("星光");
    h.app->lists.SearchByKeyword();
    QVERIFY(h.drain());
    // The start-up failures and the search failure together must give one notice, not one per
    // request.
    QVERIFY(toldExactly(kCatalogue, 1));
    const QString body = service_->notices.back().body;
    QVERIFY2(body.contains(Q(h.fixture.host())) && body.contains(reason), qPrintable(body));
}

void TestFailureNotices::anAnswerEndsTheOutage() {
    AppHarness h;
    h.app->OnMainWindowCreated();
    QVERIFY(h.drain());
    QVERIFY(toldExactly(kCatalogue, 1));
    // Only the search for "a" is answered. That answer ends the outage, so the failing search for
    // "b" starts a new outage and is told a second time, its body naming title=b.
    h.fixture.setResponse("/x?op=7&mode=1&count=1&title=a", "<count>0</count>");
    h.window().搜索框->setText("a");
    h.app->lists.SearchByKeyword();
    QVERIFY(h.drain());
    h.window().搜索框->setText("b");
    h.app->lists.SearchByKeyword();
    QVERIFY(h.drain());
    QVERIFY(toldExactly(kCatalogue, 2));
    QVERIFY(service_->notices.back().body.contains("title=b"));
}

void TestFailureNotices::tellsWhyAnAddressDidNotPlay_data() {
    QTest::addColumn<QString>("path");  // on the fixture; a local file when it starts with "file:"
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("reason");
    QTest::newRow("address answers 404") << "/missing.wav" << kNotPlayed << "HTTP 404";
    QTest::newRow("missing local file") << "file:missing.mp3" << kNotAdded << "文件不存在";
    QTest::newRow("stream breaks while playing") << "/broken.wav" << kBroke << "连接中断";
}

// After a song that played, so that the time display has been running.
void TestFailureNotices::tellsWhyAnAddressDidNotPlay() {
    QFETCH(QString, path);
    QFETCH(QString, summary);
    QFETCH(QString, reason);
    MpvPlayer player("null");
    AppHarness h(&player);
    h.app->OnMainWindowCreated();
    QVERIFY(h.drain());
    // Half of it arrives, then the connection closes.
    const auto wav = std::make_shared<std::string>(MakeSineWav(2.0));
    // The route declares the WAV's full length but writes only up to half of it. Once the offset
    // reaches half, the provider returns false and the response ends, so the player sees a stream
    // cut short.
    h.fixture.route("/broken.wav", [wav](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(
            wav->size(), "audio/wav", [wav](size_t offset, size_t length, httplib::DataSink& sink) {
                const size_t half = wav->size() / 2;
                return offset < half &&
                       sink.write(wav->data() + offset, std::min(length, half - offset));
            });
    });
    // A local song plays first, so the time display has been running before the failing address
    // comes.
    QVERIFY(h.app->transport.PlayUri(QUrl::fromLocalFile(Q(song_))));
    QTRY_COMPARE_WITH_TIMEOUT(player.playState(), int(Playing), kTimeoutMs);

    // A "file:" row becomes a file URL under dir_ for a file that was never written. Any other
    // path becomes an address on the fixture.
    const QString address = path.startsWith("file:")
                                ? QUrl::fromLocalFile(dir_.filePath(path.mid(5))).toString()
                                : Q(h.fixture.url(path.toStdString()));
    h.app->PlayGivenAddresses({address});
    QVERIFY(toldExactly(summary, 1));
    const QString body = lastBody(summary);
    QVERIFY2(body.contains(QUrl(address).isLocalFile() ? QUrl(address).toLocalFile() : address) &&
                 body.contains(reason),
             qPrintable(body));
    // The time display never shows a broken text.
    h.app->playStateDisplay.ShowPlayPosition();
    const QString time = Q(h.window().进度透明标签->caption());
    QVERIFY2(!time.endsWith('/'), qPrintable(time));
    // When an address does not play at all, the display falls back to zeros instead of keeping the
    // previous song's time.
    if (summary == kNotPlayed) QCOMPARE(time, QString("00:00/00:00"));
}

// libmpv's sound output cannot reach a sound server: the song would pass in silence.
void TestFailureNotices::tellsWhenThereIsNoSoundServer() {
    // The PULSE_SERVER variable points at a socket that does not exist inside dir_, so the pulse
    // output cannot connect.
    const EnvOverride server("PULSE_SERVER", "unix:" + dir_.filePath("no-such-socket").toUtf8());
    MpvPlayer player("pulse");
    AppHarness h(&player);
    h.app->OnMainWindowCreated();
    QVERIFY(h.drain());
    QVERIFY(h.app->transport.PlayUri(QUrl::fromLocalFile(Q(song_))));
    QVERIFY(toldExactly(kNotPlayed, 1));
    QVERIFY2(lastBody(kNotPlayed).contains("没有可用的声音输出"), qPrintable(lastBody(kNotPlayed)));
}

void TestFailureNotices::namesTheAddressesNotPlayed() {
    AppHarness h;
    h.app->OnMainWindowCreated();
    QVERIFY(h.drain());
    const QString first = QUrl::fromLocalFile(Q(song_)).toString();
    // Only the first address exists. The missing local file is told under kNotAdded. The two http
    // addresses are told together in a single 未播放 notice with a count of 2, and that notice leaves
    // out the address that played.
    h.app->PlayGivenAddresses({first, "file:///m/b.mp3", "http://h/c.mp3", "http://h/d.mp3"});
    QVERIFY(h.drain());
    // The player receives the local path, not the file URL, and only for the first address.
    QCOMPARE(Q(h.player.url), Q(song_));
    QVERIFY(toldExactly("未播放", 1));
    QVERIFY(toldExactly(kNotAdded, 1));
    for (const auto& notice : service_->notices) {
        if (notice.summary == kNotAdded)
            QVERIFY2(notice.body.contains("/m/b.mp3:文件不存在"), qPrintable(notice.body));
        if (notice.summary == "未播放")
            QVERIFY2(notice.body.contains("2 个") && notice.body.contains("http://h/c.mp3") &&
                         notice.body.contains("http://h/d.mp3") && !notice.body.contains(first),
                     qPrintable(notice.body));
    }
}

void TestFailureNotices::tellsTheSongThatStarts_data() {
    QTest::addColumn<QString>("setting");  // null: none stored
    QTest::addColumn<int>("told");
    QTest::newRow("on by default") << QString() << 1;
    QTest::newRow("on") << "真" << 1;
    QTest::newRow("off") << "假" << 0;
}

// Once a song, however often it pauses and plays again.
void TestFailureNotices::tellsTheSongThatStarts() {
    QFETCH(QString, setting);
    QFETCH(int, told);
    AppHarness h;
    // The value is written to the user-scope INI before the window is created, so the app reads it
    // at start-up. The null row writes nothing, to test the default.
    if (!setting.isNull())
        QSettings(QSettings::IniFormat, QSettings::UserScope, "Zendrik")
            .setValue("Notify", setting);
    h.app->OnMainWindowCreated();
    QVERIFY(h.drain());
    h.state().nowPlayingTitle = "林雨 - 星光小路";
    h.player.url = "http://127.0.0.1:1/m/1.mp3";
    // Playing is reported twice, around a pause, but the song must be told only once.
    for (int state : {Transitioning, Playing, Paused, Playing}) h.player.report(state);
    QVERIFY(toldExactly("星光小路", told));
    // The title "林雨 - 星光小路" is split: the song name becomes the summary and the singer becomes the
    // body.
    if (told) QCOMPARE(service_->notices.back().body, QString("林雨"));
}

void TestFailureNotices::tellsWhyADownloadFailed_data() {
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("summary");
    QTest::newRow("missing folder") << false << "文件夹或文件不存在"
                                    << "歌曲下载失败";
    QTest::newRow("read-only folder") << true << "只读的文件系统"
                                      << "歌曲下载失败";
    // A finished one is told too, naming the file.
    QTest::newRow("finished") << false << ""
                              << "歌曲下载完毕";
}

void TestFailureNotices::tellsWhyADownloadFailed() {
    QFETCH(bool, readOnly);
    QFETCH(QString, reason);
    QFETCH(QString, summary);
    QTemporaryDir target;
    std::unique_ptr<TmpfsMount> mount;
    // The finished row, whose reason is empty, saves straight into target. The failing rows use a
    // "gone" subfolder that is never created. The read-only row then replaces this with the
    // mounted folder.
    QString folder = target.filePath(reason.isEmpty() ? "" : "gone");
    if (readOnly) {
        mount = std::make_unique<TmpfsMount>(target.path(), "size=1m");
        // Mounting needs rights the test may not have, so this row is skipped instead of failed.
        if (!mount->mounted()) QSKIP("no right to mount a read-only folder: " + mount->error());
        QVERIFY(mount->RemountReadOnly());
        folder = target.path();
    }
    AppHarness h(nullptr, nullptr, std::make_unique<CurlTransferEngine>());
    h.app->OnMainWindowCreated();
    QVERIFY(h.drain());
    h.fixture.serveBytes("/song.wav", MakeSineWav(1.0), "audio/wav");
    h.player.url = h.fixture.url("/song.wav");
    // A playing song with a URL on the fixture gives StartDownload something to fetch.
    h.player.report(Playing);
    const std::string path = (folder + "/星光.wav").toStdString();
    h.dialogs.answers.push_back({true, path});
    h.app->downloads.StartDownload();
    QVERIFY(toldExactly(summary, 1));
    const QString body = service_->notices.back().body;
    QVERIFY2(body.contains(Q(path)) && body.contains(reason), qPrintable(body));
    // The window's own text stays the short one.
    QCOMPARE(Q(h.window().下载提示透明标签->caption()), summary);
}

void TestFailureNotices::tellsAFileGoneFromTheList_data() {
    QTest::addColumn<bool>("continuous");
    QTest::addColumn<bool>("catalogue");  // the catalogue's row, else a file of the user's
    QTest::newRow("continuous play reaches it") << true << false;
    QTest::newRow("played by a double-click") << false << false;
    QTest::newRow("the catalogue finds no file") << true << true;
}

// A file deleted after it was added to the list, or a row whose song the catalogue no longer
// finds: reaching it is told, naming it; the time of the song before does not stay on show;
// continuous play goes on to the next row.
void TestFailureNotices::tellsAFileGoneFromTheList() {
    QFETCH(bool, continuous);
    QFETCH(bool, catalogue);
    QTemporaryDir dir;
    const std::string first = dir.filePath("first.wav").toStdString();
    const std::string gone = dir.filePath("gone.wav").toStdString();
    const std::string last = dir.filePath("last.wav").toStdString();
    // Long enough for the time display to have shown the first one's time.
    WriteFile(first, MakeSineWav(continuous ? 2.5 : 30.0));
    WriteFile(gone, MakeSineWav(1.0));
    WriteFile(last, MakeSineWav(1.0));
    MpvPlayer player("null");
    AppHarness h(&player);
    h.app->OnMainWindowCreated();
    QVERIFY(h.drain());
    MainWindow& w = h.window();
    if (continuous) w.开启连播->choose();
    std::vector<QString> timesWhenReady;
    std::vector<int> playedRows;
    // Each Ready records what the time label showed at that moment, and each Playing records the
    // selected row. This is what shows which rows really played.
    QObject::connect(&player, &MediaPlayer::PlayStateChange, &player, [&](int state) {
        if (state == Ready) timesWhenReady.push_back(Q(w.进度透明标签->caption()));
        if (state == Playing) playedRows.push_back(w.播放列表框->selectedRow());
    });
    w.播放列表框->deleteAllRows();
    if (catalogue) {
        // Answered, with no address in it.
        h.fixture.setResponse(LocationTarget("Gone$$Singer"), "<encode></encode>");
        h.app->transport.AddLocalFiles({first});
        QVERIFY(h.drain());
        AddResultRow(*w.播放列表框, "Singer", "Gone");
        h.app->transport.AddLocalFiles({last});
    } else {
        h.app->transport.AddLocalFiles({first, gone, last});
    }
    QVERIFY(h.drain());
    // The file is deleted only after its row is in the list, so the row stays while its file is
    // gone.
    QVERIFY(std::filesystem::remove(gone));
    // Waits until the clock runs and a non-zero time is shown, so there is an earlier time that
    // could wrongly stay on show.
    QTRY_VERIFY_WITH_TIMEOUT(
        w.实时时钟->interval() > 0 && Q(w.进度透明标签->caption()) != "00:00/00:00", kTimeoutMs);
    if (!continuous) {
        // Row 1 is the gone file or the catalogue row with no address.
        w.播放列表框->setSelectedRow(1);
        emit w.播放列表框->rowDoubleClicked();
    }
    QVERIFY(toldExactly(kNotPlayed, 1));
    const QString body = lastBody(kNotPlayed);
    QVERIFY2(catalogue ? body.startsWith("Singer - Gone:") && body.contains("找不到")
                       : body.contains(Q(gone)) && body.contains("文件不存在"),
             qPrintable(body));
    QVERIFY(!timesWhenReady.empty());
    QCOMPARE(timesWhenReady.front(), QString("00:00/00:00"));
    // Continuous play must skip row 1 and go on from row 0 to row 2.
    if (continuous) QTRY_COMPARE_WITH_TIMEOUT(playedRows, (std::vector<int>{0, 2}), kTimeoutMs);
}

void TestFailureNotices::playFailuresCarryNoCredentials_data() {
    QTest::addColumn<QString>("server");  // what answers the stream address
    QTest::addColumn<QString>("login");
    const QString token = "&u=me&t=0b4e7a0e5fe84ad35fb5f95b9ceeac79&s=c19b2d";
    const QString password = "&u=me&p=enc:736563726574";  // "secret"
    QTest::newRow("404, token") << "404" << token;
    // libmpv says no more than that it failed to open the address, login and all.
    QTest::newRow("login refused (401), password") << "401" << password;
    QTest::newRow("login refused (401), token") << "401" << token;
    QTest::newRow("connection refused, password") << "refused" << password;
    QTest::newRow("unknown host, token") << "unknown host" << token;
}

// A Subsonic server's stream address carries the login: the notice shows the address as the
// source shows it, and a reason of the program's own, never libmpv's line naming the address.
void TestFailureNotices::playFailuresCarryNoCredentials() {
    QFETCH(QString, server);
    QFETCH(QString, login);
    // "refused" uses a loopback port with nothing listening, and "unknown host" uses the reserved
    // .invalid domain, which never resolves. Every other row leaves the account empty, so the
    // fixture answers.
    const std::string account = server == "refused"
                                    ? "http://127.0.0.1:" + std::to_string(ClosedLoopbackPort())
                                : server == "unknown host" ? "http://tamboro-test.invalid"
                                                           : "";
    MpvPlayer player("null");
    AppHarness h(&player, nullptr, nullptr, SubsonicAccount{account, "me", {}, {}, {}});
    // On the fixture, the stream path answers with the row's status. The refused and unknown-host
    // rows never reach this route.
    h.fixture.route("/rest/stream", [server](const httplib::Request&, httplib::Response& res) {
        res.status = server.toInt();
    });
    // An empty account means the fixture's own base URL is used.
    const std::string base = account.empty() ? h.fixture.url("") : account;
    const QString address = Q(base + "/rest/stream?id=9f1c-01&f=json&c=tamboro&v=1.16.1") + login;
    // Captures standard error while the song is played, so libmpv's own log lines are checked for
    // the login as well.
    StderrCapture err;
    QVERIFY(h.app->transport.PlayUri(QUrl(address)));
    QVERIFY(toldExactly(kNotPlayed, 1));
    const QString body = lastBody(kNotPlayed);
    QVERIFY2(body.startsWith(Q(base + "/rest/stream?id=9f1c-01")), qPrintable(body));
    // Neither the notice body nor the captured log may contain any fragment of the user name,
    // token, salt or password.
    for (const QString& told : {body, Q(err.text())})
        for (const QString& secret : {QString("u=me"), QString("t=0b4e"), QString("s=c19b"),
                                      QString("enc:"), QString("7365637265")})
            QVERIFY2(!told.contains(secret), qPrintable(told));
}

// Continuous play over a catalogue stream, a file with its cover inside and one with cover.jpg
// beside it: each song's notice takes the place of the one before, is transient, and shows a
// small copy of the cover where there is one.
void TestFailureNotices::songNoticesReplaceEachOtherWithTheirCovers() {
    QTemporaryDir cache, files;
    // Points the cache home at a temporary folder, so the small cover copies land where the check
    // further down can find them.
    const EnvOverride cacheHome("XDG_CACHE_HOME", cache.path().toUtf8());
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    QVERIFY(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "PNG"));
    const std::string tagged = files.filePath("tagged.flac").toStdString();
    // Writing the tagged file needs outside tools, so their absence skips the test instead of
    // failing it.
    if (!WriteTaggedAudio(tagged, 1.5, {"星光小路", "林雨", "夜行", png.toStdString()}))
        QSKIP("sox or TagLib could not write the tagged file");
    QVERIFY(QDir(files.path()).mkdir("album"));
    const std::string beside = files.filePath("album/beside.wav").toStdString();
    WriteFile(beside, MakeSineWav(1.5));
    // Saved as cover.jpg next to beside.wav; this is the cover that file's notice must find.
    QVERIFY(picture.save(files.filePath("album/cover.jpg"), "JPG"));

    MpvPlayer player("null");
    AppHarness h(&player);
    h.app->OnMainWindowCreated();
    QVERIFY(h.drain());
    MainWindow& w = h.window();
    w.播放列表框->deleteAllRows();
    // Row 0 is a catalogue song whose lookup resolves to a WAV stream on the fixture. Continuous
    // play then reaches the two local files added after it.
    AddResultRow(*w.播放列表框, "Singer0", "Song0");
    h.fixture.serveBytes("/m/0/song0.wav", MakeSineWav(1.5), "audio/wav");
    h.fixture.setResponse(LocationTarget("Song0$$Singer0"),
                          LocationAnswer(h.fixture.url("/m/0/tok0"), "song0.wav"));
    w.开启连播->choose();
    h.app->transport.AddLocalFiles({tagged, beside});
    QVERIFY(h.drain());
    w.播放列表框->setSelectedRow(0);
    emit w.播放列表框->rowDoubleClicked();

    // The start-up lists have no answers here: that outage's notice is not a song's.
    std::vector<NotificationService::Notice> n;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            n.clear();
            for (const auto& notice : service_->notices)
                if (notice.summary != kCatalogue) n.push_back(notice);
            // Outage notices from the unanswered start-up lists are left out, and the wait ends
            // once three song notices have come.
            return n.size() >= 3;
        }(),
        kTimeoutMs);
    QCOMPARE((QStringList{n[0].summary, n[1].summary, n[2].summary}),
             (QStringList{"Song0", "星光小路", "beside"}));
    // The first song notice replaces nothing. The later two name the first one's id, so that id is
    // the one kept and replaced each time.
    QCOMPARE(n[0].replacesId, 0u);
    QCOMPARE(n[1].replacesId, n[0].id);
    QCOMPARE(n[2].replacesId, n[0].id);
    for (const auto& notice : n) QCOMPARE(notice.hints.value("transient").toBool(), true);
    // The catalogue stream has no cover, so its notice carries no image.
    QVERIFY(!n[0].hints.contains("image-path"));
    for (int i : {1, 2}) {
        const QString image = QUrl(n[i].hints.value("image-path").toString()).toLocalFile();
        QVERIFY2(image.startsWith(cache.path() + "/tamboro/"), qPrintable(image));
        const QImage small(image);
        // The 400x300 picture is scaled down to 128x96, which keeps its 4:3 shape.
        QCOMPARE(small.size(), QSize(128, 96));
    }
}

QTEST_MAIN(TestFailureNotices)
#include "test_failure_notices.moc"
