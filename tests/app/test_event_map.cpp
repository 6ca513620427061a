// Every binding of the window's event map reaches its routine: the real controls are driven as a
// user drives them (mouse events through the window, so that stacking decides who gets them),
// menu items are chosen, timers tick, and each row looks for its routine's own effect.

#include <QAbstractItemView>
#include <QRegularExpression>
#include <QtTest>

#include "support/app_harness.h"
#include "support/chart_menu.h"

namespace {

// Setup runs before the snapshot is taken, so its own changes are not counted as the routine's
// effect.
enum Setup { NoSetup, WhilePlaying, SelectRow, DownloadRunning, TypeSearch, InTray };
// Acts up to DragKnob are aimed at `target` through pointOn; binding relies on this order with its
// `<= DragKnob` test, so any new pointer act belongs before DragKnob.
enum Act {
    LeftPress,
    RightPress,
    Click,
    Drag,
    MoveOver,
    DragKnob,
    ClickRow,
    DoubleClickRow,
    RightClickRow,
    RightPressBelowRows,
    PickKeyword,
    Choose,
    Tick,
    ReportStopped,
    TrayRightClick,
};
// Each value selects one check at the end of binding; `what` and `expected` carry that check's
// arguments for the row.
enum Effect {
    Requests,     // regex over the new request targets, one a line
    PlayerCalls,  // the player's transport calls, comma-separated
    PlayerUrl,    // regex over the player's address
    MixerCalls,   // the mixer calls, comma-separated
    Caption,      // `what`'s caption (or text) equals `expected`
    Colour,       // `what`'s text colour
    MenuShown,    // the program's menu `what` pops up, and no other
    NoMenu,       // none of the program's menus pops up
    DialogTitle,  // regex over the last file dialog's title
    Message,      // the last message box's text
    Opened,       // regex over the address handed to the URL opener
    Setting,      // the stored value of setting `what`
    Balance,      // the player's last balance
    EngineStops,  // the stop modes asked of the transfer engine
    WindowMoved,  // by the drag's (30, 20)
    WindowStill,
    Hidden,
    Shown,
    Quit,
    KeywordList,
    PropertiesOpened,
    ServerDialogShown,
    KnobLeft,
    Nothing,
};

// The body returned for every /x request but op=12: two entries, name and singer joined by $$; the
// two lists loaded at start give the four rows init expects.
constexpr char kList[] = "h<name>Lanyue$$MoQi</name><name>Hongdou$$Faye</name>";
// The op=12 answer: the player address the 试听 row expects keeps the encode address's folder with
// the decode name in place of its file, and lrcid 987 is what the 歌词 row's lyrics address ends in.
constexpr char kSongLocation[] =
    "<encode>http://127.0.0.1:1/m/Qx9k.mp3</encode><decode>lanyue.mp3</decode>"
    "<lrcid>987</lrcid>";
// How far each window drag goes; WindowMoved requires the window's position to change by exactly
// this.
constexpr QPoint kDragBy(30, 20);

// Joins call records with commas, the form of the expected strings in the PlayerCalls and
// MixerCalls rows.
QString Join(const std::vector<std::string>& items) {
    QStringList out;
    for (const std::string& s : items) out << QString::fromStdString(s);
    return out.join(',');
}

}  // namespace

class TestEventMap : public QObject {
    Q_OBJECT

    std::unique_ptr<AppHarness> h;
    // Counts runs of the replaced modal loop; reset in init for each row.
    int propertiesOpened = 0;

    MainWindow& w() { return h->window(); }
    QWindow* handle() { return w().windowHandle(); }

    // The named control a window point reaches, climbing from viewports to their views.
    QWidget* reached(QPoint at) {
        // childAt gives the innermost widget, which may be an unnamed viewport; climbing to the
        // first named ancestor gives the control the rows name.
        QWidget* hit = w().childAt(at);
        while (hit && hit->objectName().isEmpty()) hit = hit->parentWidget();
        return hit;
    }

    // A point of the window where the pointer reaches `name`; "MainWindow" is the bare surface.
    QPoint pointOn(const QString& name) {
        // A fixed point taken as the bare surface; the surface rows only pass while no named
        // control lies there.
        if (name == "MainWindow") return QPoint(465, 10);
        QWidget* c = w().findChild<QWidget*>(name);
        // (-1, -1) means unreachable; binding fails the row on a negative x.
        if (!c) return QPoint(-1, -1);
        const QRect r = c->rect();
        const QPoint centre = c->mapTo(&w(), r.center());
        // The centre first; otherwise every point of the control is tried row by row for the first
        // one not covered by another widget, since stacking may hide the centre.
        if (reached(centre) == c) return centre;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (const QPoint p = c->mapTo(&w(), QPoint(x, y)); reached(p) == c) return p;
        return QPoint(-1, -1);
    }

    QPoint rowPoint(int row) {
        ResultList& list = *w().播放列表框;
        // The centre of the row's column-2 cell, mapped from the viewport to window coordinates
        // because mouse events go through the window handle.
        const QRect r = list.visualRect(list.model()->index(row, 2));
        return list.viewport()->mapTo(&w(), r.center());
    }

    bool anyProgramMenuShown() {
        // All five of the program's popup menus, including the chart and channel menus that
        // MenuShown does not check.
        return w().菜单->isVisible() || w().隐藏菜单->isVisible() || w().托盘菜单->isVisible() ||
               w().榜单家族->isVisible() || w().声道->isVisible();
    }

    // Everything a routine could change that the rows observe.
    QStringList snapshot() {
        // The Nothing rows compare this whole list: any change in a label's text, colour or
        // visibility, a timer's interval, a menu item's flags, or a count kept by the fakes fails
        // them.
        QStringList s;
        for (const TransparentLabel* l : w().findChildren<TransparentLabel*>())
            s << l->objectName() + "=" + l->text() + "/" + QString::number(l->textColor(), 16) +
                     (l->isVisible() ? "" : " hidden");
        for (const Timer* t : w().findChildren<Timer*>())
            s << t->objectName() + "@" + QString::number(t->interval());
        for (const MenuItem* i : w().findChildren<MenuItem*>())
            s << i->objectName() +
                     QString("%1%2%3").arg(i->checked()).arg(i->disabled()).arg(i->visible());
        s << "search " + w().搜索框->text() << "rows " + QString::number(w().播放列表框->rowCount())
          << "selected " + QString::number(w().播放列表框->selectedRow())
          << "window " + QString::number(w().isVisible()) + " " +
                 QString::number(w().windowStateValue())
          << "player " + Join(h->player.calls) + " " + Join(h->player.urls) + " " +
                 QString::number(h->player.balances.size())
          << "mixer " + Join(h->mixer.calls)
          << "targets " + QString::number(h->fixture.targets().size())
          << "dialogs " + QString::number(h->dialogs.shown.size()) + " " +
                 QString::number(h->dialogs.messages.size())
          << "opened " + QString::number(h->opener.opened.size())
          << "engine " + QString::number(h->fakeEngine->started.size()) + " " +
                 QString::number(h->fakeEngine->stops.size())
          << "quits " + QString::number(h->quits)
          << "menus " + QString::number(anyProgramMenuShown())
          << "knob " + QString::number(w().音量拖动->left()) + " " +
                 QString::number(w().图形按钮6->pressedState())
          << "properties " + QString::number(propertiesOpened);
        return s;
    }

  private slots:
    void init() {
        // A fresh harness for each row, so no state passes from one row to the next.
        h = std::make_unique<AppHarness>();
        // op=12 gets the song location; every other op gets the list body.
        h->fixture.route("/x", [](const httplib::Request& req, httplib::Response& res) {
            const std::string op = req.get_param_value("op");
            res.set_content(op == "12" ? kSongLocation : kList, "text/plain");
        });
        // The keywords page; its two names fill 关键字框, which the count check below confirms.
        h->fixture.setResponse("/mp3.htm", "<name>MoQi</name><data><name>x</name><data>");
        // Figures the timer rows read back: download 40 appears as 40%, buffering 35 as 缓冲 35%,
        // position and duration as 01:02/03:04.
        h->player.download = 40;
        h->player.band = 20480;
        h->player.buffering = 35;
        h->player.position = "01:02";
        h->player.duration = "03:04";
        // Replaces the modal run with a counter, so choosing 属性 opens no dialog that would wait.
        h->app->properties.runModal = [this](PropertiesWindow&) { ++propertiesOpened; };
        propertiesOpened = 0;
        h->app->OnMainWindowCreated();
        // Lets the start-up requests finish: the two lists give four rows and the keywords page
        // two entries.
        QVERIFY(h->drain());
        QCOMPARE(w().播放列表框->rowCount(), 4);
        QCOMPARE(w().关键字框->count(), 2);
        w().show();
        // Shown and exposed, so childAt, coordinate mapping and mouse events sent through the
        // window handle work on real geometry.
        QVERIFY(QTest::qWaitForWindowExposed(&w()));
        // A move to where the pointer already is raises nothing: start each row from a heading
        // label, which no row uses and which has no move binding.
        QTest::mouseMove(handle(), QPoint(20, 70));
        QCOMPARE(reached(QPoint(20, 70)), w().标签2);
        // Start-up requests and mixer calls are cleared, so each row's checks see only its own.
        h->fixture.clearTargets();
        h->mixer.calls.clear();
    }
    void cleanup() {
        while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        h.reset();
    }

    void binding_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("setup");
        QTest::addColumn<int>("act");
        QTest::addColumn<int>("effect");
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("expected");
        const auto row = [](const char* tag, const char* target, Setup setup, Act act,
                            Effect effect, const char* what = "", const char* expected = "") {
            // The enums are stored as ints because the data columns are declared int.
            QTest::newRow(tag) << QString::fromUtf8(target) << int(setup) << int(act) << int(effect)
                               << QString::fromUtf8(what) << QString::fromUtf8(expected);
        };
        // The two list loads of a refresh, one target per line and in this order: one listid from
        // 200 to 210, then one from 100 to 103.
        const char* const twoLists = "^/x\\?op=22&listid=(20\\d|210)\\n/x\\?op=22&listid=10[0-3]$";
        const char* const search = "^/x\\?op=7&mode=1&count=1&title=MoQi$";
        // The first row's name and singer joined by $$, with two empty fields after.
        const char* const locateFirst =
            "^/x\\?op=12&count=1&mtype=2&title=Lanyue\\$\\$MoQi\\$\\$\\$\\$&listenreelect=0$";

        // The window's own surface.
        row("surface right press", "MainWindow", NoSetup, RightPress, MenuShown, "菜单");
        // Moving over the surface sets the refresh label's colour, written in hex as snapshot and
        // the Colour check print it.
        row("surface move", "MainWindow", NoSetup, MoveOver, Colour, "刷新透明标签", "80e000");
        // A drag on the bare surface leaves the window where it was, unlike a drag on the five
        // labels below.
        row("surface left drag", "MainWindow", NoSetup, Drag, WindowStill);
        // The five drag labels, and the seven labels with the main menu.
        for (const char* label :
             {"播放下载标签", "进度透明标签", "缓冲标签", "提示标签", "提示透明标签"}) {
            row(qPrintable(QString("%1 left drag").arg(label)), label, NoSetup, Drag, WindowMoved);
            row(qPrintable(QString("%1 right press").arg(label)), label, NoSetup, RightPress,
                MenuShown, "菜单");
        }
        row("下载提示透明标签 right press", "下载提示透明标签", NoSetup, RightPress, MenuShown,
            "菜单");
        row("标签8 right press", "标签8", NoSetup, RightPress, MenuShown, "菜单");
        // Labels that act.
        row("停止下载标签 left press", "停止下载标签", DownloadRunning, LeftPress, EngineStops, "",
            "2");
        // With no row chosen the label writes a request for one instead of opening a save dialog.
        row("下载透明标签 left press, nothing chosen", "下载透明标签", NoSetup, LeftPress, Caption,
            "下载提示透明标签", "请选择一个歌曲下载");
        row("下载透明标签 left press, row chosen", "下载透明标签", SelectRow, LeftPress,
            DialogTitle, "", "^把 Lanyue - MoQi\\.mp3 下载保存到我的电脑$");
        row("刷新透明标签 left press", "刷新透明标签", NoSetup, LeftPress, Requests, "", twoLists);
        row("刷新透明标签 move", "刷新透明标签", NoSetup, MoveOver, Colour, "刷新透明标签", "ff00");
        row("搜索透明标签 left press", "搜索透明标签", TypeSearch, LeftPress, Requests, "", search);
        row("搜索透明标签 left press, empty box", "搜索透明标签", NoSetup, LeftPress, Message, "",
            "搜索内容不能为空.");
        row("搜索透明标签 move", "搜索透明标签", NoSetup, MoveOver, Colour, "搜索透明标签",
            "ececec");
        // Buttons.
        row("打开图形按钮 click", "打开图形按钮", NoSetup, Click, DialogTitle, "",
            "^打开音乐文件$");
        // The full mixer call sequence of one knob drag, compared as written.
        row("音量拖动 drag sets the volume", "音量拖动", NoSetup, DragKnob, MixerCalls, "",
            "open 4,volume 34349 34368,finish 2");
        // After the release, the extra move in DragKnob must leave the knob's left edge at -12.
        row("音量拖动 release ends the drag", "音量拖动", NoSetup, DragKnob, KnobLeft, "", "-12");
        row("图形按钮6 click", "图形按钮6", NoSetup, Click, MixerCalls, "",
            "open 4,mute on,finish 2");
        row("暂停图形按钮 click", "暂停图形按钮", WhilePlaying, Click, PlayerCalls, "", "pause");
        row("停止图形按钮 click over 停止按钮", "停止图形按钮", WhilePlaying, Click, PlayerCalls,
            "", "stop");
        row("图形按钮1 click", "图形按钮1", NoSetup, Click, KeywordList);
        row("小化图形按钮 click", "小化图形按钮", NoSetup, Click, Hidden);
        // A Nothing row requires the whole snapshot to be unchanged.
        row("大化图形按钮 click does nothing", "大化图形按钮", NoSetup, Click, Nothing);
        row("关闭图形按钮 click", "关闭图形按钮", NoSetup, Click, Quit);
        // Right clicks that open nothing of the program's.
        for (const char* c :
             {"搜索框", "暂停图形按钮", "停止图形按钮", "打开图形按钮", "图形按钮6", "音量拖动"})
            row(qPrintable(QString("%1 right press").arg(c)), c, NoSetup, RightPress, NoMenu);
        // A right press on the empty part of the list opens no menu, unlike a right click on a
        // row.
        row("list right press below the rows", "播放列表框", NoSetup, RightPressBelowRows, NoMenu);
        // The keyword box and the list.
        row("关键字框 pick", "关键字框", NoSetup, PickKeyword, Requests, "", search);
        row("播放列表框 row selected", "播放列表框", NoSetup, ClickRow, Caption, "搜索框",
            "Lanyue - MoQi");
        row("播放列表框 double click", "播放列表框", NoSetup, DoubleClickRow, Requests, "",
            locateFirst);
        row("播放列表框 row right click", "播放列表框", NoSetup, RightClickRow, MenuShown,
            "隐藏菜单");
        // Menu items.
        row("试听(&P)", "试听项", SelectRow, Choose, PlayerUrl, "",
            "^http://127\\.0\\.0\\.1:1/m/lanyue\\.mp3$");
        row("歌词(&C)", "歌词项", SelectRow, Choose, Opened, "", "/bdlrc/9/987\\.lrc$");
        row("下载(&D)", "下载项", SelectRow, Choose, DialogTitle, "",
            "^把 Lanyue - MoQi\\.mp3 下载保存到我的电脑$");
        row("停止下载(&D)", "停止下载项", DownloadRunning, Choose, EngineStops, "", "2");
        // One row per chart item, each expecting exactly one request for its own listid.
        for (const auto& [caption, id] : kExpectedCharts) {
            const QByteArray expected = QByteArray("^/x\\?op=22&listid=") + id + "$";
            row(caption, caption, NoSetup, Choose, Requests, "", expected.constData());
        }
        // Setting rows also require the chosen item to end up checked.
        row("开启连播", "开启连播", NoSetup, Choose, Setting, "Lx", "真");
        row("随即播放", "随即播放", NoSetup, Choose, Setting, "SJ", "真");
        row("刷新(&R)", "刷新项", NoSetup, Choose, Requests, "", twoLists);
        // InTray first hides the window through 隐藏项, so 显示 has something to show.
        row("显示(&S)", "显示项", InTray, Choose, Shown);
        row("隐藏(&C)", "隐藏项", NoSetup, Choose, Hidden);
        row("退出(&X)", "退出项", NoSetup, Choose, Quit);
        row("打开文件(&U)", "打开文件项", NoSetup, Choose, DialogTitle, "", "^打开音乐文件$");
        row("播放/暂停(&P)", "播放暂停项", WhilePlaying, Choose, PlayerCalls, "", "pause");
        row("停止(&S)", "停止项", WhilePlaying, Choose, PlayerCalls, "", "stop");
        // Balance rows read the player's last balance and also require the chosen item checked.
        row("立体声", "立体声", NoSetup, Choose, Balance, "", "50");
        row("左声道", "左声道", NoSetup, Choose, Balance, "", "0");
        row("右声道", "右声道", NoSetup, Choose, Balance, "", "100");
        row("属性(&R)", "属性项", WhilePlaying, Choose, PropertiesOpened);
        row("曲库来源(&W)", "服务器设置", NoSetup, Choose, ServerDialogShown);
        // Timers, the player and the tray.
        row("播放下载时钟 tick", "播放下载时钟", NoSetup, Tick, Caption, "播放下载标签",
            "已下载 40%,速度 2KB/s");
        row("实时时钟 tick", "实时时钟", WhilePlaying, Tick, Caption, "进度透明标签",
            "01:02/03:04");
        row("下载时钟 tick", "下载时钟", NoSetup, Tick, Caption, "下载提示透明标签",
            "正在连接中...");
        row("缓冲时钟 tick", "缓冲时钟", NoSetup, Tick, Caption, "缓冲标签", "缓冲 35%");
        // With row 0 selected, the switch timer's tick locates the following row, Hongdou by Faye.
        row("MP3切换时钟 tick", "MP3切换时钟", SelectRow, Tick, Requests, "",
            "^/x\\?op=12&count=1&mtype=2&title=Hongdou\\$\\$Faye\\$\\$\\$\\$&listenreelect=0$");
        // This timer's tick must leave the whole snapshot unchanged.
        row("时钟1 tick does nothing", "时钟1", NoSetup, Tick, Nothing);
        row("MP3播放器 play state", "MP3播放器", NoSetup, ReportStopped, Caption, "缓冲标签",
            "已停止");
        row("tray right click", "MainWindow", NoSetup, TrayRightClick, MenuShown, "托盘菜单");
    }

    void binding() {
        QFETCH(QString, target);
        QFETCH(int, setup);
        QFETCH(int, act);
        QFETCH(int, effect);
        QFETCH(QString, what);
        QFETCH(QString, expected);

        // Setup comes before the records are cleared and the snapshot is taken, so only the act's
        // effect is measured.
        switch (Setup(setup)) {
            case NoSetup:
                break;
            case WhilePlaying:
                h->player.report(PlayState::Playing);
                break;
            case SelectRow:
                w().播放列表框->setSelectedRow(0);
                break;
            case DownloadRunning:
                // What a running download shows.
                w().下载透明标签->hide();
                w().下载项->setVisible(false);
                w().停止下载标签->show();
                w().停止下载项->setVisible(true);
                break;
            case TypeSearch:
                QTest::keyClicks(w().搜索框, "MoQi");
                break;
            case InTray:
                w().隐藏项->choose();
                break;
        }
        // Calls and requests made by setup would otherwise show up in the checked records.
        h->player.calls.clear();
        h->fixture.clearTargets();
        const QStringList before = snapshot();
        const QPoint start = w().pos();

        QPoint at;
        // Only the pointer acts up to DragKnob aim at `target` by position; the rest find their
        // row, item or timer themselves.
        if (Act(act) <= DragKnob) {
            at = pointOn(target);
            QVERIFY2(at.x() >= 0, "the control can not be reached by the pointer");
        }
        switch (Act(act)) {
            case LeftPress:
                QTest::mousePress(handle(), Qt::LeftButton, {}, at);
                QTest::mouseRelease(handle(), Qt::LeftButton, {}, at);
                break;
            case RightPress:
                QTest::mousePress(handle(), Qt::RightButton, {}, at);
                QTest::mouseRelease(handle(), Qt::RightButton, {}, at);
                break;
            case Click:
                QTest::mouseClick(handle(), Qt::LeftButton, {}, at);
                break;
            case Drag:
                // The pointer really is where the press happens.
                {
                    const QPoint global = w().mapToGlobal(at);
                    // The cursor is moved first, so a routine that reads the global cursor
                    // position sees the press point.
                    QCursor::setPos(global);
                    QTest::mousePress(handle(), Qt::LeftButton, {}, at);
                    QTest::mouseMove(handle(), at + kDragBy);
                    // The release is mapped from the global end point, so it lands where the
                    // pointer ends even after the window has moved under it.
                    QTest::mouseRelease(handle(), Qt::LeftButton, {},
                                        w().mapFromGlobal(global + kDragBy));
                    break;
                }
            case MoveOver:
                QTest::mouseMove(handle(), at);
                break;
            case DragKnob: {
                PictureButton& knob = *w().音量拖动;
                // Pressed at (30, 6) inside the knob, moved 10 pixels and released; the later
                // 10-pixel move checks the knob no longer follows.
                const QPoint press = knob.mapTo(&w(), QPoint(30, 6));
                QCOMPARE(reached(press), &knob);
                QTest::mousePress(handle(), Qt::LeftButton, {}, press);
                QTest::mouseMove(handle(), press + QPoint(10, 0));
                QTest::mouseRelease(handle(), Qt::LeftButton, {}, press + QPoint(10, 0));
                QTest::mouseMove(handle(), press + QPoint(20, 0));
                break;
            }
            case ClickRow:
                QTest::mouseClick(handle(), Qt::LeftButton, {}, rowPoint(0));
                break;
            case DoubleClickRow:
                // A plain click comes before mouseDClick, as a real double click delivers a press
                // and release before the double-click event.
                QTest::mouseClick(handle(), Qt::LeftButton, {}, rowPoint(0));
                QTest::mouseDClick(handle(), Qt::LeftButton, {}, rowPoint(0));
                break;
            case RightClickRow:
                QTest::mouseClick(handle(), Qt::RightButton, {}, rowPoint(0));
                break;
            case RightPressBelowRows: {
                ResultList& list = *w().播放列表框;
                // 5 pixels above the viewport's bottom, checked below to hit no row; this needs
                // the four rows to leave part of the list empty.
                const QPoint below =
                    list.viewport()->mapTo(&w(), QPoint(100, list.viewport()->height() - 5));
                QVERIFY(!list.indexAt(list.viewport()->mapFrom(&w(), below)).isValid());
                QTest::mouseClick(handle(), Qt::RightButton, {}, below);
                break;
            }
            case PickKeyword: {
                QTest::mouseClick(handle(), Qt::LeftButton, {}, pointOn("图形按钮1"));
                QAbstractItemView* view = w().关键字框->view();
                QTRY_VERIFY(view->isVisible());
                // By keyboard: the list ignores a mouse release right after it opened.
                QTest::keyClick(view, Qt::Key_Home);
                QCOMPARE(view->currentIndex().row(), 0);
                QTest::keyClick(view, Qt::Key_Return);
                break;
            }
            case Choose: {
                MenuItem* item = w().findChild<MenuItem*>(target);
                QVERIFY(item);
                item->choose();
                break;
            }
            case Tick: {
                Timer* timer = w().findChild<Timer*>(target);
                QVERIFY(timer);
                // The tick is emitted directly instead of waiting out the timer's interval.
                emit timer->tick();
                break;
            }
            case ReportStopped:
                h->player.report(PlayState::Stopped);
                break;
            case TrayRightClick:
                emit w().trayEvent(3);
                break;
        }
        // Lets requests and queued work finish before any effect is read.
        QVERIFY(h->drain());

        // Only Requests, PlayerUrl, DialogTitle and Opened use the pattern; the other checks
        // compare `expected` as text.
        const QRegularExpression pattern(expected);
        const auto widget = [&] { return w().findChild<QWidget*>(what); };
        switch (Effect(effect)) {
            case Requests: {
                const QString targets = QString::fromStdString([&] {
                    // All new targets joined one per line, so one pattern can require several
                    // requests in order.
                    std::string all;
                    for (const std::string& t : h->fixture.targets())
                        all += (all.empty() ? "" : "\n") + t;
                    return all;
                }());
                QVERIFY2(pattern.match(targets).hasMatch(), qPrintable(targets));
                break;
            }
            case PlayerCalls:
                QCOMPARE(Join(h->player.calls), expected);
                break;
            case PlayerUrl: {
                const QString url = QString::fromStdString(h->player.url);
                QVERIFY2(pattern.match(url).hasMatch(), qPrintable(url));
                break;
            }
            case MixerCalls:
                QCOMPARE(Join(h->mixer.calls), expected);
                break;
            case Caption: {
                QWidget* c = widget();
                QVERIFY(c);
                // A Caption target is read as a label, or else as a line edit.
                if (auto* label = qobject_cast<QLabel*>(c))
                    QCOMPARE(label->text(), expected);
                else
                    QCOMPARE(qobject_cast<QLineEdit*>(c)->text(), expected);
                break;
            }
            case Colour:
                QCOMPARE(
                    QString::number(qobject_cast<TransparentLabel*>(widget())->textColor(), 16),
                    expected);
                break;
            case MenuShown: {
                QMenu* menu = w().findChild<QMenu*>(what);
                QTRY_VERIFY(menu->isVisible());
                // Besides the shown menu, only these three menus are checked hidden.
                for (QMenu* other : {w().菜单, w().隐藏菜单, w().托盘菜单})
                    if (other != menu) QVERIFY(!other->isVisible());
                break;
            }
            case NoMenu:
                QVERIFY(!anyProgramMenuShown());
                break;
            case DialogTitle: {
                QVERIFY(!h->dialogs.shown.empty());
                const QString title = QString::fromStdString(h->dialogs.shown.back().title);
                QVERIFY2(pattern.match(title).hasMatch(), qPrintable(title));
                break;
            }
            case Message:
                QVERIFY(!h->dialogs.messages.empty());
                QCOMPARE(QString::fromStdString(h->dialogs.messages.back().text), expected);
                break;
            case Opened: {
                QVERIFY(!h->opener.opened.empty());
                const QString url = QString::fromStdString(h->opener.opened.back());
                QVERIFY2(pattern.match(url).hasMatch(), qPrintable(url));
                break;
            }
            case Setting:
                QCOMPARE(QString::fromStdString(h->settings.ReadText(what.toStdString())),
                         expected);
                // The chosen item must also show as checked.
                QVERIFY(w().findChild<MenuItem*>(target)->checked());
                break;
            case Balance:
                QVERIFY(!h->player.balances.empty());
                QCOMPARE(QString::number(h->player.balances.back()), expected);
                QVERIFY(w().findChild<MenuItem*>(target)->checked());
                break;
            case EngineStops:
                // Exactly one stop request, whose value is compared below.
                QCOMPARE(h->fakeEngine->stops.size(), size_t(1));
                QCOMPARE(QString::number(h->fakeEngine->stops.front()), expected);
                break;
            case WindowMoved:
                QCOMPARE(w().pos() - start, kDragBy);
                break;
            case WindowStill:
                QCOMPARE(w().pos(), start);
                break;
            case Hidden:
                // Waited for, as hiding may only take effect after the event loop runs.
                QTRY_VERIFY(!w().isVisible());
                break;
            case Shown:
                QTRY_VERIFY(w().isVisible());
                break;
            case Quit:
                QCOMPARE(h->quits, 1);
                break;
            case KeywordList:
                QTRY_VERIFY(w().关键字框->view()->isVisible());
                break;
            case PropertiesOpened:
                QCOMPARE(propertiesOpened, 1);
                break;
            case ServerDialogShown:
                QCOMPARE(h->serverDialogs.shownForms.size(), size_t(1));
                break;
            case KnobLeft:
                QCOMPARE(QString::number(w().音量拖动->left()), expected);
                break;
            case Nothing:
                QCOMPARE(snapshot(), before);
                break;
        }
    }

    // Nothing starts 时钟1: not start-up, not any play state, not any other timer's tick.
    void firstClockNeverRuns() {
        w().播放列表框->setSelectedRow(0);
        // A selected row and continuous play are set first, so routines that depend on either also
        // run during the loop.
        w().开启连播->choose();
        // Each value from 0 to 12 is reported as a play state and followed by one tick of every
        // timer; 时钟1's interval must stay 0 after each.
        for (int state = 0; state <= 12; ++state) {
            h->player.report(state);
            for (Timer* t : w().findChildren<Timer*>()) emit t->tick();
            QCOMPARE(w().时钟1->interval(), 0);
        }
    }
};

QTEST_MAIN(TestEventMap)
#include "test_event_map.moc"
