// The client's catalogue code against the bundled catalogue service, both real, on 127.0.0.1:
// lists, searches, song addresses played by libmpv, lyrics shown, hot keywords and downloads
// through the real transfer engine, over a small library of tagged WAV files generated here.
#include <QListWidget>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/tamboro_app.h"
#include "catalogue/http_client.h"
#include "download/curl_transfer_engine.h"
#include "live_server.h"
#include "playback/mpv_player.h"
#include "playback/settings_store.h"
#include "support/drain_requests.h"
#include "support/fake_accounts.h"
#include "support/fakes.h"
#include "support/files.h"
#include "support/program_stand_ins.h"
#include "support/service_library.h"
#include "views/lyrics_window.h"

namespace fs = std::filesystem;

namespace {

const LibrarySong kSongs[] = {
    {"river.wav", "Lan Yue", "Mo Qi", "Rock", 1995, "[00:01.00]Blue moon over the river\n"},
    {"星光 小路.wav", "星光 小路", "林雨", "Folk", 2022, "[00:00.50]星光照在小路上\n"},
    {"sub/amp.wav", "Rain & Sun", "", "Dance", 2010, nullptr},
};

const LibrarySong& SongTitled(const std::string& title) {
    for (const auto& s : kSongs)
        if (title == s.title) return s;
    qFatal("no song titled %s", title.c_str());
}

std::string ShownSinger(const LibrarySong& s) {
    return *s.singer ? s.singer : "Orvanta";
}

// The real program pointed at the service, on libmpv, libcurl and the real transfer engine;
// only the modal dialogs, the URL opener, the random source and the mixer are stand-ins.
struct Client : StandIns {
    explicit Client(const LiveServer& server)
        : player("null"),
          app(Wire(
              player, http, opener, [] { return std::make_unique<CurlTransferEngine>(); },
              CatalogueEndpoints{server.host(), "http://" + server.host() + "/mp3.htm"})) {
        QObject::connect(&player, &MediaPlayer::PlayStateChange, &player,
                         [this](int state) { states.push_back(state); });
        app.OnMainWindowCreated();
        DrainRequests(app);
    }

    MainWindow& window() { return app.window; }
    ResultList& list() { return *app.window.播放列表框; }

    // Types into the search box and clicks the search label.
    void Search(const std::string& text) {
        window().搜索框->setText(QString::fromStdString(text));
        emit window().搜索透明标签->leftButtonDown(5, 5, 0);
        DrainRequests(app);
    }
    std::vector<std::string> Column(int column) {
        std::vector<std::string> out;
        for (int r = 0; r < list().rowCount(); ++r) out.push_back(list().cellText(r, column));
        return out;
    }
    // Searches for the title and selects the song's row.
    bool SelectSong(const LibrarySong& song) {
        Search(song.title);
        const auto titles = Column(2);
        const auto at = std::find(titles.begin(), titles.end(), std::string(song.title));
        if (at == titles.end()) return false;
        list().setSelectedRow(static_cast<int>(at - titles.begin()));
        return true;
    }

    MpvPlayer player;
    CurlHttpClient http;
    FakeUrlOpener opener;
    TamboroApp app;
    std::vector<int> states;
};

}  // namespace

class TestClientWithService : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    fs::path library_;
    std::set<std::string> titles_;
    std::unique_ptr<LiveServer> server_;
    std::unique_ptr<Client> client_;

    fs::path libraryFile(const LibrarySong& s) const { return library_ / fs::path(s.file); }

    // Every listed row is a song of the library, numbered from 1, with its singer or "Orvanta".
    void checkRowsAreLibrarySongs() {
        Client& c = *client_;
        for (int r = 0; r < c.list().rowCount(); ++r) {
            const std::string title = c.list().cellText(r, 2);
            QVERIFY2(titles_.count(title), title.c_str());
            QCOMPARE(c.list().cellText(r, 0), std::to_string(r + 1));
            QCOMPARE(c.list().cellText(r, 1), ShownSinger(SongTitled(title)));
        }
    }

  private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        // Play settings go to a private folder, never the user's.
        qputenv("XDG_CONFIG_HOME", dir_.filePath("config").toUtf8());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.filePath("config"));
        library_ = fs::path(dir_.path().toStdString()) / "library";
        QVERIFY(WriteLibrary(library_, kSongs));
        for (const auto& s : kSongs) titles_.insert(s.title);
        server_ = std::make_unique<LiveServer>(library_);
        QVERIFY(server_->listening());
        client_ = std::make_unique<Client>(*server_);
    }

    void cleanupTestCase() {
        client_.reset();
        server_.reset();
    }

    void init() {
        client_->dialogs.messages.clear();
        client_->dialogs.shown.clear();
        client_->dialogs.answers.clear();
        client_->opener.opened.clear();
    }

    // Each chart item of the list menu loads a list the service fills with library songs.
    void everyChartItemListsSongs_data() {
        QTest::addColumn<int>("item");
        for (int i = 0; i < 17; ++i) QTest::addRow("%s", kChartMenu[i].caption) << i;
    }
    void everyChartItemListsSongs() {
        QFETCH(int, item);
        Client& c = *client_;
        c.list().deleteAllRows();
        c.window().榜单项[item]->choose();
        QVERIFY(DrainRequests(c.app));
        QVERIFY(c.list().rowCount() > 0);
        QCOMPARE(c.app.state.listedCount, c.list().rowCount());
        checkRowsAreLibrarySongs();
    }

    // Refreshing draws every start-up list id sooner or later; each answers, and both lists
    // show, numbered on from the first into the second.
    void everyStartupListIdListsSongs() {
        Client& c = *client_;
        std::set<int> featured, second;
        for (int round = 0; round < 300 && (featured.size() < 11 || second.size() < 4); ++round) {
            c.window().刷新项->choose();
            QVERIFY(DrainRequests(c.app));
            const auto& draws = c.random.draws;
            QVERIFY(draws.size() >= 2);
            const int first = draws[draws.size() - 2], last = draws.back();
            QVERIFY(first >= 200 && first <= 210 && last >= 100 && last <= 103);
            featured.insert(first);
            second.insert(last);
            const int firstRows = static_cast<int>(c.app.state.featuredEntries.size()) - 1;
            const int secondRows = static_cast<int>(c.app.state.resultEntries.size()) - 1;
            const QByteArray ids = QByteArray::number(first) + "/" + QByteArray::number(last);
            QVERIFY2(firstRows > 0 && secondRows > 0, ids.constData());
            QCOMPARE(c.list().rowCount(), firstRows + secondRows);
            QCOMPARE(c.app.state.listedCount, secondRows);
            checkRowsAreLibrarySongs();
            if (QTest::currentTestFailed()) return;
        }
        QCOMPARE(featured.size(), size_t(11));
        QCOMPARE(second.size(), size_t(4));
    }

    // What is typed goes unescaped into the address; the service still reads it whole.
    void searchBox_data() {
        QTest::addColumn<std::string>("typed");
        QTest::addColumn<std::set<std::string>>("expected");
        using S = std::set<std::string>;
        QTest::newRow("title") << std::string("Lan Yue") << S{"Lan Yue"};
        QTest::newRow("singer, other case") << std::string("mo qi") << S{"Lan Yue"};
        QTest::newRow("ampersand") << std::string("Rain & Sun") << S{"Rain & Sun"};
        QTest::newRow("chinese with a space") << std::string("星光 小路") << S{"星光 小路"};
        QTest::newRow("chinese singer") << std::string("林雨") << S{"星光 小路"};
        QTest::newRow("title - singer") << std::string("Lan Yue - Mo Qi") << S{"Lan Yue"};
        // The service trims what the client sends as typed.
        QTest::newRow("spaces around") << std::string("  Lan Yue ") << S{"Lan Yue"};
        QTest::newRow("nothing found") << std::string("zzz") << S{};
    }
    void searchBox() {
        QFETCH(std::string, typed);
        QFETCH(std::set<std::string>, expected);
        Client& c = *client_;
        c.Search(typed);
        const auto titles = c.Column(2);
        QCOMPARE(std::set<std::string>(titles.begin(), titles.end()), expected);
        QCOMPARE(titles.size(), expected.size());
        checkRowsAreLibrarySongs();
        QVERIFY(c.dialogs.messages.empty());
    }

    // Selecting a row puts "title - singer" into the search box; searching that finds the song.
    void searchSelectedRow_data() {
        QTest::addColumn<std::string>("title");
        QTest::addColumn<std::string>("boxText");
        for (const auto& s : kSongs) {
            QTest::newRow(s.title)
                << std::string(s.title) << std::string(s.title) + " - " + ShownSinger(s);
        }
    }
    void searchSelectedRow() {
        QFETCH(std::string, title);
        QFETCH(std::string, boxText);
        Client& c = *client_;
        QVERIFY(c.SelectSong(SongTitled(title)));
        QCOMPARE(c.window().搜索框->text().toStdString(), boxText);
        emit c.window().搜索透明标签->leftButtonDown(5, 5, 0);
        QVERIFY(DrainRequests(c.app));
        QCOMPARE(c.Column(2), std::vector<std::string>{title});
        QCOMPARE(c.list().cellText(0, 1), ShownSinger(SongTitled(title)));
    }

    // The address composed from the song location plays on libmpv, the singerless song too.
    void listedSongPlays_data() {
        QTest::addColumn<std::string>("title");
        for (const auto& s : kSongs) QTest::newRow(s.title) << std::string(s.title);
    }
    void listedSongPlays() {
        QFETCH(std::string, title);
        Client& c = *client_;
        const LibrarySong& song = SongTitled(title);
        QVERIFY(c.SelectSong(song));
        c.states.clear();
        c.window().试听项->choose();
        QVERIFY(DrainRequests(c.app));
        const std::string address = c.player.URL();
        QVERIFY2(address.rfind("http://" + server_->host() + "/m/", 0) == 0, address.c_str());
        QTRY_COMPARE_WITH_TIMEOUT(c.player.playState(), int(Playing), kServiceTimeout);
        QCOMPARE(c.player.URL(), address);
        QCOMPARE(c.app.state.nowPlayingTitle, ShownSinger(song) + " - " + title);
        // The address names the real file, not the encoded stand-in of the location answer.
        QVERIFY(c.app.state.encodedName != c.app.state.decodedName);
        QVERIFY(address.size() > c.app.state.decodedName.size());
        QCOMPARE(address.substr(address.size() - c.app.state.decodedName.size()),
                 c.app.state.decodedName);
        c.window().停止项->choose();
        QTRY_COMPARE_WITH_TIMEOUT(c.player.playState(), int(Stopped), kServiceTimeout);
    }

    // The .lrc beside the song, fetched from the service, shows in the lyrics window, not the
    // browser; a song without lyrics opens nothing and shows nothing.
    void lyricsShowInTheWindow_data() {
        QTest::addColumn<std::string>("title");
        for (const auto& s : kSongs) QTest::newRow(s.title) << std::string(s.title);
    }
    void lyricsShowInTheWindow() {
        QFETCH(std::string, title);
        Client& c = *client_;
        const LibrarySong& song = SongTitled(title);
        QVERIFY(c.SelectSong(song));
        if (c.app.lyrics.window()) c.app.lyrics.window()->hide();
        c.window().歌词项->choose();
        QVERIFY(DrainRequests(c.app));
        QVERIFY(c.dialogs.messages.empty());
        QVERIFY(c.opener.opened.empty());
        LyricsWindow* window = c.app.lyrics.window();
        if (!song.lyrics) {
            QCOMPARE(c.app.state.lyricsId, std::string("0"));
            QVERIFY(!window || !window->isVisible());
            return;
        }
        QVERIFY2(c.app.state.lyricsUrl.rfind("http://" + server_->host() + "/bdlrc/", 0) == 0,
                 c.app.state.lyricsUrl.c_str());
        QVERIFY(window && window->isVisible());
        // The lyrics are one line after a stamp of ten bytes.
        const std::string line(song.lyrics + 10, std::strlen(song.lyrics) - 11);
        QCOMPARE(window->lines()->count(), 1);
        QCOMPARE(window->lines()->item(0)->text(), QString::fromStdString(line));
    }

    // A fresh service lists singers; a keyword found by a search then comes first, and picking
    // it in the keyword box searches for it.
    void hotKeywords() {
        LiveServer fresh(library_);
        Client c(fresh);
        auto items = [&c] {
            std::vector<std::string> out;
            for (int i = 0; i < c.window().关键字框->count(); ++i)
                out.push_back(c.window().关键字框->itemText(i).toStdString());
            return out;
        };
        // Singers only; the song without one adds no empty item.
        const auto atStart = items();
        QCOMPARE(std::set<std::string>(atStart.begin(), atStart.end()),
                 (std::set<std::string>{"Mo Qi", "林雨"}));

        c.Search("Rain & Sun");
        c.Search("星光");
        c.Search("星光");
        c.app.startupLists.LoadHotKeywords();
        QVERIFY(DrainRequests(c.app));
        const auto after = items();
        QCOMPARE(after.size(), size_t(4));
        QCOMPARE(after[0], std::string("星光"));  // searched most
        QCOMPARE(after[1], std::string("Rain & Sun"));
        QCOMPARE(std::set<std::string>(after.begin() + 2, after.end()),
                 std::set<std::string>(atStart.begin(), atStart.end()));

        c.list().deleteAllRows();
        c.window().关键字框->setCurrentIndex(1);
        emit c.window().关键字框->activated(1);
        QVERIFY(DrainRequests(c.app));
        QCOMPARE(c.window().搜索框->text(), QString("Rain & Sun"));
        QCOMPARE(c.Column(2), std::vector<std::string>{"Rain & Sun"});
    }

    // A listed song saved through the real transfer engine is byte for byte the library's file.
    void downloadSavesTheLibraryFile_data() {
        QTest::addColumn<std::string>("title");
        QTest::addColumn<std::string>("offered");
        for (const auto& s : kSongs) {
            QTest::newRow(s.title)
                << std::string(s.title) << std::string(s.title) + " - " + s.singer + ".wav";
        }
    }
    void downloadSavesTheLibraryFile() {
        QFETCH(std::string, title);
        QFETCH(std::string, offered);
        Client& c = *client_;
        const LibrarySong& song = SongTitled(title);
        QTemporaryDir target;
        const std::string path = target.filePath("saved.wav").toStdString();
        QVERIFY(c.SelectSong(song));
        c.window().下载提示透明标签->setCaption("");
        c.dialogs.answers.push_back({true, path});
        c.window().下载项->choose();
        QVERIFY(DrainRequests(c.app));
        QCOMPARE(c.dialogs.shown.size(), size_t(1));
        QCOMPARE(c.dialogs.shown[0].fileName, offered);
        QTRY_COMPARE_WITH_TIMEOUT(c.window().下载提示透明标签->caption(),
                                  std::string("歌曲下载完毕"), kServiceTimeout);
        QVERIFY(ReadFile(path) == ReadFile(libraryFile(song)));
        QCOMPARE(QDir(target.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"saved.wav"});
    }
};

QTEST_MAIN(TestClientWithService)
#include "test_client_with_service.moc"
