// The window on a small screen at a large scale factor: a 1280 by 800 screen at 2x leaves 640 by
// 400 device-independent pixels, and the window must still lie wholly within the free area.

#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include "support/app_harness.h"

class TestWindowPlacement : public QObject {
    Q_OBJECT
  private slots:
    void withinTheScreenAtTwiceTheScale() {
        AppHarness h;
        MainWindow& w = h.window();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QScreen* screen = w.screen();
        QCOMPARE(screen->devicePixelRatio(), 2.0);
        const QRect area = screen->availableGeometry();
        QCOMPARE(area.size(), QSize(640, 400));
        QCOMPARE(w.size(), QSize(580, 352));
        QVERIFY2(area.contains(w.geometry()),
                 qPrintable(
                     QString("%1,%2 %3x%4").arg(w.x()).arg(w.y()).arg(w.width()).arg(w.height())));
    }
};

int main(int argc, char** argv) {
    // The offscreen platform, given one 1280 by 800 screen, at a scale factor of 2.
    QTemporaryDir dir;
    const QString config = dir.filePath("screen.json");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) return 1;
    file.write(R"({"screens": [{"name": "small", "x": 0, "y": 0, "width": 1280, "height": 800,
                  "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toUtf8());
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    TestWindowPlacement test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_window_placement.moc"
