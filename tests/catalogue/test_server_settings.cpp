// 服务器设置 end to end below the window: the dialog's answers (injected), the test button
// against loopback servers, the choice in Zendrik.ini and the secret in the keyring.

#include <QCryptographicHash>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <optional>

#include "catalogue/account_secrets.h"
#include "catalogue/pinned_certificate.h"
#include "catalogue/server_choice.h"
#include "catalogue/server_settings.h"
#include "playback/settings_store.h"
#include "support/fake_accounts.h"
#include "support/fakes.h"
#include "support/files.h"
#include "support/http_fixture.h"
#include "support/qtest_strings.h"
#include "support/tls_fixture.h"

namespace {
constexpr char kOk[] = R"({"subsonic-response":{"status":"ok","version":"1.16.1"}})";

// Presses the test button of the open dialog and waits for its answer.
std::optional<ServerTestOutcome> PressTest(const ServerDialogs::Test& test,
                                           const ServerForm& form) {
    std::optional<ServerTestOutcome> outcome;
    test(form, [&](const ServerTestOutcome& o) { outcome = o; });
    (void)QTest::qWaitFor([&] { return outcome.has_value(); }, 20000);
    return outcome;
}
}  // namespace

class TestServerSettings : public QObject {
    Q_OBJECT

    QTemporaryDir configDir;
    // Made anew for each case: the store reads the file once.
    std::optional<IniSettingsStore> settings;
    MemorySecretStore keyring;
    FakeServerDialogs serverDialogs;
    FakeDialogs dialogs;
    std::unique_ptr<AccountSecrets> secrets;
    std::unique_ptr<ServerSettings> serverSettings;

    // Opens the dialog; the user leaves `form` in it and presses OK.
    void Choose(const ServerForm& form) {
        serverDialogs.user = [form](ServerForm& shown, const ServerDialogs::Test&) {
            shown = form;
            return true;
        };
        serverSettings->OpenServerSettings();
    }
    QByteArray IniBytes() {
        QFile file(QString::fromStdString(settings->Location()));
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

  private slots:
    void init() {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, configDir.path());
        settings.reset();  // writes what it holds before the file is cleared
        QSettings(QSettings::IniFormat, QSettings::UserScope, "Zendrik").clear();
        settings.emplace();
        keyring = {};
        serverDialogs = {};
        dialogs = {};
        secrets = std::make_unique<AccountSecrets>(keyring, *settings, serverDialogs);
        serverSettings =
            std::make_unique<ServerSettings>(*settings, *secrets, serverDialogs, dialogs);
    }

    // The address, user, kind and pin go to Zendrik.ini; the secret only to the keyring. The
    // dialog opens again on the saved choice, its secret field empty.
    void choiceRememberedSecretKept() {
        const std::string pin(64, 'b');
        Choose({" https://music.example:8443/sub/ ", "林听雨", "开门 p&ss=1", true, pin});
        QVERIFY(dialogs.messages.empty());
        const auto saved = ReadServerChoice(*settings);
        QVERIFY(saved);
        QCOMPARE(saved->address, std::string("https://music.example:8443/sub"));
        QCOMPARE(saved->user, std::string("林听雨"));
        QVERIFY(saved->apiKey);
        QCOMPARE(saved->pinnedSha256, pin);
        QVERIFY((keyring.secrets[{saved->address, saved->user}] == "开门 p&ss=1"));
        QVERIFY(!IniBytes().isEmpty());
        for (const QByteArray& secret : {QByteArray("开门 p&ss=1"), QByteArray("p&ss"),
                                         QByteArray("开门").toPercentEncoding()})
            QVERIFY(!IniBytes().contains(secret));

        serverSettings->OpenServerSettings();
        const ServerForm shown = serverDialogs.shownForms.back();
        QCOMPARE(shown.address, saved->address);
        QCOMPARE(shown.user, saved->user);
        QVERIFY(shown.apiKey);
        QCOMPARE(shown.pinnedSha256, pin);
        QVERIFY(shown.secret.empty());
    }

    // The way back from a saved server to the user's own music: the folder chosen is the
    // catalogue, the server's details stay for a later return, and each confirmed choice asks
    // for the change at once.
    void folderChosenOverASavedServer() {
        int changes = 0;
        serverSettings->onChosen = [&] { ++changes; };
        Choose({"http://127.0.0.1:4040", "tamboro", "pw", false, ""});
        QCOMPARE(changes, 1);
        QVERIFY(ReadCatalogueKind(*settings) == CatalogueKind::Server);
        QVERIFY(SavedSubsonicAccount(*settings));

        QTemporaryDir music;
        ServerForm folder{"http://127.0.0.1:4040", "tamboro", "", false, ""};
        folder.useFolder = true;
        folder.folder = music.path().toStdString() + "/";
        Choose(folder);
        QCOMPARE(changes, 2);
        QVERIFY(dialogs.messages.empty());
        QVERIFY(ReadCatalogueKind(*settings) == CatalogueKind::Folder);
        QCOMPARE(MusicFolder(*settings), music.path().toStdString());
        QVERIFY(!SavedSubsonicAccount(*settings));
        QCOMPARE(ReadServerChoice(*settings)->address, std::string("http://127.0.0.1:4040"));

        serverDialogs.user = {};  // only looked at, then cancelled
        serverSettings->OpenServerSettings();
        const ServerForm shown = serverDialogs.shownForms.back();
        QVERIFY(shown.useFolder);
        QCOMPARE(shown.folder, music.path().toStdString());
        QCOMPARE(shown.address, std::string("http://127.0.0.1:4040"));

        folder.useFolder = false;
        Choose(folder);
        QCOMPARE(changes, 3);
        QVERIFY(SavedSubsonicAccount(*settings));
    }

    // A folder that is not there is refused, and nothing changes.
    void missingFolderRefused() {
        int changes = 0;
        serverSettings->onChosen = [&] { ++changes; };
        for (const std::string& path :
             {std::string(), configDir.filePath("nowhere").toStdString()}) {
            ServerForm form;
            form.useFolder = true;
            form.folder = path;
            Choose(form);
        }
        QCOMPARE(changes, 0);
        QCOMPARE(dialogs.messages.size(), size_t(2));
        QCOMPARE(dialogs.messages[1].text, std::string("请选择一个存在的音乐文件夹"));
        QVERIFY(ReadCatalogueKind(*settings) == CatalogueKind::Nothing);
    }

    // Cancelled, or an address that is none: nothing is saved.
    void nothingSavedOnCancelOrBadAddress_data() {
        QTest::addColumn<std::string>("address");
        QTest::addColumn<std::string>("user");
        QTest::addColumn<std::string>("message");
        const std::string bad = "服务器地址应为 http(s)://主机[:端口][/路径]";
        QTest::newRow("cancelled") << std::string() << std::string() << std::string();
        QTest::newRow("other scheme") << std::string("ftp://host") << std::string("u") << bad;
        QTest::newRow("no scheme") << std::string("host:4040") << std::string("u") << bad;
        QTest::newRow("secret in it") << std::string("http://u:pw@host") << std::string("u") << bad;
        QTest::newRow("query") << std::string("http://host/?u=x") << std::string("u") << bad;
        QTest::newRow("no user") << std::string("http://host") << std::string()
                                 << std::string("请填写用户名");
    }
    void nothingSavedOnCancelOrBadAddress() {
        QFETCH(std::string, address);
        QFETCH(std::string, user);
        QFETCH(std::string, message);
        if (address.empty())
            serverSettings->OpenServerSettings();
        else
            Choose({address, user, "secret", false, ""});
        QCOMPARE(serverDialogs.shownForms.size(), size_t(1));
        QVERIFY(!ReadServerChoice(*settings));
        QVERIFY(keyring.secrets.empty());
        QCOMPARE(dialogs.messages.empty() ? std::string() : dialogs.messages.back().text, message);
    }

    // Without a keyring the user is told, and the secret serves this run only.
    void withoutKeyringKeptForThisRun() {
        keyring.available = false;
        Choose({"http://127.0.0.1:4040", "tamboro", "pw", false, ""});
        QCOMPARE(dialogs.messages.size(), size_t(1));
        QCOMPARE(dialogs.messages[0].text,
                 std::string("没有可用的钥匙环:密码只在本次运行中保留。"));
        QVERIFY(ReadServerChoice(*settings));
        QVERIFY(secrets->Known("http://127.0.0.1:4040", "tamboro") ==
                std::optional<std::string>("pw"));
        QVERIFY(!IniBytes().contains("pw\n"));
    }

    // The test button pings with what the form holds, or the kept secret when its field is empty.
    void testButtonUsesFormOrKeptSecret() {
        HttpFixture server;
        std::vector<std::string> passwords;
        server.route("/rest/ping", [&](const httplib::Request& req, httplib::Response& res) {
            // Which secret made the token.
            const std::string salt = req.get_param_value("s");
            for (const char* secret : {"typed", "kept"})
                if (QCryptographicHash::hash(QByteArray(secret) + salt.c_str(),
                                             QCryptographicHash::Md5)
                        .toHex()
                        .toStdString() == req.get_param_value("t"))
                    passwords.push_back(secret);
            res.set_content(kOk, "application/json");
        });
        // No extensions: an error, as Supysonic answers an unknown method.
        server.route(
            "/rest/getOpenSubsonicExtensions", [](const httplib::Request&, httplib::Response& res) {
                res.set_content(R"({"subsonic-response":{"status":"failed"}})", "application/json");
            });
        server.start();
        keyring.secrets[{server.url(""), "tamboro"}] = "kept";
        std::vector<std::optional<ServerTestOutcome>> outcomes;
        serverDialogs.user = [&](ServerForm& form, const ServerDialogs::Test& test) {
            form = {server.url("/"), "tamboro", "typed", false, ""};
            outcomes.push_back(PressTest(test, form));
            form.secret.clear();
            outcomes.push_back(PressTest(test, form));
            form.user = "nobody";
            outcomes.push_back(PressTest(test, form));
            return false;
        };
        serverSettings->OpenServerSettings();
        QCOMPARE(outcomes.size(), size_t(3));
        QVERIFY(outcomes[0] && outcomes[0]->ok);
        QVERIFY(outcomes[1] && outcomes[1]->ok);
        QVERIFY(outcomes[2] && !outcomes[2]->ok);
        QCOMPARE(outcomes[2]->message, std::string("请填写密码或 API 密钥"));
        QCOMPARE(passwords, (std::vector<std::string>{"typed", "kept"}));
    }

    // A server that signs its own certificate: refused with its fingerprint, trusted once the
    // user ticks it, and the pin saved.
    void selfSignedServerPinned() {
        TlsFixture server;
        server.route("/rest/ping", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kOk, "application/json");
        });
        // No extensions: an error, as Supysonic answers an unknown method.
        server.route(
            "/rest/getOpenSubsonicExtensions", [](const httplib::Request&, httplib::Response& res) {
                res.set_content(R"({"subsonic-response":{"status":"failed"}})", "application/json");
            });
        server.start();
        std::optional<ServerTestOutcome> refused, accepted;
        serverDialogs.user = [&](ServerForm& form, const ServerDialogs::Test& test) {
            form = {server.url(""), "tamboro", "pw", false, ""};
            refused = PressTest(test, form);
            if (refused) {
                form.pinnedSha256 = refused->untrustedSha256;
                form.pinnedCertificate = refused->certificate;
            }
            accepted = PressTest(test, form);
            return true;
        };
        serverSettings->OpenServerSettings();
        QVERIFY(refused && !refused->ok);
        QCOMPARE(refused->untrustedSha256, server.sha256());
        QVERIFY(accepted && accepted->ok);
        QCOMPARE(ReadServerChoice(*settings)->pinnedSha256, server.sha256());
        QVERIFY(dialogs.messages.empty());
        // The certificate itself is kept for the player, which takes no fingerprint.
        const PinnedCertificate kept = ReadPinnedCertificate(*settings, server.sha256());
        QCOMPARE(ReadFile(kept.file), ReadFile(server.certificatePath()));
        QCOMPARE(kept.hostName, std::string("127.0.0.1"));
    }

    // A pin saved without its certificate gets it from the next test that the pin passes.
    void pinWithoutCertificateGetsItFromTheTest() {
        TlsFixture server;
        server.route("/rest/ping", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kOk, "application/json");
        });
        // No extensions: an error, as Supysonic answers an unknown method.
        server.route(
            "/rest/getOpenSubsonicExtensions", [](const httplib::Request&, httplib::Response& res) {
                res.set_content(R"({"subsonic-response":{"status":"failed"}})", "application/json");
            });
        server.start();
        Choose({server.url(""), "tamboro", "pw", false, server.sha256()});
        QVERIFY(ReadPinnedCertificate(*settings, server.sha256()).file.empty());
        std::optional<ServerTestOutcome> accepted;
        serverDialogs.user = [&](ServerForm& form, const ServerDialogs::Test& test) {
            accepted = PressTest(test, form);
            if (accepted) form.pinnedCertificate = accepted->certificate;
            return true;
        };
        serverSettings->OpenServerSettings();
        QVERIFY(accepted && accepted->ok);
        QCOMPARE(ReadFile(ReadPinnedCertificate(*settings, server.sha256()).file),
                 ReadFile(server.certificatePath()));
    }

    // The kept certificate serves only while it is the pinned one and nothing rides along.
    void certificateFileOnlyWhileItIsThePinned_data() {
        QTest::addColumn<int>("change");
        QTest::addColumn<bool>("served");
        QTest::newRow("as kept") << 0 << true;
        QTest::newRow("another certificate added") << 1 << false;
        QTest::newRow("replaced by another") << 2 << false;
        QTest::newRow("asked for another pin") << 3 << false;
    }
    void certificateFileOnlyWhileItIsThePinned() {
        QFETCH(int, change);
        QFETCH(bool, served);
        const SelfSignedCertificate mine, other;
        const std::string pem = ReadFile(mine.certificatePath());
        QVERIFY(!KeepPinnedCertificate(*settings, other.sha256(), pem));
        QVERIFY(KeepPinnedCertificate(*settings, mine.sha256(), pem));
        const std::string file = ReadPinnedCertificate(*settings, mine.sha256()).file;
        QVERIFY(!file.empty());
        QFile kept(QString::fromStdString(file));
        if (change == 1 || change == 2) {
            QVERIFY(kept.open(change == 1 ? QIODevice::Append : QIODevice::WriteOnly));
            kept.write(QByteArray::fromStdString(ReadFile(other.certificatePath())));
            kept.close();
        }
        const std::string pin = change == 3 ? other.sha256() : mine.sha256();
        QCOMPARE(ReadPinnedCertificate(*settings, pin).file, served ? file : std::string());
    }
};

QTEST_GUILESS_MAIN(TestServerSettings)
#include "test_server_settings.moc"
