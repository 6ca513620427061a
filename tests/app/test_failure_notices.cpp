#include <QDBusConnection>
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
#include "support/notification_service.h"
#include "support/tmpfs_mount.h"

namespace {

constexpr int kTimeoutMs = 20000;

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// The summaries the notices carry.
const QString kCatalogue = "曲库请求失败";
const QString kNotPlayed = "无法播放";
const QString kBroke = "播放中断";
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

  private:
    // Waits until `summary` has been told `count` times, and a moment more to see that it is
    // not told again.
    bool toldExactly(const QString& summary, int count);

    QTemporaryDir dir_;
    std::string song_;
    std::unique_ptr<NotificationService> service_;
};

void TestFailureNotices::initTestCase() {
    QVERIFY2(QDBusConnection::sessionBus().isConnected(),
             "no session bus: run through scripts/test.sh, which starts a private one");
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

void TestFailureNotices::tellsACatalogueOutageOnce_data() {
    QTest::addColumn<bool>("serviceStopped");
    QTest::addColumn<QString>("reason");
    QTest::newRow("nothing listens") << true << "无法连接";
    QTest::newRow("every request refused") << false << "服务器回答 HTTP 404";
}

// The start-up lists and a later search all fail: one notice, naming the address and why.
void TestFailureNotices::tellsACatalogueOutageOnce() {
    QFETCH(bool, serviceStopped);
    QFETCH(QString, reason);
    AppHarness h;
    if (serviceStopped) h.fixture.stop();
    h.app->OnMainWindowCreated();
    QVERIFY(h.drain());
    h.window().搜索框->setText("星光");
    h.app->lists.SearchByKeyword();
    QVERIFY(h.drain());
    QVERIFY(toldExactly(kCatalogue, 1));
    const QString body = service_->notices.back().body;
    QVERIFY2(body.contains(Q(h.fixture.host())) && body.contains(reason), qPrintable(body));
}

void TestFailureNotices::anAnswerEndsTheOutage() {
    AppHarness h;
    h.app->OnMainWindowCreated();
    QVERIFY(h.drain());
    QVERIFY(toldExactly(kCatalogue, 1));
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
    h.fixture.route("/broken.wav", [wav](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(
            wav->size(), "audio/wav", [wav](size_t offset, size_t length, httplib::DataSink& sink) {
                const size_t half = wav->size() / 2;
                return offset < half &&
                       sink.write(wav->data() + offset, std::min(length, half - offset));
            });
    });
    QVERIFY(h.app->transport.PlayUri(QUrl::fromLocalFile(Q(song_))));
    QTRY_COMPARE_WITH_TIMEOUT(player.playState(), int(Playing), kTimeoutMs);

    const QString address = path.startsWith("file:")
                                ? QUrl::fromLocalFile(dir_.filePath(path.mid(5))).toString()
                                : Q(h.fixture.url(path.toStdString()));
    h.app->PlayGivenAddresses({address});
    QVERIFY(toldExactly(summary, 1));
    const QString body = service_->notices.back().body;
    QVERIFY2(body.contains(QUrl(address).isLocalFile() ? QUrl(address).toLocalFile() : address) &&
                 body.contains(reason),
             qPrintable(body));
    // The time display never shows a broken text.
    h.app->playStateDisplay.ShowPlayPosition();
    const QString time = Q(h.window().进度透明标签->caption());
    QVERIFY2(!time.endsWith('/'), qPrintable(time));
    if (summary == kNotPlayed) QCOMPARE(time, QString("00:00/00:00"));
}

// libmpv's sound output cannot reach a sound server: the song would pass in silence.
void TestFailureNotices::tellsWhenThereIsNoSoundServer() {
    const EnvOverride server("PULSE_SERVER", "unix:" + dir_.filePath("no-such-socket").toUtf8());
    MpvPlayer player("pulse");
    AppHarness h(&player);
    h.app->OnMainWindowCreated();
    QVERIFY(h.drain());
    QVERIFY(h.app->transport.PlayUri(QUrl::fromLocalFile(Q(song_))));
    QVERIFY(toldExactly(kNotPlayed, 1));
    QVERIFY2(service_->notices.back().body.contains("没有可用的声音输出"),
             qPrintable(service_->notices.back().body));
}

void TestFailureNotices::namesTheAddressesNotPlayed() {
    AppHarness h;
    h.app->OnMainWindowCreated();
    QVERIFY(h.drain());
    const QString first = QUrl::fromLocalFile(Q(song_)).toString();
    h.app->PlayGivenAddresses({first, "file:///m/b.mp3", "http://h/c.mp3", "http://h/d.mp3"});
    QVERIFY(h.drain());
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
    if (!setting.isNull())
        QSettings(QSettings::IniFormat, QSettings::UserScope, "Zendrik")
            .setValue("Notify", setting);
    h.app->OnMainWindowCreated();
    QVERIFY(h.drain());
    h.state().nowPlayingTitle = "林雨 - 星光小路";
    h.player.url = "http://127.0.0.1:1/m/1.mp3";
    for (int state : {Transitioning, Playing, Paused, Playing}) h.player.report(state);
    QVERIFY(toldExactly("星光小路", told));
    if (told) QCOMPARE(service_->notices.back().body, QString("林雨"));
}

void TestFailureNotices::tellsWhyADownloadFailed_data() {
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing folder") << false << "文件夹或文件不存在";
    QTest::newRow("read-only folder") << true << "只读的文件系统";
}

void TestFailureNotices::tellsWhyADownloadFailed() {
    QFETCH(bool, readOnly);
    QFETCH(QString, reason);
    QTemporaryDir target;
    std::unique_ptr<TmpfsMount> mount;
    QString folder = target.filePath("gone");
    if (readOnly) {
        mount = std::make_unique<TmpfsMount>(target.path(), "size=1m");
        if (!mount->mounted()) QSKIP("no right to mount a read-only folder: " + mount->error());
        QVERIFY(mount->RemountReadOnly());
        folder = target.path();
    }
    AppHarness h(nullptr, nullptr, std::make_unique<CurlTransferEngine>());
    h.app->OnMainWindowCreated();
    QVERIFY(h.drain());
    h.fixture.serveBytes("/song.wav", MakeSineWav(1.0), "audio/wav");
    h.player.url = h.fixture.url("/song.wav");
    h.player.report(Playing);
    const std::string path = (folder + "/星光.wav").toStdString();
    h.dialogs.answers.push_back({true, path});
    h.app->downloads.StartDownload();
    QVERIFY(toldExactly("歌曲下载失败", 1));
    const QString body = service_->notices.back().body;
    QVERIFY2(body.contains(Q(path)) && body.contains(reason), qPrintable(body));
    // The window's own text stays the short one.
    QCOMPARE(Q(h.window().下载提示透明标签->caption()), QString("歌曲下载失败"));
}

QTEST_MAIN(TestFailureNotices)
#include "test_failure_notices.moc"
