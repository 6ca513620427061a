// The start-up sequence run when the main window has been created: settings into check marks,
// outline, initial volume, tray icon, the two start-up lists, then the hot keywords.

#include <QFile>
#include <QRegularExpression>
#include <QSystemTrayIcon>
#include <QtTest>
#include <atomic>

#include "support/app_harness.h"

namespace {
constexpr char kList[] = "h<name>Lanyue$$MoQi</name><name>Hongdou$$Faye</name>";
}  // namespace

class TestStartup : public QObject {
    Q_OBJECT

    std::unique_ptr<AppHarness> h;

    MainWindow& w() { return h->window(); }

    void answerEverything() {
        h->fixture.route("/x", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kList, "text/plain");
        });
        h->fixture.setResponse("/mp3.htm", "<name>MoQi</name><data><name>Faye</name><data>end");
    }

  private slots:
    void init() { h = std::make_unique<AppHarness>(); }
    void cleanup() { h.reset(); }

    // Only the exact text "真" sets a mark; the file is written as a user's earlier run left it.
    void settingsIntoCheckMarks_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<bool>("continuous");
        QTest::addColumn<bool>("random");
        QTest::newRow("both on") << QByteArray("[General]\nLx=真\nSJ=真\n") << true << true;
        QTest::newRow("only continuous")
            << QByteArray("[General]\nLx=真\nSJ=假\n") << true << false;
        QTest::newRow("only random") << QByteArray("[General]\nLx=假\nSJ=真\n") << false << true;
        QTest::newRow("one") << QByteArray("[General]\nLx=1\nSJ=1\n") << false << false;
        QTest::newRow("true") << QByteArray("[General]\nLx=true\nSJ=true\n") << false << false;
        QTest::newRow("empty value") << QByteArray("[General]\nLx=\nSJ=\n") << false << false;
        QTest::newRow("missing values") << QByteArray("[General]\n") << false << false;
        QTest::newRow("no file") << QByteArray() << false << false;
    }
    void settingsIntoCheckMarks() {
        QFETCH(QByteArray, ini);
        QFETCH(bool, continuous);
        QFETCH(bool, random);
        if (!ini.isNull()) {
            QFile file(h->configDir.filePath("Zendrik.ini"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(ini);
        }
        h->app->OnMainWindowCreated();
        QVERIFY(h->drain());
        QCOMPARE(w().开启连播->checked(), continuous);
        QCOMPARE(w().随即播放->checked(), random);
        QCOMPARE(w().开启连播->action()->isChecked(), continuous);
        QCOMPARE(w().随即播放->action()->isChecked(), random);
        // Reading changes nothing in the file.
        if (!ini.isNull()) {
            QFile file(h->configDir.filePath("Zendrik.ini"));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), ini);
        }
    }

    // Each step sees the ones before it done and the ones after it not yet begun.
    void stepsInOrder() {
        QFile file(h->configDir.filePath("Zendrik.ini"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[General]\nLx=真\n");
        file.close();
        answerEverything();
        const bool skin = !QImage(":/skin/background.png").isNull();

        // The mixer is opened on its own thread, so that no later step waits for a sound server:
        // what it saw is read back here, on the test's thread.
        std::atomic<int> mixerOpens = 0;
        std::atomic<bool> openedAfterEarlierSteps = false;
        h->mixer.onOpen = [&] {
            ++mixerOpens;
            openedAfterEarlierSteps = h->state().playerControls && h->state().playerSettings &&
                                      h->state().playerNetwork && w().开启连播->checked() &&
                                      (!skin || !w().mask().isEmpty());
        };
        int seeds = 0;
        h->random.onSeed = [&] {
            ++seeds;
            QVERIFY(w().trayIconInstalled());
            QVERIFY(h->fixture.targets().empty());
        };

        h->app->OnMainWindowCreated();
        QVERIFY(h->drain());
        QVERIFY(!QTest::currentTestFailed());
        QCOMPARE(mixerOpens.load(), 1);
        QVERIFY(openedAfterEarlierSteps);
        QCOMPARE(seeds, 1);
        // The initial volume: the knob at its start position, plus 38.
        QCOMPARE(h->mixer.calls,
                 (std::vector<std::string>{"open 4", "volume 33050 33069", "finish 2"}));
        QCOMPARE(w().trayIcon()->toolTip(), QString("Tamboro"));

        QStringList targets;
        for (const std::string& t : h->fixture.targets()) targets << QString::fromStdString(t);
        QCOMPARE(targets.size(), 3);
        QVERIFY2(QRegularExpression("^/x\\?op=22&listid=(20\\d|210)$").match(targets[0]).hasMatch(),
                 qPrintable(targets[0]));
        QVERIFY2(QRegularExpression("^/x\\?op=22&listid=10[0-3]$").match(targets[1]).hasMatch(),
                 qPrintable(targets[1]));
        QCOMPARE(targets[2], QString("/mp3.htm"));

        QCOMPARE(w().播放列表框->rowCount(), 4);
        QCOMPARE(w().播放列表框->cellText(3, 0), std::string("4"));
        QCOMPARE(w().关键字框->count(), 2);
        QCOMPARE(w().关键字框->itemText(1), QString("Faye"));
    }

    // The window is on screen and painted before the first start-up request leaves, and the
    // start-up sequence then runs once.
    void windowPaintedBeforeStartupRequests() {
        QObject context;
        std::atomic<bool> painted{false};
        QObject::connect(&w(), &MainWindow::painted, &context, [&] { painted = true; });
        std::atomic<int> paintedAtFirstRequest{-1};
        h->fixture.route("/x", [&](const httplib::Request&, httplib::Response& res) {
            int unseen = -1;
            paintedAtFirstRequest.compare_exchange_strong(unseen, painted ? 1 : 0);
            res.set_content(kList, "text/plain");
        });
        h->app->Start();
        QVERIFY(w().isVisible());
        QVERIFY(h->fixture.targets().empty());
        QTRY_COMPARE_WITH_TIMEOUT(h->fixture.targets().size(), size_t(3), 20000);
        QCOMPARE(paintedAtFirstRequest.load(), 1);
        QVERIFY(w().trayIconInstalled());
        // A later paint starts nothing again.
        w().repaint();
        QCoreApplication::processEvents();
        QCOMPARE(h->fixture.targets().size(), size_t(3));
        QCOMPARE(h->mixer.calls.size(), size_t(3));
    }

    // With nothing answering, start-up still finishes, shows an empty list and keyword box,
    // and the program goes on working.
    void networkDown() {
        h->fixture.stop();
        h->app->OnMainWindowCreated();
        QVERIFY(h->drain());
        w().show();
        QVERIFY(QTest::qWaitForWindowExposed(&w()));
        QCOMPARE(w().播放列表框->rowCount(), 0);
        QCOMPARE(w().关键字框->count(), 0);
        QVERIFY(w().trayIconInstalled());
        QCOMPARE(h->mixer.calls.size(), size_t(3));
        QVERIFY(h->dialogs.messages.empty());

        // Afterwards: a refresh finds nothing either but still clears the download status, and
        // the window still hides in the tray.
        w().下载提示透明标签->setCaption("下载任务取消");
        w().刷新项->choose();
        QVERIFY(h->drain());
        QCOMPARE(w().下载提示透明标签->caption(), std::string());
        QCOMPARE(w().播放列表框->rowCount(), 0);
        w().隐藏项->choose();
        QTRY_VERIFY(!w().isVisible());
    }
};

QTEST_MAIN(TestStartup)
#include "test_startup.moc"
