/*
 * Checks that DesktopNotifier delivers notices to a notification service on the session bus, and
 * that it falls back to standard error when there is no service or no bus. Each test builds its
 * own service and notifier. Because delivery is asynchronous, counts are polled with a timeout and
 * then checked again after a short wait, so a late duplicate would be caught. The Notices wrapper
 * is driven with catalogue answers to show that one outage gives one notice. Every run needs a
 * session bus, which initTestCase checks first.
 */
#include <QDBusConnection>
#include <QTest>

#include "notify/desktop_notifier.h"
#include "notify/notices.h"
#include "support/notification_service.h"
#include "support/stderr_capture.h"

namespace {
// Upper bound for every QTRY wait; notices arrive asynchronously over D-Bus, so their counts are
// polled up to this long.
constexpr int kTimeoutMs = 5000;
}  // namespace

class TestDesktopNotifier : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void sendsToTheNotificationService();
    void fallsBackToStandardError_data();
    void fallsBackToStandardError();
    void tellsACatalogueOutageOnce();
};

void TestDesktopNotifier::initTestCase() {
    // Every other test assumes a live session bus, so without one the whole run stops here with a
    // hint on how to get one.
    QVERIFY2(QDBusConnection::sessionBus().isConnected(),
             "no session bus: run through scripts/test.sh, which starts a private one");
}

void TestDesktopNotifier::sendsToTheNotificationService() {
    NotificationService service;
    QVERIFY(service.Register());
    StderrCapture err;
    // The empty second argument gives the notifier no fallback outlet; with the service
    // registered, the notice must reach the bus alone, and standard error must stay empty.
    DesktopNotifier notifier(QDBusConnection::sessionBus(), {});
    notifier.Notify("无法播放", "/音乐/歌.mp3:文件不存在");
    QTRY_COMPARE_WITH_TIMEOUT(service.notices.size(), size_t(1), kTimeoutMs);
    QCOMPARE(service.notices[0].appName, QString("Tamboro"));
    QCOMPARE(service.notices[0].summary, QString("无法播放"));
    QCOMPARE(service.notices[0].body, QString("/音乐/歌.mp3:文件不存在"));
    // Told once, and only there.
    QTest::qWait(100);
    // The 100 ms wait above gives any second delivery time to arrive, so this count proves the
    // notice was sent only once.
    QCOMPARE(service.notices.size(), size_t(1));
    QCOMPARE(err.text(), std::string());
}

// No service on the bus, or no bus at all; the offscreen platform has no tray either.
void TestDesktopNotifier::fallsBackToStandardError_data() {
    QTest::addColumn<bool>("withBus");
    QTest::newRow("bus without a service") << true;
    QTest::newRow("no bus") << false;
}

void TestDesktopNotifier::fallsBackToStandardError() {
    QFETCH(bool, withBus);
    StderrCapture err;
    // QDBusConnection("none") names a connection that was never opened, which gives the no-bus
    // row. The callback returns nullptr, so standard error is the only outlet left.
    DesktopNotifier notifier(withBus ? QDBusConnection::sessionBus() : QDBusConnection("none"),
                             [] { return nullptr; });
    notifier.Notify("歌曲下载失败", "只读的文件系统");
    // The fallback line is the program prefix, the summary and the body, joined by ": " and ending
    // in a newline.
    QTRY_VERIFY_WITH_TIMEOUT(
        err.text().find("tamboro: 歌曲下载失败: 只读的文件系统\n") != std::string::npos,
        kTimeoutMs);
}

// One notice an outage however many requests fail; an answered request ends the outage.
void TestDesktopNotifier::tellsACatalogueOutageOnce() {
    NotificationService service;
    QVERIFY(service.Register());
    DesktopNotifier notifier(QDBusConnection::sessionBus(), {});
    Notices notices(notifier);
    // Trace: a and b fail with the same error and give one notice for a; c answers with an empty
    // error and ends that outage; d fails and starts a new outage, which gives a second notice; e
    // repeats d's error and adds nothing. That makes two notices in all.
    notices.CatalogueAnswered("http://h:1/a", "无法连接 (Couldn't connect to server)");
    notices.CatalogueAnswered("http://h:1/b", "无法连接 (Couldn't connect to server)");
    notices.CatalogueAnswered("http://h:1/c", "");
    notices.CatalogueAnswered("http://h:1/d", "服务器回答 HTTP 500");
    notices.CatalogueAnswered("http://h:1/e", "服务器回答 HTTP 500");
    // Each notice body names the first URL of its outage and that request's error.
    QTRY_COMPARE_WITH_TIMEOUT(service.notices.size(), size_t(2), kTimeoutMs);
    QCOMPARE(service.notices[0].body,
             QString("请求 http://h:1/a 失败:无法连接 (Couldn't connect to server)"));
    QCOMPARE(service.notices[1].body, QString("请求 http://h:1/d 失败:服务器回答 HTTP 500"));
    QTest::qWait(100);
    QCOMPARE(service.notices.size(), size_t(2));
}

QTEST_MAIN(TestDesktopNotifier)
#include "test_desktop_notifier.moc"
