// The Subsonic source against a real Supysonic server (started by the test, in a network of its
// own), with the real player and the real transfer engine: search, a chart, play, download,
// lyrics, and the server's own message for a wrong password. The server is reached over https
// through its fixture's TLS front, pinned, as Supysonic takes only the password itself, which the
// program sends only over https and only once the user agreed.

#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "download/curl_transfer_engine.h"
#include "playback/mpv_player.h"
#include "state/origin_access_book.h"
#include "support/app_harness.h"
#include "support/supysonic_server.h"
#include "views/lyrics_window.h"

namespace {

constexpr int kTimeout = 30000;

QStringList Titles(const ResultList& list) {
    QStringList titles;
    for (int r = 0; r < list.rowCount(); ++r)
        titles << QString::fromStdString(list.cellText(r, 1) + "|" + list.cellText(r, 2));
    return titles;
}

}  // namespace

class TestSubsonicWithSupysonic : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() {
        server_ = std::make_unique<SupysonicServer>(CATALOGUE_BINARY);
        if (server_->refused()) QSKIP("Supysonic runs only in a private network");
        QVERIFY2(server_->ready(), server_->log().c_str());
        access_.Grant({OriginOf(server_->url()), "", server_->sha256(), server_->certificatePath(),
                       "127.0.0.1"});
    }
    void cleanupTestCase() { server_.reset(); }

    void searchesPlaysDownloadsAndShowsLyrics();
    void chartOfGenres();
    void wrongPasswordShowsTheServersMessage();

  private:
    // The program on the server, logged in with `password`.
    std::unique_ptr<AppHarness> Program(MediaPlayer* player, const std::string& password,
                                        std::unique_ptr<TransferEngine> engine = nullptr) {
        auto h = std::make_unique<AppHarness>(
            player, nullptr, std::move(engine),
            SubsonicAccount{server_->url(), server_->user(), {}, {}, server_->sha256()}, &access_);
        h->subsonicSecret = SubsonicSecret{password, {}};
        h->serverDialogs.allowPassword = true;
        return h;
    }
    static void Search(AppHarness& h, const char* keyword) {
        h.window().搜索框->setText(QString::fromUtf8(keyword));
        h.app->lists.SearchByKeyword();
        QVERIFY(DrainRequests(*h.app, kTimeout));
    }

    std::unique_ptr<SupysonicServer> server_;
    OriginAccessBook access_;
};

void TestSubsonicWithSupysonic::searchesPlaysDownloadsAndShowsLyrics() {
    MpvPlayer player("null");
    player.setOriginAccess(&access_);
    const std::unique_ptr<AppHarness> h =
        Program(&player, server_->password(),
                std::make_unique<CurlTransferEngine>(CurlTransferLimits{}, &access_));
    h->app->OnMainWindowCreated();
    QVERIFY(DrainRequests(*h->app, kTimeout));
    // The two start-up lists: the whole small library, twice.
    QCOMPARE(h->window().播放列表框->rowCount(), 8);
    QVERIFY(h->dialogs.messages.empty());
    QCOMPARE(int(h->serverDialogs.passwordAsked.size()), 1);

    Search(*h, "月光");
    QCOMPARE(Titles(*h->window().播放列表框), QStringList{"林听雨|月光码头"});
    h->window().播放列表框->setSelectedRow(0);
    h->app->transport.PlaySelectedRow();
    QTRY_COMPARE_WITH_TIMEOUT(player.playState(), int(Playing), kTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(player.currentPosition() > 0.2, kTimeout);
    QCOMPARE(QString::fromStdString(h->state().nowPlayingTitle), QString("林听雨 - 月光码头"));

    QTemporaryDir downloads;
    const QString target = downloads.filePath("song.mp3");
    h->dialogs.answers.push_back({true, target.toStdString()});
    h->app->downloads.StartDownload();
    QTRY_COMPARE_WITH_TIMEOUT(h->window().下载提示透明标签->caption(), std::string("歌曲下载完毕"),
                              kTimeout);
    QCOMPARE(QString::fromStdString(h->dialogs.shown.back().title),
             QString("把 月光码头 - 林听雨.mp3 下载保存到我的电脑"));
    QFile saved(target), original(QString::fromStdString(server_->library() + "/月光码头.mp3"));
    QVERIFY(saved.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly));
    QVERIFY(saved.size() > 0);
    QVERIFY(saved.readAll() == original.readAll());

    Search(*h, "青瓦巷");
    h->window().播放列表框->setSelectedRow(0);
    h->app->lyrics.OpenLyrics();
    QVERIFY(DrainRequests(*h->app, kTimeout));
    QVERIFY(h->dialogs.messages.empty());
    LyricsWindow* lyrics = h->app->lyrics.window();
    QVERIFY(lyrics && lyrics->isVisible());
    QCOMPARE(lyrics->lines()->count(), 2);
    QCOMPARE(lyrics->lines()->item(0)->text(), QString("青瓦巷口风铃响"));
}

void TestSubsonicWithSupysonic::chartOfGenres() {
    const std::unique_ptr<AppHarness> h = Program(nullptr, server_->password());
    // 校园民谣: the songs of the genre "民谣".
    h->app->lists.LoadChartList("106");
    QVERIFY(DrainRequests(*h->app, kTimeout));
    QStringList titles = Titles(*h->window().播放列表框);
    titles.sort();
    QCOMPARE(titles, (QStringList{"苏晚舟|北方的雪", "苏晚舟|青瓦巷的风铃"}));
    QVERIFY(h->dialogs.messages.empty());
}

void TestSubsonicWithSupysonic::wrongPasswordShowsTheServersMessage() {
    const std::unique_ptr<AppHarness> h = Program(nullptr, "not the password");
    Search(*h, "月光");
    QCOMPARE(h->window().播放列表框->rowCount(), 0);
    QCOMPARE(int(h->dialogs.messages.size()), 1);
    QVERIFY2(
        QString::fromStdString(h->dialogs.messages[0].text).contains("Wrong username or password"),
        h->dialogs.messages[0].text.c_str());
}

QTEST_MAIN(TestSubsonicWithSupysonic)
#include "test_subsonic_with_supysonic.moc"
