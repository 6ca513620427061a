// The secret hook of the Subsonic source: the keyring first; without one, asked once a run and
// kept in memory only; a password or an API key as the server dialog saved it.

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "catalogue/account_secrets.h"
#include "catalogue/server_choice.h"
#include "playback/settings_store.h"
#include "support/fake_accounts.h"
#include "support/qtest_strings.h"

// Each test slot gets a freshly built AccountSecrets over a fake keyring, the INI settings store
// and fake server dialogs, because QtTest runs init() before every test function. The fake dialogs
// record each address and user they were asked for, which lets the tests count prompts.
class TestAccountSecrets : public QObject {
    Q_OBJECT

    QTemporaryDir configDir;
    IniSettingsStore settings;
    MemorySecretStore keyring;
    FakeServerDialogs dialogs;
    std::unique_ptr<AccountSecrets> secrets;
    // The last three fields start empty, so any password or API key the tests read afterwards was
    // put there by the hook.
    const SubsonicAccount account{"http://127.0.0.1:4040", "tamboro", "", "", ""};

  private slots:
    void init() {
        // The user-scope INI path is pointed at the temporary directory before clearing, so the
        // clear removes any server choice an earlier row wrote there.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, configDir.path());
        QSettings(QSettings::IniFormat, QSettings::UserScope, "Zendrik").clear();
        // Resetting the fakes restores the keyring's default availability and empties the queued
        // dialog answers and the log of prompts.
        keyring = {};
        dialogs = {};
        // A new AccountSecrets drops the answers and cancels remembered in memory by the previous
        // test.
        secrets = std::make_unique<AccountSecrets>(keyring, settings, dialogs);
    }

    void keyringFirstNeverAsks() {
        keyring.secrets[{account.address, account.user}] = "from keyring";
        SubsonicAccount filled = account;
        // Hook() yields a callable that fills the account in place and returns true when a secret
        // was found.
        QVERIFY(secrets->Hook()(filled));
        QCOMPARE(filled.password, std::string("from keyring"));
        QVERIFY(filled.apiKey.empty());
        QVERIFY(dialogs.asked.empty());
    }

    // No keyring: the first need asks, later ones reuse the answer; a cancel is not asked again
    // until the server refused what was given (Forget).
    void withoutKeyringAskedOncePerRun_data() {
        QTest::addColumn<bool>("answered");
        QTest::newRow("answered") << true;
        QTest::newRow("cancelled") << false;
    }
    void withoutKeyringAskedOncePerRun() {
        QFETCH(bool, answered);
        keyring.available = false;
        // The second answer is reached only after Forget, since the first answer or cancel covers
        // every need before that.
        dialogs.answers = {answered ? std::optional<std::string>("typed 密码") : std::nullopt,
                           std::optional<std::string>("typed again")};
        // Three needs in a row: an answer is reused from memory, and a cancel is remembered, so
        // FillSecret returns false without asking again.
        for (int need = 0; need < 3; ++need) {
            SubsonicAccount filled = account;
            QCOMPARE(secrets->FillSecret(filled), answered);
            QCOMPARE(filled.password, std::string(answered ? "typed 密码" : ""));
        }
        QCOMPARE(dialogs.asked.size(), size_t(1));
        QVERIFY(dialogs.asked[0] == std::make_pair(account.address, account.user));
        // Forget clears what was remembered for this address and user, so the next need asks again
        // and takes "typed again".
        secrets->Forget(account.address, account.user);
        SubsonicAccount filled = account;
        QVERIFY(secrets->FillSecret(filled));
        QCOMPARE(filled.password, std::string("typed again"));
        QCOMPARE(dialogs.asked.size(), size_t(2));
        // Both answers stayed in memory, because the keyring was unavailable.
        QVERIFY(keyring.secrets.empty());
    }

    // The saved choice says whether the secret of that server and user is an API key.
    void apiKeyWhereTheSavedChoiceSaysSo_data() {
        QTest::addColumn<QString>("savedAddress");
        QTest::addColumn<QString>("savedUser");
        QTest::addColumn<bool>("savedKey");
        QTest::addColumn<bool>("expectKey");
        QTest::newRow("same server, key") << "http://127.0.0.1:4040"
                                          << "tamboro" << true << true;
        QTest::newRow("same server, password") << "http://127.0.0.1:4040"
                                               << "tamboro" << false << false;
        QTest::newRow("other user") << "http://127.0.0.1:4040"
                                    << "guest" << true << false;
        QTest::newRow("other server") << "https://elsewhere"
                                      << "tamboro" << true << false;
    }
    void apiKeyWhereTheSavedChoiceSaysSo() {
        QFETCH(QString, savedAddress);
        QFETCH(QString, savedUser);
        QFETCH(bool, savedKey);
        QFETCH(bool, expectKey);
        QVERIFY(WriteServerChoice(
            settings, {savedAddress.toStdString(), savedUser.toStdString(), savedKey, ""}));
        // Every row stores the same keyring secret for the test account. Only the row whose saved
        // choice matches both address and user can turn that secret into an API key.
        keyring.secrets[{account.address, account.user}] = "s3cret";
        SubsonicAccount filled = account;
        QVERIFY(secrets->FillSecret(filled));
        QCOMPARE(filled.apiKey, std::string(expectKey ? "s3cret" : ""));
        QCOMPARE(filled.password, std::string(expectKey ? "" : "s3cret"));
    }

    // A typed secret goes to the keyring; without one it is kept for this run only.
    void keepPrefersTheKeyring_data() {
        QTest::addColumn<bool>("keyringAvailable");
        QTest::newRow("keyring") << true;
        QTest::newRow("no keyring") << false;
    }
    void keepPrefersTheKeyring() {
        QFETCH(bool, keyringAvailable);
        keyring.available = keyringAvailable;
        // Keep returns whether the secret reached the keyring, and it stays known in memory either
        // way.
        QCOMPARE(secrets->Keep(account.address, account.user, "kept"), keyringAvailable);
        QCOMPARE(keyring.secrets.size(), size_t(keyringAvailable ? 1 : 0));
        QVERIFY(secrets->Known(account.address, account.user) ==
                std::optional<std::string>("kept"));
        SubsonicAccount filled = account;
        QVERIFY(secrets->FillSecret(filled));
        QCOMPARE(filled.password, std::string("kept"));
        QVERIFY(dialogs.asked.empty());
    }
};

// The GUI-less main is enough, because the dialogs are faked and no window is shown.
QTEST_GUILESS_MAIN(TestAccountSecrets)
#include "test_account_secrets.moc"
