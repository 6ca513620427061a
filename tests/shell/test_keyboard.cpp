// The keyboard reaches what the mouse reaches: each key is sent to the real window's focused
// control, as a user's key press arrives, and each row looks for the effect of the routine the
// mouse runs for the same thing.

#include <QRegularExpression>
#include <QShortcut>
#include <QtTest>

#include "support/app_harness.h"

namespace {

// This is where key() puts the focus before the key is sent: the playlist, the search box, or the
// window itself, so that no text box holds it.
enum Focus { SearchBox, ListRow, NoTextBox };
// Each value picks one branch of the switch in key() that checks the row's result.
enum Effect { Requests, PlayerCalls, Seeks, MixerCalls, KnobLeft, SearchSelected, Dialog, Quit };

// The fixture serves this for every /x request except op=12. init expects four playlist rows after
// start-up with it.
constexpr char kList[] = "h<name>Lanyue$$MoQi</name><name>Hongdou$$Faye</name>";
// This is served for op=12, the request that Enter on a playlist row sends.
constexpr char kSongLocation[] =
    "<encode>http://127.0.0.1:1/m/Qx9k.mp3</encode><decode>lanyue.mp3</decode>"
    "<lrcid>987</lrcid>";

// Joins with commas, the form the expected strings of the PlayerCalls and MixerCalls rows use. An
// empty vector gives "".
QString Join(const std::vector<std::string>& items) {
    QStringList out;
    for (const std::string& s : items) out << QString::fromStdString(s);
    return out.join(',');
}

}  // namespace

class TestKeyboard : public QObject {
    Q_OBJECT

    std::unique_ptr<AppHarness> h;

    // This is valid only between init and cleanup, because the harness is rebuilt for every test
    // function and data row.
    MainWindow& w() { return h->window(); }

  private slots:
    void init() {
        h = std::make_unique<AppHarness>();
        h->fixture.route("/x", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.get_param_value("op") == "12" ? kSongLocation : kList,
                            "text/plain");
        });
        h->fixture.setResponse("/mp3.htm", "<name>MoQi</name>");
        // Start-up requests and mixer calls are cleared afterwards, so each check sees only what
        // the key did.
        h->app->OnMainWindowCreated();
        QCOMPARE(w().播放列表框->rowCount(), 4);
        w().show();
        w().activateWindow();
        // The window must be active for the focus set in key() to become
        // QApplication::focusWidget(), which is where the key is sent.
        QVERIFY(QTest::qWaitForWindowActive(&w()));
        h->fixture.clearTargets();
        h->mixer.calls.clear();
    }
    void cleanup() { h.reset(); }

    void key_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("focus");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("position");
        QTest::addColumn<int>("effect");
        QTest::addColumn<QString>("expected");
        // By default nothing is typed, and a position of -1 means no known track position.
        const auto row = [](const char* tag, int key, Qt::KeyboardModifiers mods, Focus focus,
                            Effect effect, const char* expected, const char* typed = "",
                            double position = -1) {
            QTest::newRow(tag) << key << int(mods.toInt()) << int(focus) << QString::fromUtf8(typed)
                               << position << int(effect) << QString::fromUtf8(expected);
        };
        const Qt::KeyboardModifiers none, ctrl = Qt::ControlModifier;
        // Without the multiline option, ^ and $ anchor the whole newline-joined list of requests.
        // The row therefore also requires that the key sent this one request and no other.
        row("Enter in 搜索框 searches", Qt::Key_Return, none, SearchBox, Requests,
            "^/x\\?op=7&mode=1&count=1&title=MoQi$", "MoQi");
        row("Enter on a row plays it", Qt::Key_Return, none, ListRow, Requests,
            "^/x\\?op=12&count=1&mtype=2&title=Lanyue\\$\\$MoQi\\$\\$\\$\\$&listenreelect=0$");
        row("Space pauses", Qt::Key_Space, none, ListRow, PlayerCalls, "pause");
        // An empty expected string means no player call at all; key() also checks that the space
        // reached the search box.
        row("Space in 搜索框 is typed", Qt::Key_Space, none, SearchBox, PlayerCalls, "");
        // From 30 s, Ctrl+Right expects a seek to 35 and Ctrl+Left a seek to 25, a step of 5 s.
        // From 2 s the backward step stops at 0 rather than -3.
        row("Ctrl+Right seeks forward", Qt::Key_Right, ctrl, ListRow, Seeks, "35", "", 30);
        row("Ctrl+Left seeks back", Qt::Key_Left, ctrl, ListRow, Seeks, "25", "", 30);
        row("Ctrl+Left stops at the start", Qt::Key_Left, ctrl, ListRow, Seeks, "0", "", 2);
        // Position -1 also sets the length to -1 in key(), and no seek may follow.
        row("Ctrl+Right with nothing open", Qt::Key_Right, ctrl, ListRow, Seeks, "");
        // The knob starts at -13; a drag's step to -12 sets the same volume.
        row("Ctrl+Up", Qt::Key_Up, ctrl, NoTextBox, MixerCalls,
            "open 4,volume 47592 47619,finish 2");
        row("Ctrl+Up moves the knob", Qt::Key_Up, ctrl, NoTextBox, KnobLeft, "-12");
        row("Ctrl+Down", Qt::Key_Down, ctrl, ListRow, MixerCalls,
            "open 4,volume 44948 44974,finish 2");
        row("Ctrl+F", Qt::Key_F, ctrl, ListRow, SearchSelected, "");
        row("Ctrl+O", Qt::Key_O, ctrl, ListRow, Dialog, "^打开音乐文件$");
        // The title uses selected row 0. The same title is expected with focus in 搜索框, so the
        // shortcut must not be taken by the text box.
        row("Ctrl+D", Qt::Key_D, ctrl, ListRow, Dialog,
            "^把 Lanyue - MoQi\\.mp3 下载保存到我的电脑$");
        row("Ctrl+D in 搜索框", Qt::Key_D, ctrl, SearchBox, Dialog,
            "^把 Lanyue - MoQi\\.mp3 下载保存到我的电脑$");
        row("Ctrl+Q", Qt::Key_Q, ctrl, SearchBox, Quit, "");
    }

    void key() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, focus);
        QFETCH(QString, typed);
        QFETCH(double, position);
        QFETCH(int, effect);
        QFETCH(QString, expected);

        h->player.positionSeconds = position;
        // Any non-negative position gets a 200 s length, leaving room for the forward seek.
        h->player.lengthSeconds = position < 0 ? -1 : 200;
        h->player.report(PlayState::Playing);
        w().播放列表框->setSelectedRow(0);
        // The requests from the state report and selection are cleared here as well, so only the
        // key's own requests remain.
        h->fixture.clearTargets();
        QWidget* target = w().播放列表框;
        if (Focus(focus) == SearchBox) target = w().搜索框;
        if (Focus(focus) == NoTextBox) target = &w();
        target->setFocus();
        // The box is cleared only for rows that type text, so the typed text becomes its whole
        // contents.
        if (!typed.isEmpty()) w().搜索框->clear();
        QTest::keyClicks(w().搜索框, typed);
        h->player.calls.clear();
        // Kept so the space row can check that exactly one space was appended.
        const QString searchBefore = w().搜索框->text();

        // The key goes to the focused widget, as a real key press would, or to the window when
        // nothing has focus.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &w(),
                        Qt::Key(key), Qt::KeyboardModifiers(modifiers));

        // Only the Requests and Dialog branches use the pattern.
        const QRegularExpression pattern(expected);
        switch (Effect(effect)) {
            case Requests: {
                QStringList targets;
                for (const std::string& t : h->fixture.targets())
                    targets << QString::fromStdString(t);
                QVERIFY2(pattern.match(targets.join('\n')).hasMatch(),
                         qPrintable(targets.join('\n')));
                break;
            }
            case PlayerCalls:
                QCOMPARE(Join(h->player.calls), expected);
                // The space must arrive as typed text rather than trigger the pause shortcut.
                if (Focus(focus) == SearchBox) QCOMPARE(w().搜索框->text(), searchBefore + " ");
                break;
            case Seeks: {
                QStringList seeks;
                for (double s : h->player.seeks) seeks << QString::number(s);
                QCOMPARE(seeks.join(','), expected);
                break;
            }
            case MixerCalls:
                QCOMPARE(Join(h->mixer.calls), expected);
                break;
            case KnobLeft:
                QCOMPARE(QString::number(w().音量拖动->left()), expected);
                break;
            case SearchSelected:
                QVERIFY(w().搜索框->hasFocus());
                QCOMPARE(w().搜索框->selectedText(), w().搜索框->text());
                // Without this check, an empty box would pass the selection check with both sides
                // empty.
                QVERIFY(!w().搜索框->text().isEmpty());
                break;
            case Dialog: {
                QVERIFY(!h->dialogs.shown.empty());
                const QString title = QString::fromStdString(h->dialogs.shown.back().title);
                QVERIFY2(pattern.match(title).hasMatch(), qPrintable(title));
                break;
            }
            case Quit:
                QCOMPARE(h->quits, 1);
                QVERIFY(!h->app->window.trayIconInstalled());
                break;
        }
    }

    // The wheel over the knob steps it through the drag's routine, one step a notch.
    void wheelOverKnob_data() {
        QTest::addColumn<int>("delta");
        QTest::addColumn<int>("left");
        QTest::addColumn<QString>("mixer");
        // A delta of 120 is one standard wheel notch. Each notch moves the knob one step from -13,
        // with the same mixer calls as the Ctrl+Up and Ctrl+Down rows.
        QTest::newRow("one notch up") << 120 << -12 << "open 4,volume 47592 47619,finish 2";
        QTest::newRow("one notch down") << -120 << -14 << "open 4,volume 44948 44974,finish 2";
        QTest::newRow("half a notch does nothing") << 60 << -13 << "";
    }
    void wheelOverKnob() {
        QFETCH(int, delta);
        QFETCH(int, left);
        QFETCH(QString, mixer);
        PictureButton& knob = *w().音量拖动;
        const QPoint at = knob.mapTo(&w(), QPoint(30, 6));
        // This confirms that the chosen point lies on the knob, so the event cannot land on
        // another widget.
        QCOMPARE(w().childAt(at), &knob);
        QWheelEvent wheel(at, w().mapToGlobal(at), {}, QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // The event is sent to the window's QWindow, so Qt delivers it to the widget under the
        // point, as it would a real wheel event.
        QApplication::sendEvent(w().windowHandle(), &wheel);
        QCOMPARE(knob.left(), left);
        QCOMPARE(Join(h->mixer.calls), mixer);
    }

    // The popup menus show the keys beside their items.
    void menusShowKeys_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("keys");
        QTest::newRow("打开文件") << "打开文件项"
                                  << "Ctrl+O";
        QTest::newRow("播放/暂停") << "播放暂停项"
                                   << "Space";
        QTest::newRow("下载") << "下载项"
                              << "Ctrl+D";
        QTest::newRow("退出") << "退出项"
                              << "Ctrl+Q";
    }
    void menusShowKeys() {
        QFETCH(QString, item);
        QFETCH(QString, keys);
        // Items are found by object name, so each data name must equal a MenuItem's objectName.
        QAction* action = w().findChild<MenuItem*>(item)->action();
        QCOMPARE(action->shortcut().toString(), keys);
        // The key text appears beside a popup menu item only when this flag is set.
        QVERIFY(action->isShortcutVisibleInContextMenu());
    }
};

QTEST_MAIN(TestKeyboard)
#include "test_keyboard.moc"
