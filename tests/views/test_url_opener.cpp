#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "support/env_override.h"
#include "views/url_opener.h"

namespace {
constexpr int kTimeoutMs = 10000;
}  // namespace

// The real opener against a PATH the test makes: no xdg-open at all, or one that answers as
// xdg-open does on a desktop with or without a browser.
class TestUrlOpener : public QObject {
    Q_OBJECT
  private slots:
    void tellsWhyNothingOpened_data();
    void tellsWhyNothingOpened();
};

void TestUrlOpener::tellsWhyNothingOpened_data() {
    QTest::addColumn<int>("status");      // -1: no xdg-open
    QTest::addColumn<QString>("reason");  // empty: opened
    QTest::newRow("no xdg-open") << -1 << "找不到打开网址的程序 xdg-open";
    QTest::newRow("no browser") << 3 << "没有可用的浏览器 (xdg-open 找不到打开网址的程序)";
    QTest::newRow("browser failed") << 4 << "浏览器没能打开它 (xdg-open 返回 4)";
    QTest::newRow("opened") << 0 << "";
}

void TestUrlOpener::tellsWhyNothingOpened() {
    QFETCH(int, status);
    QFETCH(QString, reason);
    QTemporaryDir bin;
    // Records its one argument, then answers with the status.
    if (status >= 0) {
        QFile script(bin.filePath("xdg-open"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(QString("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\nexit %2\n")
                         .arg(bin.filePath("argument"))
                         .arg(status)
                         .toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Without the system's folders: Debian's own xdg-open is there.
    const EnvOverride path(
        "PATH", status >= 0 ? bin.path().toUtf8() + ":/usr/bin:/bin" : bin.path().toUtf8());
    DesktopUrlOpener opener;
    const std::string url = "http://127.0.0.1:1/bdlrc/3/345.lrc?a=1&b=$x y";
    bool finished = false;
    QString told;
    opener.Open(url, [&](const std::string& why) {
        told = QString::fromStdString(why);
        finished = true;
    });
    if (status >= 0) {
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(bin.filePath("argument")), kTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(QFile(bin.filePath("argument")).size(), qint64(url.size()),
                                  kTimeoutMs);
    }
    if (reason.isEmpty()) {
        QTest::qWait(300);
        QVERIFY(!finished);
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(finished, kTimeoutMs);
    QCOMPARE(told, reason);
}

QTEST_MAIN(TestUrlOpener)
#include "test_url_opener.moc"
