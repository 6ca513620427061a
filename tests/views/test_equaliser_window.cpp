// The 均衡器 window as a keyboard and screen-reader user meets it: opened from the main menu or
// its key, each slider named with its band and telling its value, every change reaching the
// player at once.

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QtTest>

#include "support/app_harness.h"
#include "views/equaliser_window.h"

// Each test gets a new harness from init, with its main window shown and active, and cleanup
// destroys it, so no window state or player record carries over from one test to the next.
class TestEqualiserWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<AppHarness> h;

    MainWindow& w() { return h->window(); }
    // Asks the app's equaliser view to open its window and returns the view's window pointer; the
    // tests use that pointer at once, so they rely on OpenEqualiser creating the window before it
    // returns.
    EqualiserWindow* open() {
        h->app->equaliserView.OpenEqualiser();
        return h->app->equaliserView.window();
    }
    // Reads the last equalisation the harness player received, so each check sees only the most
    // recent change the window sent.
    const Equalisation& heard() { return h->player.equalisations.back(); }

  private slots:
    // The main window must be active before any key is sent, because key clicks and shortcuts
    // reach only the active window; the test fails here if it never becomes active.
    void init() {
        h = std::make_unique<AppHarness>();
        h->app->OnMainWindowCreated();
        w().show();
        w().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w()));
    }
    void cleanup() { h.reset(); }

    // Each row runs openedByMenuAndKey once: false chooses the menu item, true presses Ctrl+E.
    void openedByMenuAndKey_data() {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("menu item 均衡器") << false;
        QTest::newRow("Ctrl+E in the search line") << true;
    }
    void openedByMenuAndKey() {
        QFETCH(bool, byKey);
        // The menu item's text carries the mnemonic E and its action holds Ctrl+E, so the menu
        // route and the key route both trigger the same action.
        QCOMPARE(w().均衡器项->action()->text(), QString("均衡器(&E)"));
        QCOMPARE(w().均衡器项->action()->shortcut(), QKeySequence("Ctrl+E"));
        // Focus is put in the search line first, so the Ctrl+E row shows that the shortcut still
        // works while a text field holds the keyboard.
        w().搜索框->setFocus();
        if (byKey)
            QTest::keyClick(w().搜索框, Qt::Key_E, Qt::ControlModifier);
        else
            w().均衡器项->choose();
        EqualiserWindow* window = h->app->equaliserView.window();
        QVERIFY(window);
        // Polled, because the window may be shown only after the event loop runs.
        QTRY_VERIFY(window->isVisible());
        QCOMPARE(window->windowTitle(), QString("均衡器"));
    }

    // A screen reader reads each slider as its band, its value in dB, and the range.
    void slidersNamedWithBandAndValue() {
        EqualiserWindow* window = open();
        QStringList names;
        for (QSlider* band : window->频段) {
            // The interface a screen reader queries: role, name, description and value range all
            // come from it.
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(band);
            QCOMPARE(a->role(), QAccessible::Slider);
            names << a->text(QAccessible::Name);
            QCOMPARE(a->text(QAccessible::Description), QString("0 dB"));
            QCOMPARE(a->valueInterface()->minimumValue().toInt(), -12);
            QCOMPARE(a->valueInterface()->maximumValue().toInt(), 12);
        }
        // Names in the order of 频段, ten bands that double from 31 Hz up to 16 kHz.
        QCOMPARE(names, (QStringList{"31 Hz", "62 Hz", "125 Hz", "250 Hz", "500 Hz", "1 kHz",
                                     "2 kHz", "4 kHz", "8 kHz", "16 kHz"}));
        QCOMPARE(QAccessible::queryAccessibleInterface(window->前置放大)->text(QAccessible::Name),
                 QString("前置放大"));
    }

    // Keys on a focused band slider: its gain reaches the player at once and is read out.
    void keysMoveABand_data() {
        // Columns: band index, keys pressed in order, expected gain in dB, and the description
        // read out; for example, Page Up twice takes band 5 from 0 to +6, so one page step is 3
        // dB, while Up is a single 1 dB step.
        QTest::addColumn<int>("band");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("db");
        QTest::addColumn<QString>("description");
        QTest::newRow("Up") << 0 << QList<int>{Qt::Key_Up} << 1 << "+1 dB";
        QTest::newRow("Page Up twice")
            << 5 << QList<int>{Qt::Key_PageUp, Qt::Key_PageUp} << 6 << "+6 dB";
        QTest::newRow("Down") << 9 << QList<int>{Qt::Key_Down} << -1 << "-1 dB";
        QTest::newRow("End: the top") << 3 << QList<int>{Qt::Key_End} << 12 << "+12 dB";
        QTest::newRow("Home: the bottom") << 3 << QList<int>{Qt::Key_Home} << -12 << "-12 dB";
    }
    void keysMoveABand() {
        QFETCH(int, band);
        QFETCH(QList<int>, keys);
        QFETCH(int, db);
        QFETCH(QString, description);
        EqualiserWindow* window = open();
        // The equaliser is switched on first, so the player's last equalisation has on set along
        // with the moved gain.
        window->启用->click();
        QSlider* slider = window->频段[size_t(band)];
        slider->setFocus();
        for (int key : keys) QTest::keyClick(slider, Qt::Key(key));
        // The slider's integer value reaches the player unchanged as the gain in dB.
        QCOMPARE(heard().gainsDb[size_t(band)], double(db));
        QVERIFY(heard().on);
        QCOMPARE(QAccessible::queryAccessibleInterface(slider)->text(QAccessible::Description),
                 description);
        // A band moved by hand is no preset.
        QCOMPARE(window->预设->currentText(), QString("自定义"));
    }

    // A preset chosen from the list sets the sliders; the user's own is saved and deleted by name.
    void presetsByName() {
        EqualiserWindow* window = open();
        window->预设->setFocus();
        // findText gives -1 when the preset is missing, which the next check rules out; the index
        // is then set one row above 摇滚, so that Down selects it from the keyboard, as a user
        // would.
        const int rock = window->预设->findText("摇滚");
        QVERIFY(rock >= 0);
        window->预设->setCurrentIndex(rock - 1);
        QTest::keyClick(window->预设, Qt::Key_Down);
        QCOMPARE(window->预设->currentText(), QString("摇滚"));
        QCOMPARE(heard().gainsDb[0], 5.0);
        QCOMPARE(window->频段[0]->value(), 5);
        QVERIFY(!window->删除预设->isEnabled());

        // One band nudged makes the settings custom; saving under 我的 adds and selects that name,
        // which enables deletion, and after deletion band 4 is expected back at 0.
        QTest::keyClick(window->频段[4], Qt::Key_Up);
        window->预设名称->setText("我的");
        window->保存预设->click();
        QCOMPARE(window->预设->currentText(), QString("我的"));
        QVERIFY(window->删除预设->isEnabled());
        window->删除预设->click();
        QCOMPARE(window->预设->findText("我的"), -1);
        QCOMPARE(window->频段[4]->value(), 0);
    }

    // Replay gain starts at 按曲目; Down moves it to album mode, -6 sets the gain for untagged songs,
    // and clicking 防削波 turns clipping protection off, each change reaching the player as a new
    // setting.
    void replayGainControls() {
        EqualiserWindow* window = open();
        QCOMPARE(window->回放增益->currentText(), QString("按曲目"));
        window->回放增益->setFocus();
        QTest::keyClick(window->回放增益, Qt::Key_Down);
        QCOMPARE(h->player.replayGains.back().mode, ReplayGainMode::Album);
        window->无增益->setValue(-6);
        QCOMPARE(h->player.replayGains.back().untaggedDb, -6.0);
        window->防削波->click();
        QCOMPARE(h->player.replayGains.back(),
                 (ReplayGainSetting{ReplayGainMode::Album, -6, false}));
    }
};

QTEST_MAIN(TestEqualiserWindow)
#include "test_equaliser_window.moc"
