// The service's kept index, over real files with the real executable: the lines it prints,
// ids kept across restarts, changes followed while running, a damaged index file and one that
// cannot be written for now, the library going and coming back, the token and hard links.
#include <httplib.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "service_requests.h"
#include "support/files.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWaitMs = 20000;

// One run of tamboro-catalogue on a free loopback port, read line by line.
class Service {
  public:
    explicit Service(const QStringList& arguments) {
        process_.start(CATALOGUE_BINARY, QStringList{"--listen", "127.0.0.1:0"} + arguments);
    }
    ~Service() {
        process_.terminate();
        process_.waitForFinished(kWaitMs);
    }

    // The next line of the standard output; empty when none comes in time.
    QByteArray NextLine() {
        while (!process_.canReadLine() && process_.waitForReadyRead(kWaitMs)) {
        }
        return process_.readLine().trimmed();
    }
    // Reads lines up to the one starting with `start` and returns it; every line is kept.
    QByteArray LineStarting(const QByteArray& start) {
        for (QByteArray line = NextLine(); !line.isEmpty(); line = NextLine()) {
            lines_.push_back(line);
            if (line.startsWith(start)) return line;
        }
        return {};
    }
    // Waits for "ready" and returns the number of songs it gives; -1 without it.
    int Ready() {
        const auto line = LineStarting("ready ");
        return line.isEmpty() ? -1 : line.mid(6).toInt();
    }
    int Port() {
        const QByteArray start = "listening 127.0.0.1:";
        if (lines_.isEmpty() || !lines_.front().startsWith(start)) LineStarting(start);
        return lines_.isEmpty() ? 0 : lines_.front().mid(start.size()).toInt();
    }
    // The next line holding `part`, among those read already or coming; empty when none comes.
    QByteArray LineHolding(const QByteArray& part) {
        for (; checked_ < lines_.size(); ++checked_) {
            if (lines_[checked_].contains(part)) return lines_[checked_++];
        }
        for (QByteArray line = NextLine(); !line.isEmpty(); line = NextLine()) {
            lines_.push_back(line);
            checked_ = lines_.size();
            if (line.contains(part)) return line;
        }
        return {};
    }
    const QList<QByteArray>& lines() const { return lines_; }
    QProcess& process() { return process_; }

  private:
    QProcess process_;
    QList<QByteArray> lines_;
    qsizetype checked_ = 0;
};

// A small tmpfs mounted for one test (the tests run as root), unmounted at its end.
class SmallDisk {
  public:
    SmallDisk(const fs::path& at, const QString& options) : at_(QString::fromStdString(at)) {
        fs::create_directories(at);
        mounted_ =
            QProcess::execute("mount", {"-t", "tmpfs", "-o", options, "tamboro-test", at_}) == 0;
    }
    ~SmallDisk() {
        if (mounted_) QProcess::execute("umount", {"-l", at_});
    }
    bool mounted() const { return mounted_; }

  private:
    QString at_;
    bool mounted_ = false;
};

// Fills the disk holding `file` to its last byte.
void Fill(const fs::path& file) {
    std::FILE* out = std::fopen(file.c_str(), "wb");
    const std::string block(4096, 'x');
    while (std::fwrite(block.data(), 1, block.size(), out) == block.size() &&
           std::fflush(out) == 0) {
    }
    while (std::fputc('x', out) != EOF && std::fflush(out) == 0) {
    }
    std::fclose(out);
}

// Runs statements on an index file, as another program would.
bool Sql(const QString& file, const char* sql) {
    sqlite3* db = nullptr;
    const bool ok = sqlite3_open(file.toUtf8().constData(), &db) == SQLITE_OK &&
                    sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// The media path ("/m/ID/TOKEN") of the song of this title (untagged: its file name); empty
// when it is not found.
std::string MediaOf(int port, const std::string& title) {
    const Got got =
        Fetch(port, "/x?op=12&count=1&mtype=2&title=" + Wire(title + "$$") + kLocationTail);
    const std::string address = TextBetween(got.body, "<encode>", "</encode>");
    return address.empty() ? std::string() : address.substr(address.find("/m/"));
}

// The id of the song of this title, 0 when it is not found.
uint32_t IdOf(int port, const std::string& title) {
    const std::string media = MediaOf(port, title);
    return media.empty() ? 0 : static_cast<uint32_t>(std::stoul(media.substr(3)));
}

std::vector<std::string> Listed(int port) {
    return Titles(Entries(Fetch(port, "/x?op=22&listid=3").body));
}

// The ids of these titles.
std::map<std::string, uint32_t> IdsOf(int port, const std::vector<std::string>& titles) {
    std::map<std::string, uint32_t> ids;
    for (const auto& title : titles) ids[title] = IdOf(port, title);
    return ids;
}

// The ids a run over the library gives these titles, once its index is written; empty when
// it does not list them all.
std::map<std::string, uint32_t> IdsOfRun(const QStringList& arguments,
                                         const std::vector<std::string>& titles) {
    Service run(arguments);
    if (run.Ready() != static_cast<int>(titles.size())) return {};
    return IdsOf(run.Port(), titles);
}

std::vector<std::string> Numbered(const std::string& stem, int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.push_back(stem + std::to_string(i));
    return names;
}

}  // namespace

class TestCatalogueIndex : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    fs::path library_;
    QString database_;

    QStringList Arguments() const {
        return {"--library", QString::fromStdString(library_.string()), "--database", database_};
    }
    void Song(const std::string& name) {
        fs::create_directories((library_ / name).parent_path());
        WriteFile(library_ / (name + ".mp3"), name);
    }
    std::string Damaged() const { return database_.toStdString() + ".damaged"; }

  private slots:
    void init() {
        static int run = 0;
        const fs::path base = fs::path(dir_.path().toStdString()) / std::to_string(++run);
        library_ = base / "music";
        fs::create_directories(library_ / "album");
        database_ = QString::fromStdString((base / "index.sqlite").string());
    }

    // The port opens before the scan, progress comes while it runs, then "ready".
    void linesOnTheStandardOutput() {
        for (const char* name : {"b", "c", "album/a"}) Song(name);
        Service service(Arguments());
        QVERIFY(service.Port() > 0);
        QCOMPARE(service.lines().size(), 1);
        QCOMPARE(service.Ready(), 3);
        for (qsizetype i = 1; i + 1 < service.lines().size(); ++i) {
            const auto parts = service.lines()[i].split(' ');
            QCOMPARE(parts.size(), 3);
            QCOMPARE(parts[0], QByteArray("progress"));
            QVERIFY(parts[1].toInt() <= parts[2].toInt());
        }
        QCOMPARE(Listed(service.Port()).size(), size_t(3));

        const fs::path empty = library_ / "album" / "empty";
        fs::create_directories(empty);
        Service none({"--library", QString::fromStdString(empty.string()), "--database",
                      database_ + ".empty"});
        QCOMPARE(none.Ready(), 0);
    }

    void missingFolderIsNamed() {
        const QString missing = QString::fromStdString((library_ / "nowhere").string());
        QProcess process;
        process.start(CATALOGUE_BINARY, {"--library", missing, "--listen", "127.0.0.1:0"});
        QVERIFY(process.waitForFinished(kWaitMs));
        QCOMPARE(process.exitCode(), 2);
        QVERIFY(process.readAllStandardError().contains(missing.toUtf8()));
    }

    // Ids stay with their files across restarts, also when a file that sorts first is added
    // meanwhile; a second service over the same folder reads the same index.
    void restartKeepsIds() {
        for (const char* name : {"b", "c", "album/d"}) Song(name);
        std::map<std::string, uint32_t> ids;
        {
            Service first(Arguments());
            QCOMPARE(first.Ready(), 3);
            for (const char* title : {"b", "c", "d"}) ids[title] = IdOf(first.Port(), title);
        }
        Song("a");
        Service second(Arguments());
        QCOMPARE(second.Ready(), 3);  // from the index, before the check finds the new file
        QTRY_VERIFY_WITH_TIMEOUT(IdOf(second.Port(), "a") != 0, kWaitMs);
        for (const auto& [title, id] : ids) QCOMPARE(IdOf(second.Port(), title), id);
        QVERIFY(IdOf(second.Port(), "a") > ids["d"]);

        Service reader(Arguments());
        QVERIFY(reader.Ready() >= 3);
        for (const auto& [title, id] : ids) QCOMPARE(IdOf(reader.Port(), title), id);
    }

    // Files added, renamed (keeping their id) and removed while running show in the answers.
    void changesShowWhileRunning() {
        Song("keep");
        Service service(Arguments());
        QCOMPARE(service.Ready(), 1);
        const int port = service.Port();
        Song("album/added");
        QTRY_VERIFY_WITH_TIMEOUT(IdOf(port, "added") != 0, kWaitMs);
        const uint32_t added = IdOf(port, "added");

        fs::create_directories(library_ / "later");
        fs::rename(library_ / "album" / "added.mp3", library_ / "later" / "renamed.mp3");
        QTRY_VERIFY_WITH_TIMEOUT(IdOf(port, "renamed") != 0, kWaitMs);
        QCOMPARE(IdOf(port, "renamed"), added);
        QCOMPARE(IdOf(port, "added"), 0u);

        fs::remove(library_ / "keep.mp3");
        QTRY_COMPARE_WITH_TIMEOUT(Listed(port), std::vector<std::string>{"renamed"}, kWaitMs);
        fs::rename(library_ / "later", library_ / "moved");
        QTRY_VERIFY_WITH_TIMEOUT(!MediaOf(port, "renamed").empty() &&
                                     Fetch(port, MediaOf(port, "renamed")).status == 200,
                                 kWaitMs);
        QCOMPARE(Fetch(port, MediaOf(port, "renamed")).body, std::string("album/added"));
    }

    // A damaged or foreign index file is moved aside and made anew from the folder.
    void damagedIndexIsRebuilt_data() {
        QTest::addColumn<bool>("truncate");
        QTest::newRow("truncated") << true;
        QTest::newRow("foreign") << false;
    }
    void damagedIndexIsRebuilt() {
        QFETCH(bool, truncate);
        for (int i = 0; i < 400; ++i) Song("album/song " + std::to_string(i));
        {
            Service first(Arguments());
            QCOMPARE(first.Ready(), 400);
        }
        if (truncate) {
            fs::resize_file(database_.toStdString(), fs::file_size(database_.toStdString()) / 2);
        } else {
            WriteFile(database_.toStdString(), "not an index at all\n");
        }
        Service second(Arguments());
        QCOMPARE(second.Ready(), 400);
        QCOMPARE(Listed(second.Port()).size(), size_t(400));
        QVERIFY(IdOf(second.Port(), "song 7") != 0);
        QVERIFY(fs::exists(database_.toStdString() + ".damaged"));
    }

    // A row no index writes (an id out of range, a path leading out of the folder) sets the
    // file aside and the folder is scanned again; an index from before albums is kept.
    void badRowsSetTheIndexAside_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("setAside");
        const auto row = [](const char* name, const char* set, bool aside) {
            QTest::newRow(name) << QString("UPDATE songs SET %1 WHERE path = 'song 3.mp3'").arg(set)
                                << aside;
        };
        row("id -1", "id = -1", true);
        row("id 4294967295", "id = 4294967295", true);
        row("id 2e9", "id = 2000000000", true);
        row("path out of the folder", "path = '../outside.mp3'", true);
        row("absolute path", "path = '/etc/passwd'", true);
        row("empty path", "path = ''", true);
        row("path with ..", "path = 'a/../../b.mp3'", true);
        row("lyrics out of the folder", "lyrics = '../secret.lrc'", true);
        QTest::newRow("index from before albums") << "ALTER TABLE songs DROP COLUMN album" << false;
    }
    void badRowsSetTheIndexAside() {
        QFETCH(QString, change);
        QFETCH(bool, setAside);
        const auto titles = Numbered("song ", 10);
        for (const auto& title : titles) Song(title);
        auto ids = IdsOfRun(Arguments(), titles);
        QCOMPARE(ids.size(), titles.size());
        QVERIFY(Sql(database_, change.toUtf8().constData()));
        Service second(Arguments());
        QCOMPARE(second.Ready(), 10);
        QCOMPARE(fs::exists(Damaged()), setAside);
        if (setAside) QVERIFY(!second.LineHolding(".damaged and made anew").isEmpty());
        QCOMPARE(Listed(second.Port()).size(), size_t(10));
        QCOMPARE(IdsOf(second.Port(), titles), ids);
    }

    // A full disk keeps the index as it was: the service serves the new songs from memory,
    // says why it cannot write, writes once there is room again, and ids stay with their files
    // across every restart meanwhile.
    void fullDiskKeepsTheIndex() {
        const fs::path disk = library_.parent_path() / "disk";
        SmallDisk small(disk, "size=256k");
        if (!small.mounted()) QSKIP("this system refuses to mount a tmpfs");
        const QStringList arguments{"--library", QString::fromStdString(library_.string()),
                                    "--database",
                                    QString::fromStdString((disk / "index.sqlite").string())};
        const auto old = Numbered("old ", 30), added = Numbered("new ", 20);
        for (const auto& title : old) Song(title);
        auto ids = IdsOfRun(arguments, old);
        QCOMPARE(ids.size(), old.size());
        Fill(disk / "filler");
        for (int run = 0; run < 2; ++run) {
            Service full(arguments);
            QCOMPARE(full.Ready(), 30);
            QCOMPARE(IdsOf(full.Port(), old), ids);
            if (run == 0) {
                for (const auto& title : added) Song(title);
            }
            const auto told = full.LineHolding("cannot write the index");
            QVERIFY2(told.contains("the disk is full") && told.contains("No space left on device"),
                     told.constData());
            QTRY_VERIFY_WITH_TIMEOUT(IdOf(full.Port(), "new 19") != 0, kWaitMs);
            QVERIFY(!fs::exists(disk / "index.sqlite.damaged"));
        }
        std::map<std::string, uint32_t> all;
        {
            Service freed(arguments);
            QCOMPARE(freed.Ready(), 30);
            QVERIFY(!freed.LineHolding("cannot write the index").isEmpty());
            fs::remove(disk / "filler");
            QVERIFY(!freed.LineHolding("is written again").isEmpty());
            ids.merge(IdsOf(freed.Port(), added));
        }
        Service after(arguments);
        QCOMPARE(after.Ready(), 50);
        auto titles = old;
        titles.insert(titles.end(), added.begin(), added.end());
        QCOMPARE(IdsOf(after.Port(), titles), ids);
        QVERIFY(!fs::exists(disk / "index.sqlite.damaged"));
    }

    // Another program reading the index holds its lock longer than the service waits: the
    // index is kept and written once the reader is done.
    void busyReaderKeepsTheIndex() {
        for (const auto& title : Numbered("song ", 10)) Song(title);
        Service service(Arguments());
        QCOMPARE(service.Ready(), 10);
        sqlite3* reader = nullptr;
        QCOMPARE(
            sqlite3_open_v2(database_.toUtf8().constData(), &reader, SQLITE_OPEN_READONLY, nullptr),
            SQLITE_OK);
        QCOMPARE(
            sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM songs;", nullptr, nullptr, nullptr),
            SQLITE_OK);
        Song("added");
        const auto told = service.LineHolding("cannot write the index");
        QVERIFY2(told.contains("lock"), told.constData());
        QTRY_COMPARE_WITH_TIMEOUT(IdOf(service.Port(), "added"), 11u, kWaitMs);
        QVERIFY(!fs::exists(Damaged()));
        QCOMPARE(sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
        QVERIFY(!service.LineHolding("is written again").isEmpty());
        sqlite3_stmt* count = nullptr;
        sqlite3_prepare_v2(reader, "SELECT count(*) FROM songs WHERE path = 'added.mp3'", -1,
                           &count, nullptr);
        QCOMPARE(sqlite3_step(count), SQLITE_ROW);
        QCOMPARE(sqlite3_column_int(count, 0), 1);
        sqlite3_finalize(count);
        sqlite3_close(reader);
    }

    // A writer killed in the middle of a transaction leaves its journal; the next start rolls
    // it back and keeps every id.
    void killedWriterLeavesTheIndexWhole() {
        const auto titles = Numbered("song ", 40);
        for (const auto& title : titles) Song(title);
        auto ids = IdsOfRun(Arguments(), titles);
        QCOMPARE(ids.size(), titles.size());
        // A cache this small spills the changes into the file before the kill.
        const QString writer = QString(
            "import os, sqlite3, sys\n"
            "db = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
            "db.execute('PRAGMA cache_size = 10')\n"
            "db.execute('BEGIN IMMEDIATE')\n"
            "db.execute('DELETE FROM songs')\n"
            "db.execute(\"INSERT INTO meta VALUES('x', randomblob(400000))\")\n"
            "os.kill(os.getpid(), 9)\n");
        QProcess python;
        python.start("python3", {"-c", writer, database_});
        QVERIFY(python.waitForFinished(kWaitMs));
        QCOMPARE(python.exitStatus(), QProcess::CrashExit);
        QVERIFY(fs::exists(database_.toStdString() + "-journal"));
        Service second(Arguments());
        QCOMPARE(second.Ready(), 40);
        QCOMPARE(IdsOf(second.Port(), titles), ids);
        QVERIFY(!fs::exists(Damaged()));
    }

    // Songs that leave the library and come back while the service runs get their ids back.
    void idsComeBackWithTheirFiles_data() {
        QTest::addColumn<int>("how");
        QTest::newRow("folder moved out and back") << 0;
        QTest::newRow("file moved out and back under another name") << 1;
        QTest::newRow("files renamed twice in a row") << 2;
    }
    void idsComeBackWithTheirFiles() {
        QFETCH(int, how);
        const auto titles = Numbered("album/s", how == 1 ? 1 : 40);
        for (const auto& title : titles) Song(title);
        fs::create_directories(library_ / "b");
        fs::create_directories(library_ / "c");
        Service service(Arguments());
        QCOMPARE(service.Ready(), static_cast<int>(titles.size()));
        const int port = service.Port();
        std::vector<std::string> names;
        for (const auto& title : titles) names.push_back(title.substr(6));
        const auto ids = IdsOf(port, names);
        const fs::path outside = library_.parent_path() / "outside";
        std::map<std::string, uint32_t> now;
        if (how == 0) {
            fs::rename(library_ / "album", outside);
            QTRY_COMPARE_WITH_TIMEOUT(Listed(port).size(), size_t(0), kWaitMs);
            fs::rename(outside, library_ / "album");
            QTRY_COMPARE_WITH_TIMEOUT(Listed(port).size(), titles.size(), kWaitMs);
            now = IdsOf(port, names);
        } else if (how == 1) {
            fs::rename(library_ / "album" / "s0.mp3", outside);
            QTRY_COMPARE_WITH_TIMEOUT(IdOf(port, "s0"), 0u, kWaitMs);
            fs::rename(outside, library_ / "c" / "t0.mp3");
            QTRY_VERIFY_WITH_TIMEOUT(IdOf(port, "t0") != 0, kWaitMs);
            now["s0"] = IdOf(port, "t0");
        } else {
            for (const auto& name : names) {
                fs::rename(library_ / "album" / (name + ".mp3"), library_ / "b" / (name + ".mp3"));
                fs::rename(library_ / "b" / (name + ".mp3"), library_ / "c" / (name + "x.mp3"));
            }
            QTRY_VERIFY_WITH_TIMEOUT(IdOf(port, names.back() + "x") != 0, kWaitMs);
            for (const auto& name : names) now[name] = IdOf(port, name + "x");
        }
        QCOMPARE(now, ids);
    }

    // The library folder moved away and back, or removed and made again, while the service
    // runs: its songs go, then come back with their ids.
    void libraryGoesAndComesBack_data() {
        QTest::addColumn<bool>("removed");
        QTest::newRow("moved away and back") << false;
        QTest::newRow("removed and made again") << true;
    }
    void libraryGoesAndComesBack() {
        QFETCH(bool, removed);
        std::vector<std::string> names;
        for (int folder = 0; folder < 30; ++folder) {
            for (int song = 0; song < 2; ++song) {
                const std::string name = "s" + std::to_string(folder) + "-" + std::to_string(song);
                Song("f" + std::to_string(folder) + "/deeper/" + name);
                names.push_back(name);
            }
        }
        Service service(Arguments());
        QCOMPARE(service.Ready(), 60);
        const int port = service.Port();
        const auto ids = IdsOf(port, names);
        const fs::path away = library_.parent_path() / "away";
        if (removed) {
            fs::copy(library_, away, fs::copy_options::recursive);
            fs::remove_all(library_);
        } else {
            fs::rename(library_, away);
        }
        QTRY_COMPARE_WITH_TIMEOUT(Listed(port).size(), size_t(0), kWaitMs);
        if (removed) {
            fs::copy(away, library_, fs::copy_options::recursive);
        } else {
            fs::rename(away, library_);
        }
        QTRY_COMPARE_WITH_TIMEOUT(Listed(port).size(), size_t(60), kWaitMs);
        QCOMPARE(IdsOf(port, names), ids);
    }

    // An index that cannot be kept is told, with the reason, and what follows from it.
    void readOnlyCacheFolderIsTold() {
        const fs::path cache = library_.parent_path() / "cache";
        SmallDisk readOnly(cache, "ro,size=64k");
        if (!readOnly.mounted()) QSKIP("this system refuses to mount a tmpfs");
        Song("a");
        Service service({"--library", QString::fromStdString(library_.string()), "--database",
                         QString::fromStdString((cache / "tamboro" / "index.sqlite").string())});
        QCOMPARE(service.Ready(), 1);
        const auto told = service.LineHolding("cannot keep the index");
        QVERIFY2(told.contains("Read-only file system") && told.contains("every start scans"),
                 told.constData());
    }

    void tokenIsRequired() {
        Song("x");
        const QString tokenFile = database_ + ".token";
        WriteFile(tokenFile, "s3cret-of-this-run\nsecond line\n");
        Service service(Arguments() + QStringList{"--token-file", tokenFile});
        QCOMPARE(service.Ready(), 1);
        httplib::Client client("127.0.0.1", service.Port());
        for (const char* header : {"", "Bearer wrong", "Bearer s3cret-of-this-ru",
                                   "Bearer s3cret-of-this-run2", "Basic s3cret-of-this-run"}) {
            httplib::Headers headers;
            if (header[0] != '\0') headers.emplace("Authorization", header);
            const auto refused = client.Get("/x?op=22&listid=3", headers);
            QVERIFY(refused);
            QCOMPARE(refused->status, 401);
            QCOMPARE(refused->get_header_value("WWW-Authenticate"), std::string("Bearer"));
            QVERIFY(refused->body.empty());
        }
        const auto answered =
            client.Get("/x?op=22&listid=3", {{"Authorization", "Bearer s3cret-of-this-run"}});
        QVERIFY(answered);
        QCOMPARE(answered->status, 200);
        QCOMPARE(Titles(Entries(answered->body)), std::vector<std::string>{"x"});
    }

    // A hard link to a file outside the library is not served, whether it was there at the
    // scan or made afterwards; a file of the library alone is.
    void hardLinksOutOfTheLibrary() {
        const fs::path outside = library_.parent_path() / "secret.mp3";
        WriteFile(outside, "secret");
        fs::create_hard_link(outside, library_ / "linked.mp3");
        Song("own");
        Song("shared");
        Service service(Arguments());
        QCOMPARE(service.Ready(), 3);
        const int port = service.Port();
        QCOMPARE(Fetch(port, MediaOf(port, "own")).status, 200);
        QCOMPARE(Fetch(port, MediaOf(port, "shared")).status, 200);
        const Got linked = Fetch(port, MediaOf(port, "linked"));
        QCOMPARE(linked.status, 404);
        QVERIFY(linked.body.find("secret") == std::string::npos);

        const std::string shared = MediaOf(port, "shared");
        fs::create_hard_link(library_ / "shared.mp3", library_.parent_path() / "copy.mp3");
        QCOMPARE(Fetch(port, shared).status, 404);
        QTRY_COMPARE_WITH_TIMEOUT(Fetch(port, MediaOf(port, "shared")).status, 404, kWaitMs);
    }
};

QTEST_GUILESS_MAIN(TestCatalogueIndex)
#include "test_catalogue_index.moc"
