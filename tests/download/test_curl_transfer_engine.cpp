/*
 * Tests the curl transfer engine end to end. Each case starts a task that copies a source to a
 * file in a temporary folder, collects the engine's events in an EventLog as they arrive from its
 * worker thread, waits for the end event, and then checks the sequence of events, the bytes
 * received and what is left on disk. Sources are routes on an HttpFixture for good and broken
 * answers, a RawServer that writes fixed bytes on a bare socket, or addresses with nothing behind
 * them. In every summary the tests expect, an end of "4:0" is a completed copy, "4:1" a stop and
 * "4:2" a failure. Stops and failures must leave no partial file and must leave an existing target
 * as it was.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "download/curl_transfer_engine.h"
#include "support/files.h"
// httplib 0.11.4 has no wait_until_ready(); its bind_to_any_port() already listens, so a
// connection made before the server thread runs waits in the backlog.
#define wait_until_ready is_running
#include "support/http_fixture.h"
#undef wait_until_ready
#include "support/tmpfs_mount.h"

namespace {

using namespace std::chrono_literals;

// kEndTimeout bounds every wait on events. kSlowRate is the /slow route's rate in bytes per
// second, so slow_ (10 × kSlowRate) takes about ten seconds to serve, which leaves time to act
// while it is still running.
constexpr auto kEndTimeout = 20s;
constexpr long kSlowRate = 200 * 1024;

// Short limits so that sources that stall fail within a second or two.
CurlTransferLimits TestLimits() {
    // A rate below one byte per second, held for one second, fails the transfer, so stalling raw
    // servers end a row in about a second.
    CurlTransferLimits limits;
    limits.connectTimeout = 2000ms;
    limits.lowSpeedBytesPerSecond = 1;
    limits.lowSpeedTime = 1s;
    limits.closeGrace = 300ms;
    return limits;
}

// kind is the event kind, a the outcome, b the total size.
struct Event {
    int kind;
    int a;
    int64_t b;
    int status;  // d: the HTTP status a failure ended with
};

// Collects the engine's events, which arrive on its worker thread.
class EventLog {
  public:
    TransferEventCallback Callback() {
        // Runs on the engine's worker thread. It appends under the mutex and notifies after
        // releasing it, so a woken waiter does not block on the lock at once.
        return [this](const TransferEvent& e) {
            {
                std::lock_guard lock(mutex_);
                events_.push_back({e.kind, e.outcome, e.totalSize, e.httpStatus});
            }
            changed_.notify_all();
        };
    }
    bool WaitFor(const std::function<bool(const std::vector<Event>&)>& done,
                 std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        // The predicate is checked under the lock at the start and after each notify. A false
        // return means the timeout ran out first.
        return changed_.wait_for(lock, timeout, [&] { return done(events_); });
    }
    bool WaitForEnd(std::chrono::milliseconds timeout = kEndTimeout) {
        return WaitFor(
            [](const std::vector<Event>& events) {
                // The end counts only as the last event, so a later event would make the wait go
                // on.
                return !events.empty() && events.back().kind == TransferEnded;
            },
            timeout);
    }
    bool WaitForTotal(std::chrono::milliseconds timeout = kEndTimeout) {
        return WaitFor(
            [](const std::vector<Event>& events) {
                // An end also stops the wait, so a source that fails before announcing a size
                // returns at once instead of after the whole timeout.
                for (const Event& e : events)
                    if (e.kind == TotalSizeKnown || e.kind == TransferEnded) return true;
                return false;
            },
            timeout);
    }
    std::vector<Event> Events() const {
        // Returns a copy, so Summary formats the events without holding the lock.
        std::lock_guard lock(mutex_);
        return events_;
    }
    // "3:1000 4:0" style, so that a failed comparison shows the whole sequence.
    QString Summary() const {
        QStringList parts;
        for (const Event& e : Events())
            parts << (e.kind == TotalSizeKnown ? QString("3:%1").arg(e.b)
                                               : QString("%1:%2").arg(e.kind).arg(e.a));
        return parts.join(' ');
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Event> events_;
};

// Starts copying `source` to `target`, with the events going to `log`.
void StartCopy(CurlTransferEngine& engine, const std::string& source, const QString& target,
               EventLog& log) {
    TransferTask task;
    task.sourceUrl = source;
    task.targetPath = target.toStdString();
    task.eventCallback = log.Callback();
    engine.StartTask(task);
}

// A TCP server on 127.0.0.1 that answers one connection with fixed bytes, for sources that break
// HTTP in ways a well-behaved server cannot. With answer false it listens and never accepts, so
// that connections complete but nothing ever comes back.
class RawServer {
  public:
    // Binding port 0 on loopback lets the kernel pick a free port, which getsockname reads back,
    // and any failure aborts the test. The pipe lets the destructor wake Serve. With answer false
    // no thread runs: the kernel still completes connections through the backlog, but nothing is
    // read or written.
    RawServer(std::string response, bool closeAfter, bool answer = true)
        : response_(std::move(response)), closeAfter_(closeAfter) {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listen_, 8) != 0 ||
            ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            qFatal("raw server: %s", std::strerror(errno));
        port_ = ntohs(address.sin_port);
        if (::pipe2(stop_, O_CLOEXEC) != 0) qFatal("pipe: %s", std::strerror(errno));
        if (answer) thread_ = std::thread([this] { Serve(); });
    }
    ~RawServer() {
        // Writing to the pipe before the join makes a Serve blocked in poll return, so the join
        // cannot hang.
        [[maybe_unused]] auto ignored = ::write(stop_[1], "x", 1);
        if (thread_.joinable()) thread_.join();
        ::close(listen_);
        ::close(stop_[0]);
        ::close(stop_[1]);
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/song"; }

  private:
    // Waits for fd to become readable or for the stop signal; true when fd is ready.
    bool WaitReadable(int fd) {
        // EINTR is retried. The stop signal wins even when fd is also ready. POLLHUP counts as
        // readable so that recv then sees the peer's close as 0.
        pollfd fds[2] = {{fd, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        while (::poll(fds, 2, -1) < 0)
            if (errno != EINTR) return false;
        return (fds[1].revents & POLLIN) == 0 && (fds[0].revents & (POLLIN | POLLHUP)) != 0;
    }

    void Serve() {
        // Serve handles one connection: it reads until the blank line that ends the request
        // headers, then sends the whole response. MSG_NOSIGNAL makes a closed peer give an error
        // from send instead of a SIGPIPE.
        if (!WaitReadable(listen_)) return;
        const int connection = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) return;
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos && WaitReadable(connection)) {
            const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            request.append(buffer, static_cast<size_t>(n));
        }
        size_t sent = 0;
        while (sent < response_.size()) {
            const ssize_t n =
                ::send(connection, response_.data() + sent, response_.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
        if (!closeAfter_) {
            // Hold the connection open until the client gives up or the test ends.
            while (WaitReadable(connection))
                if (::recv(connection, buffer, sizeof buffer, 0) <= 0) break;
        }
        ::close(connection);
    }

    std::string response_;
    bool closeAfter_;
    int listen_ = -1;
    int stop_[2] = {-1, -1};
    int port_ = 0;
    std::thread thread_;
};

}  // namespace

class TestCurlTransferEngine : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void cleanupTestCase();
    void completedDownload_data();
    void completedDownload();
    void failedDownloadLeavesNothing_data();
    void failedDownloadLeavesNothing();
    void stopMidTransferLeavesNothing_data();
    void stopMidTransferLeavesNothing();
    void startWhileRunningStopsTheRunningTransfer();
    void destroyWhileRunningStopsAndJoins();
    void unwritableTarget_data();
    void unwritableTarget();
    void fullDiskFails();
    void addressesThatPlayAlsoDownload_data();
    void addressesThatPlayAlsoDownload();

  private:
    // The address of a named source; raw servers it needs live in `raw`.
    std::string SourceUrl(const QString& name, std::unique_ptr<RawServer>& raw);

    HttpFixture http_;
    // The song is 3 MiB + 17 bytes: 48 full 64 KiB chunks plus a last one of 17, so the chunked
    // route's final short write is tested.
    const std::string song_ = RandomBytes(3 * 1024 * 1024 + 17, 1);
    const std::string slow_ = RandomBytes(10 * kSlowRate, 2);
};

void TestCurlTransferEngine::initTestCase() {
    // Every route is registered before http_.start(), and the one server serves all cases.
    auto& s = http_.server;
    const auto song = std::make_shared<std::string>(song_);
    s.Get("/song", [song](const httplib::Request& req, httplib::Response& res) {
        // The anonymous FTP log-in must never travel to an HTTP server as credentials.
        if (req.has_header("Authorization")) {
            res.status = 400;
            return;
        }
        res.set_content(*song, "audio/mpeg");
    });
    s.Get("/old", [](const httplib::Request&, httplib::Response& res) {
        // A redirect with a body of its own, whose length is not the song's.
        res.status = 302;
        res.set_header("Location", "/song");
        res.set_content("moved to /song", "text/plain");
    });
    s.Get("/chunked", [song](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider(
            "audio/mpeg", [song](size_t offset, httplib::DataSink& sink) {
                // Sends at most 64 KiB per call; at offset 3145728 only 17 bytes remain.
                // sink.done() follows the last write, so no call comes with offset equal to the
                // size.
                const size_t n = std::min<size_t>(64 * 1024, song->size() - offset);
                if (n > 0 && !sink.write(song->data() + offset, n)) return false;
                if (offset + n == song->size()) sink.done();
                return true;
            });
    });
    s.Get("/empty", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("", "audio/mpeg");
    });
    s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("<html>not found</html>", "text/html");
    });
    s.Get("/cut", [song](const httplib::Request&, httplib::Response& res) {
        // Announces the whole song and drops the connection halfway.
        res.set_content_provider(song->size(), "audio/mpeg",
                                 [song](size_t offset, size_t length, httplib::DataSink& sink) {
                                     // The Content-Length announces the whole song. The provider
                                     // stops writing at half and returns false there, which drops
                                     // the connection: a size event and then a failure.
                                     const size_t half = song->size() / 2;
                                     if (offset >= half) return false;
                                     return sink.write(song->data() + offset,
                                                       std::min(length, half - offset));
                                 });
    });
    s.Get("/chunked-cut", [song](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("audio/mpeg",
                                         [song](size_t offset, httplib::DataSink& sink) {
                                             // Writes 64 KiB blocks and returns false once the
                                             // offset reaches half, so the body ends without its
                                             // last chunk and no size is ever announced.
                                             if (offset >= song->size() / 2) return false;
                                             return sink.write(song->data() + offset, 64 * 1024);
                                         });
    });
    // /loop redirects to itself, so only the engine's redirect limit can end it. /to-file points
    // at a file: URL, which the rows expect to fail.
    s.Get("/loop",
          [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
    s.Get("/to-missing",
          [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/missing"); });
    s.Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("file:///etc/hostname");
    });
    http_.serveBytes("/slow", slow_, "audio/mpeg", kSlowRate);
    // Files by their name as the server decodes it, as a web server serves a music folder.
    s.Get("/named/(.*)", [](const httplib::Request& req, httplib::Response& res) {
        // Echoes the path piece as the server decoded it, so the file's content shows what the
        // name became after decoding.
        res.set_content("the file " + req.matches[1].str(), "audio/mpeg");
    });
    http_.start();
}

void TestCurlTransferEngine::cleanupTestCase() {
    http_.stop();
}

std::string TestCurlTransferEngine::SourceUrl(const QString& name,
                                              std::unique_ptr<RawServer>& raw) {
    // Builds the least response that names a length. header(1000) + part sends 99000 bytes more
    // than announced, and header(200000) promises 100000 bytes more than are sent.
    const auto header = [](size_t length) {
        return "HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: " +
               std::to_string(length) + "\r\n\r\n";
    };
    const std::string part = song_.substr(0, 100000);
    if (name == "exact length, kept open")
        raw = std::make_unique<RawServer>(header(part.size()) + part, false);
    else if (name == "longer than announced, closed")
        raw = std::make_unique<RawServer>(header(1000) + part, true);
    else if (name == "longer than announced, kept open")
        raw = std::make_unique<RawServer>(header(1000) + part, false);
    else if (name == "shorter than announced, closed")
        raw = std::make_unique<RawServer>(header(200000) + part, true);
    else if (name == "shorter than announced, kept open")
        raw = std::make_unique<RawServer>(header(200000) + part, false);
    else if (name == "never answers")
        raw = std::make_unique<RawServer>("", false, false);
    else if (name == "connection refused") {
        // A port that was free a moment ago and has nobody listening now.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        ::close(fd);
        return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/song";
    } else if (name == "file scheme")
        return "file:///etc/hostname";
    else
        return http_.url(name.toStdString());
    // raw belongs to the caller, so the server lives until the case ends.
    return raw->Url();
}

void TestCurlTransferEngine::completedDownload_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("bodySize");
    QTest::addColumn<qint64>("total");  // -1: the source announces no size
    QTest::addColumn<bool>("existingTarget");

    // bodySize is how many of song_'s leading bytes the target must hold; the raw exact-length row
    // sends the 100000-byte part.
    const int song = static_cast<int>(song_.size());
    QTest::newRow("plain") << "/song" << song << qint64(song) << false;
    QTest::newRow("replaces an existing file") << "/song" << song << qint64(song) << true;
    QTest::newRow("after a redirect") << "/old" << song << qint64(song) << false;
    QTest::newRow("chunked, no size") << "/chunked" << song << qint64(-1) << false;
    QTest::newRow("empty body") << "/empty" << 0 << qint64(0) << false;
    QTest::newRow("server keeps the connection open")
        << "exact length, kept open" << 100000 << qint64(100000) << false;
}

void TestCurlTransferEngine::completedDownload() {
    QFETCH(QString, source);
    QFETCH(int, bodySize);
    QFETCH(qint64, total);
    QFETCH(bool, existingTarget);

    QTemporaryDir dir;
    const QString target = dir.filePath("song.mp3");
    if (existingTarget) WriteFile(target, "an older song");
    std::unique_ptr<RawServer> raw;
    EventLog log;
    CurlTransferEngine engine(TestLimits());
    StartCopy(engine, SourceUrl(source, raw), target, log);

    QVERIFY2(log.WaitForEnd(), qPrintable(log.Summary()));
    // A completed copy reports a size when the source announces one and then ends with 0; the
    // chunked row has no size event.
    const QString expected = total >= 0 ? QString("3:%1 4:0").arg(total) : QString("4:0");
    QCOMPARE(log.Summary(), expected);
    // Only song.mp3 may remain in the folder, so no temporary file is left beside it, and the
    // received count must equal the body.
    QVERIFY(ReadFile(target) == song_.substr(0, static_cast<size_t>(bodySize)));
    QCOMPARE(Entries(dir.path()), QStringList{"song.mp3"});
    QCOMPARE(engine.GetBytesReceived(), int64_t(bodySize));
}

void TestCurlTransferEngine::failedDownloadLeavesNothing_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<qint64>("total");  // the size event expected before the failure, -1 none
    QTest::addColumn<int>("status");    // the HTTP status the end event names, 0 none

    const qint64 song = static_cast<qint64>(song_.size());
    QTest::newRow("404 with a body") << "/missing" << qint64(-1) << 404;
    QTest::newRow("redirected to a 404") << "/to-missing" << qint64(-1) << 404;
    QTest::newRow("cut mid-body") << "/cut" << song << 0;
    QTest::newRow("chunked body cut") << "/chunked-cut" << qint64(-1) << 0;
    QTest::newRow("longer than announced, closed")
        << "longer than announced, closed" << qint64(1000) << 0;
    QTest::newRow("longer than announced, kept open")
        << "longer than announced, kept open" << qint64(1000) << 0;
    QTest::newRow("shorter than announced, closed")
        << "shorter than announced, closed" << qint64(200000) << 0;
    QTest::newRow("shorter than announced, stalls")
        << "shorter than announced, kept open" << qint64(200000) << 0;
    QTest::newRow("never answers") << "never answers" << qint64(-1) << 0;
    QTest::newRow("connection refused") << "connection refused" << qint64(-1) << 0;
    QTest::newRow("too many redirects") << "/loop" << qint64(-1) << 0;
    QTest::newRow("redirect to a local file") << "/to-file" << qint64(-1) << 0;
    QTest::newRow("local file address") << "file scheme" << qint64(-1) << 0;
}

void TestCurlTransferEngine::failedDownloadLeavesNothing() {
    QFETCH(QString, source);
    QFETCH(qint64, total);
    QFETCH(int, status);

    // Every row runs twice, without and with an older target, each time with a fresh folder,
    // engine and log.
    for (const bool existingTarget : {false, true}) {
        QTemporaryDir dir;
        const QString target = dir.filePath("song.mp3");
        if (existingTarget) WriteFile(target, "an older song");
        std::unique_ptr<RawServer> raw;
        EventLog log;
        CurlTransferEngine engine(TestLimits());
        StartCopy(engine, SourceUrl(source, raw), target, log);

        QVERIFY2(log.WaitForEnd(), qPrintable(log.Summary()));
        // A failure ends with 2, after a size event only when the headers announced one.
        const QString expected = total >= 0 ? QString("3:%1 4:2").arg(total) : QString("4:2");
        QCOMPARE(log.Summary(), expected);
        // The status is awaited rather than read once. Both the direct 404 and the redirect that
        // lands on it must name 404, while transport failures name 0.
        QVERIFY(log.WaitFor(
            [status](const std::vector<Event>& events) { return events.back().status == status; },
            kEndTimeout));
        // An older target must keep its content after a failure.
        if (existingTarget) {
            QCOMPARE(Entries(dir.path()), QStringList{"song.mp3"});
            QCOMPARE(ReadFile(target), std::string("an older song"));
        } else {
            QCOMPARE(Entries(dir.path()), QStringList{});
        }
    }
}

void TestCurlTransferEngine::stopMidTransferLeavesNothing_data() {
    QTest::addColumn<bool>("existingTarget");
    QTest::newRow("new file") << false;
    QTest::newRow("existing file") << true;
}

void TestCurlTransferEngine::stopMidTransferLeavesNothing() {
    QFETCH(bool, existingTarget);

    QTemporaryDir dir;
    const QString target = dir.filePath("song.mp3");
    if (existingTarget) WriteFile(target, "an older song");
    EventLog log;
    CurlTransferEngine engine(TestLimits());
    StartCopy(engine, http_.url("/slow"), target, log);

    QVERIFY(log.WaitForTotal());
    // Only the size event may have come by now.
    QCOMPARE(log.Summary(), QString("3:%1").arg(slow_.size()));
    // Past the first seconds, the speed covers one second of a throttled source: well above
    // zero, well below everything received so far.
    QTRY_VERIFY_WITH_TIMEOUT(engine.GetBytesReceived() > 3 * kSlowRate, 15000);
    const int64_t speed = engine.GetSpeed();
    QVERIFY2(speed > 0 && speed <= 2 * kSlowRate, qPrintable(QString::number(speed)));

    // The sentinel shows that StopTask writes its result; an empty result is what a stop without
    // error gives.
    std::string stopResult = "not touched";
    engine.StopTask(stopResult, 2);
    QVERIFY(stopResult.empty());
    QVERIFY2(log.WaitForEnd(), qPrintable(log.Summary()));
    QCOMPARE(log.Summary(), QString("3:%1 4:1").arg(slow_.size()));
    // Fewer bytes than the source proves the stop cut the transfer short.
    QVERIFY(engine.GetBytesReceived() < int64_t(slow_.size()));
    if (existingTarget) {
        QCOMPARE(Entries(dir.path()), QStringList{"song.mp3"});
        QCOMPARE(ReadFile(target), std::string("an older song"));
    } else {
        QCOMPARE(Entries(dir.path()), QStringList{});
    }
}

void TestCurlTransferEngine::startWhileRunningStopsTheRunningTransfer() {
    QTemporaryDir dir;
    EventLog first;
    EventLog second;
    CurlTransferEngine engine(TestLimits());
    StartCopy(engine, http_.url("/slow"), dir.filePath("first.mp3"), first);
    QVERIFY(first.WaitForTotal());

    // Starting a second task while one runs must end the first as stopped (1) and remove its
    // partial file, while the second completes.
    StartCopy(engine, http_.url("/song"), dir.filePath("second.mp3"), second);

    QVERIFY2(second.WaitForEnd(), qPrintable(second.Summary()));
    QCOMPARE(first.Summary(), QString("3:%1 4:1").arg(slow_.size()));
    QCOMPARE(second.Summary(), QString("3:%1 4:0").arg(song_.size()));
    QCOMPARE(Entries(dir.path()), QStringList{"second.mp3"});
    QVERIFY(ReadFile(dir.filePath("second.mp3")) == song_);
}

void TestCurlTransferEngine::destroyWhileRunningStopsAndJoins() {
    QTemporaryDir dir;
    EventLog log;
    CurlTransferEngine engine(TestLimits());
    StartCopy(engine, http_.url("/slow"), dir.filePath("song.mp3"), log);
    QVERIFY(log.WaitForTotal());

    // No wait follows: when DestroyEngine returns, the worker has been joined, so the stop event
    // and the removal of the partial file are already done.
    engine.DestroyEngine();
    // Joined: the end event and the clean-up are already done.
    QCOMPARE(log.Summary(), QString("3:%1 4:1").arg(slow_.size()));
    QCOMPARE(Entries(dir.path()), QStringList{});
    // A second DestroyEngine on an engine already destroyed must return without trouble.
    engine.DestroyEngine();
}

void TestCurlTransferEngine::unwritableTarget_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing folder") << "missing folder";
    QTest::newRow("read-only folder") << "read-only folder";
    QTest::newRow("target is a folder") << "target is a folder";
}

void TestCurlTransferEngine::unwritableTarget() {
    QFETCH(QString, kind);

    QTemporaryDir dir;
    QString folder = dir.path();
    QString target = dir.filePath("song.mp3");
    std::unique_ptr<TmpfsMount> mount;
    if (kind == "missing folder") {
        target = dir.filePath("gone/song.mp3");
    } else if (kind == "target is a folder") {
        QVERIFY(QDir(dir.path()).mkdir("song.mp3"));
    } else if (geteuid() == 0) {
        // Root writes through permission bits; only a read-only file system stops it.
        folder = dir.filePath("ro");
        QVERIFY(QDir(dir.path()).mkdir("ro"));
        target = folder + "/song.mp3";
        mount = std::make_unique<TmpfsMount>(folder, "size=64k", MS_RDONLY);
        if (!mount->mounted()) QSKIP("cannot mount a read-only tmpfs here: " + mount->error());
    } else {
        // Without root, removing write permission on the folder is enough to stop file creation.
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    }
    // The listing is taken beforehand, so the test can tell that nothing was added, not even a
    // temporary file.
    const QStringList before = Entries(folder);

    EventLog log;
    CurlTransferEngine engine(TestLimits());
    StartCopy(engine, http_.url("/song"), target, log);
    QVERIFY2(log.WaitForEnd(), qPrintable(log.Summary()));
    QVERIFY2(log.Summary().endsWith("4:2"), qPrintable(log.Summary()));
    QCOMPARE(Entries(folder), before);
    // Write permission is restored so QTemporaryDir can remove the folder.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestCurlTransferEngine::fullDiskFails() {
    QTemporaryDir dir;
    // A 64 KiB tmpfs cannot hold the 3 MiB song, so writing fails after the size is known, and the
    // older file must survive unchanged.
    TmpfsMount mount(dir.path(), "size=64k");
    if (!mount.mounted()) QSKIP("cannot mount a small tmpfs here: " + mount.error());
    const QString target = dir.filePath("song.mp3");
    WriteFile(target, "an older song");

    EventLog log;
    CurlTransferEngine engine(TestLimits());
    StartCopy(engine, http_.url("/song"), target, log);
    QVERIFY2(log.WaitForEnd(), qPrintable(log.Summary()));
    QCOMPARE(log.Summary(), QString("3:%1 4:2").arg(song_.size()));
    QCOMPARE(Entries(dir.path()), QStringList{"song.mp3"});
    QCOMPARE(ReadFile(target), std::string("an older song"));
}

// Addresses as a catalogue gives them, with bytes a URL may not hold as they are. They go on the
// wire encoded as the catalogue requests are; an address already encoded is not encoded again.
void TestCurlTransferEngine::addressesThatPlayAlsoDownload_data() {
    // Each row gives the path the catalogue hands over, the target the server must see on the
    // wire, and the name the server decodes it to.
    QTest::addColumn<QString>("path");    // as the catalogue gives it
    QTest::addColumn<QString>("target");  // the request target on the wire
    QTest::addColumn<QString>("served");  // the file name the server decodes it to
    QTest::newRow("space") << "/named/a b.mp3"
                           << "/named/a%20b.mp3"
                           << "a b.mp3";
    QTest::newRow("hash") << "/named/a#b.mp3"
                          << "/named/a%23b.mp3"
                          << "a#b.mp3";
    // A % that has no two hex digits after it goes out as it is and still decodes to "100%.mp3".
    QTest::newRow("percent") << "/named/100%.mp3"
                             << "/named/100%.mp3"
                             << "100%.mp3";
    QTest::newRow("Chinese") << "/named/歌曲.mp3"
                             << "/named/%E6%AD%8C%E6%9B%B2.mp3"
                             << "歌曲.mp3";
    // An address that is already encoded must not be encoded again, as "%2520".
    QTest::newRow("literal %20") << "/named/a%20b.mp3"
                                 << "/named/a%20b.mp3"
                                 << "a b.mp3";
}

void TestCurlTransferEngine::addressesThatPlayAlsoDownload() {
    QFETCH(QString, path);
    QFETCH(QString, target);
    QFETCH(QString, served);
    QTemporaryDir dir;
    const QString file = dir.filePath("song.mp3");
    EventLog log;
    CurlTransferEngine engine(TestLimits());
    // Old targets are cleared so that targets() holds only this row's requests.
    http_.clearTargets();
    StartCopy(engine, http_.url(path.toStdString()), file, log);

    QVERIFY2(log.WaitForEnd(), qPrintable(log.Summary()));
    QVERIFY2(log.Summary().endsWith("4:0"), qPrintable(log.Summary()));
    QCOMPARE(QString::fromStdString(ReadFile(file)), "the file " + served);
    // Exactly one request must reach the server, with the encoded target.
    QCOMPARE(http_.targets(), std::vector<std::string>{target.toStdString()});
}

QTEST_GUILESS_MAIN(TestCurlTransferEngine)
#include "test_curl_transfer_engine.moc"
