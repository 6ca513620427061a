// The server dialog's test: ping through the Subsonic API as the catalogue logs in, against
// recorded answers on a loopback server, a server that signs its own certificate, and a real
// Supysonic.

#include <QCryptographicHash>
#include <QFile>
#include <QtTest>
#include <optional>

#include "catalogue/subsonic_ping.h"
#include "support/http_fixture.h"
#include "support/qtest_strings.h"
#include "support/supysonic_server.h"
#include "support/tls_fixture.h"

namespace {
const std::string kPassword = "开门 p&ss=1";
const std::string kPasswordOverHttp =
    "登录失败:服务器不接受令牌,只接受密码本身;http 连接不加密,密码不经它发送,请改用 https 地址";

std::string Answer(int code, const char* message) {
    if (code == 0) return R"({"subsonic-response":{"status":"ok","version":"1.16.1"}})";
    return std::string(
               R"({"subsonic-response":{"status":"failed","version":"1.16.1","error":{"code":)") +
           std::to_string(code) + R"(,"message":")" + message + R"("}}})";
}

std::optional<ServerTestOutcome> PingOnce(const SubsonicAccount& account) {
    SubsonicPing ping;
    std::optional<ServerTestOutcome> outcome;
    ping.Ping(account, [&](const ServerTestOutcome& o) { outcome = o; });
    (void)QTest::qWaitFor([&] { return outcome.has_value(); }, 20000);
    return outcome;
}

// Extensions asked of a server without them: an error, as Supysonic answers an unknown method.
void NoExtensions(HttpFixture& server) {
    server.route("/rest/getOpenSubsonicExtensions", [](const httplib::Request&,
                                                       httplib::Response& res) {
        res.set_content(
            R"({"subsonic-response":{"status":"failed","error":{"code":0,"message":"Unknown method"}}})",
            "application/json");
    });
}

SubsonicAccount Account(const std::string& address) {
    return {address, "林听雨", kPassword, "", ""};
}
}  // namespace

class TestSubsonicPing : public QObject {
    Q_OBJECT

  private slots:
    // Token first; servers that take none (error 10, or 41) never get the password itself over
    // http; a refusal of the password is shown as the server says it, after the program's words.
    void tokenThenPlainPassword_data() {
        QTest::addColumn<int>("tokenError");
        QTest::addColumn<int>("requests");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<std::string>("message");
        QTest::newRow("token taken")
            << 0 << 1 << true << std::string("连接成功(Subsonic API 1.16.1)");
        QTest::newRow("error 10: no token support") << 10 << 1 << false << kPasswordOverHttp;
        QTest::newRow("error 41: token not for this user") << 41 << 1 << false << kPasswordOverHttp;
        QTest::newRow("error 40: wrong password")
            << 40 << 1 << false << std::string("登录失败:Wrong username or password.");
    }
    void tokenThenPlainPassword() {
        QFETCH(int, tokenError);
        QFETCH(int, requests);
        QFETCH(bool, ok);
        QFETCH(std::string, message);
        HttpFixture server;
        std::vector<httplib::Params> seen;
        server.route("/rest/ping", [&](const httplib::Request& req, httplib::Response& res) {
            seen.push_back(req.params);
            const bool token = req.has_param("t");
            res.set_content(Answer(token ? tokenError : 0, "Wrong username or password."),
                            "application/json");
        });
        NoExtensions(server);
        server.start();
        const auto outcome = PingOnce(Account(server.url("")));
        QVERIFY(outcome);
        QCOMPARE(outcome->ok, ok);
        QCOMPARE(outcome->message, message);
        QCOMPARE(int(seen.size()), requests);
        const auto first = seen.front();
        const std::string salt = first.find("s")->second;
        QCOMPARE(first.find("u")->second, std::string("林听雨"));
        QCOMPARE(first.find("t")->second,
                 QCryptographicHash::hash(QByteArray::fromStdString(kPassword + salt),
                                          QCryptographicHash::Md5)
                     .toHex()
                     .toStdString());
        for (const auto& params : seen) {
            QVERIFY(!params.count("p"));
            QCOMPARE(params.find("c")->second, std::string("tamboro"));
            QCOMPARE(params.find("f")->second, std::string("json"));
        }
    }

    // A fresh salt every request.
    void saltIsFresh() {
        HttpFixture server;
        std::vector<std::string> salts;
        server.route("/rest/ping", [&](const httplib::Request& req, httplib::Response& res) {
            salts.push_back(req.get_param_value("s"));
            res.set_content(Answer(0, ""), "application/json");
        });
        NoExtensions(server);
        server.start();
        QVERIFY(PingOnce(Account(server.url(""))));
        QVERIFY(PingOnce(Account(server.url(""))));
        QCOMPARE(salts.size(), size_t(2));
        QVERIFY(!salts[0].empty() && salts[0] != salts[1]);
    }

    // An API key goes alone: no user, token or password.
    void apiKeyAlone() {
        HttpFixture server;
        httplib::Params seen;
        server.route("/rest/ping", [&](const httplib::Request& req, httplib::Response& res) {
            seen = req.params;
            res.set_content(Answer(44, "Invalid API key"), "application/json");
        });
        NoExtensions(server);
        server.start();
        SubsonicAccount account = Account(server.url(""));
        account.password.clear();
        account.apiKey = "k3y+/=";
        const auto outcome = PingOnce(account);
        QVERIFY(outcome);
        QCOMPARE(outcome->message, std::string("登录失败:Invalid API key"));
        QCOMPARE(seen.find("apiKey")->second, std::string("k3y+/="));
        for (const char* absent : {"u", "t", "s", "p"}) QVERIFY2(!seen.count(absent), absent);
    }

    // Below the API the program tells what failed in its own words, which hold neither the
    // address nor the secret.
    void failuresWithoutTheSecret_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<std::string>("message");
        QTest::newRow("HTTP 404") << 0 << std::string("服务器回答 HTTP 404");
        QTest::newRow("not Subsonic") << 1 << std::string("服务器的答复不是 Subsonic 的答复");
        QTest::newRow("refused") << 2 << std::string("无法连接 (Couldn't connect to server)");
    }
    void failuresWithoutTheSecret() {
        QFETCH(int, kind);
        QFETCH(std::string, message);
        HttpFixture server;
        server.route("/rest/ping", [kind](const httplib::Request&, httplib::Response& res) {
            if (kind == 0) res.status = 404;
            res.set_content(kind == 0 ? "no such page" : "<html>router</html>", "text/html");
        });
        NoExtensions(server);
        server.start();
        const auto address =
            kind == 2 ? "http://127.0.0.1:" + std::to_string(ClosedLoopbackPort()) : server.url("");
        const auto outcome = PingOnce(Account(address));
        QVERIFY(outcome);
        QVERIFY(!outcome->ok);
        QCOMPARE(outcome->message, message);
    }

    // A certificate no authority signed is refused before anything is sent, and it is offered
    // with its fingerprint; pinned, the same server is accepted; another pin is no key to it.
    void selfSignedRefusedThenPinned_data() {
        QTest::addColumn<int>("pin");  // 0 none, 1 the server's, 2 another
        QTest::addColumn<bool>("ok");
        QTest::addColumn<std::string>("message");
        QTest::newRow("not pinned") << 0 << false << std::string("服务器的证书不受信任");
        QTest::newRow("pinned") << 1 << true << std::string("连接成功(Subsonic API 1.16.1)");
        QTest::newRow("other pin") << 2 << false << std::string("服务器的证书自固定以来已更换");
    }
    void selfSignedRefusedThenPinned() {
        QFETCH(int, pin);
        QFETCH(bool, ok);
        QFETCH(std::string, message);
        TlsFixture server;
        QCOMPARE(server.sha256().size(), size_t(64));
        server.route("/rest/ping", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(Answer(0, ""), "application/json");
        });
        NoExtensions(server);
        server.start();
        SubsonicAccount account = Account(server.url(""));
        account.pinnedSha256 = pin == 0 ? "" : pin == 1 ? server.sha256() : std::string(64, 'a');
        const auto outcome = PingOnce(account);
        QVERIFY(outcome);
        QCOMPARE(outcome->ok, ok);
        QCOMPARE(outcome->message, message);
        QCOMPARE(outcome->untrustedSha256, ok ? std::string() : server.sha256());
        QFile pem(QString::fromStdString(server.certificatePath()));
        QVERIFY(pem.open(QIODevice::ReadOnly));
        // The certificate comes along, refused or taken by its pin.
        QCOMPARE(outcome->certificate, pem.readAll().toStdString());
        const auto targets = server.targets();
        const auto pings = std::count_if(targets.begin(), targets.end(), [](const auto& target) {
            return target.rfind("/rest/ping?", 0) == 0;
        });
        QCOMPARE(pings, ok ? 1 : 0);
    }

    // A real Supysonic takes no token (error 10): over http the ping says the password itself
    // would be needed and never sends it.
    void realSupysonic() {
        SupysonicServer supysonic(CATALOGUE_BINARY);
        if (supysonic.refused()) QSKIP("Supysonic runs only in a private network (unshare -rn)");
        QVERIFY2(supysonic.ready(), supysonic.log().c_str());
        SubsonicAccount account{supysonic.plainUrl(), supysonic.user(), supysonic.password(), "",
                                ""};
        const auto outcome = PingOnce(account);
        QVERIFY(outcome);
        QVERIFY(!outcome->ok);
        QCOMPARE(outcome->message, kPasswordOverHttp);
    }
};

QTEST_GUILESS_MAIN(TestSubsonicPing)
#include "test_subsonic_ping.moc"
