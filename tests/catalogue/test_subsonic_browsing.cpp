// 曲库 on a Subsonic server: a real Supysonic (started by the test, in a network of its own) over
// its tagged generated songs, reached over https through the fixture's pinned TLS front. Singers,
// albums and songs as the window asks for them, filtered, sorted and paged, and the covers.

#include <QImage>
#include <QtTest>
#include <memory>

#include "catalogue/catalogue_requests.h"
#include "catalogue/subsonic_browsing.h"
#include "catalogue/subsonic_client.h"
#include "state/origin_access_book.h"
#include "support/supysonic_server.h"

namespace {

// Every wait for the server's answer is bounded by 30 s.
constexpr int kTimeout = 30000;
using Query = LibraryBrowsing::Query;
using Column = LibraryBrowsing::Column;

// A singer or album left as nullopt means "not narrowed by it".
Query Asked(std::optional<std::string> singer, std::optional<std::string> album,
            std::string filter = {}, Column sort = Column::Singer, bool descending = false) {
    return {std::move(singer), std::move(album), std::move(filter), sort, descending};
}

}  // namespace

// Needed so Query can serve as a QTest data column.
Q_DECLARE_METATYPE(Query)

class TestSubsonicBrowsing : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() {
        server_ = std::make_unique<SupysonicServer>(CATALOGUE_BINARY);
        // The test is skipped, not failed, when the server refuses to start.
        if (server_->refused()) QSKIP("Supysonic runs only in a private network");
        QVERIFY2(server_->ready(), server_->log().c_str());
        // The server's origin is paired with its certificate hash and file, so the https client
        // accepts that certificate.
        access_.Grant({OriginOf(server_->url()), "", server_->sha256(), server_->certificatePath(),
                       "127.0.0.1"});
        http_ = std::make_unique<CurlHttpClient>(HttpLimits{}, &access_);
        requests_ = std::make_unique<CatalogueRequests>(*http_);
        // The account carries no password. The callback supplies the server's password whenever
        // the client asks for the secret.
        client_ = std::make_unique<SubsonicClient>(
            *requests_, SubsonicAccount{server_->url(), server_->user(), {}, {}, server_->sha256()},
            [this](const SubsonicAccount&) {
                return std::optional(SubsonicSecret{server_->password(), {}});
            },
            nullptr, [](const SubsonicAccount&) { return true; });
        browsing_ = std::make_unique<SubsonicBrowsing>(*client_, *http_);
    }
    // Resets run in reverse of construction: browsing, which uses the client and http, goes first,
    // and the server stops last.
    void cleanupTestCase() {
        browsing_.reset();
        client_.reset();
        requests_.reset();
        http_.reset();
        server_.reset();
    }

    void singers_data();
    void singers();
    void albums_data();
    void albums();
    void songs_data();
    void songs();
    void songRowsCarryTheirTags();
    void pagesOfAListKeptWhole();
    void theWholeCatalogueGrowsAsItsPagesCome();
    void coversComeAsPictures();
    void aCancelledAnswerNeverComes();

  private:
    // What `ask` answers, waited for.
    template <class Row, class Ask>
    LibraryBrowsing::Page<Row> Wait(Ask ask) {
        std::optional<LibraryBrowsing::Page<Row>> page;
        ask([&page](LibraryBrowsing::Page<Row> p) { page = std::move(p); });
        // On timeout the page returned has failure "-", so the QVERIFY2 on failure reports it.
        if (!QTest::qWaitFor([&page] { return page.has_value(); }, kTimeout)) return {0, {}, "-"};
        return *page;
    }
    LibraryBrowsing::Page<LibraryBrowsing::Song> Songs(const Query& q, int offset, int limit) {
        return Wait<LibraryBrowsing::Song>(
            [&](auto done) { browsing_->Songs(q, offset, limit, done); });
    }
    LibraryBrowsing::Page<LibraryBrowsing::Album> Albums(const Query& q, int offset, int limit) {
        return Wait<LibraryBrowsing::Album>(
            [&](auto done) { browsing_->Albums(q, offset, limit, done); });
    }

    std::unique_ptr<SupysonicServer> server_;
    OriginAccessBook access_;
    std::unique_ptr<CurlHttpClient> http_;
    std::unique_ptr<CatalogueRequests> requests_;
    std::unique_ptr<SubsonicClient> client_;
    std::unique_ptr<SubsonicBrowsing> browsing_;
};

void TestSubsonicBrowsing::singers_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("shown");  // name and albums
    // Each entry is the singer's name and album count; the results are sorted before the
    // comparison.
    QTest::newRow("all") << "" << QStringList{"The Low Tide 1", "林听雨 1", "苏晚舟 1"};
    QTest::newRow("a part of a name") << "晚" << QStringList{"苏晚舟 1"};
    QTest::newRow("case folded") << "LOW" << QStringList{"The Low Tide 1"};
    // Full-width letters match ordinary ones.
    QTest::newRow("widths folded") << "ｔｉｄｅ" << QStringList{"The Low Tide 1"};
    QTest::newRow("none") << "没有的人" << QStringList{};
}

void TestSubsonicBrowsing::singers() {
    QFETCH(QString, filter);
    QFETCH(QStringList, shown);
    const auto page = Wait<LibraryBrowsing::Singer>(
        [&](auto done) { browsing_->Singers(Asked({}, {}, filter.toStdString()), 0, 200, done); });
    QVERIFY2(page.failure.empty(), page.failure.c_str());
    QStringList names;
    for (const auto& singer : page.rows) {
        // A song count of -1 marks a count that singer rows do not carry.
        QCOMPARE(singer.songs, int64_t(-1));
        names << QString::fromStdString(singer.name) + " " + QString::number(singer.albums);
    }
    names.sort();
    QCOMPARE(names, shown);
    // total counts only the rows that pass the filter.
    QCOMPARE(int(page.total), int(shown.size()));
}

void TestSubsonicBrowsing::albums_data() {
    QTest::addColumn<Query>("query");
    QTest::addColumn<QStringList>("shown");  // name, singer, songs
    QTest::newRow("a singer's") << Asked("苏晚舟", {}) << QStringList{"江南旧事 苏晚舟 2"};
    // A filter naming a genre, not part of the album name, removes the album.
    QTest::newRow("a singer's, filtered out") << Asked("苏晚舟", {}, "流行") << QStringList{};
    QTest::newRow("every singer's")
        << Asked({}, {})
        << QStringList{"Low Water The Low Tide 1", "月光 林听雨 1", "江南旧事 苏晚舟 2"};
    QTest::newRow("every singer's, filtered")
        << Asked({}, {}, "江南") << QStringList{"江南旧事 苏晚舟 2"};
}

void TestSubsonicBrowsing::albums() {
    QFETCH(Query, query);
    QFETCH(QStringList, shown);
    const auto page = Albums(query, 0, 200);
    QVERIFY2(page.failure.empty(), page.failure.c_str());
    QStringList albums;
    for (const auto& a : page.rows)
        albums << QString::fromStdString(a.name + " " + a.singer + " ") + QString::number(a.songs);
    albums.sort();
    QCOMPARE(albums, shown);
    QCOMPARE(int(page.total), int(shown.size()));
}

void TestSubsonicBrowsing::songs_data() {
    QTest::addColumn<Query>("query");
    QTest::addColumn<QStringList>("titles");  // in the order asked for
    // The albums become known as a window lists them before one is chosen.
    QTest::newRow("an album's, by year")
        << Asked("苏晚舟", "江南旧事", {}, Column::Year) << QStringList{"北方的雪", "青瓦巷的风铃"};
    QTest::newRow("an album's, by year, reversed")
        << Asked("苏晚舟", "江南旧事", {}, Column::Year, true)
        << QStringList{"青瓦巷的风铃", "北方的雪"};
    QTest::newRow("an album's, by track, reversed")
        << Asked("苏晚舟", "江南旧事", {}, Column::Track, true)
        << QStringList{"青瓦巷的风铃", "北方的雪"};
    QTest::newRow("an album's, filtered")
        << Asked("苏晚舟", "江南旧事", "北方") << QStringList{"北方的雪"};
    QTest::newRow("a singer's, by title")
        << Asked("苏晚舟", {}, {}, Column::Title) << QStringList{"北方的雪", "青瓦巷的风铃"};
    QTest::newRow("found by the filter") << Asked({}, {}, "月光") << QStringList{"月光码头"};
    QTest::newRow("found whatever the case")
        << Asked({}, {}, "harbour") << QStringList{"Harbour Lights"};
    QTest::newRow("every song, in the server's order")
        << Asked({}, {}) << QStringList{"Harbour Lights", "北方的雪", "月光码头", "青瓦巷的风铃"};
}

void TestSubsonicBrowsing::songs() {
    QFETCH(Query, query);
    QFETCH(QStringList, titles);
    // Listing every album first makes the albums known before one is chosen.
    Albums(Asked({}, {}), 0, 200);
    const auto page = Songs(query, 0, 200);
    QVERIFY2(page.failure.empty(), page.failure.c_str());
    QStringList shown;
    for (const auto& song : page.rows) shown << QString::fromStdString(song.ref.title);
    // The whole catalogue comes in the server's order.
    if (QString(QTest::currentDataTag()).startsWith("every song")) shown.sort();
    QCOMPARE(shown, titles);
    QCOMPARE(int(page.total), int(titles.size()));
}

void TestSubsonicBrowsing::songRowsCarryTheirTags() {
    const auto page = Songs(Asked({}, {}, "月光"), 0, 200);
    QCOMPARE(int(page.rows.size()), 1);
    const LibraryBrowsing::Song& song = page.rows[0];
    QVERIFY(!song.ref.id.empty());
    QCOMPARE(QString::fromStdString(song.ref.singer), QString("林听雨"));
    QCOMPARE(QString::fromStdString(song.album), QString("月光"));
    QCOMPARE(song.track, 1);
    QCOMPARE(QString::fromStdString(song.genre), QString("流行"));
    QCOMPARE(song.year, 2011);
    QCOMPARE(QString::fromStdString(song.type), QString("mp3"));
    QVERIFY2(song.ref.length >= 1 && song.ref.length <= 3, std::to_string(song.ref.length).c_str());
    QVERIFY(song.ref.size > 0);
}

void TestSubsonicBrowsing::pagesOfAListKeptWhole() {
    struct Case {
        int offset, limit;
        QStringList titles;
    };
    const Query album = Asked("苏晚舟", "江南旧事", {}, Column::Year);
    Albums(Asked("苏晚舟", {}), 0, 200);
    for (const Case& c : {Case{0, 1, {"北方的雪"}}, Case{1, 1, {"青瓦巷的风铃"}},
                          Case{1, 5, {"青瓦巷的风铃"}}, Case{2, 5, {}}}) {
        const auto page = Songs(album, c.offset, c.limit);
        QStringList titles;
        for (const auto& song : page.rows) titles << QString::fromStdString(song.ref.title);
        QCOMPARE(titles, c.titles);
        QCOMPARE(int(page.total), 2);
    }
}

void TestSubsonicBrowsing::theWholeCatalogueGrowsAsItsPagesCome() {
    // Uncounted: a full page promises one more, a page not full ends the list.
    struct Case {
        int offset, limit, rows, total;
    };
    // A full page reports offset + rows + limit, so {0,2} gives 4 and {2,2} gives 6. A short page
    // reports offset + rows, so {3,2} with 1 row gives 4.
    for (const Case& c :
         {Case{0, 2, 2, 4}, Case{2, 2, 2, 6}, Case{3, 2, 1, 4}, Case{0, 10, 4, 4}}) {
        const auto page = Songs(Asked({}, {}), c.offset, c.limit);
        QVERIFY2(page.failure.empty(), page.failure.c_str());
        QCOMPARE(int(page.rows.size()), c.rows);
        QCOMPARE(int(page.total), c.total);
    }
}

void TestSubsonicBrowsing::coversComeAsPictures() {
    const auto albums = Albums(Asked({}, {}), 0, 200);
    QVERIFY(!albums.rows.empty());
    const LibraryBrowsing::Album& album = albums.rows.front();
    QVERIFY(!album.cover.empty());
    // The cover key starts with the server's URL.
    QVERIFY(
        QString::fromStdString(album.coverKey).startsWith(QString::fromStdString(server_->url())));
    std::optional<std::string> bytes;
    browsing_->Cover(album.cover, [&bytes](std::string b) { bytes = std::move(b); });
    QTRY_VERIFY_WITH_TIMEOUT(bytes.has_value(), kTimeout);
    const QImage picture = QImage::fromData(QByteArray::fromStdString(*bytes));
    QVERIFY(!picture.isNull());
    // The picture comes back at most 64 pixels wide.
    QVERIFY(picture.width() <= 64);
    // A picture the server does not have: nothing, not its error.
    bytes.reset();
    // An unknown id produces an empty answer, not an error body.
    browsing_->Cover("not-an-id", [&bytes](std::string b) { bytes = std::move(b); });
    QTRY_VERIFY_WITH_TIMEOUT(bytes.has_value(), kTimeout);
    QVERIFY(bytes->empty());
}

void TestSubsonicBrowsing::aCancelledAnswerNeverComes() {
    bool cancelledCame = false;
    const auto cancelled =
        browsing_->Songs(Asked({}, {}, "月光"), 0, 200, [&](auto) { cancelledCame = true; });
    // Cancelling right away means its callback must never run.
    browsing_->Cancel(cancelled);
    // One asked after it comes, and the cancelled one has not by then.
    const auto page = Songs(Asked({}, {}, "月光"), 0, 200);
    QCOMPARE(int(page.rows.size()), 1);
    // After the later answer arrives, a further 200 ms is allowed for a stray answer to the
    // cancelled request.
    QTest::qWait(200);
    QVERIFY(!cancelledCame);
}

QTEST_MAIN(TestSubsonicBrowsing)
#include "test_subsonic_browsing.moc"
