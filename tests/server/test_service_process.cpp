// The service's executable over real files: it stops at every moment of its start and of a
// first scan, passes over large files that are not audio, decodes lyrics with stray bytes,
// names itself in every answer and tells a song's path only to the client holding its secret.
#include <fcntl.h>
#include <httplib.h>
#include <signal.h>
#include <unistd.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <filesystem>
#include <functional>
#include <string>

#include "service.h"
#include "support/service_library.h"
#include "text.h"

namespace fs = std::filesystem;

namespace {

// A stopped service is gone within this time, whatever it was doing.
constexpr int kStopMs = 1000;
constexpr const char* kSecret = "0123456789abcdef";

// GB18030 lyrics with two bytes that decode as nothing (0xFF and 0x80), and a UTF-8 file with
// one; both must keep every character around the stray bytes.
constexpr const char* kGbStray =
    "[00:01.00]\xC4\xE3\xBA\xC3\xFF\xCA\xC0\xBD\xE7\n[00:02.00]\xB8\xE8\xB4\xCA\x80!\n";
constexpr const char* kGbClean = "[00:01.00]\xC4\xE3\xBA\xC3\xCA\xC0\xBD\xE7\n";
constexpr const char* kUtf8Stray = "[00:01.00]你好\xFF世界\n";
constexpr const char* kUtf8Bom = "\xEF\xBB\xBF[00:01.00]你好世界\n";

const LibrarySong kSongs[] = {
    {"river.wav", "Lan Yue", "Mo Qi", "Folk", 2001, kGbStray},
    {"sub/clean.wav", "Clean", "Mo Qi", "Folk", 2002, kGbClean},
    {"sub/stray.wav", "Stray", "Lin Yu", "Pop", 1999, kUtf8Stray},
    {"bom.wav", "Bom", "Lin Yu", "Pop", 1998, kUtf8Bom},
};

// The service started over `library` on a free loopback port with a first scan of its own.
class Service {
  public:
    Service(const fs::path& library, const fs::path& database, QStringList more = {},
            std::function<void()> inChild = {}) {
        if (inChild) process.setChildProcessModifier(inChild);
        process.start(
            CATALOGUE_BINARY,
            QStringList{"--library", QString::fromStdString(library.string()), "--listen",
                        "127.0.0.1:0", "--database", QString::fromStdString(database.string())} +
                more);
    }
    ~Service() {
        if (process.state() == QProcess::NotRunning) return;
        process.kill();
        process.waitForFinished(kServiceTimeout);
    }

    // Waits for the line that begins with `word`; false when none comes.
    bool WaitFor(const QByteArray& word) {
        while (true) {
            while (process.canReadLine()) {
                const QByteArray line = process.readLine();
                if (line.startsWith("listening 127.0.0.1:"))
                    port = line.trimmed().split(':').last().toInt();
                if (line.startsWith(word + " ")) return true;
            }
            if (!process.waitForReadyRead(kServiceTimeout)) return false;
        }
    }
    bool Stop() {
        return ::kill(static_cast<pid_t>(process.processId()), SIGTERM) == 0 &&
               process.waitForFinished(kStopMs);
    }
    httplib::Result Get(const std::string& target, httplib::Headers headers = {}) {
        httplib::Client client("127.0.0.1", port);
        client.set_url_encode(false);
        client.set_connection_timeout(5);
        client.set_read_timeout(20);
        return client.Get(target, headers);
    }

    QProcess process;
    int port = 0;
};

std::string LocationTarget(const std::string& title, const std::string& singer) {
    return "/x?op=12&count=1&mtype=2&title=" + catalogue::PercentEncodeSegment(title) + "$$" +
           catalogue::PercentEncodeSegment(singer) + "$$$$&listenreelect=0";
}

std::string Between(const std::string& text, const std::string& open, const std::string& close) {
    const size_t from = text.find(open);
    if (from == std::string::npos) return {};
    const size_t to = text.find(close, from + open.size());
    return to == std::string::npos ? std::string()
                                   : text.substr(from + open.size(), to - from - open.size());
}

}  // namespace

class TestServiceProcess : public QObject {
    Q_OBJECT

    QTemporaryDir scratch_;
    fs::path library_, huge_;
    int databases_ = 0;

    // A database of its own, so that every start scans the folder first.
    fs::path NewDatabase() {
        return fs::path(
            scratch_.filePath(QString("index-%1.sqlite").arg(++databases_)).toStdString());
    }

  private slots:
    void initTestCase() {
        QVERIFY(scratch_.isValid());
        library_ = fs::path(scratch_.filePath("library").toStdString());
        QVERIFY(WriteLibrary(library_, kSongs));
        // Files named as audio that are not, as large as a film: sparse, they take no room.
        huge_ = fs::path(scratch_.filePath("huge").toStdString());
        QVERIFY(WriteLibrary(huge_, std::vector<LibrarySong>{kSongs[0]}));
        for (const char* name : {"film.mp3", "disk.flac", "backup.ogg"}) {
            WriteFile(huge_ / name, "");
            fs::resize_file(huge_ / name, 4ull << 30);
        }
    }

    void stopsAtEveryMomentOfItsStart_data() {
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<bool>("huge");
        QTest::newRow("at once") << QByteArray() << false;
        // The moment the server begins to listen is short: try it again and again.
        for (int i = 1; i <= 12; ++i)
            QTest::addRow("after listening, %d", i) << QByteArray("listening") << false;
        QTest::newRow("after progress") << QByteArray("progress") << false;
        QTest::newRow("after ready") << QByteArray("ready") << false;
        QTest::newRow("mid-scan over huge files") << QByteArray("progress") << true;
    }
    void stopsAtEveryMomentOfItsStart() {
        QFETCH(QByteArray, after);
        QFETCH(bool, huge);
        Service service(huge ? huge_ : library_, NewDatabase());
        QVERIFY(service.process.waitForStarted(kServiceTimeout));
        if (!after.isEmpty()) QVERIFY(service.WaitFor(after));
        QVERIFY2(service.Stop(), "the service did not stop within a second");
        // Asked at once, the signal may come before the service takes it: it ends by it then.
        if (!after.isEmpty()) {
            QCOMPARE(service.process.exitStatus(), QProcess::NormalExit);
            QCOMPARE(service.process.exitCode(), 0);
        }
    }

    // Huge files that are not audio are listed under their names without being read through.
    void hugeFilesThatAreNotAudio() {
        Service service(huge_, NewDatabase());
        QVERIFY(service.WaitFor("ready"));
        const auto chart = service.Get("/x?op=22&listid=3");
        QVERIFY(chart);
        for (const char* entry : {"<name>Lan Yue$$Mo Qi</name>", "<name>film$$</name>",
                                  "<name>disk$$</name>", "<name>backup$$</name>"})
            QVERIFY2(chart->body.find(entry) != std::string::npos, entry);
        QVERIFY(service.Stop());
    }

    void lyricsWithStrayBytes_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("singer");
        QTest::addColumn<QString>("lyrics");
        QTest::newRow("GB18030, two stray bytes")
            << "Lan Yue"
            << "Mo Qi"
            << "[00:01.00]你好\uFFFD世界\n[00:02.00]歌词\uFFFD!\n";
        QTest::newRow("GB18030") << "Clean"
                                 << "Mo Qi"
                                 << "[00:01.00]你好世界\n";
        QTest::newRow("UTF-8, one stray byte") << "Stray"
                                               << "Lin Yu"
                                               << "[00:01.00]你好\uFFFD世界\n";
        QTest::newRow("UTF-8 with a byte-order mark") << "Bom"
                                                      << "Lin Yu"
                                                      << "[00:01.00]你好世界\n";
    }
    void lyricsWithStrayBytes() {
        QFETCH(QString, title);
        QFETCH(QString, singer);
        QFETCH(QString, lyrics);
        Service service(library_, NewDatabase());
        QVERIFY(service.WaitFor("ready"));
        const auto location =
            service.Get(LocationTarget(title.toStdString(), singer.toStdString()));
        QVERIFY(location);
        const std::string id = Between(location->body, "<lrcid>", "</lrcid>");
        QVERIFY(id != "" && id != "0");
        const auto got =
            service.Get("/bdlrc/" + std::to_string(std::stoul(id) / 100) + "/" + id + ".lrc");
        QVERIFY(got);
        QCOMPARE(got->status, 200);
        QCOMPARE(QString::fromStdString(got->body), lyrics);
    }

    // Whatever it answers, to anyone, the service says what it is.
    void namesItselfInEveryAnswer_data() {
        QTest::addColumn<bool>("token");
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("status");
        QTest::newRow("front page") << false << "/" << 200;
        QTest::newRow("chart") << false << "/x?op=22&listid=1" << 200;
        QTest::newRow("unknown address") << false << "/index.html" << 404;
        QTest::newRow("without the secret") << true << "/" << 401;
    }
    void namesItselfInEveryAnswer() {
        QFETCH(bool, token);
        QFETCH(QString, target);
        QFETCH(int, status);
        const QString tokenFile = scratch_.filePath("token");
        WriteFile(tokenFile, std::string(kSecret) + "\n");
        Service service(library_, NewDatabase(),
                        token ? QStringList{"--token-file", tokenFile} : QStringList{});
        QVERIFY(service.WaitFor("ready"));
        const auto got = service.Get(target.toStdString());
        QVERIFY(got);
        QCOMPARE(got->status, status);
        QCOMPARE(got->get_header_value("Server"), std::string(catalogue::kServerName));
    }

    // The client holding the secret (handed over in a pipe) learns where a song lies; the
    // answer's other bytes are those everybody gets.
    void tellsThePathOnlyToTheTokenHolder() {
        int pipe[2];
        QCOMPARE(::pipe2(pipe, O_CLOEXEC), 0);
        const std::string line = std::string(kSecret) + "\n";
        QCOMPARE(::write(pipe[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
        ::close(pipe[1]);
        const int secretFd = pipe[0];
        // The descriptor is the service's alone: no other child of the test inherits it.
        Service own(library_, NewDatabase(), {"--token-fd", QString::number(secretFd)},
                    [secretFd] { fcntl(secretFd, F_SETFD, 0); });
        Service plain(library_, NewDatabase());
        QVERIFY(own.WaitFor("ready"));
        ::close(secretFd);
        QVERIFY(plain.WaitFor("ready"));

        const httplib::Headers host{{"Host", "catalogue.test:1"}};
        auto withSecret = host;
        withSecret.emplace("Authorization", std::string("Bearer ") + kSecret);
        const auto holder = own.Get(LocationTarget("Lan Yue", "Mo Qi"), withSecret);
        const auto other = plain.Get(LocationTarget("Lan Yue", "Mo Qi"), host);
        QVERIFY(holder && other);
        QVERIFY(other->body.find("<encode>") != std::string::npos);
        const std::string path = (fs::canonical(library_) / "river.wav").string();
        QCOMPARE(holder->body,
                 other->body + "<path>" + catalogue::PercentEncodeSegment(path) + "</path>\r\n");
        QVERIFY(other->body.find("<path>") == std::string::npos);

        auto wrongSecret = host;
        wrongSecret.emplace("Authorization", "Bearer not-the-secret");
        const auto refused = own.Get(LocationTarget("Lan Yue", "Mo Qi"), wrongSecret);
        QVERIFY(refused);
        QCOMPARE(refused->status, 401);
        QVERIFY(refused->body.empty());
    }
};

QTEST_GUILESS_MAIN(TestServiceProcess)
#include "test_service_process.moc"
