// Turning a listed song into its media address: the song-location request as it reaches a real
// server, and the address composed from the answer.

#include <QtTest>
#include <optional>
#include <string>

#include "catalogue/http_client.h"
#include "catalogue/song_resolver.h"
#include "shell/app_state.h"
#include "support/http_fixture.h"
#include "support/qtest_strings.h"

namespace {

// Resolves through a real client and waits for the answer to be applied.
std::string Resolve(SongResolver& resolver, const std::string& title, const std::string& singer) {
    // The optional tells "no answer yet" apart from an answer that is an empty string, which the
    // not-found and failed-request cases expect.
    std::optional<std::string> address;
    resolver.ResolveSong(CatalogueRequests::Play, title, singer,
                         [&address](const std::string& a) { address = a; });
    // qWaitFor runs the event loop for up to 20 s. On timeout the text "(no answer)" matches no
    // expected address, so the comparison fails and shows that nothing came back.
    if (!QTest::qWaitFor([&address] { return address.has_value(); }, 20000)) return "(no answer)";
    return *address;
}

}  // namespace

// Each resolveSong row builds its own state, curl client and resolver against the one shared
// fixture server. The composeRealUrl rows make no request at all: they set lastResponse by hand
// and call ComposeRealUrl directly.
class SongResolverTest : public QObject {
    Q_OBJECT
  private slots:
    // The fixture server starts once for the whole run. Each test sets its own responses and
    // clears the recorded targets.
    void initTestCase() { fixture_.start(); }

    // The row's title and singer go into the request unescaped; the wire form percent-encodes
    // only what may not stand in a request target.
    void resolveSong_data() {
        QTest::addColumn<std::string>("title");
        QTest::addColumn<std::string>("singer");
        QTest::addColumn<std::string>("songQuery");
        QTest::addColumn<std::string>("target");
        QTest::addColumn<std::string>("response");
        QTest::addColumn<std::string>("realUrl");
        // Every expected target is this prefix, then the row's query text with
        // "$$$$&listenreelect=0" after it. For example, "Lan Yue$$Mo Qi" is sent as
        // "Lan%20Yue$$Mo%20Qi$$$$&listenreelect=0".
        const std::string prefix = "/x?op=12&count=1&mtype=2&title=";
        const std::string answer =
            "<encode>/m/7/Qx9k.wma</encode><decode>lanyue.wma</decode><lrcid>345</lrcid>";
        // Traced: the encode path "/m/7/Qx9k.wma" ends in "Qx9k.wma". That segment is replaced by
        // the decode text "lanyue.wma", giving "/m/7/lanyue.wma".
        QTest::newRow("worked example")
            << std::string("Lan Yue") << std::string("Mo Qi") << std::string("Lan Yue$$Mo Qi")
            << prefix + "Lan%20Yue$$Mo%20Qi$$$$&listenreelect=0" << answer
            << std::string("/m/7/lanyue.wma");
        // The singer text "Orvanta", matched exactly, is dropped from the query, leaving "Lan
        // Yue$$". The wire target then carries six dollar signs in a row.
        QTest::newRow("no singer shown")
            << std::string("Lan Yue") << std::string("Orvanta") << std::string("Lan Yue$$")
            << prefix + "Lan%20Yue$$$$$$&listenreelect=0" << answer
            << std::string("/m/7/lanyue.wma");
        // The same word in lower case is not the placeholder, so it stays in the query as an
        // ordinary singer.
        QTest::newRow("only the exact placeholder counts")
            << std::string("Lan Yue") << std::string("orvanta") << std::string("Lan Yue$$orvanta")
            << prefix + "Lan%20Yue$$orvanta$$$$&listenreelect=0" << answer
            << std::string("/m/7/lanyue.wma");
        // UTF-8 bytes become %XX and '#' becomes %23, but '&' and '=' pass through unchanged, so
        // "x=1" stands as its own query parameter on the wire. An absolute http encode address is
        // rewritten the same way as a path.
        QTest::newRow("Chinese and reserved characters")
            << std::string("兰月&x=1") << std::string("莫#琪") << std::string("兰月&x=1$$莫#琪")
            << prefix + "%E5%85%B0%E6%9C%88&x=1$$%E8%8E%AB%23%E7%90%AA$$$$&listenreelect=0"
            << std::string("<encode>http://media.test/7/Q.mp3</encode><decode>lanyue.mp3</decode>")
            << std::string("http://media.test/7/lanyue.mp3");
        // A body without markers yields an empty address, yet the query and the raw response are
        // still recorded in the state.
        QTest::newRow("not found: no markers")
            << std::string("Nope") << std::string("X") << std::string("Nope$$X")
            << prefix + "Nope$$X$$$$&listenreelect=0" << std::string("<html>no</html>")
            << std::string();
    }
    void resolveSong() {
        QFETCH(std::string, title);
        QFETCH(std::string, singer);
        QFETCH(std::string, songQuery);
        QFETCH(std::string, target);
        QFETCH(std::string, response);
        QFETCH(std::string, realUrl);
        // Clearing the targets after setting this row's answer makes the check below see exactly
        // the requests made by this row.
        fixture_.setResponse(target, response);
        fixture_.clearTargets();
        AppState state;
        CurlHttpClient http;
        CatalogueRequests requests(http);
        const CatalogueEndpoints endpoints{fixture_.host(), fixture_.url("/mp3.htm")};
        SongResolver resolver(state, requests, endpoints);

        QCOMPARE(Resolve(resolver, title, singer), realUrl);
        // Exactly one request goes out, with no retry and no second fetch.
        QCOMPARE(fixture_.targets(), std::vector<std::string>{target});
        QCOMPARE(state.songQuery, songQuery);
        QCOMPARE(state.lastResponse, response);
    }

    // A failed request leaves every value empty, even after an earlier song was resolved.
    void failedRequestClearsTheLastSong() {
        AppState state;
        CurlHttpClient http;
        CatalogueRequests requests(http);
        // endpoints stays non-const here because its host is changed below, after the resolver has
        // been built.
        CatalogueEndpoints endpoints{fixture_.host(), {}};
        SongResolver resolver(state, requests, endpoints);
        fixture_.setResponse("/x?op=12&count=1&mtype=2&title=A$$B$$$$&listenreelect=0",
                             "<encode>/m/Q.wma</encode><decode>a.wma</decode>");
        // A first successful resolve fills the state, so the clearing checked after the failed
        // request is visible.
        QCOMPARE(Resolve(resolver, "A", "B"), std::string("/m/a.wma"));

        // The next request goes to a loopback port with nothing listening. The empty address that
        // follows shows the resolver picked up the changed host.
        endpoints.host = "127.0.0.1:" + std::to_string(ClosedLoopbackPort());
        QCOMPARE(Resolve(resolver, "A", "B"), std::string());
        // None of the first song's values survive the failure.
        QCOMPARE(state.lastResponse, std::string());
        QCOMPARE(state.encodedUrl, std::string());
        QCOMPARE(state.decodedName, std::string());
        QCOMPARE(state.encodedName, std::string());
    }

    void composeRealUrl_data() {
        QTest::addColumn<std::string>("response");
        QTest::addColumn<std::string>("encodedUrl");
        QTest::addColumn<std::string>("decodedName");
        QTest::addColumn<std::string>("encodedName");
        QTest::addColumn<std::string>("realUrl");
        // encodedName is the text after the last '/' of encodedUrl. Its first occurrence anywhere
        // in encodedUrl is replaced by decodedName.
        QTest::newRow("last segment replaced")
            << std::string("x<encode>/m/7/Qx9k.wma</encode>y<decode>lanyue.wma</decode>z")
            << std::string("/m/7/Qx9k.wma") << std::string("lanyue.wma") << std::string("Qx9k.wma")
            << std::string("/m/7/lanyue.wma");
        // In "/ab/7/ab" the name "ab" first occurs at offset 1, so the result is "/song.mp3/7/ab",
        // not "/ab/7/song.mp3".
        QTest::newRow("first occurrence replaced, even before the last segment")
            << std::string("<encode>/ab/7/ab</encode><decode>song.mp3</decode>")
            << std::string("/ab/7/ab") << std::string("song.mp3") << std::string("ab")
            << std::string("/song.mp3/7/ab");
        QTest::newRow("no '/': replaced whole")
            << std::string("<encode>Qx9k.wma</encode><decode>lanyue.wma</decode>")
            << std::string("Qx9k.wma") << std::string("lanyue.wma") << std::string("Qx9k.wma")
            << std::string("lanyue.wma");
        // A trailing '/' leaves an empty encodedName. Nothing is replaced, and the encode text
        // comes back as it is.
        QTest::newRow("ending in '/': unchanged")
            << std::string("<encode>/m/7/</encode><decode>lanyue.wma</decode>")
            << std::string("/m/7/") << std::string("lanyue.wma") << std::string()
            << std::string("/m/7/");
        // Markers are found regardless of case, even when the opening and closing tags differ in
        // case.
        QTest::newRow("markers in capitals")
            << std::string("<ENCODE>/m/Q.wma</ENCODE><Decode>s.wma</DECODE>")
            << std::string("/m/Q.wma") << std::string("s.wma") << std::string("Q.wma")
            << std::string("/m/s.wma");
        // The search for "q" is case-sensitive, so it skips the "Q" segment and replaces only the
        // final "q".
        QTest::newRow("replacement is case-exact")
            << std::string("<encode>http://h/Q/q</encode><decode>s.mp3</decode>")
            << std::string("http://h/Q/q") << std::string("s.mp3") << std::string("q")
            << std::string("http://h/Q/s.mp3");
        // With no decode marker, decodedName is empty and the name is replaced with nothing,
        // leaving "/m/7/".
        QTest::newRow("no decode: name removed")
            << std::string("<encode>/m/7/Q.wma</encode>") << std::string("/m/7/Q.wma")
            << std::string() << std::string("Q.wma") << std::string("/m/7/");
        // Only the first encode pair is read; the second pair is ignored.
        QTest::newRow("first marker pair only")
            << std::string("<encode>/a/1</encode><encode>/b/2</encode><decode>x</decode>")
            << std::string("/a/1") << std::string("x") << std::string("1") << std::string("/a/x");
        // An empty encode gives an empty address, but decodedName is still taken from its own
        // marker.
        QTest::newRow("empty encode")
            << std::string("<encode></encode><decode>x.mp3</decode>") << std::string()
            << std::string("x.mp3") << std::string() << std::string();
        QTest::newRow("no markers at all") << std::string("404 Not Found") << std::string()
                                           << std::string() << std::string() << std::string();
    }
    void composeRealUrl() {
        QFETCH(std::string, response);
        QFETCH(std::string, encodedUrl);
        QFETCH(std::string, decodedName);
        QFETCH(std::string, encodedName);
        QFETCH(std::string, realUrl);
        AppState state;
        CurlHttpClient http;
        CatalogueRequests requests(http);
        // Default endpoints are enough here, because ComposeRealUrl is not expected to send a
        // request.
        const CatalogueEndpoints endpoints;
        SongResolver resolver(state, requests, endpoints);
        // ComposeRealUrl reads state.lastResponse, so it must be set before the call.
        state.lastResponse = response;
        QCOMPARE(resolver.ComposeRealUrl(), realUrl);
        QCOMPARE(state.encodedUrl, encodedUrl);
        QCOMPARE(state.decodedName, decodedName);
        QCOMPARE(state.encodedName, encodedName);
    }

  private:
    HttpFixture fixture_;
};

QTEST_GUILESS_MAIN(SongResolverTest)
#include "test_song_resolver.moc"
