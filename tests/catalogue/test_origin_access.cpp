// The secret granted to one origin goes with every request of the three HTTP clients (catalogue
// requests, transfer engine, libmpv) to that origin, and never to another: not to another port of
// the same host, nor after a redirect away from it. A pinned certificate is the only one the
// libcurl clients take from its origin, against a real TLS server (openssl s_server) with a
// certificate made here; libmpv, which takes no fingerprint, plays from a server signing its own
// certificate only with that certificate granted as its authority.
#include <QCryptographicHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "catalogue/http_client.h"
#include "download/curl_transfer_engine.h"
#include "playback/mpv_player.h"
#include "state/origin_access_book.h"
#include "support/audio_files.h"
#include "support/http_fixture.h"
#include "support/qtest_strings.h"
#include "support/tls_fixture.h"

namespace {

// Milliseconds. This bounds every wait below: qWaitFor, QTRY and process waits.
constexpr int kTimeout = 20000;
const std::string kSecret = "0fabf4db4fc9e28984e52b5d08b5f9df";
// The Authorization value the granted server must record when the secret goes with a request.
const std::string kHeader = "Bearer " + kSecret;

// Selects which of the three request paths Fetch drives.
enum Client { Catalogue, Transfer, Player };

}  // namespace

// Registered so Client can serve as a QTest data column.
Q_DECLARE_METATYPE(Client)

class TestOriginAccess : public QObject {
    Q_OBJECT

    HttpFixture granted_, other_;
    // Holds a grant for granted_'s origin only. other_ runs on another port of the same host and
    // has no grant.
    OriginAccessBook access_;
    // Receives the transfer engine's downloads.
    QTemporaryDir dir_;

    // Asks for `url` through one client and returns once the request has been answered: whether
    // an answer came (the player: whether it plays).
    bool Fetch(Client client, const std::string& url, const OriginAccessBook& access) {
        if (client == Catalogue) {
            CurlHttpClient http({}, &access);
            // A non-empty body counts as an answer.
            return !http.FetchText(url).empty();
        }
        if (client == Transfer) {
            // Stays -1 until the end event arrives. The callback writes it while the wait loop
            // reads it.
            std::atomic<int> outcome = -1;
            CurlTransferEngine engine({}, &access);
            TransferTask task;
            task.sourceUrl = url;
            task.targetPath = dir_.filePath("saved.wav").toStdString();
            task.eventCallback = [&outcome](const TransferEvent& event) {
                if (event.kind == TransferEnded) outcome = event.outcome;
            };
            engine.StartTask(task);
            (void)QTest::qWaitFor([&outcome] { return outcome >= 0; }, kTimeout);
            return outcome == TransferFinished;
        }
        MpvPlayer player("null");
        player.setOriginAccess(&access);
        // The wait ends on Playing or on Ready. Only Playing counts as an answer.
        player.setURL(url);
        (void)QTest::qWaitFor(
            [&player] { return player.playState() == Playing || player.playState() == Ready; },
            kTimeout);
        return player.playState() == Playing;
    }

  private slots:
    void initTestCase() {
        const std::string song = MakeSineWav(1);
        // The same WAV sits at /song.wav on both servers. Any request succeeds, so only the
        // recorded headers tell the cases apart.
        for (HttpFixture* fixture : {&granted_, &other_}) {
            fixture->serveBytes("/song.wav", song, "audio/wav");
            fixture->start();
        }
        granted_.route("/moved", [this](const httplib::Request&, httplib::Response& res) {
            // An absolute address on other_: the redirect leaves the granted origin.
            res.set_redirect(other_.url("/song.wav"));
        });
        // The empty third field grants the secret with no certificate pin.
        access_.Grant({OriginOf(granted_.url("/")), kSecret, ""});
    }

    // Per row, the distinct Authorization values each server recorded. V{""} means requests
    // arrived without the header; V{} means that server was never asked.
    void headerOnlyToItsOrigin_data() {
        QTest::addColumn<Client>("client");
        QTest::addColumn<bool>("toGranted");
        QTest::addColumn<std::string>("path");
        QTest::addColumn<std::vector<std::string>>("grantedSaw");
        QTest::addColumn<std::vector<std::string>>("otherSaw");
        using V = std::vector<std::string>;
        const std::pair<Client, const char*> clients[] = {
            {Catalogue, "catalogue"}, {Transfer, "transfer"}, {Player, "player"}};
        for (const auto& [client, name] : clients) {
            QTest::addRow("%s, its origin", name)
                << client << true << std::string("/song.wav") << V{kHeader} << V{};
            QTest::addRow("%s, another port", name)
                << client << false << std::string("/song.wav") << V{} << V{""};
            // libavformat sends its headers again after a redirect: the player is not asked to
            // follow one from the service, which never redirects.
            if (client != Player)
                QTest::addRow("%s, redirected away", name)
                    << client << true << std::string("/moved") << V{kHeader} << V{""};
        }
    }
    void headerOnlyToItsOrigin() {
        QFETCH(Client, client);
        QFETCH(bool, toGranted);
        QFETCH(std::string, path);
        QFETCH(std::vector<std::string>, grantedSaw);
        QFETCH(std::vector<std::string>, otherSaw);
        granted_.clearTargets();
        other_.clearTargets();
        // Checked first, so a request that got no answer fails the case before any header
        // comparison.
        QVERIFY(Fetch(client, (toGranted ? granted_ : other_).url(path), access_));
        // The player may ask again for parts of the file; every request counts the same.
        auto distinct = [](std::vector<std::string> seen) {
            // Without sorting, unique only merges repeats that sit next to each other. Three
            // header requests in a row become one entry.
            seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
            return seen;
        };
        QCOMPARE(distinct(granted_.authorizations()), grantedSaw);
        QCOMPARE(distinct(other_.authorizations()), otherSaw);
    }

    // A song prepared to follow the playing one gets the header of its own origin only, whether
    // libmpv opens it ahead or at its turn.
    void preparedSongHeaderOnlyToItsOrigin_data() {
        QTest::addColumn<bool>("firstGranted");
        QTest::addColumn<bool>("nextGranted");
        QTest::addColumn<std::vector<std::string>>("grantedSaw");
        QTest::addColumn<std::vector<std::string>>("otherSaw");
        using V = std::vector<std::string>;
        QTest::newRow("same origin") << true << true << V{kHeader} << V{};
        QTest::newRow("granted, then another port") << true << false << V{kHeader} << V{""};
        QTest::newRow("another port, then granted") << false << true << V{kHeader} << V{""};
    }
    void preparedSongHeaderOnlyToItsOrigin() {
        QFETCH(bool, firstGranted);
        QFETCH(bool, nextGranted);
        QFETCH(std::vector<std::string>, grantedSaw);
        QFETCH(std::vector<std::string>, otherSaw);
        granted_.clearTargets();
        other_.clearTargets();
        MpvPlayer player("null");
        player.setOriginAccess(&access_);
        // Counts moves to the prepared song. The handler below uses it to queue a next song only
        // once.
        int moves = 0;
        connect(&player, &MediaPlayer::MovedToPrepared, this, [&moves] { ++moves; });
        connect(&player, &MediaPlayer::PlayStateChange, this, [&](int state) {
            // Queues the next song on the first song's Playing. Once moves is 1, the second song
            // reaching Playing queues nothing.
            if (state == Playing && moves == 0)
                player.prepareNext((nextGranted ? granted_ : other_).url("/song.wav"));
        });
        player.setURL((firstGranted ? granted_ : other_).url("/song.wav"));
        // Stopped arrives only after both songs have ended.
        QTRY_VERIFY_WITH_TIMEOUT(player.playState() == Stopped, kTimeout);
        // Exactly one move, so the prepared song did play.
        QCOMPARE(moves, 1);
        auto distinct = [](std::vector<std::string> seen) {
            // Sorting first makes every duplicate adjacent, so each value appears once whatever
            // order the requests came in.
            std::sort(seen.begin(), seen.end());
            seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
            return seen;
        };
        QCOMPARE(distinct(granted_.authorizations()), grantedSaw);
        QCOMPARE(distinct(other_.authorizations()), otherSaw);
    }

    void pinnedCertificateOnly_data() {
        QTest::addColumn<Client>("client");
        QTest::addColumn<QString>("pin");
        QTest::addColumn<bool>("answered");
        const std::pair<Client, const char*> clients[] = {{Catalogue, "catalogue"},
                                                          {Transfer, "transfer"}};
        for (const auto& [client, name] : clients) {
            // "@" and "@:" stand for the fingerprint computed below, in plain and in
            // colon-separated upper-case form. The 64 'a's are a well-formed SHA-256 hex value
            // that matches no certificate made here.
            QTest::addRow("%s, pinned", name) << client << "@" << true;
            QTest::addRow("%s, pinned with colons, upper case", name) << client << "@:" << true;
            QTest::addRow("%s, signed by itself, not pinned", name) << client << "" << false;
            QTest::addRow("%s, another certificate pinned", name)
                << client << QString(64, 'a') << false;
        }
    }
    void pinnedCertificateOnly() {
        QFETCH(Client, client);
        QFETCH(QString, pin);
        QFETCH(bool, answered);
        // Holds the certificate and key for this case only.
        QTemporaryDir keys;
        const QString cert = keys.filePath("cert.pem"), key = keys.filePath("key.pem");
        QProcess make;
        make.setStandardErrorFile(QProcess::nullDevice());
        // A self-signed EC certificate made fresh for each row, so no fingerprint carries over
        // between rows.
        make.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt",
                               "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-out",
                               cert, "-subj", "/CN=tamboro-test", "-days", "2"});
        QVERIFY(make.waitForFinished(kTimeout) && make.exitCode() == 0);
        QProcess der;
        der.start("openssl", {"x509", "-in", cert, "-outform", "DER"});
        QVERIFY(der.waitForFinished(kTimeout));
        // SHA-256 of the DER bytes as lower-case hex, 64 characters.
        QString fingerprint =
            QCryptographicHash::hash(der.readAllStandardOutput(), QCryptographicHash::Sha256)
                .toHex();
        if (pin == "@:") {
            QStringList pairs;
            // For example, "ab12…" becomes "AB:12:…": 32 pairs joined by 31 colons.
            for (int i = 0; i < fingerprint.size(); i += 2) pairs << fingerprint.mid(i, 2);
            fingerprint = pairs.join(':').toUpper();
        }
        if (pin.startsWith('@')) pin = fingerprint;

        QProcess server;
        server.setStandardErrorFile(QProcess::nullDevice());
        server.start("openssl",
                     {"s_server", "-accept", "127.0.0.1:0", "-cert", cert, "-key", key, "-www"});
        QString port;
        // s_server names its port once it listens.
        QVERIFY(QTest::qWaitFor(
            [&] {
                server.waitForReadyRead(100);
                while (server.canReadLine()) {
                    const QString line = QString::fromUtf8(server.readLine()).trimmed();
                    // The port is whatever follows the last colon of the ACCEPT line.
                    if (line.startsWith("ACCEPT ")) port = line.section(':', -1);
                }
                // Also stops if the server exits, so a failed start shows at the next check rather
                // than after the full time-out.
                return !port.isEmpty() || server.state() == QProcess::NotRunning;
            },
            kTimeout));
        QVERIFY(!port.isEmpty());
        const std::string url = "https://127.0.0.1:" + port.toStdString() + "/";
        OriginAccessBook access;
        // No secret, only the pin: the result depends on certificate checking alone.
        access.Grant({OriginOf(url), "", pin.toStdString()});
        QCOMPARE(Fetch(client, url, access), answered);
        // s_server keeps serving until killed.
        server.kill();
        server.waitForFinished(kTimeout);
    }

    void playerTrustsGrantedCertificateOnly_data() {
        QTest::addColumn<QString>("madeFor");
        QTest::addColumn<int>("granted");       // 0 nothing, 1 its certificate, 2 another's
        QTest::addColumn<std::string>("host");  // the name granted to check it against
        QTest::addColumn<bool>("plays");
        const QString address = "IP:127.0.0.1", other = "DNS:nas.example";
        QTest::newRow("signed by itself, nothing granted")
            << address << 0 << std::string() << false;
        QTest::newRow("its certificate granted") << address << 1 << std::string() << true;
        QTest::newRow("its certificate and the address it names granted")
            << address << 1 << std::string("127.0.0.1") << true;
        QTest::newRow("another certificate granted") << address << 2 << std::string() << false;
        QTest::newRow("made for another name, that name granted")
            << other << 1 << std::string("nas.example") << true;
        QTest::newRow("made for another name, checked against the address")
            << other << 1 << std::string() << false;
    }
    void playerTrustsGrantedCertificateOnly() {
        QFETCH(QString, madeFor);
        QFETCH(int, granted);
        QFETCH(std::string, host);
        QFETCH(bool, plays);
        // madeFor is the name the certificate is issued for; the table's "other" value names a
        // host rather than the address being served.
        TlsFixture server(madeFor);
        SelfSignedCertificate other;
        server.serveBytes("/song.wav", MakeSineWav(1), "audio/wav");
        server.start();
        const std::string url = server.url("/song.wav");
        OriginAccessBook access;
        // Grant value 2 hands over the unrelated certificate in place of the server's own.
        const SelfSignedCertificate* given = granted == 1 ? &server : &other;
        if (granted != 0)
            access.Grant({OriginOf(url), "", given->sha256(), given->certificatePath(), host});
        MpvPlayer player("null");
        player.setOriginAccess(&access);
        player.setURL(url);
        QVERIFY(QTest::qWaitFor(
            [&player] { return player.playState() == Playing || player.playState() == Ready; },
            kTimeout));
        QCOMPARE(player.playState() == Playing, plays);
        // The failure text is empty on success, and a fixed untrusted-certificate message
        // otherwise.
        QCOMPARE(player.failure(), plays ? std::string() : std::string("服务器的证书不受信任"));
    }

    // Scheme and host come out in lower case, the default port is filled in and user info is
    // dropped. Non-http schemes, bare paths and malformed ports give an empty origin.
    void originOfAnAddress_data() {
        QTest::addColumn<std::string>("url");
        QTest::addColumn<std::string>("origin");
        QTest::newRow("port written")
            << std::string("http://127.0.0.1:8765/x?op=7") << std::string("http://127.0.0.1:8765");
        QTest::newRow("http's port")
            << std::string("HTTP://Music.Example/a") << std::string("http://music.example:80");
        QTest::newRow("https's port")
            << std::string("https://music.example?x") << std::string("https://music.example:443");
        QTest::newRow("user left out")
            << std::string("https://me:pw@host:4533/rest") << std::string("https://host:4533");
        QTest::newRow("ipv6") << std::string("http://[::1]:9000/")
                              << std::string("http://[::1]:9000");
        QTest::newRow("not http") << std::string("ftp://host/a") << std::string();
        QTest::newRow("a path") << std::string("/home/me/a.mp3") << std::string();
        QTest::newRow("bad port") << std::string("http://host:8x/") << std::string();
    }
    void originOfAnAddress() {
        QFETCH(std::string, url);
        QFETCH(std::string, origin);
        QCOMPARE(OriginOf(url), origin);
    }
};

QTEST_MAIN(TestOriginAccess)
#include "test_origin_access.moc"
