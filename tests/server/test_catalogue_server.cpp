// The catalogue service, run for real on 127.0.0.1 over a small library generated here: WAV files
// tagged with TagLib, .lrc lyrics beside some, and a secret file the service must never hand out.
#include <httplib.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "catalogue.h"
#include "charts.h"
#include "live_server.h"
#include "scan.h"
#include "search_fold.h"
#include "service.h"
#include "service_process.h"
#include "service_requests.h"
#include "support/audio_files.h"
#include "support/files.h"
#include "text.h"

namespace fs = std::filesystem;
using catalogue::Catalogue;
using catalogue::CatalogueService;

namespace {

// Written into three files in initTestCase, one of them outside the library; every escape test
// then checks that no answer body contains this text.
const std::string kSecret = "TOP-SECRET-CONTENT";
// The live service, asked the way the client asks it.
class QueriedServer : public LiveServer {
  public:
    using LiveServer::LiveServer;
    // Sends to the port of this running instance; callers pass headers only for Range or Host
    // cases.
    Got get(const std::string& target, const httplib::Headers& headers = {}) const {
        return Fetch(port(), target, headers);
    }
    // The typed text goes through Wire before it becomes the title parameter, and the answer body
    // is parsed into entries, so callers compare titles only.
    std::vector<Entry> search(const std::string& typed) const {
        return Entries(get("/x?op=7&mode=1&count=1&title=" + Wire(typed)).body);
    }
};

// One row per generated library file; the path is relative to the library and may name
// subdirectories.
struct FixtureSong {
    const char* file;
    // With a null title WriteTags is skipped, so the service must derive a title itself; the tests
    // expect the file stem, "untitled tune" from "sub/deep/untitled tune.wav".
    const char* title;  // nullptr: no tags at all
    const char* singer;
    const char* genre;
    // Zero means no usable year: the newest-first chart row expects only the three songs whose
    // year is nonzero.
    unsigned year;
    const char* lyrics;  // nullptr: none
};

// Five songs cover nested folders, spaces and non-Latin file names, an empty singer, an untagged
// file and accented Latin; the count five is checked again by the chart fallback and by the
// executable's "5 songs" output.
const FixtureSong kSongs[] = {
    {"river.wav", "Lan Yue", "Mo Qi", "Rock", 1995, "[00:01.00]Blue moon over the river\n"},
    {"星光 小路.wav", "星光 小路", "林雨", "Folk", 2022, "[00:00.50]星光照在小路上\n"},
    {"sub/amp.wav", "Rain & Sun", "", "Dance", 2010, nullptr},
    {"sub/deep/untitled tune.wav", nullptr, nullptr, nullptr, 0, nullptr},
    {"Ölberg.wav", "Ölberg Nacht", "Ünal Kaya", "Classical", 0, nullptr},
};

}  // namespace

class TestCatalogueServer : public QObject {
    Q_OBJECT

  private:
    // Owns the whole fixture tree; outside.txt sits in its root, one level above library_, so
    // escapes out of the library have a real target.
    QTemporaryDir dir_;
    fs::path library_;
    // Created only after every fixture file is written, and reset in cleanupTestCase while the
    // files still exist.
    std::unique_ptr<QueriedServer> server_;

    // Names may hold subdirectories such as "sub/amp.wav"; fs::path keeps the separators.
    fs::path songFile(const char* name) const { return library_ / fs::path(name); }

  private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        library_ = fs::path(dir_.path().toStdString()) / "library";
        // Raised by 70 before each write, so the five files are made with 370, 440, 510, 580 and
        // 650 and no two share a value.
        double tone = 300;
        for (const auto& s : kSongs) {
            const auto file = songFile(s.file);
            // Needed for the nested fixtures; it does nothing when the folder already exists.
            fs::create_directories(file.parent_path());
            WriteFile(file.string(), MakeSineWav(0.2, tone += 70));
            if (s.title != nullptr) {
                QVERIFY(catalogue::WriteTags(file, s.title, s.singer, s.genre, s.year));
            }
            if (s.lyrics != nullptr) {
                // replace_extension acts on a copy, so the lyrics get the audio file's stem with
                // .lrc beside it.
                WriteFile(fs::path(file).replace_extension(".lrc").string(), s.lyrics);
            }
        }
        WriteFile((library_ / "secret.txt").string(), kSecret);
        // A .lrc file with no audio of the same stem, used to check that lyrics are only served by
        // id.
        WriteFile((library_ / "notes.lrc").string(), kSecret);
        WriteFile((fs::path(dir_.path().toStdString()) / "outside.txt").string(), kSecret);
        // Started last, so the library it serves already holds every song, lyric and decoy.
        server_ = std::make_unique<QueriedServer>(library_);
    }

    // Stops the server before dir_ deletes the files it serves.
    void cleanupTestCase() { server_.reset(); }

    // Every list id the client asks for answers with songs of the library.
    void everyListIdAnswers_data() {
        QTest::addColumn<int>("listId");
        // Rows are named "chart %d" here and "start %d" below, so ids 100 to 103, which appear in
        // both lists, still get distinct row names.
        for (int id : {5, 6, 7, 8, 112, 103, 100, 106, 102, 107, 17, 2, 1, 3, 4, 113, 110}) {
            QTest::addRow("chart %d", id) << id;
        }
        // Eleven ids, 200 through 210.
        for (int id = 200; id <= 210; ++id) QTest::addRow("start %d", id) << id;
        for (int id = 100; id <= 103; ++id) QTest::addRow("start %d", id) << id;
    }
    void everyListIdAnswers() {
        QFETCH(int, listId);
        // The list answer needs no escaping, so the target is built without Wire.
        const Got got = server_->get("/x?op=22&listid=" + std::to_string(listId));
        QCOMPARE(got.status, 200);
        const auto entries = Entries(got.body);
        QVERIFY(!entries.empty());
        std::set<std::string> known;
        // The untagged song is expected under its file stem, matching the derived title.
        for (const auto& s : kSongs) known.insert(s.title ? s.title : "untitled tune");
        // Only titles are checked; singers may be empty and are ignored here.
        for (const auto& [title, singer] : entries) QVERIFY2(known.count(title), title.c_str());
        // The same list twice is the same list.
        QCOMPARE(server_->get("/x?op=22&listid=" + std::to_string(listId)).body, got.body);
    }

    // Themed charts pick songs by genre, year and script; "newest" orders by year.
    void themedCharts_data() {
        QTest::addColumn<int>("listId");
        // When false, both lists are sorted before comparing, so only membership counts; when true
        // the server's order must match exactly.
        QTest::addColumn<bool>("ordered");
        QTest::addColumn<std::vector<std::string>>("expected");
        using V = std::vector<std::string>;
        QTest::newRow("rock") << 110 << false << V{"Lan Yue"};
        QTest::newRow("before 2000") << 102 << false << V{"Lan Yue"};
        QTest::newRow("dance") << 4 << false << V{"Rain & Sun"};
        QTest::newRow("campus folk") << 106 << false << V{"星光 小路"};
        QTest::newRow("chinese") << 1 << false << V{"星光 小路"};
        QTest::newRow("soft: classical") << 5 << false << V{"Ölberg Nacht"};
        // Every title without Chinese characters; the accented title and the untagged file both
        // count as Latin.
        QTest::newRow("western: latin script")
            << 112 << false << V{"Lan Yue", "Rain & Sun", "untitled tune", "Ölberg Nacht"};
        // Years 2022, 2010, 1995; the two songs with year 0 are left out rather than sorted last.
        QTest::newRow("newest first") << 2 << true << V{"星光 小路", "Rain & Sun", "Lan Yue"};
    }
    void themedCharts() {
        QFETCH(int, listId);
        QFETCH(bool, ordered);
        QFETCH(std::vector<std::string>, expected);
        auto titles =
            Titles(Entries(server_->get("/x?op=22&listid=" + std::to_string(listId)).body));
        if (!ordered) {
            std::sort(titles.begin(), titles.end());
            std::sort(expected.begin(), expected.end());
        }
        QCOMPARE(titles, expected);
    }

    // A theme the library has nothing for falls back to a sample of the whole library.
    void emptyThemeFallsBack() {
        // Builds the index straight from a scan, without HTTP, to read the themed flag that the
        // wire answer does not carry.
        Catalogue index(catalogue::ScanLibrary(library_));
        // Starts true so the test proves Chart writes false rather than leaving the flag alone.
        bool themed = true;
        const auto songs = index.Chart(113, &themed);  // no kana, hangul or J/K-pop here
        QVERIFY(!themed);
        // The fallback returns as many songs as the library holds, here all five.
        QCOMPARE(songs.size(), std::size(kSongs));
    }

    void chartTableOverridesAndFaults() {
        // Starts from the built-in rules so that ids the text does not name keep their behaviour.
        catalogue::ChartTable table = catalogue::BuiltinCharts();
        std::string error;
        // The text mixes a comment line, a CRLF ending, two rules for one id and a new id 900.
        QVERIFY(
            catalogue::ParseChartTable("# mine\n110\tgenre:folk\n110\tyears:2009-2011\r\n"
                                       "900\tsinger:mo qi\n",
                                       table, error));
        Catalogue index(catalogue::ScanLibrary(library_), table);
        auto titles = [&](uint32_t id) {
            std::vector<std::string> out;
            for (const auto* s : index.Chart(id)) out.push_back(s->title);
            std::sort(out.begin(), out.end());
            return out;
        };
        // The file's lines replace the built-in rule of that id and add up among themselves.
        QCOMPARE(titles(110), (std::vector<std::string>{"Rain & Sun", "星光 小路"}));
        // The singer rule matches a tag written in different case.
        QCOMPARE(titles(900), (std::vector<std::string>{"Lan Yue"}));
        QCOMPARE(titles(102), (std::vector<std::string>{"Lan Yue"}));  // untouched

        // Each pair is a faulty line and a phrase the error text must contain.
        const std::vector<std::pair<std::string, std::string>> faults = {
            {"x\tall", "chart id"},           {"5", "at least one rule"},
            {"5\tgenre:", "empty list"},      {"5\tyears:abc", "years"},
            {"5\tscript:elvish", "script"},   {"5\tlimit:0", "limit"},
            {"5\tcolour:red", "unknown rule"}};
        for (const auto& [line, why] : faults) {
            // A fresh empty table each time, so a half-parsed earlier case cannot leak in.
            catalogue::ChartTable t;
            std::string err;
            // The faulty line is third because a comment and a valid line come first, so the
            // error's number proves comment lines are counted.
            QVERIFY2(!catalogue::ParseChartTable("# head\n1\tall\n" + line + "\n", t, err),
                     line.c_str());
            QVERIFY2(err.rfind("line 3: ", 0) == 0 && err.find(why) != std::string::npos,
                     err.c_str());
        }
    }

    // Keywords arrive as the client sends them: unescaped & and =, percent-encoded bytes.
    void search_data() {
        QTest::addColumn<std::string>("typed");
        QTest::addColumn<std::vector<std::string>>("expected");
        using V = std::vector<std::string>;
        QTest::newRow("title, other case") << std::string("lan yue") << V{"Lan Yue"};
        QTest::newRow("singer") << std::string("MO QI") << V{"Lan Yue"};
        QTest::newRow("title - singer") << std::string("Lan Yue - Mo Qi") << V{"Lan Yue"};
        QTest::newRow("ampersand") << std::string("Rain & Sun") << V{"Rain & Sun"};
        // The text after the dash names a singer the song does not have, yet the title part still
        // finds it.
        QTest::newRow("empty singer shown as Orvanta")
            << std::string("Rain & Sun - Orvanta") << V{"Rain & Sun"};
        QTest::newRow("chinese title") << std::string("星光") << V{"星光 小路"};
        QTest::newRow("chinese singer") << std::string("林雨") << V{"星光 小路"};
        QTest::newRow("chinese title - singer")
            << std::string("星光 小路 - 林雨") << V{"星光 小路"};
        QTest::newRow("latin accents fold") << std::string("ölberg") << V{"Ölberg Nacht"};
        QTest::newRow("accented singer") << std::string("ÜNAL") << V{"Ölberg Nacht"};
        QTest::newRow("title from file name") << std::string("untitled") << V{"untitled tune"};
        // Parameters inside the keyword must stay keyword text and not reach the request's own
        // fields; no title contains it, so the answer is empty.
        QTest::newRow("query-like text") << std::string("a=b&op=22&listid=1") << V{};
        // A lone percent sign must not be taken as an escape; nothing matches.
        QTest::newRow("literal percent") << std::string("100%") << V{};
        QTest::newRow("nothing") << std::string("zzz") << V{};
        // Ranks traced: "un" starts "untitled tune" (title prefix), sits inside "Rain & Sun"
        // (title), and only reaches the third song through its singer's folded Ü, so that song
        // comes last.
        QTest::newRow("title prefix ranks before a match inside")
            << std::string("un") << V{"untitled tune", "Rain & Sun", "Ölberg Nacht"};
    }
    void search() {
        QFETCH(std::string, typed);
        QFETCH(std::vector<std::string>, expected);
        // Titles are compared in order, so rows with two or more titles also test ranking.
        QCOMPARE(Titles(server_->search(typed)), expected);
    }

    // What people type finds the way tags spell it: case, marks and widths are folded, albums
    // are searched after titles and singers.
    void searchFoldsMarksAndWidths_data() {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QStringList>("titles");  // best first
        // Each list is best first: title matches come before the album match for "muller", and
        // before the singer match for "cafe".
        const QStringList muller{"Müller Song", "Plain"}, cafe{"Café del Mar", "Decomposed"};
        QTest::newRow("muller") << "muller" << muller;
        QTest::newRow("MÜLLER") << "MÜLLER" << muller;
        // The second song matches through a singer written with a combining acute after "e", so
        // precomposed and decomposed marks fold alike.
        QTest::newRow("cafe") << "cafe" << cafe;
        QTest::newRow("CAFÉ") << "CAFÉ" << cafe;
        QTest::newRow("zoe") << "zoe" << QStringList{"Café del Mar"};
        // "ß" must fold to "ss"; the next row reaches the same song through its singer's "Ø".
        QTest::newRow("strasse") << "strasse" << QStringList{"Straße"};
        QTest::newRow("odegaard") << "odegaard" << QStringList{"Straße"};
        // "Ё" must fold to the plain "е".
        QTest::newRow("елка") << "елка" << QStringList{"Ёлка"};
        QTest::newRow("half-width to full-width")
            << "full width" << QStringList{"ＦＵＬＬ Ｗｉｄｔｈ"};
        // Both directions of width folding are tested, so neither side is assumed already narrow.
        QTest::newRow("full-width to half-width") << "ｐｌａｉｎ" << QStringList{"Plain"};
        // Full-width katakana with a voiced mark finds a singer typed in half-width forms.
        QTest::newRow("katakana") << "ガールズ" << QStringList{"Half Width"};
        QTest::newRow("half-width katakana") << "ｶﾞｰﾙｽﾞ" << QStringList{"Half Width"};
        QTest::newRow("album") << "blue muller" << QStringList{"Plain"};
        // "ä" folds to "a", giving "maller", which matches nothing; folding drops marks but keeps
        // the letter.
        QTest::newRow("marks differ") << "mäller" << QStringList{};
    }
    void searchFoldsMarksAndWidths() {
        QFETCH(QString, keyword);
        QFETCH(QStringList, titles);
        // Eight records filled in the same order as the rows of fields; album is empty except for
        // one.
        std::vector<catalogue::SongRecord> records(8);
        const char* fields[][3] = {{"Müller Song", "Ärzte", ""},
                                   {"Café del Mar", "Zoë", ""},
                                   {"ＦＵＬＬ Ｗｉｄｔｈ", "", ""},
                                   {"Half Width", "ｶﾞｰﾙｽﾞ", ""},
                                   {"Straße", "Ødegaard", ""},
                                   {"Ёлка", "", ""},
                                   {"Plain", "Nobody", "Blue Müller Album"},
                                   {"Decomposed", "Cafe\u0301 Noir", ""}};
        for (size_t i = 0; i < records.size(); ++i) {
            records[i].title = fields[i][0];
            records[i].singer = fields[i][1];
            records[i].album = fields[i][2];
        }
        const Catalogue index(records);
        QStringList found;
        for (const auto* song : index.Search(keyword.toStdString())) {
            found << QString::fromStdString(song->title);
        }
        QCOMPARE(found, titles);
    }

    // Over a larger index built from records alone, search answers exactly what a plain scan
    // finds, in its ranks (exact title, title prefix, title, singer, album; the songs in order
    // within each), for keywords shorter and longer than three bytes, whole and cut short at
    // a limit: the look-ups that stop early stop at the same songs.
    void searchAgreesWithPlainScan() {
        // Ten pieces, so next() below, which yields 0 to 9, indexes them directly; they mix Latin,
        // CJK, accented case pairs, "&" and space.
        const char* parts[] = {"la", "Mo", "ri", "星", "光", "Ö", "ö", "an", "&", " "};
        std::vector<catalogue::SongRecord> records(3000);
        uint32_t seed = 7;
        // A linear congruential step with a fixed seed, so the 3000 records are the same on every
        // run.
        auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) % 10; };
        for (auto& r : records) {
            // The bound calls next() on every check, so a title gets between one and three pieces.
            for (int i = 0; i < 1 + static_cast<int>(next() % 3); ++i) r.title += parts[next()];
            for (int i = 0; i < 2; ++i) r.singer += parts[next()];
            r.album = parts[next()];
        }
        // At least one song with no singer, so the singer rank is checked over an empty field.
        records[1500].singer.clear();
        const Catalogue index(records);
        auto fold = [](const std::string& text) { return catalogue::FoldForSearch(text); };
        for (const std::string keyword : {"la", "LA", "ö", "Ö", "星光", "mo", "an&", "x", "ri ri",
                                          "lamo", "星光星", "ö星", "zzzz", "l", "星", "&", "an"}) {
            // The plain scan folds both sides with the same function the index uses, so any
            // difference comes from the look-up and not from folding.
            const std::string needle = fold(keyword);
            std::vector<uint32_t> ranks[5];
            // Ids run from 1 to size in record order, which the plain scan uses to list songs in
            // order within each rank.
            for (size_t i = 1; i <= index.size(); ++i) {
                const auto* song = index.Find(static_cast<uint32_t>(i));
                const std::string title = fold(song->title);
                // The else-if chain puts each song in its best rank only, as the search must not
                // list a song twice.
                if (title == needle) {
                    ranks[0].push_back(song->id);
                } else if (title.starts_with(needle)) {
                    ranks[1].push_back(song->id);
                } else if (title.find(needle) != std::string::npos) {
                    ranks[2].push_back(song->id);
                } else if (fold(song->singer).find(needle) != std::string::npos) {
                    ranks[3].push_back(song->id);
                } else if (fold(song->album).find(needle) != std::string::npos) {
                    ranks[4].push_back(song->id);
                }
            }
            std::vector<uint32_t> expected;
            for (const auto& rank : ranks)
                expected.insert(expected.end(), rank.begin(), rank.end());
            // The full size returns every match; 5 and 40 cut the list, and the first that many
            // expected ids must come back.
            for (const size_t limit : {index.size(), size_t{5}, size_t{40}}) {
                std::vector<uint32_t> got;
                for (const auto* song : index.Search(keyword, limit)) got.push_back(song->id);
                // min keeps the cut inside expected when fewer songs match than the limit.
                const std::vector<uint32_t> first(
                    expected.begin(), expected.begin() + std::min(limit, expected.size()));
                QVERIFY2(got == first, (keyword + " limit " + std::to_string(limit)).c_str());
            }
        }
    }

    // The song location of a listed row leads to the file's bytes and its lyrics.
    void songLocation_data() {
        QTest::addColumn<std::string>("query");
        QTest::addColumn<std::string>("file");
        // The query form is title, "$$", singer; an empty part after "$$" stands for an empty
        // singer.
        QTest::newRow("title$$singer") << std::string("Lan Yue$$Mo Qi") << std::string("river.wav");
        QTest::newRow("other case") << std::string("lan yue$$MO QI") << std::string("river.wav");
        QTest::newRow("chinese, space in file name")
            << std::string("星光 小路$$林雨") << std::string("星光 小路.wav");
        QTest::newRow("unknown singer, ampersand")
            << std::string("Rain & Sun$$") << std::string("sub/amp.wav");
        QTest::newRow("title from file name")
            << std::string("untitled tune$$") << std::string("sub/deep/untitled tune.wav");
    }
    void songLocation() {
        QFETCH(std::string, query);
        QFETCH(std::string, file);
        const Got got =
            server_->get(Wire("/x?op=12&count=1&mtype=2&title=" + query + kLocationTail));
        QCOMPARE(got.status, 200);
        const std::string encoded = TextBetween(got.body, "<encode>", "</encode>");
        const std::string decoded = TextBetween(got.body, "<decode>", "</decode>");
        const std::string lyricsId = TextBetween(got.body, "<lrcid>", "</lrcid>");
        const fs::path path = songFile(file.c_str());
        // Without a Host header the address uses the server's own origin.
        QVERIFY2(encoded.rfind(server_->origin() + "/m/", 0) == 0, got.body.c_str());
        const std::string token = encoded.substr(encoded.rfind('/') + 1);
        QVERIFY(!token.empty());
        // The token must hide the real last segment: it equals neither the file name nor the
        // decoded part.
        QVERIFY(token != path.filename().string() && token != decoded);

        // The client replaces the first occurrence of the last segment.
        std::string real = encoded;
        // As the client does, only the first occurrence of the token is replaced, so the decoded
        // segment takes its place.
        real.replace(real.find(token), token.size(), decoded);
        QVERIFY(real.rfind(server_->origin() + "/m/", 0) == 0);
        // Dropping the origin leaves a path the test can send to the same server.
        const std::string target = real.substr(server_->origin().size());
        const std::string bytes = ReadFile(path);
        QCOMPARE(server_->get(target).body, bytes);
        // Bytes 100 to 299 inclusive are 200 bytes, hence substr(100, 200) and status 206.
        const Got part = server_->get(target, {httplib::make_range_header({{100, 299}})});
        QCOMPARE(part.status, 206);
        QCOMPARE(part.body, bytes.substr(100, 200));
        // The token form names the same file.
        QCOMPARE(server_->get(encoded.substr(server_->origin().size())).body, bytes);

        const fs::path lrc = fs::path(path).replace_extension(".lrc");
        // A song without a .lrc beside it reports lyrics id "0" and the check ends there.
        if (!fs::exists(lrc)) {
            QCOMPARE(lyricsId, std::string("0"));
            return;
        }
        const int id = std::stoi(lyricsId);
        QVERIFY(id > 0);
        const Got lyrics =
            server_->get("/bdlrc/" + std::to_string(id / 100) + "/" + lyricsId + ".lrc");
        QCOMPARE(lyrics.status, 200);
        QCOMPARE(lyrics.body, ReadFile(lrc));
    }

    // The media address names the host the client asked for, unless that name is unusable.
    void mediaAddressHost() {
        const std::string target =
            Wire("/x?op=12&count=1&mtype=2&title=Lan Yue$$Mo Qi" + std::string(kLocationTail));
        // A host with a port or a bracketed IPv6 address is echoed; one holding a slash, a query,
        // quotes or angle brackets falls back to the server's origin.
        const std::vector<std::pair<std::string, std::string>> cases = {
            {"localhost:1234", "http://localhost:1234/m/"},
            {"[::1]:8765", "http://[::1]:8765/m/"},
            {"evil/path?x", server_->origin() + "/m/"},
            {"a\"<b>", server_->origin() + "/m/"},
        };
        for (const auto& [host, prefix] : cases) {
            const Got got = server_->get(target, {{"Host", host}});
            const std::string encoded = TextBetween(got.body, "<encode>", "</encode>");
            QVERIFY2(encoded.rfind(prefix, 0) == 0, encoded.c_str());
        }
    }

    // Ranges a player or a resumed download may ask for, at and past the end of the file.
    void rangesAtTheEdges_data() {
        // Columns are encoded so one integer pair can express suffix, open and past-the-end
        // ranges.
        QTest::addColumn<long>("first");  // -1: open (suffix form when last is set)
        QTest::addColumn<long>("last");   // -1: open; both relative to the end when below -1
        QTest::addColumn<int>("status");
        QTest::addColumn<long>("from");  // expected bytes [from, to) from the end when negative
        QTest::addColumn<long>("to");
        // First becomes size minus 10 and the end is open, so the last 10 bytes come back.
        QTest::newRow("open end") << -10L << -1L << 206 << -10L << 0L;
        QTest::newRow("end past the file") << -10L << 100000000L << 206 << -10L << 0L;
        // With first -1 the pair is the suffix form, the last 10 bytes.
        QTest::newRow("last 10 bytes") << -1L << 10L << 206 << -10L << 0L;
        // A suffix longer than the file yields the whole file: begin = max(0, size - 100000000) =
        // 0.
        QTest::newRow("suffix longer than the file")
            << -1L << 100000000L << 206 << -100000000L << 0L;
        // First is rewritten to the file size, a range starting just past the last byte, which
        // must give 416.
        QTest::newRow("from the end exactly") << 0L << -1L << 416 << 0L << 0L;
        QTest::newRow("far past the end") << 999999999L << -1L << 416 << 0L << 0L;
    }
    void rangesAtTheEdges() {
        QFETCH(long, first);
        QFETCH(long, last);
        QFETCH(int, status);
        QFETCH(long, from);
        QFETCH(long, to);
        const std::string bytes = ReadFile(songFile("river.wav"));
        const auto size = static_cast<long>(bytes.size());
        // Rows name offsets from the end by negative numbers and "the end" by 0 in `first`.
        if (first < -1) first += size;
        // Only the 416 rows use 0 to mean the end of the file.
        if (status == 416 && first == 0) first = size;
        const Got got =
            server_->get("/m/1/river.wav", {httplib::make_range_header({{first, last}})});
        QCOMPARE(got.status, status);
        if (status != 206) {
            QVERIFY(got.body.empty());
            return;
        }
        // For from -10 and to 0 with size S this gives begin S-10 and length S - (S-10) = 10; for
        // the longer suffix begin clamps to 0.
        const long begin = std::max(0L, size + from);
        QCOMPARE(got.body,
                 bytes.substr(static_cast<size_t>(begin), static_cast<size_t>(size + to - begin)));
    }

    void requestsWithoutAnswer_data() {
        QTest::addColumn<std::string>("target");
        QTest::addColumn<int>("status");
        // An unknown song still answers 200, but with no location in the body.
        QTest::newRow("unknown song")
            << Wire("/x?op=12&count=1&mtype=2&title=Nope$$Nobody" + std::string(kLocationTail))
            << 200;
        QTest::newRow("singer of another song")
            << Wire("/x?op=12&count=1&mtype=2&title=Lan Yue$$林雨" + std::string(kLocationTail))
            << 200;
        // The location request without kLocationTail is a malformed request, answered 400.
        QTest::newRow("location without its tail")
            << Wire("/x?op=12&count=1&mtype=2&title=Lan Yue$$Mo Qi") << 400;
        // List ids must be plain non-negative decimal; "1e3" and "-1" are both refused.
        QTest::newRow("list id not a number") << std::string("/x?op=22&listid=1e3") << 400;
        QTest::newRow("negative list id") << std::string("/x?op=22&listid=-1") << 400;
        QTest::newRow("unknown op") << std::string("/x?op=99&title=x") << 400;
        QTest::newRow("no op") << std::string("/x?title=x") << 400;
        QTest::newRow("search without title") << std::string("/x?op=7&mode=1") << 400;
        QTest::newRow("unknown path") << std::string("/y?op=22&listid=1") << 404;
    }
    void requestsWithoutAnswer() {
        QFETCH(std::string, target);
        QFETCH(int, status);
        const Got got = server_->get(target);
        QCOMPARE(got.status, status);
        // Whatever the status, the body must carry no location and no listed song name.
        QVERIFY(got.body.find("<encode>") == std::string::npos);
        QVERIFY(got.body.find("<name>") == std::string::npos);
    }

    // Media and lyrics come from the index by id; no part of the address reaches a path.
    void escapesAreRefused_data() {
        QTest::addColumn<std::string>("target");
        // Each target tries dot segments, encoded slashes and dots, absolute paths, wrong ids,
        // wrong names, wrong case, trailing slashes and the lyrics folder arithmetic; none may
        // yield a file.
        for (const char* t : {"/m/1/../../outside.txt",
                              "/m/1/..%2F..%2Foutside.txt",
                              "/m/1/%2e%2e%2fsecret.txt",
                              "/m/1/%2E%2E/secret.txt",
                              "/m/1/%2Fetc%2Fpasswd",
                              "/m/1//etc/passwd",
                              "/m/../secret.txt",
                              "/m/1/secret.txt",
                              "/m/1/river.wav/",
                              "/m/1/",
                              "/m/1",
                              "/m/0/river.wav",
                              "/m/99/river.wav",
                              "/m/-1/river.wav",
                              "/m/%31/river.wav",
                              "/m/1/~nottoken.wav",
                              "/m/1/RIVER.WAV",
                              "/m/2/river.wav",
                              "/bdlrc/0/../secret.txt",
                              "/bdlrc/0/..%2F..%2Fnotes.lrc",
                              "/bdlrc/%2e%2e/1.lrc",
                              "/bdlrc/0/notes.lrc",
                              "/bdlrc/1/1.lrc",
                              "/bdlrc/0/3.lrc",
                              "/bdlrc/0/99.lrc",
                              "/bdlrc/0/1.lrc/",
                              "/bdlrc/0//etc/passwd",
                              "/bdlrc/0/01.lrc.txt",
                              "/secret.txt",
                              "/x/../secret.txt",
                              "/%2e%2e/outside.txt",
                              "/etc/passwd",
                              "http://127.0.0.1/../secret.txt",
                              "*"}) {
            QTest::newRow(t) << std::string(t);
        }
    }
    void escapesAreRefused() {
        QFETCH(std::string, target);
        const Got got = server_->get(target);
        // Refusal is either 400 or 404; no other status, including a redirect, is accepted.
        QVERIFY2(got.status == 400 || got.status == 404, std::to_string(got.status).c_str());
        QVERIFY(got.body.find(kSecret) == std::string::npos);
        // "RIFF" opens the WAV files and "[00:" starts the fixture lyrics, so neither audio nor
        // lyrics may leak.
        QVERIFY(got.body.find("RIFF") == std::string::npos);
        QVERIFY(got.body.find("[00:") == std::string::npos);
    }

    void oversizedTargetsAreRefused() {
        // 9000 bytes exceed what the HTTP front end accepts, which may answer 414 or 400.
        const std::string longTitle(9000, 'a');
        const Got got = server_->get("/x?op=7&mode=1&count=1&title=" + longTitle);
        QVERIFY2(got.status == 414 || got.status == 400, std::to_string(got.status).c_str());
        QVERIFY(got.body.find("<name>") == std::string::npos);
        // The service's own bound, for any front end that lets more through.
        CatalogueService service(std::make_shared<Catalogue>(catalogue::ScanLibrary(library_)),
                                 "127.0.0.1:1");
        std::string target = "/x?op=7&mode=1&count=1&title=lan";
        // Padding with spaces to one byte over kMaxTargetBytes gives 414; at exactly
        // kMaxTargetBytes the same search answers 200, so the bound is inclusive.
        target.resize(catalogue::kMaxTargetBytes + 1, ' ');
        QCOMPARE(service.Handle("GET", target, "").status, 414);
        target.resize(catalogue::kMaxTargetBytes);
        QCOMPARE(service.Handle("GET", target, "").status, 200);
        // A 4000-byte title passes the live front end as well.
        QCOMPARE(server_->get("/x?op=7&mode=1&count=1&title=" + std::string(4000, 'a')).status,
                 200);
    }

    // The hot page lists the most searched keywords first, then the singers with most songs.
    void hotKeywords() {
        // A fresh server so that searches made by earlier tests do not count here.
        QueriedServer fresh(library_);
        const std::vector<std::pair<std::string, int>> searches = {
            {"Rain", 1}, {"星光", 2}, {"lan", 3}, {"zzz", 5}, {"LAN", 1}};
        for (const auto& [keyword, times] : searches) {
            for (int i = 0; i < times; ++i) fresh.search(keyword);
        }
        const Got page = fresh.get("/mp3.htm");
        QCOMPARE(page.status, 200);
        // The client reads every piece before the last "<data>" between "<name>" and "</name>".
        std::vector<std::string> items;
        size_t from = 0;
        // Each piece runs from the end of the previous "<data>" to the next one; adding 6 skips
        // the six characters of "<data>".
        for (size_t at; (at = page.body.find("<data>", from)) != std::string::npos; from = at + 6) {
            items.push_back(TextBetween(page.body.substr(from, at - from), "<name>", "</name>"));
        }
        // Three keywords and at least two singers.
        QVERIFY2(items.size() >= 5, page.body.c_str());
        QCOMPARE(items[0], std::string("lan"));  // counted together with "LAN"
        QCOMPARE(items[1], std::string("星光"));
        QCOMPARE(items[2], std::string("Rain"));
        // Then singers; none repeated, never a keyword that found nothing.
        const std::set<std::string> singers(items.begin() + 3, items.end());
        QCOMPARE(singers, (std::set<std::string>{"Mo Qi", "林雨", "Ünal Kaya"}));
        QVERIFY(std::find(items.begin(), items.end(), "zzz") == items.end());
    }

    // Several clients at once fetch ranges of a song and search; every answer is right.
    void concurrentClients() {
        const Got location = server_->get(
            Wire("/x?op=12&count=1&mtype=2&title=Lan Yue$$Mo Qi" + std::string(kLocationTail)));
        const std::string encoded = TextBetween(location.body, "<encode>", "</encode>");
        const std::string token = encoded.substr(encoded.rfind('/') + 1);
        const std::string target = encoded.substr(server_->origin().size());
        const std::string bytes = ReadFile(songFile("river.wav"));
        QVERIFY(!token.empty() && bytes.size() > 20000);

        // Atomic counters because eight threads update them at once.
        std::atomic<int> failures{0}, done{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < 15; ++i) {
                    // Offsets such as t=1, i=2: (997 + 2622) % 20000 = 3619; each range is 1000
                    // bytes, and the file was checked to exceed 20000 bytes, so every range fits.
                    const size_t from = static_cast<size_t>((t * 997 + i * 1311) % 20000);
                    const Got part =
                        server_->get(target, {httplib::make_range_header({{from, from + 999}})});
                    if (part.status != 206 || part.body != bytes.substr(from, 1000)) ++failures;
                    // Alternating Latin and Chinese searches; each must find exactly one song
                    // while ranges are being served.
                    if (Titles(server_->search(i % 2 ? "mo qi" : "星光")).size() != 1) ++failures;
                    ++done;
                }
            });
        }
        for (auto& th : threads) th.join();
        QCOMPARE(failures.load(), 0);
        // Every one of the 8 × 15 = 120 iterations must finish.
        QCOMPARE(done.load(), 8 * 15);
    }

    // The executable: picks a free port, answers, and ends cleanly on SIGTERM.
    void executableServesAndStops() {
        QProcess process;
        QByteArray out;
        // A port of zero or less means start-up failed; out holds the process output for the
        // failure message.
        const int port = StartServiceProcess(process, library_, out);
        QVERIFY2(port > 0, out.constData());
        // The startup output reports the scanned song count, five here.
        QVERIFY(out.contains("5 songs"));
        QVERIFY(!Entries(Fetch(port, "/x?op=22&listid=205").body).empty());
        // On Unix QProcess::terminate sends SIGTERM, so this checks the signal path ends the
        // process with exit code 0.
        process.terminate();
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
    }

    void executableRejectsFaultyChartsFile() {
        QTemporaryDir other;
        WriteFile(other.filePath("charts.tsv").toStdString(), "110\tgenre:rock\n110\tgenre\n");
        QProcess process;
        // Port 0 would let the system pick a port, but a faulty charts file must stop the process
        // first.
        process.start(CATALOGUE_BINARY, {"--library", other.path(), "--listen", "127.0.0.1:0"});
        QVERIFY(process.waitForFinished(20000));
        // Exit code 2 marks a faulty charts file, and stderr names the file and its line.
        QCOMPARE(process.exitCode(), 2);
        QVERIFY(process.readAllStandardError().contains("charts.tsv: line 2"));
    }

    void executableWritesTags() {
        QTemporaryDir other;
        const std::string file = other.filePath("t.wav").toStdString();
        WriteFile(file, MakeSineWav(0.1));
        QProcess process;
        // Arguments after --tag are the file, title, singer, genre and year; the singer holds both
        // "&" and CJK text.
        process.start(CATALOGUE_BINARY, {"--tag", QString::fromStdString(file), "晨雾", "Aru & 陈",
                                         "New Age", "1999"});
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitCode(), 0);
        // Rescanning the folder checks that the written tags read back through the same scanner
        // the service uses.
        const auto records = catalogue::ScanLibrary(other.path().toStdString());
        QCOMPARE(records.size(), size_t(1));
        QCOMPARE(records[0].title, std::string("晨雾"));
        QCOMPARE(records[0].singer, std::string("Aru & 陈"));
        QCOMPARE(records[0].genre, std::string("New Age"));
        QCOMPARE(records[0].year, 1999);
    }

    // The demo library covers every chart theme with its own songs, and a second run is a no-op.
    void demoLibrary() {
        // The demo script needs sox to make its audio, so the test is skipped without it.
        if (QStandardPaths::findExecutable("sox").isEmpty()) QSKIP("sox is not installed");
        QTemporaryDir other;
        const QString demo = other.filePath("demo");
        auto run = [&] {
            QProcess process;
            process.start("bash", {DEMO_SCRIPT, demo, CATALOGUE_BINARY});
            // A run that does not finish within 240 seconds returns -1, which fails the comparison
            // with 0.
            if (!process.waitForFinished(240000)) return -1;
            return process.exitCode();
        };
        QCOMPARE(run(), 0);
        const auto records = catalogue::ScanLibrary(demo.toStdString());
        // The library must hold between 18 and 24 songs, in four audio formats, at least five with
        // lyrics and one with an empty singer.
        QVERIFY(records.size() >= 18 && records.size() <= 24);
        std::set<std::string> kinds;
        int lyrics = 0;
        bool emptySinger = false;
        for (const auto& r : records) {
            kinds.insert(r.file.extension().string());
            lyrics += r.lyrics.empty() ? 0 : 1;
            emptySinger |= r.singer.empty();
            QVERIFY(!r.title.empty());
        }
        QCOMPARE(kinds, (std::set<std::string>{".flac", ".mp3", ".ogg", ".wav"}));
        QVERIFY(lyrics >= 5);
        QVERIFY(emptySinger);

        Catalogue index(records);
        // The chart ids from the first list except 17 and 3; each must be filled by its own theme
        // rather than the fallback.
        for (uint32_t id : {5, 6, 7, 8, 112, 103, 100, 106, 102, 107, 2, 1, 4, 113, 110}) {
            bool themed = false;
            index.Chart(id, &themed);
            QVERIFY2(themed, std::to_string(id).c_str());
        }

        const auto marker = fs::path(demo.toStdString()) / ".tamboro-demo-library";
        // The first song's modification time, taken before the second run, must be unchanged after
        // it, showing the run rewrote nothing.
        const auto stamp = fs::last_write_time(records.front().file);
        QVERIFY(fs::exists(marker));
        QCOMPARE(run(), 0);
        QCOMPARE(fs::last_write_time(records.front().file), stamp);
    }
};

// Runs the tests without a GUI application; the moc include is needed because Q_OBJECT is declared
// in this .cpp file.
QTEST_GUILESS_MAIN(TestCatalogueServer)
#include "test_catalogue_server.moc"
