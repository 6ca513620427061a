// The catalogue service facing hostile or careless clients and odd libraries, run for real on
// 127.0.0.1: slow and flooding request heads, idle kept-alive connections, request bodies and
// malformed heads, amplifying or malformed byte ranges, '?', '$' and other punctuation in titles,
// links leading out of the library, a second service on a port in use and stop signals.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "catalogue.h"
#include "http_server.h"
#include "live_server.h"
#include "scan.h"
#include "service.h"
#include "service_process.h"
#include "service_requests.h"
#include "support/audio_files.h"
#include "support/files.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

const std::string kSecret = "TOP-SECRET-CONTENT";

// A raw client connection, for heads no well-behaved client library would send.
class RawClient {
  public:
    explicit RawClient(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~RawClient() { ::close(fd_); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return connected_; }
    bool send(const std::string& bytes) {
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }
    // Everything the service sends until it closes the connection, or until `limit` passes.
    std::string readUntilClosed(std::chrono::milliseconds limit) {
        std::string got;
        const auto until = Clock::now() + limit;
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            pollfd p{fd_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
            char buffer[4096];
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) {
                closed_ = true;
                break;
            }
            got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    }
    bool closed() const { return closed_; }
    // One whole answer with a Content-Length body; empty when none comes within 5 s.
    std::string readAnswer() {
        while (pending_.find("\r\n\r\n") == std::string::npos) {
            if (!more()) return {};
        }
        const size_t headEnd = pending_.find("\r\n\r\n") + 4;
        const size_t at = pending_.find("Content-Length: ");
        if (at == std::string::npos || at > headEnd) return {};
        const size_t length = std::stoul(pending_.substr(at + 16));
        while (pending_.size() < headEnd + length) {
            if (!more()) return {};
        }
        std::string answer = pending_.substr(0, headEnd + length);
        pending_.erase(0, headEnd + length);
        return answer;
    }

  private:
    bool more() {
        const std::string got = readUntilData(std::chrono::seconds(5));
        pending_ += got;
        return !got.empty();
    }
    std::string readUntilData(std::chrono::milliseconds limit) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0) return {};
        char buffer[4096];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
    }

    int fd_;
    bool connected_ = false;
    bool closed_ = false;
    std::string pending_;
};

std::string StatusLine(const std::string& answer) {
    return answer.substr(0, answer.find("\r\n"));
}

// The status codes of the answers in `bytes`, in order.
QStringList Statuses(const std::string& bytes) {
    QStringList statuses;
    for (size_t at = bytes.find("HTTP/1.1 "); at != std::string::npos;
         at = bytes.find("HTTP/1.1 ", at + 1)) {
        statuses << QString::fromStdString(bytes.substr(at + 9, 3));
    }
    return statuses;
}

std::string Headers(int lines, size_t lineBytes) {
    std::string head;
    for (int i = 0; i < lines; ++i)
        head += "X-Pad-" + std::to_string(i) + ": " + std::string(lineBytes, 'a') + "\r\n";
    return head;
}

}  // namespace

class TestServiceHostile : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir dir_;
    fs::path library_;
    std::string song_;  // the bytes of the one real song
    std::unique_ptr<LiveServer> server_;

    Got locate(int port, const std::string& title, const std::string& singer) const {
        return Fetch(
            port, "/x?op=12&count=1&mtype=2&title=" + Wire(title + "$$" + singer) + kLocationTail);
    }

  private slots:
    void initTestCase() {
        // Hundreds of connections, both of their ends in this process.
        rlimit files{};
        QCOMPARE(getrlimit(RLIMIT_NOFILE, &files), 0);
        files.rlim_cur = files.rlim_max;
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &files), 0);
        QVERIFY(files.rlim_cur >= 2048);
        QVERIFY(dir_.isValid());
        library_ = fs::path(dir_.path().toStdString()) / "library";
        fs::create_directories(library_);
        WriteFile(library_ / "tone.wav", MakeSineWav(1.0));
        QVERIFY(catalogue::WriteTags(library_ / "tone.wav", "Tone", "Singer", "Rock", 2001));
        song_ = ReadFile(library_ / "tone.wav");
        server_ = std::make_unique<LiveServer>(library_);
        QVERIFY(server_->listening());
    }

    void cleanupTestCase() { server_.reset(); }

    // Connections that never finish their head hold a thread each, not the whole service.
    void slowClientsDoNotStarveOthers() {
        std::vector<std::unique_ptr<RawClient>> slow;
        for (int i = 0; i < 200; ++i) {
            slow.push_back(std::make_unique<RawClient>(server_->port()));
            QVERIFY(slow.back()->connected());
            QVERIFY(slow.back()->send("GET / HTTP/1.1\r\nX-Slow: 1\r\n"));
        }
        // Answered well before the slow ones reach their head deadline (5 s) and free a thread;
        // how fast is measured by bench/service_probe.py slow.
        httplib::Client client("127.0.0.1", server_->port());
        client.set_read_timeout(3);
        const auto res = client.Get("/x?op=22&listid=3");
        QVERIFY(res);
        QCOMPARE(res->status, 200);
        QVERIFY(res->body.find("Tone$$Singer") != std::string::npos);
    }

    // One connection carries many requests (httplib alone closed it after five), each head
    // under its own deadline and size limits.
    void keptAliveConnectionServesManyRequests() {
        RawClient client(server_->port());
        for (int i = 0; i < 50; ++i) {
            QVERIFY(client.send("GET /x?op=22&listid=3 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
            const std::string answer = client.readAnswer();
            QCOMPARE(StatusLine(answer), std::string("HTTP/1.1 200 OK"));
            QVERIFY(answer.find("Tone$$Singer") != std::string::npos);
            // What it announces is what it applies.
            QVERIFY(answer.find("\r\nKeep-Alive: timeout=5, max=1000\r\n") != std::string::npos);
        }
        QVERIFY(!client.closed());
    }

    // A kept-alive connection waiting for its next request holds no worker: with more of them
    // open than there are workers, a new client is still answered at once.
    void idleKeptAliveConnectionsHoldNoWorker() {
        catalogue::ConnectionLimits limits;
        limits.keepAliveIdle = std::chrono::seconds(60);
        LiveServer server(library_, limits);
        std::vector<std::unique_ptr<RawClient>> idle;
        for (size_t i = 0; i < catalogue::HttpServer::kMaxThreads + 100; ++i) {
            idle.push_back(std::make_unique<RawClient>(server.port()));
            QVERIFY(idle.back()->connected());
            QVERIFY(idle.back()->send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
        }
        httplib::Client client("127.0.0.1", server.port());
        client.set_read_timeout(10);
        const auto res = client.Get("/x?op=22&listid=3");
        QVERIFY(res);
        QCOMPARE(res->status, 200);
        QVERIFY(res->body.find("Tone$$Singer") != std::string::npos);
        // The idle ones were answered too, and are still kept alive.
        QCOMPARE(StatusLine(idle.back()->readAnswer()), std::string("HTTP/1.1 200 OK"));
        QVERIFY(idle.back()->send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
        QCOMPARE(StatusLine(idle.back()->readAnswer()), std::string("HTTP/1.1 200 OK"));
    }

    // An idle kept-alive connection is closed after its time, and not before it.
    void idleKeptAliveConnectionCloses() {
        catalogue::ConnectionLimits limits;
        limits.keepAliveIdle = std::chrono::milliseconds(300);
        LiveServer server(library_, limits);
        RawClient client(server.port());
        QVERIFY(client.send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
        QCOMPARE(StatusLine(client.readAnswer()), std::string("HTTP/1.1 200 OK"));
        const auto start = Clock::now();
        client.readUntilClosed(std::chrono::seconds(10));
        QVERIFY(client.closed());
        QVERIFY(Clock::now() - start >= std::chrono::milliseconds(250));
    }

    void requestBodies_data() {
        QTest::addColumn<QByteArray>("head");  // before the empty line, followed by `body`
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("statuses");
        const QByteArray hidden = "GET /x?op=22&listid=3 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        const QByteArray length = "Content-Length: " + QByteArray::number(hidden.size()) + "\r\n";
        const QByteArray chunked =
            QByteArray::number(hidden.size(), 16) + "\r\n" + hidden + "\r\n0\r\n\r\n";
        QTest::newRow("small body, read and dropped")
            << length << hidden << QStringList{"200", "200"};
        QTest::newRow("the same length twice")
            << length + length << hidden << QStringList{"200", "200"};
        QTest::newRow("two different lengths") << length + "Content-Length: 5\r\n"
                                               << hidden << QStringList{"400"};
        QTest::newRow("chunked body")
            << QByteArray("Transfer-Encoding: chunked\r\n") << chunked << QStringList{"400"};
        QTest::newRow("length and chunked") << length + "Transfer-Encoding: chunked\r\n"
                                            << hidden << QStringList{"400"};
        QTest::newRow("length not a number")
            << QByteArray("Content-Length: 4x\r\n") << hidden << QStringList{"400"};
        QTest::newRow("body too long to drop")
            << QByteArray("Content-Length: 100000000\r\n") << hidden << QStringList{"400"};
    }

    // A body is never read as a further request: a small one of certain length is dropped,
    // any other is refused with the connection.
    void requestBodies() {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, body);
        QFETCH(QStringList, statuses);
        RawClient client(server_->port());
        QVERIFY(client.send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n" + head.toStdString() + "\r\n" +
                            body.toStdString() +
                            "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
        const std::string answers = client.readUntilClosed(std::chrono::seconds(10));
        QVERIFY(client.closed());
        QCOMPARE(Statuses(answers), statuses);
        QVERIFY(answers.find("Tone$$Singer") == std::string::npos);
    }

    void malformedHeads_data() {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QString>("status");
        const QByteArray more = "A: 1\r\nB: 2\r\nC: 3\r\nD: 4\r\n\r\n";
        QTest::newRow("malformed request line") << "NONSENSE\r\n" + more << "400";
        QTest::newRow("header line over 8 KiB")
            << "GET / HTTP/1.1\r\nX-Long: " + QByteArray(9000, 'a') + "\r\n" + more << "400";
        QTest::newRow("request line over 8 KiB")
            << "GET /" + QByteArray(9000, 'a') + " HTTP/1.1\r\n" + more << "414";
    }

    // A head that cannot be served is answered once, and the connection ends at once.
    void malformedHeads() {
        QFETCH(QByteArray, head);
        QFETCH(QString, status);
        RawClient client(server_->port());
        QVERIFY(client.send(head.toStdString()));
        // Well within the kept-alive idle time (5 s).
        const std::string answers = client.readUntilClosed(std::chrono::seconds(3));
        QVERIFY(client.closed());
        QCOMPARE(Statuses(answers), QStringList{status});
        QVERIFY(answers.find("Connection: close\r\n") != std::string::npos);
    }

    // A head that trickles in is cut off at its deadline however steadily it arrives.
    void headMustArriveInTime() {
        catalogue::ConnectionLimits limits;
        limits.headDeadline = std::chrono::milliseconds(500);
        LiveServer server(library_, limits);
        RawClient client(server.port());
        QVERIFY(client.send("GET / HTTP/1.1\r\n"));
        const auto start = Clock::now();
        std::string answer;
        while (!client.closed() && Clock::now() - start < std::chrono::seconds(10)) {
            client.send("X-Slow: 1\r\n");
            answer += client.readUntilClosed(std::chrono::milliseconds(100));
        }
        QVERIFY2(client.closed(), answer.c_str());
        QCOMPARE(StatusLine(answer), std::string("HTTP/1.1 408 Request Timeout"));
        QVERIFY(Clock::now() - start >= std::chrono::milliseconds(500));
    }

    void headSize_data() {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("lineBytes");
        QTest::addColumn<QString>("status");
        QTest::newRow("100 header lines") << 99 << 10 << "HTTP/1.1 200 OK";
        QTest::newRow("101 header lines")
            << 100 << 10 << "HTTP/1.1 431 Request Header Fields Too Large";
        QTest::newRow("a million header lines")
            << 1000000 << 4 << "HTTP/1.1 431 Request Header Fields Too Large";
        QTest::newRow("60 KiB head") << 60 << 1000 << "HTTP/1.1 200 OK";
        QTest::newRow("70 KiB head")
            << 70 << 1000 << "HTTP/1.1 431 Request Header Fields Too Large";
    }

    // The head is limited in lines (the Host line counts) and bytes.
    void headSize() {
        QFETCH(int, lines);
        QFETCH(int, lineBytes);
        QFETCH(QString, status);
        const std::string head = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                                 Headers(lines, static_cast<size_t>(lineBytes)) + "\r\n";
        RawClient client(server_->port());
        // A flood is sent only until the service has answered and stopped reading.
        for (size_t at = 0; at < head.size() && client.send(head.substr(at, 64 * 1024));
             at += 64 * 1024) {
        }
        const std::string answer = client.readUntilClosed(std::chrono::seconds(10));
        QCOMPARE(QString::fromStdString(StatusLine(answer)), status);
        // The service still answers everybody else.
        QCOMPARE(Fetch(server_->port(), "/").status, 200);
    }

    void ranges_data() {
        QTest::addColumn<QString>("range");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("contentRange");  // for a single part
        QTest::addColumn<int>("parts");
        const int last = static_cast<int>(song_.size()) - 1;
        const QString whole = QString("bytes 0-%1/%2").arg(last).arg(song_.size());
        QStringList many;
        for (int i = 0; i < 2700; ++i) many << "0-";
        QTest::newRow("2,700 overlapping parts") << "bytes=" + many.join(',') << 206 << whole << 1;
        QTest::newRow("overlapping")
            << "bytes=0-9,5-19" << 206 << QString("bytes 0-19/%1").arg(song_.size()) << 1;
        QTest::newRow("adjacent, out of order")
            << "bytes=10-19,0-9" << 206 << QString("bytes 0-19/%1").arg(song_.size()) << 1;
        QTest::newRow("suffix within a part") << "bytes=0-,-100" << 206 << whole << 1;
        QStringList sixteen, seventeen;
        for (int i = 0; i < 17; ++i) (i < 16 ? sixteen : seventeen) << QString("%1-%1").arg(i * 2);
        seventeen = sixteen + seventeen;
        QTest::newRow("16 separate parts")
            << "bytes=" + sixteen.join(',') << 206 << QString() << 16;
        QTest::newRow("17 separate parts")
            << "bytes=" + seventeen.join(',') << 200 << QString() << 0;
        QTest::newRow("beyond the end")
            << QString("bytes=%1-").arg(song_.size()) << 416 << QString() << 0;
        QTest::newRow("two separate parts") << "bytes=0-9,20-29" << 206 << QString() << 2;
        // A Range that does not parse is ignored, as HTTP says.
        QTest::newRow("unknown unit") << "items=0-10" << 200 << QString() << 0;
        QTest::newRow("not numbers") << "bytes=abc" << 200 << QString() << 0;
        QTest::newRow("last before first") << "bytes=9-0" << 200 << QString() << 0;
        QTest::newRow("number too large")
            << "bytes=99999999999999999999999-" << 200 << QString() << 0;
    }

    // Parts are merged and capped: the answer never holds more than the file and its framing.
    void ranges() {
        QFETCH(QString, range);
        QFETCH(int, status);
        QFETCH(QString, contentRange);
        QFETCH(int, parts);
        const Got location = locate(server_->port(), "Tone", "Singer");
        const std::string address = TextBetween(location.body, "<encode>", "</encode>");
        const std::string path = address.substr(address.find("/m/"));
        httplib::Client client("127.0.0.1", server_->port());
        auto res = client.Get(path, {{"Range", range.toStdString()}});
        QVERIFY(res);
        QCOMPARE(res->status, status);
        if (status == 200) QCOMPARE(res->body, song_);
        if (!contentRange.isEmpty()) {
            QCOMPARE(QString::fromStdString(res->get_header_value("Content-Range")), contentRange);
        }
        if (parts > 1) {
            // Each part is framed by the announced boundary and names the file's length.
            const std::string type = res->get_header_value("Content-Type");
            const std::string boundary = type.substr(type.find("boundary=") + 9);
            QVERIFY(res->body.rfind("--" + boundary + "\r\n", 0) == 0);
            QVERIFY(res->body.find("\r\n--" + boundary + "--\r\n") != std::string::npos);
            size_t count = 0;
            for (size_t at = res->body.find("Content-Range:"); at != std::string::npos;
                 at = res->body.find("Content-Range:", at + 1)) {
                const std::string line = res->body.substr(at, res->body.find("\r\n", at) - at);
                QCOMPARE(line.substr(line.find('/') + 1), std::to_string(song_.size()));
                ++count;
            }
            QCOMPARE(count, static_cast<size_t>(parts));
        }
        QVERIFY(res->body.size() <= song_.size() + 16 * 200);
    }

    // Text answers are not cut into parts, which could repeat them many times over.
    void rangesOfTextAnswersAreIgnored() {
        httplib::Client client("127.0.0.1", server_->port());
        const auto plain = client.Get("/x?op=22&listid=3");
        QVERIFY(plain);
        for (const char* range : {"bytes=0-,0-,0-,0-", "bytes=100000-", "items=0-10"}) {
            const auto ranged = client.Get("/x?op=22&listid=3", {{"Range", range}});
            QVERIFY(ranged);
            QCOMPARE(ranged->status, 200);
            QCOMPARE(ranged->body, plain->body);
        }
    }

    void songLocation_data() {
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<bool>("found");
        QTest::newRow("title and singer") << QByteArray("Tone$$Singer") << true;
        QTest::newRow("case folded") << QByteArray("tONE$$sINGER") << true;
        QTest::newRow("title alone") << QByteArray("Tone$$") << true;
        QTest::newRow("'$' before the title") << QByteArray("$$Tone$$Singer") << false;
        QTest::newRow("'$' in the singer") << QByteArray("Tone$$$Singer") << false;
        QTest::newRow("'$' after the singer") << QByteArray("Tone$$Singer$$") << false;
        QTest::newRow("a single '$'") << QByteArray("Tone$Singer") << false;
        // Each '$' once tried as the split made this cost the square of its length.
        QTest::newRow("a million '$'") << QByteArray(1 << 20, '$') << false;
        QTest::newRow("a million '$' after the song")
            << "Tone$$Singer" + QByteArray(1 << 20, '$') << false;
    }

    // A song query is split at its first "$$" alone, since no listed title holds '$'.
    void songLocation() {
        QFETCH(QByteArray, query);
        QFETCH(bool, found);
        catalogue::SongRecord tone;
        tone.title = "Tone";
        tone.singer = "Singer";
        tone.file = "/music/tone.mp3";
        const catalogue::Catalogue index({tone});
        const catalogue::Song* song = index.Locate(query.toStdString());
        QCOMPARE(song != nullptr, found);
        if (found) QCOMPARE(song->title, std::string("Tone"));
    }

    // Every title and singer the service lists is found again from the listed text, sent the
    // way the client sends it: with every ASCII punctuation character, a literal escape, and in
    // names made from untagged file names.
    void everyListedSongIsLocatable() {
        const std::string punctuation = "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";
        std::vector<catalogue::SongRecord> records;
        auto add = [&](std::string title, std::string singer) {
            catalogue::SongRecord r;
            r.title = std::move(title);
            r.singer = std::move(singer);
            r.file = "/music/" + std::to_string(records.size()) + ".mp3";
            records.push_back(std::move(r));
        };
        for (const char c : punctuation) {
            add(std::string("a") + c + "b", std::string("s") + c);
            add(std::string(1, c), "");
            add(std::string("x") + c + c + "y" + c, std::string(1, c) + "z");
        }
        for (const char* text : {"%41", "50%", "a%20b", "a?b?c", "q&title=x", "%%", "%zz", "a+b"}) {
            add(text, text);
            add(text, "");
        }
        catalogue::CatalogueService service(
            std::make_shared<catalogue::Catalogue>(std::move(records)), "127.0.0.1:1");
        const auto listed = Entries(service.Handle("GET", "/x?op=22&listid=3", "").body);
        QVERIFY(listed.size() >= punctuation.size() * 3);
        for (const auto& [title, singer] : listed) {
            const auto reply = service.Handle(
                "GET",
                "/x?op=12&count=1&mtype=2&title=" + Wire(title + "$$" + singer) + kLocationTail,
                "");
            QVERIFY2(reply.body.find("<encode>") != std::string::npos,
                     (title + "$$" + singer).c_str());
        }

        // Untagged files over HTTP: the title is the file name, '?' and all.
        const fs::path named = fs::path(dir_.path().toStdString()) / "named";
        fs::create_directories(named);
        std::vector<std::string> stems;
        for (const char c : punctuation) {
            if (c != '/') stems.push_back(std::string("n") + c + "m" + c);
        }
        stems.insert(stems.end(), {"x%41y", "why?", "a?b?c", "100%"});
        for (const auto& stem : stems) WriteFile(named / (stem + ".mp3"), "");
        LiveServer server(named);
        const auto entries = Entries(Fetch(server.port(), "/x?op=22&listid=3").body);
        QCOMPARE(entries.size(), stems.size());
        for (const auto& [title, singer] : entries) {
            const Got got = locate(server.port(), title, singer);
            QCOMPARE(got.status, 200);
            QVERIFY2(got.body.find("<encode>") != std::string::npos, title.c_str());
        }
        const Got search = Fetch(server.port(), "/x?op=7&mode=1&count=1&title=" + Wire("a?b"));
        QCOMPARE(search.status, 200);
        QVERIFY(search.body.find("<name>a?b?c$$</name>") != std::string::npos);
    }

    // Links inside the library that lead out of it are neither listed nor served.
    void linksOutOfTheLibrary() {
        const fs::path base = fs::path(dir_.path().toStdString()) / "links";
        const fs::path library = base / "library";
        fs::create_directories(library);
        WriteFile(base / "passwd", kSecret);
        WriteFile(library / "inside.wav", MakeSineWav(0.2));
        fs::create_symlink(base / "passwd", library / "passwd.mp3");
        fs::create_symlink(base / "passwd", library / "inside.lrc");
        fs::create_symlink(library / "inside.wav", library / "alias.wav");  // stays inside

        std::vector<fs::path> outside;
        const auto records = catalogue::ScanLibrary(library, &outside);
        QCOMPARE(records.size(), size_t(2));
        for (const auto& r : records) QVERIFY(r.lyrics.empty());
        QCOMPARE(outside.size(), size_t(2));  // the song link and the lyrics link

        LiveServer server(library);
        const auto entries = Entries(Fetch(server.port(), "/x?op=22&listid=3").body);
        QCOMPARE(entries.size(), size_t(2));
        // A file turned into a link after the scan is not served either.
        const Got location = locate(server.port(), "inside", "");
        const std::string address = TextBetween(location.body, "<encode>", "</encode>");
        QVERIFY(!address.empty());
        const std::string path = address.substr(address.find("/m/"));
        QCOMPARE(Fetch(server.port(), path).status, 200);
        fs::remove(library / "inside.wav");
        fs::create_symlink(base / "passwd", library / "inside.wav");
        const Got got = Fetch(server.port(), path);
        QCOMPARE(got.status, 404);
        QVERIFY(got.body.find(kSecret) == std::string::npos);
    }

    // A second service on a port in use fails at once and says why.
    void portInUseIsRefused() {
        catalogue::HttpServer second;
        errno = 0;
        QCOMPARE(second.Bind("127.0.0.1", server_->port()), -1);
        QCOMPARE(errno, EADDRINUSE);

        QProcess process;
        process.start(CATALOGUE_BINARY, {"--library", QString::fromStdString(library_.string()),
                                         "--listen", QString("127.0.0.1:%1").arg(server_->port())});
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 1);
        QVERIFY(process.readAllStandardError().contains("the port is in use by another program"));
    }

    void stopSignals_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }

    // The executable ends cleanly on every signal that asks a service to stop.
    void stopSignals() {
        QFETCH(int, signal);
        QProcess process;
        QByteArray out;
        const int port = StartServiceProcess(process, library_, out);
        QVERIFY2(port > 0, out.constData());
        // Answering, so it is past its start.
        QCOMPARE(Fetch(port, "/").status, 200);
        QCOMPARE(::kill(static_cast<pid_t>(process.processId()), signal), 0);
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestServiceHostile)
#include "test_service_hostile.moc"
