// The keyboard reaches what the mouse reaches: each key is sent to the real window's focused
// control, as a user's key press arrives, and each row looks for the effect of the routine the
// mouse runs for the same thing.

#include <QRegularExpression>
#include <QShortcut>
#include <QtTest>

#include "support/app_harness.h"
#include "support/chart_menu.h"

namespace {

// Names the check that key() runs after the key press; the data table stores it as an int column,
// and key() casts it back to choose a branch of its switch.
enum Effect {
    Requests,
    PlayerCalls,
    Seeks,
    MixerCalls,
    KnobLeft,
    SearchSelected,
    Dialog,
    Quit,
    LibraryShown
};

// The focused control: the search box, the list (a row selected) or the window itself.
constexpr char SearchBox[] = "搜索框";
// Each focus value other than NoTextBox is an object name that key() looks up with findChild.
constexpr char ListRow[] = "播放列表框";
// key() compares against this name and then targets the window itself, because findChild searches
// only the window's children.
constexpr char NoTextBox[] = "MainWindow";

// The fixture's reply to every /x request whose op parameter is not 12; init expects the list to
// hold 4 rows after loading it.
constexpr char kList[] = "h<name>Lanyue$$MoQi</name><name>Hongdou$$Faye</name>";
// The reply to op=12, the request that the Enter-on-a-row rows look for.
constexpr char kSongLocation[] =
    "<encode>http://127.0.0.1:1/m/Qx9k.mp3</encode><decode>lanyue.mp3</decode>"
    "<lrcid>987</lrcid>";

// The items an arrow-key walk through an open menu reaches, in order, once round.
QStringList Walk(QMenu* menu) {
    // Records the item that is active at the start, if there is one. Each Down press then adds the
    // new active text, or an empty string when nothing is active. The walk stops as soon as the
    // first recorded text comes back, so each item appears once. The limit of 40 presses keeps a
    // menu that never wraps from looping forever.
    QStringList reached;
    if (menu->activeAction()) reached << menu->activeAction()->text();
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(menu, Qt::Key_Down);
        const QString text = menu->activeAction() ? menu->activeAction()->text() : QString();
        if (!reached.isEmpty() && text == reached.first()) break;
        reached << text;
    }
    return reached;
}

// Moves the active item of an open menu to `text` with the arrow keys; false if it is never
// reached.
bool WalkTo(QMenu* menu, const QString& text) {
    // Checks before each press, so an item that is already active returns true without any key
    // being sent.
    for (int i = 0; i < 40; ++i) {
        if (menu->activeAction() && menu->activeAction()->text() == text) return true;
        QTest::keyClick(menu, Qt::Key_Down);
    }
    return false;
}

// Comma-joins recorded calls so they can be compared with a row's expected text; an empty vector
// gives "", which is what rows expecting no calls use.
QString Join(const std::vector<std::string>& items) {
    QStringList out;
    for (const std::string& s : items) out << QString::fromStdString(s);
    return out.join(',');
}

}  // namespace

// Each test function gets a new harness from init(), so no state carries over from one function to
// the next.
class TestKeyboard : public QObject {
    Q_OBJECT

    std::unique_ptr<AppHarness> h;

    // Shortcut to the harness's main window, which every check goes through.
    MainWindow& w() { return h->window(); }

  private slots:
    // Runs before each test function. It serves both replies, builds the window, and waits for the
    // list to load. It then shows and activates the window, because key presses and focus reach it
    // only while it is the active window. Recorded requests and mixer calls are cleared last, so
    // each test sees only its own.
    void init() {
        h = std::make_unique<AppHarness>();
        // Chooses the reply by the op parameter: 12 gets the song location, anything else gets the
        // list.
        h->fixture.route("/x", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.get_param_value("op") == "12" ? kSongLocation : kList,
                            "text/plain");
        });
        h->fixture.setResponse("/mp3.htm", "<name>MoQi</name>");
        h->app->OnMainWindowCreated();
        QVERIFY(h->drain());
        // Four rows loaded is the precondition that later row indexes such as 0, 1 and 2 rely on.
        QCOMPARE(w().播放列表框->rowCount(), 4);
        w().show();
        w().activateWindow();
        // Setting focus on a control has no effect until the window is really active.
        QVERIFY(QTest::qWaitForWindowActive(&w()));
        h->fixture.clearTargets();
        h->mixer.calls.clear();
    }
    // Destroying the harness here keeps one test function's window and fixture out of the next.
    void cleanup() { h.reset(); }

    // One row per key: the focused control, optional text typed first, an optional player
    // position, and the expected effect with its text.
    void key_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("position");
        QTest::addColumn<int>("effect");
        QTest::addColumn<QString>("expected");
        const auto row = [](const char* tag, int key, Qt::KeyboardModifiers mods, const char* focus,
                            Effect effect, const char* expected, const char* typed = "",
                            double position = -1) {
            // Modifiers are stored as a plain int and rebuilt as Qt::KeyboardModifiers in key().
            QTest::newRow(tag) << key << int(mods.toInt()) << QString::fromUtf8(focus)
                               << QString::fromUtf8(typed) << position << int(effect)
                               << QString::fromUtf8(expected);
        };
        // A default-constructed modifier set means no modifier at all.
        const Qt::KeyboardModifiers none, ctrl = Qt::ControlModifier;
        // With "MoQi" typed, Enter sends op=7 carrying the typed title.
        row("Enter in 搜索框 searches", Qt::Key_Return, none, SearchBox, Requests,
            "^/x\\?op=7&mode=1&count=1&title=MoQi$", "MoQi");
        // Row 0 is selected by key(), so Enter asks for op=12 with the first entry of the list.
        row("Enter on a row plays it", Qt::Key_Return, none, ListRow, Requests,
            "^/x\\?op=12&count=1&mtype=2&title=Lanyue\\$\\$MoQi\\$\\$\\$\\$&listenreelect=0$");
        row("Space pauses", Qt::Key_Space, none, ListRow, PlayerCalls, "pause");
        // The player must get no call here; key() also checks that the space landed in the text.
        row("Space in 搜索框 is typed", Qt::Key_Space, none, SearchBox, PlayerCalls, "");
        // From 30 seconds the expected seeks are 35 and 25, that is, five seconds each way.
        row("Ctrl+Right seeks forward", Qt::Key_Right, ctrl, ListRow, Seeks, "35", "", 30);
        row("Ctrl+Left seeks back", Qt::Key_Left, ctrl, ListRow, Seeks, "25", "", 30);
        // From 2 seconds a five-second step back would give -3, so the row expects 0.
        row("Ctrl+Left stops at the start", Qt::Key_Left, ctrl, ListRow, Seeks, "0", "", 2);
        // With "Oas" typed, Ctrl+arrows must seek rather than move the text cursor.
        row("Ctrl+Right in 搜索框 seeks", Qt::Key_Right, ctrl, SearchBox, Seeks, "35", "Oas", 30);
        row("Ctrl+Left in 搜索框 seeks", Qt::Key_Left, ctrl, SearchBox, Seeks, "25", "Oas", 30);
        // No position given means position -1, so key() sets the length to -1, and no seek is
        // expected.
        row("Ctrl+Right with nothing open", Qt::Key_Right, ctrl, ListRow, Seeks, "");
        // The knob starts at -13; a drag's step to -12 sets the same volume.
        row("Ctrl+Up", Qt::Key_Up, ctrl, NoTextBox, MixerCalls,
            "open 4,volume 34349 34368,finish 2");
        row("Ctrl+Up moves the knob", Qt::Key_Up, ctrl, NoTextBox, KnobLeft, "-12");
        row("Ctrl+Down", Qt::Key_Down, ctrl, ListRow, MixerCalls,
            "open 4,volume 32106 32124,finish 2");
        // SearchSelected needs the search box focused with all of its non-empty text selected.
        row("Ctrl+F", Qt::Key_F, ctrl, ListRow, SearchSelected, "");
        row("Ctrl+O", Qt::Key_O, ctrl, ListRow, Dialog, "^打开音乐文件$");
        row("Ctrl+D", Qt::Key_D, ctrl, ListRow, Dialog,
            "^把 Lanyue - MoQi\\.mp3 下载保存到我的电脑$");
        row("Ctrl+D in 搜索框", Qt::Key_D, ctrl, SearchBox, Dialog,
            "^把 Lanyue - MoQi\\.mp3 下载保存到我的电脑$");
        // Quit expects exactly one quit and the tray icon removed.
        row("Ctrl+Q", Qt::Key_Q, ctrl, SearchBox, Quit, "");
        row("Ctrl+B", Qt::Key_B, ctrl, SearchBox, LibraryShown, "");
        // Enter or Space on a focused control does what its click does.
        const char* const download = "^把 Lanyue - MoQi\\.mp3 下载保存到我的电脑$";
        // Nothing is typed, so the title sent is whatever the search line already holds, here the
        // selected row's song.
        row("Space on 搜索", Qt::Key_Space, none, "搜索透明标签", Requests,
            "^/x\\?op=7&mode=1&count=1&title=Lanyue%20-%20MoQi$");
        // The two requests are joined by a newline in key(), so this pattern demands exactly two,
        // in this order.
        row("Enter on 刷新", Qt::Key_Return, none, "刷新透明标签", Requests,
            "^/x\\?op=22&listid=(20\\d|210)\\n/x\\?op=22&listid=10[0-3]$");
        // Keypad Enter carries KeypadModifier, which a real keypad press also sets.
        row("Enter on 开始下载", Qt::Key_Enter, Qt::KeypadModifier, "下载透明标签", Dialog,
            download);
        row("Space on play", Qt::Key_Space, none, "暂停图形按钮", PlayerCalls, "pause");
        row("Enter on stop", Qt::Key_Return, none, "停止图形按钮", PlayerCalls, "stop");
        row("Space on mute", Qt::Key_Space, none, "图形按钮6", MixerCalls,
            "open 4,mute on,finish 2");
        row("Enter on eject", Qt::Key_Return, none, "打开图形按钮", Dialog, "^打开音乐文件$");
    }

    // Sets up a playing song and row 0, focuses the chosen control, and types any text. It then
    // sends one key to whatever holds focus and checks the recorded effect.
    void key() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, focus);
        QFETCH(QString, typed);
        QFETCH(double, position);
        QFETCH(int, effect);
        QFETCH(QString, expected);

        h->player.positionSeconds = position;
        // A negative position marks a row without a known song length, and then the length is set
        // to -1 too.
        h->player.lengthSeconds = position < 0 ? -1 : 200;
        h->player.report(PlayState::Playing);
        w().播放列表框->setSelectedRow(0);
        // Cleared after reporting the play state and choosing the row, so only requests caused by
        // the key are left to match.
        h->fixture.clearTargets();
        QWidget* target = focus == NoTextBox ? &w() : w().findChild<QWidget*>(focus);
        QVERIFY(target);
        target->setFocus();
        // Cleared only when something is to be typed, so rows without typing keep the text the
        // search line already shows.
        if (!typed.isEmpty()) w().搜索框->clear();
        // The text goes straight to the search box; an empty string types nothing.
        QTest::keyClicks(w().搜索框, typed);
        // Cleared after setup so that PlayerCalls rows see only the calls caused by the key.
        h->player.calls.clear();
        // Kept so the Space-typed check can require exactly one space added to it.
        const QString searchBefore = w().搜索框->text();

        // Sent to the application's focus widget, as a real key press is, so the test also proves
        // the focus went where it was set.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &w(),
                        Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // Requests can finish after the key press returns, so the harness must drain before
        // anything is checked.
        QVERIFY(h->drain());

        // Requests and Dialog treat expected as a regular expression; the other branches compare
        // it as literal text.
        const QRegularExpression pattern(expected);
        switch (Effect(effect)) {
            case Requests: {
                QStringList targets;
                for (const std::string& t : h->fixture.targets())
                    targets << QString::fromStdString(t);
                // Without the multiline option, ^ and $ anchor the whole joined text, so an extra
                // or missing request fails the match.
                QVERIFY2(pattern.match(targets.join('\n')).hasMatch(),
                         qPrintable(targets.join('\n')));
                break;
            }
            case PlayerCalls:
                QCOMPARE(Join(h->player.calls), expected);
                // Only when the search box had focus must Space also have been typed into it.
                if (focus == SearchBox) QCOMPARE(w().搜索框->text(), searchBefore + " ");
                break;
            case Seeks: {
                QStringList seeks;
                // For example, a seek to 35 seconds records 35.0, which QString::number prints as
                // "35".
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
                // Equal selected text and full text, checked together with the non-empty check
                // below, means the whole line is selected.
                QCOMPARE(w().搜索框->selectedText(), w().搜索框->text());
                QVERIFY(!w().搜索框->text().isEmpty());
                break;
            case Dialog: {
                // Only the last dialog shown is matched against the title.
                QVERIFY(!h->dialogs.shown.empty());
                const QString title = QString::fromStdString(h->dialogs.shown.back().title);
                QVERIFY2(pattern.match(title).hasMatch(), qPrintable(title));
                break;
            }
            case Quit:
                QCOMPARE(h->quits, 1);
                QVERIFY(!h->app->window.trayIconInstalled());
                break;
            case LibraryShown:
                // The library window must exist before it can be checked for visibility.
                QVERIFY(h->app->library.window() != nullptr);
                QVERIFY(h->app->library.window()->isVisible());
                break;
        }
    }

    // Tab visits the controls in reading order, each framed in the accent colour while focused.
    void tabOrder() {
        // Ten Tab presses must visit ten controls in order and then come back to the search box.
        // At each stop the focus frame must lie inside the focused control and show the accent
        // colour.
        w().搜索框->setFocus();
        QStringList visited;
        for (int i = 0; i < 10; ++i) {
            QWidget* focused = QApplication::focusWidget();
            QVERIFY(focused);
            visited << focused->objectName();
            QWidget* mark = w().findChild<QWidget*>("焦点框");
            QVERIFY(mark && mark->isVisible());
            // The control's rectangle in window coordinates, so it can be compared with the
            // frame's geometry.
            const QRect control(focused->mapTo(&w(), QPoint(0, 0)), focused->size());
            QVERIFY(!mark->geometry().isEmpty());
            QVERIFY(control.contains(mark->geometry()));
            const QImage picture = w().grab().toImage();
            // The window is rendered to an image and the colour is read at the frame's top-right
            // pixel.
            QCOMPARE(picture.pixelColor(mark->geometry().topRight()), QColor(0xFE, 0xDA, 0xBA));
            QTest::keyClick(focused, Qt::Key_Tab);
        }
        QCOMPARE(visited.join(' '), QString("搜索框 搜索透明标签 刷新透明标签 下载透明标签 "
                                            "播放列表框 暂停图形按钮 停止图形按钮 图形按钮6 "
                                            "音量拖动 打开图形按钮"));
        // Focus back on the search box after ten presses shows that the cycle holds exactly these
        // ten controls.
        QCOMPARE(QApplication::focusWidget(), w().搜索框);
    }

    // Ctrl+Left and Ctrl+Right seek whichever control has the keyboard.
    void seekFromEveryControl() {
        // Every control must turn Ctrl+Right and then Ctrl+Left at 30 seconds into exactly 35 and
        // then 25. All controls that fail are collected and reported together instead of stopping
        // at the first.
        h->player.positionSeconds = 30;
        h->player.lengthSeconds = 200;
        h->player.report(PlayState::Playing);
        w().播放列表框->setSelectedRow(0);
        w().搜索框->setFocus();
        QStringList missed;
        for (int i = 0; i < 10; ++i) {
            QWidget* focused = QApplication::focusWidget();
            h->player.seeks.clear();
            QTest::keyClick(focused, Qt::Key_Right, Qt::ControlModifier);
            QTest::keyClick(focused, Qt::Key_Left, Qt::ControlModifier);
            if (h->player.seeks != std::vector<double>{35, 25}) missed << focused->objectName();
            QTest::keyClick(focused, Qt::Key_Tab);
        }
        QVERIFY2(missed.isEmpty(), qPrintable(missed.join(' ')));
    }

    // Tab into the list chooses its row (the one playing, else the first), so that Enter plays
    // it, Space plays it when nothing was played yet, and the first Down moves to the next row.
    void listByKeyboard_data() {
        // A chosen value of -1 means no row is selected before Tab. The row column is the
        // selection expected after the key. An empty expected value means no request may be sent.
        QTest::addColumn<int>("chosen");
        QTest::addColumn<bool>("backwards");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("expected");
        const char* const first = "title=Lanyue\\$\\$MoQi";
        const char* const second = "title=Hongdou\\$\\$Faye";
        QTest::newRow("Tab, Enter plays the first")
            << -1 << false << int(Qt::Key_Return) << 0 << QString(first);
        QTest::newRow("Tab, Space plays the first")
            << -1 << false << int(Qt::Key_Space) << 0 << QString(first);
        QTest::newRow("Tab, Down") << -1 << false << int(Qt::Key_Down) << 1 << QString();
        // Shift+Tab starts from 暂停图形按钮, which follows the list in the Tab order, and reaches the
        // list backwards.
        QTest::newRow("Shift+Tab, Down") << -1 << true << int(Qt::Key_Down) << 1 << QString();
        QTest::newRow("Tab to the playing row, Enter")
            << 1 << false << int(Qt::Key_Return) << 1 << QString(second);
        // With row 1 already chosen, Down moves to row 2 rather than to row 1.
        QTest::newRow("Tab to the playing row, Down")
            << 1 << false << int(Qt::Key_Down) << 2 << QString();
    }
    void listByKeyboard() {
        QFETCH(int, chosen);
        QFETCH(bool, backwards);
        QFETCH(int, key);
        QFETCH(int, row);
        QFETCH(QString, expected);
        w().播放列表框->setSelectedRow(chosen);
        // The two starting controls are the list's neighbours in the Tab order. The cast gives
        // both branches of ?: the same type.
        QWidget* before = backwards ? static_cast<QWidget*>(w().暂停图形按钮) : w().下载透明标签;
        before->setFocus();
        QTest::keyClick(before, backwards ? Qt::Key_Backtab : Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w().播放列表框);
        // With no row chosen, entering the list selects row 0, which is what max(-1, 0) gives.
        QCOMPARE(w().播放列表框->selectedRow(), std::max(chosen, 0));
        h->fixture.clearTargets();
        QTest::keyClick(w().播放列表框, Qt::Key(key));
        QVERIFY(h->drain());
        QCOMPARE(w().播放列表框->selectedRow(), row);
        // No dialog may open, so the key must act on the list directly.
        QVERIFY(h->dialogs.shown.empty());
        QStringList targets;
        for (const std::string& t : h->fixture.targets()) targets << QString::fromStdString(t);
        // With an empty expected value there must be no request at all. Otherwise some op=12
        // request must carry the expected title.
        if (expected.isEmpty())
            QCOMPARE(targets, QStringList());
        else
            QVERIFY2(targets.join('\n').contains(QRegularExpression("op=12&.*" + expected)),
                     qPrintable(targets.join('\n')));
    }

    // What the user types into the search line stays until it is searched: neither the next
    // song nor a row chosen meanwhile replaces it. Otherwise the line shows them.
    void typingNotOverwritten_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("searched");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<bool>("nextSong");
        QTest::addColumn<bool>("kept");
        // Typed text with focus still in the search line survives the next song.
        QTest::newRow("typed, next song") << "Oas" << false << SearchBox << true << true;
        QTest::newRow("typed, row chosen") << "Oas" << false << SearchBox << false << true;
        // Once the text has been searched, choosing a row may replace it.
        QTest::newRow("searched, row chosen") << "Oas" << true << SearchBox << false << false;
        QTest::newRow("not typed, next song") << "" << false << SearchBox << true << false;
        // Moving focus into the list gives up the protection, and the next song replaces the text.
        QTest::newRow("typed, then in the list") << "Oas" << false << ListRow << true << false;
    }
    void typingNotOverwritten() {
        QFETCH(QString, typed);
        QFETCH(bool, searched);
        QFETCH(QString, focus);
        QFETCH(bool, nextSong);
        QFETCH(bool, kept);
        w().播放列表框->setSelectedRow(0);
        w().搜索框->setFocus();
        if (!typed.isEmpty()) {
            // Selecting everything first makes the typed text replace the line instead of adding
            // to it.
            w().搜索框->selectAll();
            QTest::keyClicks(w().搜索框, typed);
        }
        if (searched) {
            QTest::keyClick(w().搜索框, Qt::Key_Return);
            QVERIFY(h->drain());
        }
        w().findChild<QWidget*>(focus)->setFocus();
        // The text to compare against is taken after any search, because a search may change it.
        const QString before = w().搜索框->text();
        if (nextSong) {
            // Turning on 开启连播 and ticking MP3切换时钟 must advance play to row 1, as the check below
            // requires.
            w().开启连播->setChecked(true);
            emit w().MP3切换时钟->tick();
            QVERIFY(h->drain());
            QCOMPARE(w().播放列表框->selectedRow(), 1);
        } else {
            w().播放列表框->setSelectedRow(1);
        }
        // The text a replacement would show: the now-playing title after the next song, or row 1's
        // song when the row was chosen by hand.
        const QString song = nextSong ? QString::fromStdString(h->state().nowPlayingTitle)
                                      : QString("Hongdou - Faye");
        QCOMPARE(w().搜索框->text(), kept ? before : song);
        // When the text is kept, it must also be exactly what was typed.
        if (kept) QCOMPARE(before, typed);
    }

    // A click gives the buttons and labels no focus: the keys keep working where they were.
    void clickLeavesFocus() {
        w().播放列表框->setFocus();
        // Both a label and a button are clicked, and the list must keep focus after each click.
        for (QWidget* c : std::initializer_list<QWidget*>{w().刷新透明标签, w().图形按钮6}) {
            QTest::mouseClick(c, Qt::LeftButton);
            QCOMPARE(QApplication::focusWidget(), w().播放列表框);
        }
    }

    // The wheel over the knob steps it through the drag's routine, one step a notch.
    void wheelOverKnob_data() {
        QTest::addColumn<int>("delta");
        QTest::addColumn<int>("left");
        QTest::addColumn<QString>("mixer");
        // A delta of 120 is one notch, which steps the knob from -13 to -12 with the same mixer
        // calls as the keyboard row.
        QTest::newRow("one notch up") << 120 << -12 << "open 4,volume 34349 34368,finish 2";
        QTest::newRow("one notch down") << -120 << -14 << "open 4,volume 32106 32124,finish 2";
        // A delta of 60 is half a notch, which must move nothing and send nothing to the mixer.
        QTest::newRow("half a notch does nothing") << 60 << -13 << "";
    }
    void wheelOverKnob() {
        QFETCH(int, delta);
        QFETCH(int, left);
        QFETCH(QString, mixer);
        PictureButton& knob = *w().音量拖动;
        // The point (30, 6) inside the knob, mapped into window coordinates; childAt confirms that
        // the knob is the widget under it.
        const QPoint at = knob.mapTo(&w(), QPoint(30, 6));
        QCOMPARE(w().childAt(at), &knob);
        // The fourth argument is the angle delta, set vertically to delta. The pixel delta is left
        // empty, as it is for a mouse wheel.
        QWheelEvent wheel(at, w().mapToGlobal(at), {}, QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // Sent to the window handle rather than the knob, so Qt finds the widget under the point
        // as it does for a real wheel.
        QApplication::sendEvent(w().windowHandle(), &wheel);
        QCOMPARE(knob.left(), left);
        QCOMPARE(Join(h->mixer.calls), mixer);
    }

    // The keyboard starts in the search line: typing goes there at once.
    void firstFocusOnSearchLine() {
        // Nothing before this sets focus, so the search box must have it from the window's own
        // start-up.
        QCOMPARE(QApplication::focusWidget(), w().搜索框);
        w().搜索框->clear();
        QTest::keyClicks(QApplication::focusWidget(), "MoQi");
        QCOMPARE(w().搜索框->text(), QString("MoQi"));
    }

    // The Menu key, Shift+F10 and the platform's own menu request open the list menu on the
    // list and the main menu under any other focused control, where that control is.
    void menuKeys_data() {
        // Each of the three ways to ask for a menu gets the same four rows, twelve in all. The tag
        // adds ", no row" when the list has no selection.
        QTest::addColumn<QString>("press");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("menu");
        for (const char* press : {"Menu", "Shift+F10", "menu request"}) {
            const auto row = [press](const char* focus, int selected, const char* menu) {
                QTest::addRow("%s on %s%s", press, focus, selected < 0 ? ", no row" : "")
                    << QString(press) << QString::fromUtf8(focus) << selected
                    << QString::fromUtf8(menu);
            };
            // The list opens 隐藏菜单 with or without a selected row; other controls open 菜单.
            row(ListRow, 1, "隐藏菜单");
            row(ListRow, -1, "隐藏菜单");
            row(SearchBox, -1, "菜单");
            row("暂停图形按钮", -1, "菜单");
        }
    }
    void menuKeys() {
        QFETCH(QString, press);
        QFETCH(QString, focus);
        QFETCH(int, row);
        QFETCH(QString, menu);
        // Row -1 leaves the list without a selection.
        w().播放列表框->setSelectedRow(row);
        QWidget* control = w().findChild<QWidget*>(focus);
        control->setFocus();
        QCOMPARE(QApplication::focusWidget(), control);
        if (press == "Menu") QTest::keyClick(control, Qt::Key_Menu);
        if (press == "Shift+F10") QTest::keyClick(control, Qt::Key_F10, Qt::ShiftModifier);
        if (press == "menu request") {
            // What the X11 platform sends for the Menu key, before the key itself.
            QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(), QPoint());
            QApplication::sendEvent(control, &request);
            QTest::keyClick(control, Qt::Key_Menu);
        }
        // Looked up by object name; QTRY_VERIFY waits because the popup can open after the key
        // returns.
        QMenu* opened = w().findChild<QMenu*>(menu);
        QTRY_VERIFY(opened->isVisible());
        QCOMPARE(QApplication::activePopupWidget(), opened);
        // At the control: under the chosen row, at the list's top, or under the control.
        const QWidget* area = focus == ListRow ? w().播放列表框->viewport() : control;
        const QPoint origin = area->mapToGlobal(QPoint(0, 0));
        int top = origin.y() + (focus == ListRow ? 0 : control->height());
        if (row >= 0) {
            const QModelIndex index = w().播放列表框->model()->index(row, 0);
            top = origin.y() + w().播放列表框->visualRect(index).bottom();
        }
        QCOMPARE(opened->pos(), QPoint(origin.x(), top));
        // Closing the popup keeps it from catching the next row's keys.
        opened->close();
    }

    // From a menu opened with the Menu key or Shift+F10 the arrow keys reach every item of both
    // menus, the seventeen charts and the channels through their submenus, and Enter chooses.
    void listMenuItemsReachable() {
        h->player.report(PlayState::Playing);  // 停止 and 属性 apply only to something playing
        w().播放列表框->setSelectedRow(0);
        w().播放列表框->setFocus();
        // The Menu key on the list must open 隐藏菜单, whose full item order is checked next.
        QTest::keyClick(w().播放列表框, Qt::Key_Menu);
        QMenu* list = w().隐藏菜单;
        QTRY_VERIFY(list->isVisible());
        QCOMPARE(Walk(list),
                 (QStringList{"试听(&P)", "歌词(&C)", "下载(&D)", "播放队列(&L)...",
                              "加入播放队列(&Q)", "榜单家族", "开启连播", "随即播放", "刷新(&R)"}));
        // Right on 榜单家族 opens its submenu, which is then walked like the parent menu.
        QVERIFY(WalkTo(list, "榜单家族"));
        QTest::keyClick(list, Qt::Key_Right);
        QTRY_VERIFY(w().榜单家族->isVisible());
        QStringList charts;
        // The submenu must list the captions of kExpectedCharts in their given order.
        for (const auto& [caption, listId] : kExpectedCharts) charts << QString::fromUtf8(caption);
        QCOMPARE(Walk(w().榜单家族), charts);
        // Choosing the last chart must send exactly one request ending in listid=110 and close the
        // whole menu.
        QVERIFY(WalkTo(w().榜单家族, charts.back()));
        h->fixture.clearTargets();
        QTest::keyClick(w().榜单家族, Qt::Key_Return);
        QVERIFY(h->drain());
        QCOMPARE(h->fixture.targets().size(), size_t(1));
        QVERIFY2(QString::fromStdString(h->fixture.targets()[0]).endsWith("listid=110"),
                 h->fixture.targets()[0].c_str());
        QTRY_VERIFY(!list->isVisible());
    }
    void mainMenuItemsReachable() {
        h->player.report(PlayState::Playing);  // 停止 and 属性 apply only to something playing
        w().暂停图形按钮->setFocus();
        // Shift+F10 on a button opens the main menu rather than the list menu.
        QTest::keyClick(w().暂停图形按钮, Qt::Key_F10, Qt::ShiftModifier);
        QMenu* main = w().菜单;
        QTRY_VERIFY(main->isVisible());
        QCOMPARE(Walk(main), (QStringList{"打开文件(&U)", "播放/暂停(&P)", "停止(&S)", "下一首(&N)",
                                          "上一首(&B)", "播放队列(&L)...", "声道(&Y)", "均衡器(&E)",
                                          "属性(&R)", "曲库来源(&W)", "收听记录(&J)", "曲库(&K)"}));
        QVERIFY(WalkTo(main, "声道(&Y)"));
        QTest::keyClick(main, Qt::Key_Right);
        QTRY_VERIFY(w().声道->isVisible());
        QCOMPARE(Walk(w().声道), (QStringList{"立体声", "左声道", "右声道"}));
        QVERIFY(WalkTo(w().声道, "左声道"));
        // Choosing 左声道 must check it and send 0 as the player's latest balance.
        QTest::keyClick(w().声道, Qt::Key_Return);
        QVERIFY(w().左声道->checked());
        QCOMPARE(h->player.balances.back(), 0);
    }

    // The open dialog keeps the music filter first and opens on every audio type the player
    // plays.
    void openDialogShowsAllAudioFiles() {
        // Ctrl+O from the search box must show exactly one dialog.
        QTest::keyClick(w().搜索框, Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(h->dialogs.shown.size(), size_t(1));
        const CommonDialog& dialog = h->dialogs.shown.back();
        // Filters are separated by ";;", and the first one must stay the music filter.
        const QStringList filters = QString::fromStdString(dialog.filter).split(";;");
        QCOMPARE(filters.value(0), QString("音乐文件(MP3,WMA,WAV,MID) (*.wav *.mid *.mp3 *.wma)"));
        const QString all = QString::fromStdString(dialog.selectedFilter);
        // The filter the dialog starts on must be one of the listed filters.
        QVERIFY(filters.contains(all));
        QVERIFY2(all.startsWith("所有音频文件 ("), qPrintable(all));
        // Each type must be followed by a space or a closing parenthesis, so that one type is not
        // counted when it only appears as the start of a longer one.
        for (const char* type : {"mp3", "wav", "wma", "ogg", "oga", "opus", "flac", "m4a", "aac"})
            QVERIFY2(all.contains(QString("*.%1 ").arg(type)) ||
                         all.contains(QString("*.%1)").arg(type)),
                     type);
    }

    // The popup menus show the keys beside their items.
    void menusShowKeys_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("keys");
        // Each row pairs a MenuItem's object name with the shortcut text its action must show.
        QTest::newRow("打开文件") << "打开文件项"
                                  << "Ctrl+O";
        QTest::newRow("播放/暂停") << "播放暂停项"
                                   << "Space";
        QTest::newRow("下载") << "下载项"
                              << "Ctrl+D";
        QTest::newRow("退出") << "退出项"
                              << "Ctrl+Q";
        QTest::newRow("播放队列") << "播放队列项"
                                  << "Ctrl+U";
        QTest::newRow("下一首") << "下一首项"
                                << "Alt+Right";
        QTest::newRow("上一首") << "上一首项"
                                << "Alt+Left";
        QTest::newRow("加入播放队列") << "加入队列项"
                                      << "Q";
    }
    void menusShowKeys() {
        QFETCH(QString, item);
        QFETCH(QString, keys);
        // The shortcut is compared in Qt's portable text form, such as "Ctrl+O".
        QAction* action = w().findChild<MenuItem*>(item)->action();
        QCOMPARE(action->shortcut().toString(), keys);
        // The key must also be shown beside the item in context menus, not only be bound to it.
        QVERIFY(action->isShortcutVisibleInContextMenu());
    }
};

// QTEST_MAIN creates the application object and runs every private slot of TestKeyboard, each one
// wrapped by init() and cleanup().
QTEST_MAIN(TestKeyboard)
#include "test_keyboard.moc"
