// The main window as it is when created, before any handler has run: every control, the timers,
// the three popup menus, and the outline cut from the background.

#include <QHeaderView>
#include <QMenuBar>
#include <QRegularExpression>
#include <QtTest>

#include "support/app_harness.h"

namespace {

enum Kind { Caption, Picture, Button, TwoStateButton, Edit, Combo, List, Box, Unknown };
constexpr int kNoColour = -1;
constexpr int kNoAlign = 0;
constexpr int L = Qt::AlignLeft, C = Qt::AlignHCenter, R = Qt::AlignRight;

struct ControlRow {
    const char* name;
    const char* parent;
    Kind kind;
    QRect geometry;
    const char* caption;
    int colour;
    int align;
    bool visible;
    bool hand;
};

// Every control with a window, in stacking order: the first row lies on top.
const ControlRow kControls[] = {
    {"播放下载标签",
     "MainWindow",
     Caption,
     {296, 293, 152, 16},
     "请选择一个列表播放",
     0xBADAFE,
     C,
     true,
     false},
    {"进度透明标签",
     "MainWindow",
     Caption,
     {440, 293, 120, 12},
     "00:00/00:00",
     0xBADAFE,
     R,
     true,
     false},
    {"停止下载标签",
     "MainWindow",
     Caption,
     {366, 32, 50, 18},
     "停止下载",
     0x0060C0,
     C,
     false,
     true},
    {"下载透明标签", "MainWindow", Caption, {365, 32, 50, 18}, "开始下载", 0xFF8080, C, true, true},
    {"下载提示透明标签", "MainWindow", Caption, {424, 32, 136, 16}, "", 0xFF00FF, C, true, false},
    {"刷新透明标签", "MainWindow", Caption, {330, 32, 30, 18}, "刷新", 0x00E080, C, true, true},
    {"标签15", "MainWindow", Picture, {572, 60, 8, 18}, "", kNoColour, kNoAlign, true, false},
    {"标签14", "MainWindow", Picture, {0, 292, 7, 15}, "", kNoColour, kNoAlign, true, false},
    {"标签10", "MainWindow", Picture, {573, 292, 7, 15}, "", kNoColour, kNoAlign, true, false},
    {"打开图形按钮", "MainWindow", Button, {247, 308, 21, 21}, "", kNoColour, kNoAlign, true, true},
    {"音量标签", "音量外形框", Picture, {-15, 0, 28, 23}, "", kNoColour, kNoAlign, true, false},
    {"音量拖动", "音量外形框", Button, {-13, 5, 70, 13}, "", kNoColour, kNoAlign, true, true},
    {"拖动标签", "音量外形框", Picture, {6, 0, 88, 23}, "", kNoColour, kNoAlign, true, false},
    {"音量外形框", "MainWindow", Box, {152, 306, 94, 23}, "", kNoColour, kNoAlign, true, false},
    {"标签13", "MainWindow", Picture, {120, 307, 12, 23}, "", kNoColour, kNoAlign, true, false},
    {"图形按钮6",
     "MainWindow",
     TwoStateButton,
     {133, 311, 18, 13},
     "",
     kNoColour,
     kNoAlign,
     true,
     true},
    {"缓冲标签", "MainWindow", Caption, {100, 6, 350, 16}, "准备就绪", 0xC0C0C0, L, true, false},
    {"暂停图形按钮",
     "MainWindow",
     TwoStateButton,
     {20, 302, 30, 30},
     "",
     kNoColour,
     kNoAlign,
     true,
     true},
    {"停止图形按钮", "MainWindow", Button, {54, 308, 19, 19}, "", kNoColour, kNoAlign, true, true},
    {"停止按钮", "MainWindow", Button, {54, 311, 13, 13}, "", kNoColour, kNoAlign, true, true},
    {"标签8", "MainWindow", Picture, {11, 289, 557, 48}, "", kNoColour, kNoAlign, true, false},
    {"图形按钮1", "MainWindow", Button, {266, 32, 17, 18}, "", kNoColour, kNoAlign, true, false},
    {"标签4",
     "MainWindow",
     Picture,
     {200, 61, 372, 17},
     "歌曲名称",
     kNoColour,
     kNoAlign,
     true,
     false},
    {"标签3",
     "MainWindow",
     Picture,
     {49, 61, 150, 17},
     "演唱歌手",
     kNoColour,
     kNoAlign,
     true,
     false},
    {"标签2", "MainWindow", Picture, {8, 61, 40, 17}, "序号", kNoColour, kNoAlign, true, false},
    {"搜索框", "MainWindow", Edit, {85, 32, 182, 18}, "", kNoColour, kNoAlign, true, false},
    {"关键字框", "MainWindow", Combo, {84, 31, 200, 20}, "", kNoColour, kNoAlign, true, false},
    {"搜索透明标签", "MainWindow", Caption, {294, 32, 30, 18}, "搜索", 0x808080, C, true, true},
    {"提示标签", "MainWindow", Caption, {8, 4, 70, 20}, " Tamboro", 0xC0C0C0, L, true, false},
    {"小化图形按钮", "MainWindow", Button, {481, 1, 24, 16}, "", kNoColour, kNoAlign, true, false},
    {"大化图形按钮", "MainWindow", Button, {506, 1, 24, 16}, "", kNoColour, kNoAlign, true, false},
    {"关闭图形按钮", "MainWindow", Button, {532, 1, 40, 16}, "", kNoColour, kNoAlign, true, false},
    {"提示透明标签",
     "MainWindow",
     Caption,
     {20, 33, 60, 18},
     "歌名或歌手",
     0x808080,
     R,
     true,
     false},
    {"播放列表框", "MainWindow", List, {8, 78, 565, 212}, "", kNoColour, kNoAlign, true, false},
    {"播放外形框", "MainWindow", Box, {14, 270, 552, 60}, "", kNoColour, kNoAlign, true, false},
};

Kind KindOf(QWidget* w) {
    if (qobject_cast<TransparentLabel*>(w)) return Caption;
    if (qobject_cast<PictureLabel*>(w)) return Picture;
    if (auto* b = qobject_cast<PictureButton*>(w)) return b->twoState() ? TwoStateButton : Button;
    if (qobject_cast<QLineEdit*>(w)) return Edit;
    if (qobject_cast<QComboBox*>(w)) return Combo;
    if (qobject_cast<ResultList*>(w)) return List;
    if (qobject_cast<ShapeBox*>(w)) return Box;
    return Unknown;
}

QString CaptionOf(QWidget* w) {
    if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
    if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text();
    return {};
}

// One line per entry: "-" for a separator, "name >" for a submenu, flags in brackets.
QStringList Describe(const QMenu* menu) {
    QStringList lines;
    for (const QAction* a : menu->actions()) {
        if (a->isSeparator()) {
            lines << "-";
            continue;
        }
        QString line = a->text();
        if (a->menu()) line += " >";
        if (!a->isVisible()) line += " [hidden]";
        // A hidden action always reports itself disabled; only a shown one's flag means anything.
        if (a->isVisible() && !a->isEnabled()) line += " [disabled]";
        if (a->isChecked()) line += " [checked]";
        lines << line;
    }
    return lines;
}

}  // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<AppHarness> h;

    QWidget* control(const char* name) {
        return h->window().findChild<QWidget*>(QString::fromUtf8(name));
    }

  private slots:
    void init() {
        h = std::make_unique<AppHarness>();
        h->window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&h->window()));
    }
    void cleanup() { h.reset(); }

    void window() {
        MainWindow& w = h->window();
        // The minimum and maximum sizes equal the geometry's size, so the window cannot be
        // resized; it also must have no menu bar, since its menus are popups.
        QVERIFY(w.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(w.geometry(), QRect(50, 50, 580, 352));
        QCOMPARE(w.minimumSize(), QSize(580, 352));
        QCOMPARE(w.maximumSize(), QSize(580, 352));
        QCOMPARE(w.windowTitle(), QString("音乐播放器"));
        QCOMPARE(w.windowStateValue(), 1);
        QVERIFY(w.findChildren<QMenuBar*>().isEmpty());
    }

    // Each table row becomes its own data row, tagged with the control's name so a failure names
    // the control rather than an index.
    void control_data() {
        QTest::addColumn<int>("row");
        for (int i = 0; i < int(std::size(kControls)); ++i) QTest::newRow(kControls[i].name) << i;
    }
    // Checks one row in full; each value is read from the live widget, so the row fails on the
    // first property that differs.
    void control() {
        QFETCH(int, row);
        const ControlRow& c = kControls[row];
        QWidget* w = control(c.name);
        // Stops the row before any dereference when no widget has that name, because control()
        // returns null then.
        QVERIFY2(w, c.name);
        // The parent is compared by objectName, so the window itself must be named "MainWindow"
        // and the volume box "音量外形框" for rows under them to pass.
        QCOMPARE(w->parentWidget()->objectName(), QString::fromUtf8(c.parent));
        QCOMPARE(int(KindOf(w)), int(c.kind));
        QCOMPARE(w->geometry(), c.geometry);
        QCOMPARE(CaptionOf(w), QString::fromUtf8(c.caption));
        if (auto* label = qobject_cast<TransparentLabel*>(w)) {
            // Both the stored colour and the palette colour derived from it are checked, so a
            // label whose stored value is right but whose palette was never updated still fails.
            QCOMPARE(label->textColor(), c.colour);
            QCOMPARE(label->palette().color(QPalette::WindowText), ColorFromBgr(c.colour));
            // Masking with AlignHorizontal_Mask drops vertical flags such as AlignVCenter, so only
            // left, centre or right is compared with L, C or R.
            QCOMPARE(int(label->alignment() & Qt::AlignHorizontal_Mask), c.align);
        }
        // isVisible is true only when the widget and every ancestor are shown, which is why init
        // shows the window first; 停止下载标签 is the one row expected hidden.
        QCOMPARE(w->isVisible(), c.visible);
        QCOMPARE(w->cursor().shape() == Qt::PointingHandCursor, c.hand);
        // Every picture button, two-state or not, must start unpressed.
        if (auto* button = qobject_cast<PictureButton*>(w)) QVERIFY(!button->pressedState());
    }

    // Where two sibling controls overlap, the one earlier in the table lies above the other.
    void stackingOfOverlappingSiblings() {
        int overlaps = 0;
        for (const ControlRow& upper : kControls) {
            for (const ControlRow* lower = &upper + 1; lower != std::end(kControls); ++lower) {
                QWidget* a = control(upper.name);
                QWidget* b = control(lower->name);
                // Geometries are in parent coordinates, so comparing rectangles only makes sense
                // between siblings; pairs under different parents are skipped.
                if (a->parentWidget() != b->parentWidget() ||
                    !a->geometry().intersects(b->geometry()))
                    continue;
                ++overlaps;
                // Qt paints later children over earlier ones, so the upper control needs the
                // higher index, e.g. 搜索框 {85,32,182,18} lies inside 关键字框 {84,31,200,20} and must
                // come after it among the window's children.
                const QObjectList& siblings = a->parentWidget()->children();
                QVERIFY2(siblings.indexOf(a) > siblings.indexOf(b),
                         qPrintable(QString("%1 should lie over %2")
                                        .arg(upper.name, QString::fromUtf8(lower->name))));
            }
        }
        // Guards against the loop passing with nothing checked, for instance if every geometry
        // were moved apart.
        QVERIFY(overlaps > 20);
    }

    // What the pointer reaches at points where controls overlap.
    void controlUnderPointer_data() {
        // Points are in main window coordinates, the same space as the top-level rows' geometries.
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QString>("expected");
        QTest::newRow("drop button over search box and keyword box")
            << QPoint(270, 40) << "图形按钮1";
        QTest::newRow("search box over keyword box") << QPoint(100, 40) << "搜索框";
        // 搜索框 starts at x 85 while 关键字框 starts at x 84, so column 84 is the only strip where the
        // keyword box answers.
        QTest::newRow("keyword box only at its uncovered edge") << QPoint(84, 40) << "关键字框";
        QTest::newRow("stop picture button over stop button") << QPoint(60, 317) << "停止图形按钮";
        // (54,311) is the top-left corner of 停止按钮 {54,311,13,13}, which also falls inside 停止图形按钮
        // {54,308,19,19}, so the picture button wins even there.
        QTest::newRow("stop button's corner") << QPoint(54, 311) << "停止图形按钮";
        QTest::newRow("pause button over panel") << QPoint(35, 317) << "暂停图形按钮";
        QTest::newRow("status label over panel") << QPoint(300, 300) << "播放下载标签";
        QTest::newRow("position label over panel") << QPoint(500, 298) << "进度透明标签";
        // In the volume box's coordinates this is (3,6): inside 音量标签 (x -15..12) and 音量拖动 (x
        // -13..56) but left of 拖动标签 (x from 6), so the first of those two in the table answers.
        QTest::newRow("slot end over knob") << QPoint(155, 312) << "音量标签";
        QTest::newRow("knob over track") << QPoint(190, 317) << "音量拖动";
        QTest::newRow("track right of the knob") << QPoint(240, 312) << "拖动标签";
        QTest::newRow("panel beside the buttons") << QPoint(15, 300) << "标签8";
        QTest::newRow("list over bottom box") << QPoint(50, 280) << "播放列表框";
        QTest::newRow("panel over bottom box") << QPoint(300, 331) << "标签8";
        // childAt skips hidden widgets, so the hidden stop label, though listed above, lets the
        // start label answer.
        QTest::newRow("start label where hidden stop label lies")
            << QPoint(390, 40) << "下载透明标签";
    }
    void controlUnderPointer() {
        QFETCH(QPoint, at);
        QFETCH(QString, expected);
        // childAt returns the deepest visible child at the point, which for a view can be an inner
        // viewport rather than the control.
        QWidget* hit = h->window().childAt(at);
        // A view answers with its viewport: climb to the control that owns it.
        while (hit && hit->parentWidget() != &h->window() &&
               hit->parentWidget() != h->window().音量外形框)
            hit = hit->parentWidget();
        QVERIFY(hit);
        QCOMPARE(hit->objectName(), expected);
    }

    // Each Timer must have interval 0; both name lists are sorted so the order findChildren
    // returns does not matter, and the comparison also fixes their count at six.
    void timersAllStopped() {
        QStringList names;
        for (const Timer* t : h->window().findChildren<Timer*>()) {
            names << t->objectName();
            QCOMPARE(t->interval(), 0);
        }
        names.sort();
        QStringList expected{"时钟1",    "播放下载时钟", "实时时钟",
                             "下载时钟", "MP3切换时钟",  "缓冲时钟"};
        expected.sort();
        QCOMPARE(names, expected);
    }

    void listKeywordsSearchAndDialogs() {
        MainWindow& w = h->window();
        ResultList& list = *w.播放列表框;
        QCOMPARE(list.rowCount(), 0);
        QCOMPARE(list.selectedRow(), -1);
        QCOMPARE(list.model()->columnCount(), 3);
        QVERIFY(list.header()->isHidden());
        // 40 + 150 + 355 = 545 pixels, which fits inside the list's 565-pixel width.
        const int widths[] = {40, 150, 355};
        // The hidden header names what the columns hold, for screen readers: singer, then title.
        const char* titles[] = {"序号", "歌手", "歌名"};
        for (int c = 0; c < 3; ++c) {
            QCOMPARE(list.columnWidth(c), widths[c]);
            QCOMPARE(list.model()->headerData(c, Qt::Horizontal).toString(),
                     QString::fromUtf8(titles[c]));
        }
        // The list and the position label are checked together because both must use the same
        // family, pixel size and weight.
        for (QWidget* songTi :
             {static_cast<QWidget*>(&list), static_cast<QWidget*>(w.进度透明标签)}) {
            QCOMPARE(songTi->font().family(), QString("宋体"));
            QCOMPARE(songTi->font().pixelSize(), 12);
            QCOMPARE(songTi->font().weight(), QFont::Normal);
        }
        QCOMPARE(w.关键字框->count(), 0);
        QCOMPARE(w.关键字框->currentIndex(), -1);
        QVERIFY(!w.搜索框->hasFrame());
        // The same filter string is expected in the save dialog and as the open dialog's first
        // entry.
        const std::string filter = "音乐文件(MP3,WMA,WAV,MID) (*.wav *.mid *.mp3 *.wma)";
        QCOMPARE(int(w.保存文件对话框.kind), int(CommonDialog::Save));
        QCOMPARE(w.保存文件对话框.title, std::string("下载保存文件"));
        QCOMPARE(w.保存文件对话框.filter, filter);
        QCOMPARE(int(w.打开对话框.kind), int(CommonDialog::Open));
        QCOMPARE(w.打开对话框.title, std::string("打开音乐文件"));
        // The open dialog keeps that filter first and adds every type the player plays, MIDI
        // (which it cannot play) left out.
        const QStringList openFilters = QString::fromStdString(w.打开对话框.filter).split(";;");
        // ";;" separates entries in a Qt file-dialog filter, so two parts means the shared filter
        // plus one added entry.
        QCOMPARE(openFilters.size(), 2);
        QCOMPARE(openFilters[0].toStdString(), filter);
        QVERIFY(openFilters[1].startsWith("所有音频文件 ("));
        for (const char* type : {"*.mp3", "*.wma", "*.wav", "*.flac", "*.ogg", "*.opus", "*.m4a"})
            QVERIFY2(openFilters[1].split(QRegularExpression("[ ()]")).contains(type), type);
        // A substring test here, so "*.mid" anywhere in the added entry fails, whatever surrounds
        // it.
        QVERIFY(!openFilters[1].contains("*.mid"));
    }

    // Entries use Describe's format, so flags appear only where an entry is hidden, disabled or
    // checked.
    void menu_data() {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("list menu") << "隐藏菜单"
                                   << QStringList{"试听(&P)",
                                                  "歌词(&C)",
                                                  "下载(&D)",
                                                  "停止下载(&D) [hidden]",
                                                  "播放队列(&L)...",
                                                  "加入播放队列(&Q)",
                                                  "-",
                                                  "榜单家族 >",
                                                  "-",
                                                  "开启连播",
                                                  "随即播放",
                                                  "-",
                                                  "刷新(&R)"};
        QTest::newRow("chart submenu")
            << "榜单家族"
            << QStringList{"轻声音乐",   "相声曲艺",   "少儿歌曲",   "中国民乐",   "欧美金曲",
                           "热门对唱",   "影视金曲",   "校园民谣",   "经典老歌",   "流金岁月",
                           "分类试听",   "新歌TOP100", "中文金曲榜", "歌曲TOP500", "流行DJ舞曲",
                           "日韩流行风", "摇滚歌曲榜"};
        QTest::newRow("tray menu")
            << "托盘菜单" << QStringList{"显示(&S) [hidden]", "隐藏(&C)", "-", "退出(&X)"};
        QTest::newRow("main menu") << "菜单"
                                   << QStringList{"打开文件(&U)",
                                                  "-",
                                                  "播放/暂停(&P)",
                                                  "停止(&S) [disabled]",
                                                  "下一首(&N)",
                                                  "上一首(&B)",
                                                  "-",
                                                  "播放队列(&L)...",
                                                  "声道(&Y) >",
                                                  "均衡器(&E)",
                                                  "-",
                                                  "属性(&R) [disabled]",
                                                  "-",
                                                  "曲库来源(&W)",
                                                  "收听记录(&J)",
                                                  "曲库(&K)"};
        QTest::newRow("channel submenu")
            << "声道" << QStringList{"立体声 [checked]", "左声道", "右声道"};
    }
    // findChild searches recursively, so submenus are found by their object names just like the
    // three top-level menus.
    void menu() {
        QFETCH(QString, menu);
        QFETCH(QStringList, entries);
        const QMenu* m = h->window().findChild<QMenu*>(menu);
        QVERIFY(m);
        QCOMPARE(Describe(m), entries);
        // No menu may be open when the window is first shown.
        QVERIFY(!m->isVisible());
    }

    // The program's own check flag and the mark the user sees agree for every item.
    void menuItemsMatchTheirActions() {
        const auto items = h->window().findChildren<MenuItem*>();
        // 8 + 17 + 3 + 14 = 42 MenuItem objects across all menus; a missing or extra item changes
        // this count before any per-item check runs.
        QCOMPARE(items.size(), 8 + 17 + 3 + 14);
        for (const MenuItem* item : items) {
            QVERIFY2(item->action()->isChecked() == item->checked(),
                     qPrintable(item->objectName()));
            // The item keeps a disabled flag, the inverse of its action's enabled state, so
            // equality is tested against the negation.
            QCOMPARE(item->disabled(), !item->action()->isEnabled());
            QCOMPARE(item->visible(), item->action()->isVisible());
        }
    }

    // Pure red pixels of the background are holes in the outline; every other pixel is inside.
    void outlineCutFromBackground() {
        // The picture is loaded from Qt's resource system; when it is absent the test is skipped
        // rather than failed.
        const QImage background(":/skin/background.png");
        if (background.isNull()) QSKIP("the skin's background picture is not built in");
        QCOMPARE(background.size(), QSize(580, 352));
        MainWindow& w = h->window();
        // The outline is built explicitly here before mask() is read.
        w.ShapeFromBackground();
        const QRegion mask = w.mask();
        int holes = 0;
        for (int y = 0; y < background.height(); ++y) {
            for (int x = 0; x < background.width(); ++x) {
                // pixel() returns ARGB and qRgb sets alpha to 255, so only opaque pure red counts
                // as a hole; any other shade of red stays inside.
                const bool red = background.pixel(x, y) == qRgb(255, 0, 0);
                holes += red;
                // A red pixel must lie outside the mask and every other pixel inside, so equality
                // of the two flags means the pixel is on the wrong side; QFAIL stops at the first
                // one found.
                if (red == mask.contains(QPoint(x, y)))
                    QFAIL(
                        qPrintable(QString("pixel %1,%2 (red: %3) on the wrong side of the outline")
                                       .arg(x)
                                       .arg(y)
                                       .arg(red)));
            }
        }
        // The corners are cut: a background without holes would prove nothing.
        QVERIFY(holes > 0);
        // The top-left corner is checked by name as well, as one hole the background is expected
        // to have.
        QVERIFY(!mask.contains(QPoint(0, 0)));
    }
};

// QTEST_MAIN builds a full QApplication, which the widgets, cursors and menus tested here require.
QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
