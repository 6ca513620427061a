// 曲库 against the real service (in this process, over an index of generated songs) through the
// real HTTP client, the window driven offscreen through its models.
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "catalogue/http_client.h"
#include "catalogue/service_browsing.h"
#include "playback/settings_store.h"
#include "server/live_server.h"
#include "state/origin_access_book.h"
#include "views/library_window.h"

namespace {

// The token the live server requires; initTestCase grants it for the server's origin so the HTTP
// client sends it.
const std::string kToken = "window-secret";
constexpr int kSingers = 9, kAlbums = 5, kTracks = 10;
// 9 singers × 5 albums × 10 tracks = 450 songs.
constexpr int kSongs = kSingers * kAlbums * kTracks;
// Milliseconds allowed for every wait on a reload or request.
constexpr int kWait = 15000;

// Singer s, album a, track t: "Band s", "Album s-a", "Song s-a-t" (tracks written backwards,
// so that path order is not track order).
std::vector<catalogue::SongRecord> Records() {
    // Track t is 100 + t seconds long, so track 1 is the shortest at 101 s, shown as 1:41; the
    // year is 1990 + a.
    std::vector<catalogue::SongRecord> records;
    for (int s = 0; s < kSingers; ++s)
        for (int a = 0; a < kAlbums; ++a)
            for (int t = kTracks; t >= 1; --t) {
                catalogue::SongRecord r;
                const std::string id = std::to_string(s) + "-" + std::to_string(a);
                r.title = "Song " + id + "-" + std::to_string(t);
                r.singer = "Band " + std::to_string(s);
                r.album = "Album " + id;
                r.track = t;
                r.year = 1990 + a;
                r.length = 100 + t;
                r.genre = "Rock";
                r.file = "/music/" + id + "/" + std::to_string(t) + ".mp3";
                records.push_back(std::move(r));
            }
    return records;
}

// Stops at rowCount, so asking past the end gives fewer strings rather than invalid indices.
QStringList Column(PagedRows& rows, int column, int from, int count) {
    QStringList out;
    for (int row = from; row < from + count && row < rows.rowCount(); ++row)
        out << rows.index(row, column).data().toString();
    return out;
}

}  // namespace

class TestLibraryWindow : public QObject {
    Q_OBJECT

    QTemporaryDir config_;
    // Members are destroyed in reverse order of declaration, so the window goes first, then the
    // settings store, browsing and HTTP client, with the server last.
    std::unique_ptr<LiveServer> server_;
    OriginAccessBook access_;
    std::unique_ptr<CurlHttpClient> http_;
    CatalogueEndpoints endpoints_;
    std::unique_ptr<ServiceBrowsing> browsing_;
    std::unique_ptr<IniSettingsStore> settings_;
    std::unique_ptr<LibraryWindow> window_;

    // Waits for the next reload of `rows` to land.
    static bool Reloaded(PagedRows& rows, const std::function<void()>& act) {
        // The spy is attached before act runs, so the reload that act sets off is the one awaited;
        // the result is false if no reload lands within kWait.
        QSignalSpy spy(&rows, &PagedRows::reloaded);
        act();
        return spy.wait(kWait);
    }

    void OpenWindow() {
        // Each window is built on the same settings store, so what one window saves on closing is
        // read by the next; browsing is set before Open, so the first load goes to the live
        // server.
        window_ = std::make_unique<LibraryWindow>(*settings_);
        window_->SetBrowsing(browsing_.get());
        QVERIFY(Reloaded(window_->songs(), [this] { window_->Open(); }));
    }

  private slots:
    void initTestCase() {
        // QSettings and the XDG config and cache locations point into the temporary directory, so
        // the tests start from empty settings and leave the user's own untouched.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config_.path());
        qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
        qputenv("XDG_CACHE_HOME", config_.path().toUtf8());
        // The service runs in this process over the generated records, with /music as its root and
        // kToken as its secret; the endpoints point the browsing client at its host.
        server_ = std::make_unique<LiveServer>(std::make_shared<catalogue::Catalogue>(Records()),
                                               "/music", kToken);
        access_.Grant({server_->origin(), kToken, ""});
        http_ = std::make_unique<CurlHttpClient>(HttpLimits{}, &access_);
        endpoints_.host = server_->host();
        browsing_ = std::make_unique<ServiceBrowsing>(*http_, endpoints_);
        settings_ = std::make_unique<IniSettingsStore>();
    }

    // Every test starts on a freshly opened window whose first song page has already arrived.
    void init() { OpenWindow(); }
    void cleanup() { window_.reset(); }

    void opensOnTheWholeLibraryAPageAtATime() {
        PagedRows& songs = window_->songs();
        QCOMPARE(songs.total(), kSongs);
        QCOMPARE(songs.keptPages(), size_t{1});
        QCOMPARE(window_->singers().index(0, 0).data().toString(), QString("全部歌手"));
        QTRY_COMPARE_WITH_TIMEOUT(window_->singers().rowCount(), kSingers + 1, kWait);
        // Row 0 is the all-singers row; Band 0's count is 5 albums × 10 tracks = 50.
        QCOMPARE(window_->singers().index(1, 0).data().toString(), QString("Band 0 (50)"));
        // Songs in singer, album and track order.
        QCOMPARE(Column(songs, 1, 0, 3), (QStringList{"Song 0-0-1", "Song 0-0-2", "Song 0-0-3"}));
        // A row further down is asked for when shown, and never more than a few pages are kept.
        for (int row = 0; row < kSongs; row += PagedRows::kPageRows) {
            songs.index(row, 1).data();
            QTRY_VERIFY_WITH_TIMEOUT(songs.RowAt(row) != nullptr, kWait);
        }
        QVERIFY(songs.keptPages() <= PagedRows::kKeptPages);
        QCOMPARE(songs.index(kSongs - 1, 1).data().toString(), QString("Song 8-4-10"));
    }

    // Row 0 of each list is the all row, so singer row 3 is Band 2 and album row 2 is the second
    // album, for example Album 2-1; "ＢＡＮＤ 7" uses full-width letters, so it finds Band 7's 50
    // songs only if folded; "album 4" matches Album 4-0 to 4-4, and row 2 is Album 4-1.
    void narrows_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("singer");  // the singers' list row chosen; 0: all
        QTest::addColumn<int>("album");   // the albums' list row chosen; 0: all
        QTest::addColumn<int>("songs");
        QTest::addColumn<QString>("first");
        QTest::newRow("a singer") << "" << 3 << 0 << 50 << "Song 2-0-1";
        QTest::newRow("a singer's album") << "" << 3 << 2 << 10 << "Song 2-1-1";
        QTest::newRow("typed: an album") << "album 4-3" << 0 << 0 << 10 << "Song 4-3-1";
        QTest::newRow("typed, folded") << "ＢＡＮＤ 7" << 0 << 0 << 50 << "Song 7-0-1";
        QTest::newRow("typed, then the album picked") << "album 4" << 0 << 2 << 10 << "Song 4-1-1";
        QTest::newRow("typed: nothing") << "zzz" << 0 << 0 << 0 << "";
    }

    void narrows() {
        QFETCH(QString, filter);
        QFETCH(int, singer);
        QFETCH(int, album);
        QFETCH(int, songs);
        QFETCH(QString, first);
        LibraryWindow& w = *window_;
        if (!filter.isEmpty()) QVERIFY(Reloaded(w.songs(), [&] { w.filterBox()->insert(filter); }));
        // Waits until the albums list has enough rows for the chosen row to exist.
        QTRY_VERIFY_WITH_TIMEOUT(w.albums().rowCount() > album, kWait);
        if (singer > 0) {
            QTRY_VERIFY_WITH_TIMEOUT(w.singers().RowAt(singer) != nullptr, kWait);
            QVERIFY(Reloaded(w.albums(), [&] {
                w.singerView()->setCurrentIndex(w.singers().index(singer, 0));
            }));
        }
        if (album > 0) {
            QTRY_VERIFY_WITH_TIMEOUT(w.albums().RowAt(album) != nullptr, kWait);
            QVERIFY(Reloaded(w.songs(),
                             [&] { w.albumView()->setCurrentIndex(w.albums().index(album, 0)); }));
        }
        // Polled, since the final reload may still be landing when the last choice is made.
        QTRY_COMPARE_WITH_TIMEOUT(w.songs().total(), songs, kWait);
        if (songs > 0) QCOMPARE(w.songs().index(0, 1).data().toString(), first);
    }

    // A reload (a filter typed) keeps the singer and album chosen highlighted.
    void keepsWhatIsChosenAcrossAReload() {
        LibraryWindow& w = *window_;
        // Choosing Band 2 and then Album 2-1, and then typing "2", reloads all three lists; the
        // checks show that the same singer and album are found again by name.
        QTRY_VERIFY_WITH_TIMEOUT(w.singers().RowAt(3) != nullptr, kWait);
        QVERIFY(Reloaded(w.albums(),
                         [&] { w.singerView()->setCurrentIndex(w.singers().index(3, 0)); }));
        QVERIFY(
            Reloaded(w.songs(), [&] { w.albumView()->setCurrentIndex(w.albums().index(2, 0)); }));
        QVERIFY(Reloaded(w.singers(), [&] { w.filterBox()->insert("2"); }));
        QTRY_VERIFY_WITH_TIMEOUT(
            w.singerView()->currentIndex().data().toString().startsWith("Band 2 "), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(
            w.albumView()->currentIndex().data().toString().startsWith("Album 2-1 "), kWait);
        QCOMPARE(w.songs().index(0, 1).data().toString(), QString("Song 2-1-1"));
        // Back to every singer: the lead row is the one highlighted.
        QVERIFY(Reloaded(w.albums(),
                         [&] { w.singerView()->setCurrentIndex(w.singers().index(0, 0)); }));
        QVERIFY(Reloaded(w.singers(), [&] { w.filterBox()->clear(); }));
        QTRY_COMPARE_WITH_TIMEOUT(w.singerView()->currentIndex().row(), 0, kWait);
    }

    void sortsByTheClickedColumnAndRemembersIt() {
        LibraryWindow& w = *window_;
        // Titles compare as strings, so "Song 8-4-9" sorts above "Song 8-4-10" in descending
        // order, because '9' is greater than '1'.
        QVERIFY(Reloaded(w.songs(), [&] { w.songView()->sortByColumn(1, Qt::DescendingOrder); }));
        QCOMPARE(w.songs().index(0, 1).data().toString(), QString("Song 8-4-9"));
        QVERIFY(Reloaded(w.songs(), [&] { w.songView()->sortByColumn(4, Qt::AscendingOrder); }));
        QCOMPARE(Column(w.songs(), 4, 0, 1), QStringList{"1:41"});
        // The section width, window size and sort are saved on close and restored by the window
        // that OpenWindow builds next.
        w.songView()->horizontalHeader()->resizeSection(1, 333);
        w.resize(700, 500);
        w.close();
        OpenWindow();
        QCOMPARE(window_->query().sort, LibraryBrowsing::Column::Length);
        QCOMPARE(window_->songView()->horizontalHeader()->sectionSize(1), 333);
        QCOMPARE(window_->size(), QSize(700, 500));
        QCOMPARE(Column(window_->songs(), 4, 0, 1), QStringList{"1:41"});
        // The store is left holding a sort by column 2, as the window is closed after this sort.
        window_->songView()->sortByColumn(2, Qt::AscendingOrder);
        window_->close();
    }

    void playsTheRowAndWhatFollows() {
        LibraryWindow& w = *window_;
        QSignalSpy played(&w, &LibraryWindow::playRequested);
        // Row 447 is the third from the end, so it and the two after it are sent: Song 8-4-8
        // first, with its file path.
        w.PlayRow(kSongs - 3);
        QVERIFY(played.wait(kWait));
        const auto songs = played.first().first().value<std::vector<SongRef>>();
        QCOMPARE(songs.size(), size_t{3});
        QCOMPARE(songs.front().title, std::string("Song 8-4-8"));
        QCOMPARE(songs.front().path, std::string("/music/8-4/8.mp3"));
        QSignalSpy again(&w, &LibraryWindow::playRequested);
        w.PlayRow(0);
        QVERIFY(again.wait(kWait));
        // From row 0, out of 450 songs, the request is expected to hold exactly 200.
        QCOMPARE(again.first().first().value<std::vector<SongRef>>().size(), size_t{200});
    }

    // The play queue's item shows only where a queue takes the songs.
    void queueItemOnlyWithAQueue() {
        // The queue item is hidden while addToQueue is unset; once a callback is set, it shows,
        // and triggering it hands over the current row's song.
        LibraryWindow& w = *window_;
        w.songView()->setCurrentIndex(w.songs().index(0, 0));
        QAction* item = w.songMenu()->findChild<QAction*>("曲库加入队列");
        QVERIFY(item != nullptr);
        emit w.songView()->customContextMenuRequested({5, 5});
        QVERIFY(!item->isVisible());
        w.songMenu()->close();
        std::vector<SongRef> queued;
        w.addToQueue = [&](const std::vector<SongRef>& songs) { queued = songs; };
        emit w.songView()->customContextMenuRequested({5, 5});
        QVERIFY(item->isVisible());
        w.songMenu()->close();
        item->trigger();
        QCOMPARE(queued.size(), size_t{1});
        QCOMPARE(queued.front().title, std::string("Song 0-0-1"));
    }

    // With no browsing the list is emptied, and Return in the filter box emits the typed text once
    // as a search.
    void withoutBrowsingOffersSearch() {
        LibraryWindow& w = *window_;
        w.SetBrowsing(nullptr);
        QCOMPARE(w.songs().rowCount(), 0);
        QVERIFY(w.statusLine()->text().contains("只能搜索"));
        QSignalSpy searched(&w, &LibraryWindow::searchRequested);
        QTest::keyClicks(w.filterBox(), "lan yue");
        QTest::keyClick(w.filterBox(), Qt::Key_Return);
        QCOMPARE(searched.size(), 1);
        QCOMPARE(searched.first().first().toString(), QString("lan yue"));
    }
};

QTEST_MAIN(TestLibraryWindow)
#include "test_library_window.moc"
