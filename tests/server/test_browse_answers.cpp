// The service's browse addresses, for its own client: the real service over generated tagged
// files, asked over loopback with and without its token.
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>
#include <filesystem>
#include <memory>
#include <string>

#include "live_server.h"
#include "scan.h"
#include "service_requests.h"
#include "support/audio_files.h"
#include "support/files.h"

namespace fs = std::filesystem;

namespace {

// Every request from Get carries this as a Bearer token; the server is started requiring it.
const std::string kToken = "browse-secret";

// One generated file, with the tags written into it; seconds sets the length of its sine tone.
struct TaggedSong {
    const char* file;
    const char* title;
    const char* singer;
    const char* album;
    unsigned track;
    unsigned year;
    const char* genre;
    double seconds;
};

// Two singers with two albums each, one singer without albums, accents and widths to fold.
const TaggedSong kSongs[] = {
    {"a/1.wav", "Zeta", "Müller", "Erste", 2, 1999, "Rock", 1},
    {"a/2.wav", "Alpha", "Müller", "Erste", 1, 1999, "Rock", 2},
    {"a/3.wav", "Gamma", "Müller", "Zweite", 1, 2004, "Pop", 1},
    {"b/1.wav", "月亮", "林雨", "星空", 3, 2010, "民谣", 3},
    {"b/2.wav", "海洋", "林雨", "星空", 1, 2010, "民谣", 1},
    {"b/3.wav", "ＡＢＣ song", "林雨", "旧歌", 1, 2001, "Pop", 2},
    {"c/1.wav", "Lonely", "Solo", "", 0, 0, "", 1},
};

// A body that is not a JSON object yields an empty object, so the comparisons that follow fail
// instead of crashing.
QJsonObject Json(const Got& got) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(got.body)).object();
}

// Each value goes through QVariant to text, so numeric fields such as songs, year or length
// compare as strings like "3".
QStringList Names(const QJsonObject& answer, const char* list, const char* field) {
    QStringList out;
    for (const QJsonValue row : answer.value(list).toArray())
        out << row.toObject().value(field).toVariant().toString();
    return out;
}

}  // namespace

class TestBrowseAnswers : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    fs::path library_;
    std::unique_ptr<LiveServer> server_;

    Got Get(const std::string& target) const {
        return Fetch(server_->port(), target, {{"Authorization", "Bearer " + kToken}});
    }

  private slots:
    // Every file gets a different tone: tone is raised before each use, so the first is 350 Hz,
    // the next 400 Hz. Only b/ gets a cover image, beside 林雨's songs.
    void initTestCase() {
        library_ = fs::path(dir_.path().toStdString()) / "music";
        double tone = 300;
        for (const TaggedSong& s : kSongs) {
            const fs::path file = library_ / s.file;
            fs::create_directories(file.parent_path());
            WriteFile(file.string(), MakeSineWav(s.seconds, tone += 50));
            QVERIFY(
                catalogue::WriteTags(file, s.title, s.singer, s.genre, s.year, s.album, s.track));
        }
        QImage cover(8, 8, QImage::Format_RGB32);
        cover.fill(Qt::red);
        QVERIFY(cover.save(QString::fromStdString((library_ / "b/cover.jpg").string()), "JPG"));
        server_ = std::make_unique<LiveServer>(
            std::make_shared<catalogue::Catalogue>(catalogue::ScanLibrary(library_)), library_,
            kToken);
        QVERIFY(server_->listening());
    }

    // total is the answer's own count of all matches and can exceed the rows returned; for
    // example, offset=1&limit=1 over the three singers returns only Solo with total 3.
    void lists_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("total");
        QTest::addColumn<QStringList>("expected");
        const auto row = [](const char* name, const char* target, const char* list,
                            const char* field, int total, QStringList expected) {
            QTest::newRow(name) << QString::fromUtf8(target) << list << field << total << expected;
        };
        row("singers in name order", "/api/singers", "singers", "name", 3,
            {"Müller", "Solo", "林雨"});
        row("singers' songs counted", "/api/singers", "singers", "songs", 3, {"3", "1", "3"});
        row("singers paged", "/api/singers?offset=1&limit=1", "singers", "name", 3, {"Solo"});
        row("the filter folds accents", "/api/singers?filter=MULLER", "singers", "name", 1,
            {"Müller"});
        // "e" matches every Müller song (Müller, Erste, Zweite) and Solo's "Lonely", but none of
        // 林雨's, giving counts 3 and 1 for two singers.
        row("a filter finding most songs counts each singer's", "/api/singers?filter=e", "singers",
            "songs", 2, {"3", "1"});
        row("a filter finding most songs counts each album's",
            "/api/albums?singer=M%C3%BCller&filter=e", "albums", "songs", 2, {"2", "1"});
        // The four matches are Alpha, Zeta, Gamma and Lonely; skipping one and taking two is
        // expected to leave Zeta and Gamma.
        row("a filter's songs paged, with their total", "/api/songs?filter=e&offset=1&limit=2",
            "songs", "title", 4, {"Zeta", "Gamma"});
        row("albums of a singer by year", "/api/albums?singer=M%C3%BCller", "albums", "name", 2,
            {"Erste", "Zweite"});
        row("albums carry their year", "/api/albums?singer=M%C3%BCller", "albums", "year", 2,
            {"1999", "2004"});
        row("albums of the filter", "/api/albums?filter=%E6%B5%B7", "albums", "name", 1, {"星空"});
        row("songs of an album by track", "/api/songs?singer=M%C3%BCller&album=Erste&sort=track",
            "songs", "title", 2, {"Alpha", "Zeta"});
        row("songs by title reversed, paged", "/api/songs?sort=title&order=desc&offset=1&limit=2",
            "songs", "title", 7, {"月亮", "Zeta"});
        // Four songs last one second; Müller's two and Solo's come before 林雨's 海洋, as in the
        // singers' name order, so the first three are Zeta, Gamma and Lonely.
        row("songs by length, ties in singer order", "/api/songs?sort=length&limit=3", "songs",
            "title", 7, {"Zeta", "Gamma", "Lonely"});
        // Lonely has year 0, so it comes before the 1999 songs.
        row("songs by year", "/api/songs?sort=year&limit=2", "songs", "title", 7,
            {"Lonely", "Alpha"});
        row("the filter folds widths", "/api/songs?filter=abc", "songs", "title", 1,
            {"ＡＢＣ song"});
        row("songs carry their length", "/api/songs?filter=%E6%9C%88", "songs", "length", 1, {"3"});
        row("songs carry their type", "/api/songs?filter=Lonely", "songs", "type", 1, {"wav"});
        // An unknown singer is not an error: status 200 with total 0 and an empty list.
        row("a singer the index lacks", "/api/songs?singer=Nobody", "songs", "title", 0, {});
    }

    void lists() {
        QFETCH(QString, target);
        QFETCH(QString, list);
        QFETCH(QString, field);
        QFETCH(int, total);
        QFETCH(QStringList, expected);
        const Got got = Get(target.toStdString());
        QCOMPARE(got.status, 200);
        const QJsonObject answer = Json(got);
        QCOMPARE(answer.value("total").toInt(), total);
        QCOMPARE(Names(answer, list.toUtf8(), field.toUtf8()), expected);
    }

    void songsNameTheirFiles() {
        const QJsonObject song =
            Json(Get("/api/songs?filter=Lonely")).value("songs").toArray().first().toObject();
        // The path is expected to be the library path joined with the file's relative name.
        QCOMPARE(song.value("path").toString().toStdString(), (library_ / "c/1.wav").string());
    }

    // Expected statuses: 401 without the token, 400 for bad parameters, 404 for an unknown list or
    // cover.
    void refusals_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("withToken");
        QTest::addColumn<int>("status");
        QTest::newRow("no token") << "/api/singers" << false << 401;
        QTest::newRow("bad paging") << "/api/songs?offset=-1" << true << 400;
        QTest::newRow("unknown column") << "/api/songs?sort=mood" << true << 400;
        QTest::newRow("unknown list") << "/api/moods" << true << 404;
        QTest::newRow("cover of no song") << "/api/cover?id=9999" << true << 404;
    }

    void refusals() {
        QFETCH(QString, target);
        QFETCH(bool, withToken);
        QFETCH(int, status);
        // Rows without a token call Fetch directly, with no Authorization header.
        const Got got =
            withToken ? Get(target.toStdString()) : Fetch(server_->port(), target.toStdString());
        QCOMPARE(got.status, status);
    }

    // Without a secret the service answers anyone: the addresses that name files stay shut.
    void closedWithoutToken() {
        // The one-argument constructor passes an empty token, so RequireToken is never called and
        // the singers list is refused with 403.
        LiveServer open(library_);
        QCOMPARE(Fetch(open.port(), "/api/singers").status, 403);
    }

    // 林雨's albums lie in b/, where cover.jpg was saved, so the first one's cover id must give 200
    // and a decodable image; Solo's song lies in c/, which has no image, so its cover id gives
    // 404.
    void coverBesideTheFiles() {
        const auto albums = Json(Get("/api/albums?singer=%E6%9E%97%E9%9B%A8")).value("albums");
        const auto id = albums.toArray().first().toObject().value("cover").toInteger();
        const Got got = Get("/api/cover?id=" + std::to_string(id));
        QCOMPARE(got.status, 200);
        QVERIFY(!QImage::fromData(QByteArray::fromStdString(got.body)).isNull());
        const auto other = Json(Get("/api/albums?singer=Solo")).value("albums");
        const auto none = other.toArray().first().toObject().value("cover").toInteger();
        QCOMPARE(Get("/api/cover?id=" + std::to_string(none)).status, 404);
    }
};

QTEST_GUILESS_MAIN(TestBrowseAnswers)
#include "test_browse_answers.moc"
