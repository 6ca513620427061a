// What a frame would give the borderless window: hiding in the tray and coming back, the link
// labels' hover colours, and the two ways out with their cleanup.

#include <QSystemTrayIcon>
#include <QtTest>

#include "support/app_harness.h"

// Drives the borderless main window, built by a fresh harness for each case, through named user
// actions and checks what a window frame would otherwise give it: hiding in the tray and
// returning, link-label hover colours, and the two exits. Each case starts from the same point:
// init runs the start-up sequence, shows the window and parks the pointer on a heading label, and
// cleanup closes any open popup before dropping the harness. The step helper turns an action name
// into a click, a window-state change or a tray signal, then flushes events, so data rows list
// actions by name and the slots only compare results. The exit cases also check the order in which
// the cleanup removes the tray icon and the engine, and that it runs once.
class TestWindowChrome : public QObject {
    Q_OBJECT

    std::unique_ptr<AppHarness> h;

    MainWindow& w() { return h->window(); }
    // Mouse events go to this native window, so every point passed with it is in the main window's
    // own coordinates.
    QWindow* handle() { return w().windowHandle(); }

    // A point of the window where the pointer reaches `name`; the empty name is the bare surface.
    QPoint pointOn(const QString& name) {
        if (name.isEmpty()) return QPoint(465, 10);
        QWidget* c = w().findChild<QWidget*>(name);
        // An unknown name yields (-1, -1), which hoverColours rejects with its x >= 0 check, so a
        // misspelt control fails the case instead of moving the pointer somewhere wrong.
        return c ? c->mapTo(&w(), c->rect().center()) : QPoint(-1, -1);
    }

    // A "tray event N" name emits trayEvent with the number after its 11-character prefix, so
    // "tray event 2" emits 2.
    void step(const QString& name) {
        if (name == "minimise button")
            QTest::mouseClick(handle(), Qt::LeftButton, {}, pointOn("小化图形按钮"));
        else if (name == "minimised by the desktop")
            // The window system's own state change, as a task bar or a shortcut makes it.
            handle()->setWindowState(Qt::WindowMinimized);
        else if (name == "click on the icon")
            emit w().trayIcon()->activated(QSystemTrayIcon::Trigger);
        else if (name == "double click on the icon") {
            // The icon reports the first click of a double click as a click of its own.
            emit w().trayIcon()->activated(QSystemTrayIcon::Trigger);
            // Handling the Trigger before the DoubleClick arrives reproduces the order in which
            // the icon delivers them.
            QCoreApplication::processEvents();
            emit w().trayIcon()->activated(QSystemTrayIcon::DoubleClick);
        } else if (name.startsWith("tray event "))
            emit w().trayEvent(name.mid(11).toInt());
        else if (name == "hide item")
            w().隐藏项->choose();
        else if (name == "show item")
            w().显示项->choose();
        else
            QFAIL(qPrintable("unknown step " + name));
        // Flushing after every action lets the window react before the next action or the checks
        // read its state.
        QCoreApplication::processEvents();
    }

  private slots:
    void init() {
        h = std::make_unique<AppHarness>();
        h->app->OnMainWindowCreated();
        // Mouse events only reach the window once it is exposed, which the following check waits
        // for.
        w().show();
        QVERIFY(QTest::qWaitForWindowExposed(&w()));
        // A move to where the pointer already is raises nothing: start from a heading label,
        // which has no move binding.
        QTest::mouseMove(handle(), QPoint(20, 70));
    }
    void cleanup() {
        while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        // Each close takes a popup off the active stack, so the loop ends once none remain and no
        // tray menu carries into the next case.
        h.reset();
    }

    void tray_data() {
        QTest::addColumn<bool>("trayAvailable");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("showItem");
        QTest::addColumn<bool>("hideItem");
        // In every row the show item is offered exactly when the window is hidden and the hide
        // item exactly when it is visible.
        QTest::newRow("shown at start") << true << QStringList{} << true << 1 << false << true;
        QTest::newRow("minimise button hides in the tray")
            << true << QStringList{"minimise button"} << false << 1 << true << false;
        QTest::newRow("any minimising hides in the tray")
            << true << QStringList{"minimised by the desktop"} << false << 2 << true << false;
        QTest::newRow("hide item")
            << true << QStringList{"hide item"} << false << 1 << true << false;
        QTest::newRow("double click on the icon brings it back")
            << true << QStringList{"minimise button", "tray event 2"} << true << 1 << false << true;
        QTest::newRow("show item brings it back")
            << true << QStringList{"hide item", "show item"} << true << 1 << false << true;
        QTest::newRow("single click on the icon brings it back")
            << true << QStringList{"minimise button", "click on the icon"} << true << 1 << false
            << true;
        QTest::newRow("single click while shown hides it")
            << true << QStringList{"click on the icon"} << false << 1 << true << false;
        QTest::newRow("single click twice")
            << true << QStringList{"click on the icon", "click on the icon"} << true << 1 << false
            << true;
        QTest::newRow("double click from the tray")
            << true << QStringList{"hide item", "double click on the icon"} << true << 1 << false
            << true;
        QTest::newRow("double click while shown leaves it shown")
            << true << QStringList{"double click on the icon"} << true << 1 << false << true;
        QTest::newRow("unknown kind does nothing")
            << true << QStringList{"minimise button", "tray event 7"} << false << 1 << true
            << false;
        QTest::newRow("round trip twice")
            << true
            << QStringList{"minimise button", "tray event 2", "minimise button", "tray event 2"}
            << true << 1 << false << true;
        // Without a tray the window stays visible, yet its state value matches the
        // desktop-minimise row rather than the shown-at-start one.
        QTest::newRow("without a tray, minimising stays on the task bar")
            << false << QStringList{"minimise button"} << true << 2 << false << true;
        QTest::newRow("without a tray, the desktop's minimising too")
            << false << QStringList{"minimised by the desktop"} << true << 2 << false << true;
    }
    void tray() {
        QFETCH(bool, trayAvailable);
        QFETCH(QStringList, steps);
        QFETCH(bool, visible);
        QFETCH(int, state);
        QFETCH(bool, showItem);
        QFETCH(bool, hideItem);
        // Set after init has shown the window, so only the steps that follow see the chosen tray
        // availability.
        h->trayAvailable = trayAvailable;
        // Created before the steps so every position change they cause is counted.
        QSignalSpy moves(&w(), &MainWindow::positionChanged);
        for (const QString& s : steps) step(s);
        QTRY_COMPARE(w().isVisible(), visible);
        QCOMPARE(w().windowStateValue(), state);
        QCOMPARE(w().显示项->visible(), showItem);
        QCOMPARE(w().隐藏项->visible(), hideItem);
        QVERIFY(w().trayIconInstalled());
        // Hiding raises a position change that hides once more; that must settle, not loop.
        QVERIFY2(moves.count() <= 4 * int(steps.size()),
                 qPrintable(QString::number(moves.count())));
        // Five further event-loop passes must add no position change; a hide that keeps triggering
        // itself would show up here.
        const int settled = moves.count();
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        QCOMPARE(moves.count(), settled);
        // No row, whether it ends hidden or shown, may leave the tray menu open.
        QVERIFY(!w().托盘菜单->isVisible());
    }

    void trayRightClickPopsUpTrayMenu() {
        step("minimise button");
        step("tray event 3");
        // Polled because the menu may only appear after further events have been processed.
        QTRY_VERIFY(w().托盘菜单->isVisible());
        QVERIFY(w().显示项->visible());
        QVERIFY(!w().isVisible());
    }

    // Each path is a sequence of pointer moves straight from one control to the next; the empty
    // name is the window's own surface.
    void hoverColours_data() {
        QTest::addColumn<QStringList>("path");
        QTest::addColumn<int>("refresh");
        QTest::addColumn<int>("search");
        QTest::newRow("at creation") << QStringList{} << 0x00E080 << 0x808080;
        QTest::newRow("refresh hovered") << QStringList{"刷新透明标签"} << 0x00FF00 << 0x808080;
        // Every row whose path ends on the bare surface expects the same refresh value, whatever
        // was hovered before, and search back at its creation value.
        QTest::newRow("refresh, then surface")
            << QStringList{"刷新透明标签", ""} << 0x80E000 << 0x808080;
        QTest::newRow("search hovered") << QStringList{"搜索透明标签"} << 0x00E080 << 0xECECEC;
        QTest::newRow("search, then surface resets both")
            << QStringList{"搜索透明标签", ""} << 0x80E000 << 0x808080;
        QTest::newRow("surface alone") << QStringList{""} << 0x80E000 << 0x808080;
        QTest::newRow("search, then refresh: both lit")
            << QStringList{"搜索透明标签", "刷新透明标签"} << 0x00FF00 << 0xECECEC;
        QTest::newRow("refresh lit again after a reset")
            << QStringList{"刷新透明标签", "", "刷新透明标签"} << 0x00FF00 << 0x808080;
        // Straight onto another control: no surface move, so the highlight stays.
        for (const char* other : {"图形按钮1", "搜索框", "下载透明标签", "关闭图形按钮",
                                  "播放列表框", "标签8", "音量拖动", "暂停图形按钮", "缓冲标签"}) {
            // Each other control yields two rows whose colours equal the single-hover rows, since
            // no surface move happens in between.
            QTest::newRow(qPrintable(QString("search, then %1").arg(other)))
                << QStringList{"搜索透明标签", QString::fromUtf8(other)} << 0x00E080 << 0xECECEC;
            QTest::newRow(qPrintable(QString("refresh, then %1").arg(other)))
                << QStringList{"刷新透明标签", QString::fromUtf8(other)} << 0x00FF00 << 0x808080;
        }
    }
    void hoverColours() {
        QFETCH(QStringList, path);
        QFETCH(int, refresh);
        QFETCH(int, search);
        for (const QString& name : path) {
            const QPoint at = pointOn(name);
            // Fails the row here for a name pointOn could not find.
            QVERIFY(at.x() >= 0);
            QTest::mouseMove(handle(), at);
        }
        QCOMPARE(w().刷新透明标签->textColor(), refresh);
        QCOMPARE(w().搜索透明标签->textColor(), search);
        // The stored value and the palette colour actually used for painting must agree, converted
        // through ColorFromBgr.
        QCOMPARE(w().刷新透明标签->palette().color(QPalette::WindowText), ColorFromBgr(refresh));
    }

    void exitPaths_data() {
        QTest::addColumn<QString>("path");
        // The row names are the texts of the tray menu's exit item and of the close button.
        QTest::newRow("退出(&X)") << "exit item";
        QTest::newRow("关闭图形按钮") << "close button";
    }
    void exitPaths() {
        QFETCH(QString, path);
        int destroyed = 0;
        bool trayGoneFirst = false;
        h->fakeEngine->destroyCount = &destroyed;
        // Records, at the moment the engine is destroyed, whether the tray icon was already gone,
        // so trayGoneFirst proves the icon is removed before the engine.
        h->fakeEngine->onDestroy = [&] { trayGoneFirst = !w().trayIconInstalled(); };
        QVERIFY(w().trayIconInstalled());
        QVERIFY(h->state().playerControls && h->state().playerSettings && h->state().playerNetwork);
        // Reporting Playing gives the state a current media, so the cleanup has one to clear as
        // well.
        h->player.report(PlayState::Playing);
        QVERIFY(h->state().currentMedia);

        if (path == "exit item") {
            // Opens the tray menu, as trayRightClickPopsUpTrayMenu does, so the exit item is
            // chosen from a visible menu.
            emit w().trayEvent(3);
            QTRY_VERIFY(w().托盘菜单->isVisible());
            w().退出项->choose();
        } else {
            QTest::mouseClick(handle(), Qt::LeftButton, {}, pointOn("关闭图形按钮"));
        }

        // One quit and one engine destruction, with every player and transfer handle cleared
        // afterwards.
        QCOMPARE(h->quits, 1);
        QVERIFY(!w().trayIconInstalled());
        QVERIFY(trayGoneFirst);
        QVERIFY(h->app->cleanedUp());
        QCOMPARE(destroyed, 1);
        AppState& s = h->state();
        QVERIFY(!s.playerControls && !s.playerSettings && !s.playerNetwork && !s.currentMedia);
        QVERIFY(!s.transferEngine && !s.transferTask);
        // Ending the process destroys the application: the cleanup must not run again.
        h->app.reset();
        // Both counts unchanged after the application's destruction show the cleanup did not run a
        // second time.
        QCOMPARE(destroyed, 1);
        QCOMPARE(h->quits, 1);
    }
};

QTEST_MAIN(TestWindowChrome)
#include "test_window_chrome.moc"
