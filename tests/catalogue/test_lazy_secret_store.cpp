// The keyring as the program uses it: libsecret is mapped only once a server's secret is first
// kept or looked up, and what goes through the module reaches a real GNOME Keyring on a private
// session bus.

#include <QtTest>
#include <memory>

#include "catalogue/lazy_secret_store.h"
#include "support/mapped_objects.h"
#include "support/private_keyring.h"

class TestLazySecretStore : public QObject {
    Q_OBJECT

    std::unique_ptr<PrivateKeyring> keyring;

  private slots:
    void initTestCase() {
        keyring = std::make_unique<PrivateKeyring>();
        QVERIFY2(keyring->ready(), keyring->log().c_str());
    }
    void cleanupTestCase() { keyring.reset(); }

    void loadsTheKeyringAtFirstUse() {
        LazySecretStore store(KEYRING_MODULE);
        QVERIFY(!Mapped("libsecret-1"));
        QVERIFY(!Mapped("libtamboro-keyring"));
        QVERIFY(store.Store("http://127.0.0.1:4040", "林听雨", "开门 p&ss=1"));
        QVERIFY(Mapped("libsecret-1"));
        QCOMPARE(store.Lookup("http://127.0.0.1:4040", "林听雨"),
                 std::optional<std::string>("开门 p&ss=1"));
        QCOMPARE(store.Lookup("http://127.0.0.1:4040", "someone else"), std::nullopt);
    }

    // A keyring module that cannot be loaded is a keyring that does not answer.
    void missingModuleIsNoKeyring() {
        LazySecretStore store("/nonexistent/libtamboro-keyring.so");
        QCOMPARE(store.Lookup("http://127.0.0.1:4040", "tamboro"), std::nullopt);
        QVERIFY(!store.Store("http://127.0.0.1:4040", "tamboro", "hunter2"));
    }
};

QTEST_GUILESS_MAIN(TestLazySecretStore)
#include "test_lazy_secret_store.moc"
