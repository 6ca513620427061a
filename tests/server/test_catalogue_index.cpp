// The service's kept index, over real files with the real executable: the lines it prints,
// ids kept across restarts, changes followed while running, a damaged index file, the token
// and hard links.
#include <httplib.h>
#include <unistd.h>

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
    const QList<QByteArray>& lines() const { return lines_; }
    QProcess& process() { return process_; }

  private:
    QProcess process_;
    QList<QByteArray> lines_;
};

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

}  // namespace

class TestCatalogueIndex : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    fs::path library_;
    QString database_;

    QStringList Arguments() const {
        return {"--library", QString::fromStdString(library_.string()), "--database", database_};
    }
    void Song(const std::string& name) { WriteFile(library_ / (name + ".mp3"), name); }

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
