// The blocking GET every catalogue request goes through, against a real loopback server: the
// bytes that reach the wire, time-outs, the body cap, redirects and what comes back.

#include <QGuiApplication>
#include <QtTest>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

#include "catalogue/http_client.h"
#include "catalogue/requests.h"
#include "support/http_fixture.h"
#include "support/qtest_strings.h"

using namespace std::chrono_literals;

namespace {

// Short limits, so that failures show within a fraction of a second.
constexpr HttpLimits kShort{1000ms, 700ms, 1000, 5};

// Lets a handler stall until the test has seen the client give up.
class Gate {
  public:
    // Sets the flag under the lock before notifying, so a wait() that begins only after open()
    // still returns at once through its predicate.
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        cv_.notify_all();
    }
    // Bounded at 10 s: a handler whose test never opens the gate stalls for at most that long
    // instead of holding its server thread for good.
    void wait() {
        std::unique_lock lock(mutex_);
        cv_.wait_for(lock, 10s, [this] { return open_; });
    }

  private:
    // The mutex guards open_; the condition variable wakes waiters when open() sets it.
    std::mutex mutex_;
    std::condition_variable cv_;
    // Never reset, so one Gate releases every wait() after its first open().
    bool open_ = false;
};

}  // namespace

// Each private slot is one QtTest case. All of them share fixture_, started once in initTestCase.
// Cases that need their own handler register a route on it.
class FetchTextTest : public QObject {
    Q_OBJECT
  private slots:
    // /echo is routed before start(). The redirect cases end their chains there and expect its
    // "ok".
    void initTestCase() {
        fixture_.route("/echo", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("ok", "text/plain");
        });
        fixture_.start();
    }
    // Every return path gives the pointer back.
    void cleanup() { QCOMPARE(QGuiApplication::overrideCursor(), nullptr); }

    // Each row pairs a keyword with the exact request target the server must see. p is what
    // SearchUrl puts before the keyword. Spaces, "#", non-ASCII, control bytes and the listed
    // unsafe punctuation become uppercase %XX. "&", "$", "=", "%" and the other punctuation go out
    // unchanged.
    void wireTarget_data() {
        QTest::addColumn<std::string>("keyword");
        QTest::addColumn<std::string>("target");
        const std::string p = "/x?op=7&mode=1&count=1&title=";
        QTest::newRow("space and &") << std::string("a b&c") << p + "a%20b&c";
        QTest::newRow("one space") << std::string(" ") << p + "%20";
        QTest::newRow("$ = as given") << std::string("$$a=b") << p + "$$a=b";
        // The literal is a plain string, not a format, so both "%" signs are real bytes. An
        // already-encoded-looking "%20" must not be turned into "%2520".
        QTest::newRow("% as given, never re-encoded") << std::string("100%%20") << p + "100%%20";
        QTest::newRow("#") << std::string("#1") << p + "%231";
        // Each of the two characters is three UTF-8 bytes, so six %XX groups follow the prefix.
        QTest::newRow("Chinese") << std::string("兰月") << p + "%E5%85%B0%E6%9C%88";
        QTest::newRow("unsafe punctuation")
            << std::string("\"<>\\^`{|}") << p + "%22%3C%3E%5C%5E%60%7B%7C%7D";
        QTest::newRow("other punctuation as given")
            << std::string("~!*'()+,;:@[]/-._") << p + "~!*'()+,;:@[]/-._";
        QTest::newRow("control bytes and DEL") << std::string("a\tb\x7f\x01") << p + "a%09b%7F%01";
        QTest::newRow("mixed") << std::string("Lan Yue$$莫#") << p + "Lan%20Yue$$%E8%8E%AB%23";
    }
    void wireTarget() {
        QFETCH(std::string, keyword);
        QFETCH(std::string, target);
        // Cleared first, so the recorded list holds only this case's request and the comparison
        // below sees exactly one target.
        fixture_.clearTargets();
        // Served only at this exact target, so getting "answer" back already proves the server
        // matched it byte for byte.
        fixture_.setResponse(target, "answer");
        CurlHttpClient http;
        QCOMPARE(http.FetchText(SearchUrl(fixture_.host(), keyword)), std::string("answer"));
        QCOMPARE(fixture_.targets(), std::vector<std::string>{target});
        // The same encoding, checked on the address alone with no network involved.
        QCOMPARE(WireAddress(SearchUrl("h", keyword)), "http://h" + target);
    }

    // A NUL byte is encoded like any control byte, never a cut; a second "?" goes as given (the
    // loopback server refuses such a target, so it is checked here alone).
    void wireAddressKeepsEveryByte() {
        // The explicit length 18 keeps the embedded NUL and the bytes after it. The char*
        // constructor alone would stop at "a", 14 characters in.
        const std::string url("http://h/x?t=a\0b\xff?", 18);
        QCOMPARE(WireAddress(url), std::string("http://h/x?t=a%00b%FF?"));
    }

    void silentServerGivesUpWithinTheTimeOut() {
        // wasConnected() below proves the empty result came from waiting out a connection that was
        // made, not from a refused connect.
        SilentServer silent;
        CurlHttpClient http(kShort);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(http.FetchText("http://" + silent.host() + "/x?op=22&listid=1"), std::string());
        // Bounded, with ample room: a client without a time-out would never return.
        QVERIFY2(clock.elapsed() < 15000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(silent.wasConnected());
    }

    // Headers and part of a body arrive, then nothing: the partial body is not returned.
    void stallMidBodyGivesEmpty() {
        // Shared ownership keeps the gate alive in the handler's copies even after this slot
        // returns, while the server thread may still be inside wait().
        auto gate = std::make_shared<Gate>();
        fixture_.route("/stall", [gate](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider(
                "text/plain", [gate, sent = false](size_t, httplib::DataSink& sink) mutable {
                    if (!sent) {
                        sent = true;
                        // 16 is the length of the literal, so the client gets headers plus a
                        // partial body before the stall.
                        return sink.write("<name>partial$$x", 16);
                    }
                    // The second call blocks, so the client sees silence mid-body and must give up
                    // on its own time-out.
                    gate->wait();
                    return false;
                });
        });
        CurlHttpClient http(kShort);
        QCOMPARE(http.FetchText(fixture_.url("/stall")), std::string());
        // Opened only after FetchText returned. Returning false then ends the stalled response.
        gate->open();
    }

    void refusedConnectionGivesEmptyAtOnce() {
        // Generous limits: a return well inside them can only come from the refused connection
        // itself.
        CurlHttpClient http(HttpLimits{20s, 30s, 1000, 5});
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(http.FetchText("http://127.0.0.1:" + std::to_string(ClosedLoopbackPort()) + "/x"),
                 std::string());
        // Far below the connect time-out: a refusal is not waited out.
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    }

    // 1000 is kShort's body cap. A body of exactly that size is kept whole, and one byte more
    // gives an empty result, not a truncated one. Declared rows send a length up front. Chunked
    // rows send none, so the cap must be enforced while reading.
    void bodyCap_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<bool>("kept");
        QTest::newRow("declared, at the cap") << 1000 << false << true;
        QTest::newRow("declared, one byte over") << 1001 << false << false;
        QTest::newRow("chunked, at the cap") << 1000 << true << true;
        QTest::newRow("chunked, one byte over") << 1001 << true << false;
        QTest::newRow("chunked, far over") << 200000 << true << false;
    }
    void bodyCap() {
        QFETCH(int, size);
        QFETCH(bool, chunked);
        QFETCH(bool, kept);
        // One shared buffer serves both the handler and the chunk provider, and is also the
        // expected result.
        auto body = std::make_shared<std::string>(static_cast<size_t>(size), 'b');
        fixture_.route("/big", [body, chunked](const httplib::Request&, httplib::Response& res) {
            if (!chunked) {
                res.set_content(*body, "text/plain");
                return;
            }
            // Small chunks, so the cap is crossed inside the stream, not in one write.
            res.set_chunked_content_provider(
                "text/plain", [body](size_t offset, httplib::DataSink& sink) {
                    // The offset reaches the size after the last chunk. done() then ends the
                    // stream cleanly, with no error.
                    if (offset >= body->size()) {
                        sink.done();
                        return true;
                    }
                    // A 1001-byte body goes out as 300, 300, 300 and 101 bytes, so the cap is
                    // crossed inside the fourth chunk.
                    const size_t n = std::min<size_t>(300, body->size() - offset);
                    return sink.write(body->data() + offset, n);
                });
        });
        CurlHttpClient http(kShort);
        // An over-cap body yields an empty string, never its first 1000 bytes.
        QCOMPARE(http.FetchText(fixture_.url("/big")), kept ? *body : std::string());
    }

    // Redirects are followed only to http, and only so far.
    void redirects_data() {
        QTest::addColumn<QString>("location");
        QTest::addColumn<std::string>("body");
        QTest::newRow("to http") << QStringLiteral("/echo") << std::string("ok");
        QTest::newRow("to a local file") << QStringLiteral("file:///etc/passwd") << std::string();
        // %1 is replaced by elsewhere's port, so any connection attempt would register on that
        // server.
        QTest::newRow("to ftp") << QStringLiteral("ftp://127.0.0.1:%1/etc/passwd") << std::string();
        QTest::newRow("to dict") << QStringLiteral("dict://127.0.0.1:%1/d:x") << std::string();
        // /redirect itself is the first hop.
        QTest::newRow("five hops") << QStringLiteral("/hop/3") << std::string("ok");
        // /hop/4 adds one more redirect, six in all, so the client stops and returns nothing.
        QTest::newRow("six hops") << QStringLiteral("/hop/4") << std::string();
    }
    void redirects() {
        QFETCH(QString, location);
        QFETCH(std::string, body);
        // /hop/n sends on to /hop/n-1; /hop/0 to /echo.
        fixture_.route("/hop/0", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/echo");
        });
        for (int n = 1; n <= 5; ++n) {
            fixture_.route("/hop/" + std::to_string(n),
                           [n](const httplib::Request&, httplib::Response& res) {
                               res.set_redirect("/hop/" + std::to_string(n - 1));
                           });
        }
        SilentServer elsewhere;
        // Only the rows with a %1 placeholder get the port filled in; the others are used as
        // written.
        const std::string to = location.contains("%1")
                                   ? location.arg(elsewhere.port()).toStdString()
                                   : location.toStdString();
        fixture_.route("/redirect", [to](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(to);
            // A body alongside the redirect: a client that stopped here would return "moved",
            // which no row expects.
            res.set_content("moved", "text/plain");
        });
        CurlHttpClient http(kShort);
        const std::string got = http.FetchText(fixture_.url("/redirect"));
        // Guards against local file contents coming back, whatever the expected body says.
        QVERIFY(got.find("root:") == std::string::npos);
        QCOMPARE(got, body);
        // elsewhere stays unconnected, so the ftp and dict targets were never even attempted.
        QVERIFY(!elsewhere.wasConnected());
    }

    void onlyHttpIsFetched_data() {
        QTest::addColumn<std::string>("url");
        QTest::newRow("file") << std::string("file:///etc/passwd");
        QTest::newRow("ftp") << "ftp://127.0.0.1:" + std::to_string(ClosedLoopbackPort()) + "/";
        // An empty address and a bare path, with no scheme or host, give an empty result just as
        // the non-http schemes do.
        QTest::newRow("empty") << std::string();
        QTest::newRow("no scheme, no host") << std::string("/x?op=22&listid=1");
    }
    void onlyHttpIsFetched() {
        QFETCH(std::string, url);
        CurlHttpClient http(kShort);
        QCOMPARE(http.FetchText(url), std::string());
    }

    void statusNotExamined_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<std::string>("body");
        QTest::newRow("404 with a body") << 404 << std::string("<name>A$$B</name>");
        QTest::newRow("500 with a body") << 500 << std::string("oops");
        QTest::newRow("200 empty") << 200 << std::string();
    }
    void statusNotExamined() {
        QFETCH(int, status);
        QFETCH(std::string, body);
        fixture_.route("/status", [status, body](const httplib::Request&, httplib::Response& res) {
            // A 404 or 500 body comes back like a 200 body. An empty 200 looks the same as a
            // failure to the caller.
            res.status = status;
            res.set_content(body, "text/html");
        });
        CurlHttpClient http(kShort);
        QCOMPARE(http.FetchText(fixture_.url("/status")), body);
    }

    void binaryBytesUnchanged() {
        // Every byte value, 0 through 255, three times over: 768 bytes, including NUL and high
        // bytes. These must come back unchanged, with no cut at NUL and no text conversion.
        std::string body;
        for (int round = 0; round < 3; ++round)
            for (int b = 0; b < 256; ++b) body += static_cast<char>(b);
        fixture_.route("/bin", [body](const httplib::Request&, httplib::Response& res) {
            res.set_content(body, "application/octet-stream");
        });
        CurlHttpClient http;
        QCOMPARE(http.FetchText(fixture_.url("/bin")), body);
    }

  private:
    // Shared by every case; routes and responses are set on it per case.
    HttpFixture fixture_;
};

// Uses the GUI-capable main, since cleanup reads QGuiApplication's override cursor.
QTEST_MAIN(FetchTextTest)
#include "test_fetch_text.moc"
