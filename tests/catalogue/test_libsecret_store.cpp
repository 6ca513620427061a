// The keyring adapter against a real GNOME Keyring on a private session bus, with secret-tool
// (the user's way to set a password without the dialog) on the other side.

#include <QProcess>
#include <QtTest>
#include <memory>

#include "catalogue/libsecret_store.h"
#include "support/private_keyring.h"
#include "support/qtest_strings.h"

namespace {
// secret-tool with the program's attributes; the secret goes through stdin, never argv.
QByteArray SecretTool(const QString& verb, const std::string& server, const std::string& user,
                      const std::string& secret = {}) {
    QStringList args{verb};
    if (verb == "store") args << "--label=Tamboro";
    args << "application"
         << "tamboro"
         << "server" << QString::fromStdString(server) << "user" << QString::fromStdString(user);
    QProcess tool;
    tool.start("secret-tool", args);
    tool.write(QByteArray::fromStdString(secret));
    tool.closeWriteChannel();
    if (!tool.waitForFinished(10000) || tool.exitCode() != 0) return "<secret-tool failed>";
    return tool.readAllStandardOutput();
}
}  // namespace

class TestLibsecretStore : public QObject {
    Q_OBJECT

    std::unique_ptr<PrivateKeyring> keyring;
    LibsecretStore store;

  private slots:
    void initTestCase() {
        keyring = std::make_unique<PrivateKeyring>();
        QVERIFY2(keyring->ready(), keyring->log().c_str());
    }
    void cleanupTestCase() { keyring.reset(); }

    void findsWhatSecretToolStored_data() {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("secret");
        QTest::newRow("plain") << "http://127.0.0.1:4040"
                               << "tamboro"
                               << "hunter2";
        QTest::newRow("UTF-8, space, & and =") << "https://music.example:8443/sub"
                                               << "林听雨"
                                               << "开门 p&ss=1";
    }
    void findsWhatSecretToolStored() {
        QFETCH(QString, server);
        QFETCH(QString, user);
        QFETCH(QString, secret);
        QCOMPARE(
            SecretTool("store", server.toStdString(), user.toStdString(), secret.toStdString()),
            QByteArray());
        QCOMPARE(store.Lookup(server.toStdString(), user.toStdString()).value_or("<none>"),
                 secret.toStdString());
    }

    // Every attribute must match: another user, another server, a longer address find nothing.
    void matchesServerAndUserExactly() {
        SecretTool("store", "http://127.0.0.1:5050", "owner", "only-mine");
        QVERIFY(store.Lookup("http://127.0.0.1:5050", "owner") ==
                std::optional<std::string>("only-mine"));
        QVERIFY(store.Lookup("http://127.0.0.1:5050", "guest") == std::nullopt);
        QVERIFY(store.Lookup("http://127.0.0.1:5051", "owner") == std::nullopt);
        QVERIFY(store.Lookup("http://127.0.0.1:5050/x", "owner") == std::nullopt);
    }

    // What the dialog keeps, secret-tool finds; keeping again replaces it.
    void storedIsFoundBySecretToolAndReplaced() {
        QVERIFY(store.Store("https://10.0.0.9", "me", "first 密码"));
        QCOMPARE(SecretTool("lookup", "https://10.0.0.9", "me"), QByteArray("first 密码"));
        QVERIFY(store.Store("https://10.0.0.9", "me", "second"));
        QCOMPARE(SecretTool("lookup", "https://10.0.0.9", "me"), QByteArray("second"));
        QVERIFY(store.Lookup("https://10.0.0.9", "me") == std::optional<std::string>("second"));
    }
};

QTEST_GUILESS_MAIN(TestLibsecretStore)
#include "test_libsecret_store.moc"
