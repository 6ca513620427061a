#include "ui/main_window.h"

#include <QBitmap>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QUrl>
#include <algorithm>

#include "common/audio_types.h"
#include "state/local_paths.h"
#include "ui/accessible_controls.h"
#include "ui/focus_mark.h"
#include "ui/seek_line.h"

// The captions and ids of common/charts.tsv, written there at configure time.
constexpr std::array<ChartMenuEntry, 17> kChartMenu = {{
#include "chart_menu.inc"
}};
static_assert(std::all_of(kChartMenu.begin(), kChartMenu.end(),
                          [](const ChartMenuEntry& entry) {
                              return entry.caption != nullptr && *entry.caption != '\0' &&
                                     entry.listId != nullptr && *entry.listId != '\0';
                          }),
              "common/charts.tsv gives the menu fewer charts, or one without a caption");

namespace {

constexpr char kMusicFilter[] = "音乐文件(MP3,WMA,WAV,MID) (*.wav *.mid *.mp3 *.wma)";
// The open dialog also offers every audio type the player plays.
std::string AllAudioFilter() {
    std::string filter = "所有音频文件 (";
    for (const AudioType& type : AudioTypes()) {
        if (!type.offered) continue;
        if (filter.back() != '(') filter += ' ';
        filter += "*.";
        filter += type.extension;
    }
    return filter + ")";
}

template <typename W>
W* Place(W* widget, const char* name, int left, int top, int width, int height) {
    widget->setObjectName(QString::fromUtf8(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

Timer* MakeTimer(QObject* parent, const char* name) {
    auto* timer = new Timer(parent);
    timer->setObjectName(QString::fromUtf8(name));
    return timer;
}

TransparentLabel* MakeCaption(QWidget* parent, const char* name, int l, int t, int w, int h,
                              const char* caption, int color, Qt::Alignment alignment) {
    return Place(new TransparentLabel(parent, caption, color, alignment), name, l, t, w, h);
}

PictureLabel* MakePicture(QWidget* parent, const char* name, int l, int t, int w, int h) {
    return Place(new PictureLabel(parent, QString::fromUtf8(name)), name, l, t, w, h);
}

PictureLabel* MakeHeading(QWidget* parent, const char* name, int l, int t, int w, int h,
                          const char* caption) {
    auto* label = Place(new PictureLabel(parent, "heading", true), name, l, t, w, h);
    label->setText(QString::fromUtf8(caption));
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet("color: #c8ccd0;");
    return label;
}

PictureButton* MakeButton(QWidget* parent, const char* name, int l, int t, int w, int h,
                          bool twoState = false) {
    return Place(new PictureButton(parent, QString::fromUtf8(name), twoState), name, l, t, w, h);
}

// The longest download progress line: a speed of up to about a gigabyte a second, all done.
constexpr char kLongestProgressLine[] = "速度999999K/s,已完成(100%)";

// The largest size, at most 12 pixels, at which `text` fits `width`: the progress line is long
// for its label, and a narrow CJK face fits it at a larger size than a wide one.
QFont FontFitting(const char* text, int width) {
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    for (int pixels = 12; pixels > 6; --pixels) {
        font.setPixelSize(pixels);
        if (QFontMetrics(font).horizontalAdvance(QString::fromUtf8(text)) <= width) break;
    }
    return font;
}

QFont SongTi12() {
    QFont font(QString::fromUtf8("宋体"));
    font.setPixelSize(12);
    font.setWeight(QFont::Normal);
    return font;
}

}  // namespace

MainWindow::MainWindow(MediaPlayer& player, Mixer& mixer)
    : QWidget(nullptr, Qt::FramelessWindowHint),
      MP3播放器(player),
      系统音量(mixer),
      background_(SkinPicture("background")) {
    setObjectName("MainWindow");
    setWindowTitle(QString::fromUtf8("音乐播放器"));
    setFixedSize(580, 352);
    setMouseTracking(true);
    setAcceptDrops(true);
    // Before any control exists: an interface made without it would be kept for the control.
    InstallAccessibleControls();
    CreateControls();
    CreateMenus();
    CreateKeys();
    CreateTabOrder();
    DescribeControls(*this);
    PlaceOnScreen();
}

MainWindow::~MainWindow() {
    removeTrayIcon();
}

void MainWindow::CreateControls() {
    constexpr auto Left = Qt::AlignLeft, Right = Qt::AlignRight, Centre = Qt::AlignHCenter;
    时钟1 = MakeTimer(this, "时钟1");
    播放下载时钟 = MakeTimer(this, "播放下载时钟");
    播放下载标签 = MakeCaption(this, "播放下载标签", 296, 293, 152, 16, "请选择一个列表播放",
                               0xBADAFE, Centre);
    实时时钟 = MakeTimer(this, "实时时钟");
    进度透明标签 =
        MakeCaption(this, "进度透明标签", 440, 293, 120, 12, "00:00/00:00", 0xBADAFE, Right);
    进度透明标签->setFont(SongTi12());
    停止下载标签 = MakeCaption(this, "停止下载标签", 366, 32, 50, 18, "停止下载", 0x0060C0, Centre);
    停止下载标签->hide();
    停止下载标签->setCursor(Qt::PointingHandCursor);
    下载透明标签 = MakeCaption(this, "下载透明标签", 365, 32, 50, 18, "开始下载", 0xFF8080, Centre);
    下载透明标签->setCursor(Qt::PointingHandCursor);
    下载提示透明标签 =
        MakeCaption(this, "下载提示透明标签", 424, 32, 136, 16, "", 0xFF00FF, Centre);
    下载提示透明标签->setFont(FontFitting(kLongestProgressLine, 下载提示透明标签->width()));
    下载时钟 = MakeTimer(this, "下载时钟");
    保存文件对话框 = {CommonDialog::Save, "下载保存文件", kMusicFilter, "", ""};
    刷新透明标签 = MakeCaption(this, "刷新透明标签", 330, 32, 30, 18, "刷新", 0x00E080, Centre);
    刷新透明标签->setCursor(Qt::PointingHandCursor);
    MP3切换时钟 = MakeTimer(this, "MP3切换时钟");
    打开对话框 = {CommonDialog::Open, "打开音乐文件",
                  std::string(kMusicFilter) + ";;" + AllAudioFilter(), "", AllAudioFilter()};
    标签15 = MakePicture(this, "标签15", 572, 60, 8, 18);
    标签14 = MakePicture(this, "标签14", 0, 292, 7, 15);
    标签10 = MakePicture(this, "标签10", 573, 292, 7, 15);
    打开图形按钮 = MakeButton(this, "打开图形按钮", 247, 308, 21, 21);
    打开图形按钮->setCursor(Qt::PointingHandCursor);
    音量外形框 = Place(new ShapeBox(this), "音量外形框", 152, 306, 94, 23);
    音量标签 = MakePicture(音量外形框, "音量标签", -15, 0, 28, 23);
    音量拖动 = Place(new KnobButton(音量外形框, "音量拖动"), "音量拖动", -13, 5, 70, 13);
    音量拖动->setCursor(Qt::PointingHandCursor);
    拖动标签 = MakePicture(音量外形框, "拖动标签", 6, 0, 88, 23);
    标签13 = MakePicture(this, "标签13", 120, 307, 12, 23);
    图形按钮6 = MakeButton(this, "图形按钮6", 133, 311, 18, 13, true);
    图形按钮6->setCursor(Qt::PointingHandCursor);
    缓冲标签 = MakeCaption(this, "缓冲标签", 100, 6, 350, 16, "准备就绪", 0xC0C0C0, Left);
    缓冲时钟 = MakeTimer(this, "缓冲时钟");
    暂停图形按钮 = MakeButton(this, "暂停图形按钮", 20, 302, 30, 30, true);
    暂停图形按钮->setCursor(Qt::PointingHandCursor);
    停止图形按钮 = MakeButton(this, "停止图形按钮", 54, 308, 19, 19);
    停止图形按钮->setCursor(Qt::PointingHandCursor);
    停止按钮 = MakeButton(this, "停止按钮", 54, 311, 13, 13);
    停止按钮->setCursor(Qt::PointingHandCursor);
    标签8 = MakePicture(this, "标签8", 11, 289, 557, 48);
    图形按钮1 = MakeButton(this, "图形按钮1", 266, 32, 17, 18);
    标签4 = MakeHeading(this, "标签4", 200, 61, 372, 17, "歌曲名称");
    标签3 = MakeHeading(this, "标签3", 49, 61, 150, 17, "演唱歌手");
    标签2 = MakeHeading(this, "标签2", 8, 61, 40, 17, "序号");
    搜索框 = Place(new SearchLine(this), "搜索框", 85, 32, 182, 18);
    搜索框->setFrame(false);
    // Files dragged over it are the window's to add, not text for a search.
    搜索框->setAcceptDrops(false);
    搜索框->setStyleSheet("QLineEdit { color: #ececec; background: #606060; border: none; }");
    关键字框 = Place(new QComboBox(this), "关键字框", 84, 31, 200, 20);
    // Only its drop-down list is ever seen: it takes no focus (Tab or typing would land in it),
    // and its own frame would show around the search box. The list drops below the search line
    // (combobox-popup: 0) in the skin's colours.
    关键字框->setFocusPolicy(Qt::NoFocus);
    关键字框->setStyleSheet(
        "QComboBox { border: none; background: #606060; color: #ececec; combobox-popup: 0; }"
        "QComboBox QAbstractItemView { background: #1c1f22; color: #d6dade; border: 1px solid"
        " #3a4046; selection-background-color: #2b7c78; selection-color: #ffffff; outline: 0; }");
    搜索透明标签 = MakeCaption(this, "搜索透明标签", 294, 32, 30, 18, "搜索", 0x808080, Centre);
    搜索透明标签->setCursor(Qt::PointingHandCursor);
    提示标签 = MakeCaption(this, "提示标签", 8, 4, 70, 20, " Tamboro", 0xC0C0C0, Left);
    小化图形按钮 = MakeButton(this, "小化图形按钮", 481, 1, 24, 16);
    大化图形按钮 = MakeButton(this, "大化图形按钮", 506, 1, 24, 16);
    关闭图形按钮 = MakeButton(this, "关闭图形按钮", 532, 1, 40, 16);
    提示透明标签 = MakeCaption(this, "提示透明标签", 20, 33, 60, 18, "歌名或歌手", 0x808080, Right);
    播放列表框 = Place(new ResultList(this), "播放列表框", 8, 78, 565, 212);
    播放列表框->setFont(SongTi12());
    播放列表框->setAlternatingRowColors(true);
    播放列表框->setStyleSheet(
        "QTreeView { background: #1c1f22; alternate-background-color: #212528; color: #d6dade;"
        " border: none; selection-background-color: #2b7c78; selection-color: #ffffff; }"
        "QScrollBar:vertical { background: #1c1f22; width: 10px; margin: 0; }"
        "QScrollBar::handle:vertical { background: #3a4046; min-height: 24px; border-radius: 4px; }"
        "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }");
    播放外形框 = Place(new ShapeBox(this), "播放外形框", 14, 270, 552, 60);

    // Children are created in table order, so the last created would be on top: raise them
    // from the bottom of the table upwards instead.
    const QWidget* const stack[] = {
        播放下载标签, 进度透明标签, 停止下载标签, 下载透明标签, 下载提示透明标签, 刷新透明标签,
        标签15,       标签14,       标签10,       打开图形按钮, 音量外形框,       标签13,
        图形按钮6,    缓冲标签,     暂停图形按钮, 停止图形按钮, 停止按钮,         标签8,
        图形按钮1,    标签4,        标签3,        标签2,        搜索框,           关键字框,
        搜索透明标签, 提示标签,     小化图形按钮, 大化图形按钮, 关闭图形按钮,     提示透明标签,
        播放列表框,   播放外形框};
    for (auto it = std::rbegin(stack); it != std::rend(stack); ++it)
        const_cast<QWidget*>(*it)->raise();
    音量拖动->raise();
    音量标签->raise();
    // Under the time text, in the free strip of the status well: it covers no other control.
    播放进度条 = Place(new SeekLine(this), "播放进度条", 450, 305, 110, 5);
    播放进度条->raise();
}

MenuItem* MainWindow::AddItem(QMenu* menu, const char* caption, const char* name) {
    QAction* action = menu->addAction(QString::fromUtf8(caption));
    action->setObjectName(QString::fromUtf8(name));
    auto* item = new MenuItem(this, action);
    item->setObjectName(QString::fromUtf8(name));
    return item;
}

void MainWindow::CreateMenus() {
    隐藏菜单 = new QMenu(this);
    隐藏菜单->setObjectName("隐藏菜单");
    试听项 = AddItem(隐藏菜单, "试听(&P)", "试听项");
    歌词项 = AddItem(隐藏菜单, "歌词(&C)", "歌词项");
    下载项 = AddItem(隐藏菜单, "下载(&D)", "下载项");
    停止下载项 = AddItem(隐藏菜单, "停止下载(&D)", "停止下载项");
    停止下载项->setVisible(false);
    加入队列项 = AddItem(隐藏菜单, "加入播放队列(&Q)", "加入队列项");
    隐藏菜单->addSeparator();
    榜单家族 = 隐藏菜单->addMenu(QString::fromUtf8("榜单家族"));
    榜单家族->setObjectName("榜单家族");
    for (size_t i = 0; i < kChartMenu.size(); ++i)
        榜单项[i] = AddItem(榜单家族, kChartMenu[i].caption, kChartMenu[i].caption);
    隐藏菜单->addSeparator();
    开启连播 = AddItem(隐藏菜单, "开启连播", "开启连播");
    随即播放 = AddItem(隐藏菜单, "随即播放", "随即播放");
    开启连播->action()->setCheckable(true);
    随即播放->action()->setCheckable(true);
    隐藏菜单->addSeparator();
    刷新项 = AddItem(隐藏菜单, "刷新(&R)", "刷新项");

    托盘菜单 = new QMenu(this);
    托盘菜单->setObjectName("托盘菜单");
    显示项 = AddItem(托盘菜单, "显示(&S)", "显示项");
    显示项->setVisible(false);
    隐藏项 = AddItem(托盘菜单, "隐藏(&C)", "隐藏项");
    托盘菜单->addSeparator();
    退出项 = AddItem(托盘菜单, "退出(&X)", "退出项");

    菜单 = new QMenu(this);
    菜单->setObjectName("菜单");
    打开文件项 = AddItem(菜单, "打开文件(&U)", "打开文件项");
    菜单->addSeparator();
    播放暂停项 = AddItem(菜单, "播放/暂停(&P)", "播放暂停项");
    停止项 = AddItem(菜单, "停止(&S)", "停止项");
    停止项->setDisabled(true);
    下一首项 = AddItem(菜单, "下一首(&N)", "下一首项");
    上一首项 = AddItem(菜单, "上一首(&B)", "上一首项");
    菜单->addSeparator();
    播放队列项 = AddItem(菜单, "播放队列(&L)...", "播放队列项");
    // The same item in the list menu.
    隐藏菜单->insertAction(加入队列项->action(), 播放队列项->action());
    声道 = 菜单->addMenu(QString::fromUtf8("声道(&Y)"));
    声道->setObjectName("声道");
    立体声 = AddItem(声道, "立体声", "立体声");
    左声道 = AddItem(声道, "左声道", "左声道");
    右声道 = AddItem(声道, "右声道", "右声道");
    for (MenuItem* channel : {立体声, 左声道, 右声道}) channel->action()->setCheckable(true);
    立体声->setChecked(true);
    均衡器项 = AddItem(菜单, "均衡器(&E)", "均衡器项");
    菜单->addSeparator();
    属性项 = AddItem(菜单, "属性(&R)", "属性项");
    属性项->setDisabled(true);
    菜单->addSeparator();
    服务器设置项 = AddItem(菜单, "曲库来源(&W)", "服务器设置");
    收听记录项 = AddItem(菜单, "收听记录(&J)", "收听记录项");
    曲库项 = AddItem(菜单, "曲库(&K)", "曲库项");
}

// Tab visits the controls a user acts on, left to right along the top, then the list, then the
// transport row. A mouse click still gives focus to none of the buttons and labels.
void MainWindow::CreateTabOrder() {
    const std::array<QWidget*, 11> order = {搜索框,       搜索透明标签, 刷新透明标签, 下载透明标签,
                                            停止下载标签, 播放列表框,   暂停图形按钮, 停止图形按钮,
                                            图形按钮6,    音量拖动,     打开图形按钮};
    for (QWidget* control : order)
        if (control->focusPolicy() == Qt::NoFocus) control->setFocusPolicy(Qt::TabFocus);
    for (size_t i = 0; i + 1 < order.size(); ++i) setTabOrder(order[i], order[i + 1]);
    focusMark_ = new FocusMark(this);
    // Typing goes to the search line from the start.
    搜索框->setFocus();
    // Its own edit menu would answer the platform's Menu key before the window's.
    搜索框->installEventFilter(this);
}

void MainWindow::PlaceOnScreen() {
    const QRect area = screen()->availableGeometry();
    QRect place(QPoint(50, 50), size());
    place.moveRight(std::min(place.right(), area.right()));
    place.moveBottom(std::min(place.bottom(), area.bottom()));
    place.moveLeft(std::max(place.left(), area.left()));
    place.moveTop(std::max(place.top(), area.top()));
    move(place.topLeft());
}

void MainWindow::CreateKeys() {
    const auto key = [this](QKeySequence sequence, const char* name) {
        auto* shortcut = new QShortcut(sequence, this);
        shortcut->setObjectName(QString::fromUtf8(name));
        return shortcut;
    };
    播放暂停键 = key(Qt::Key_Space, "播放暂停键");
    后退键 = key(Qt::CTRL | Qt::Key_Left, "后退键");
    前进键 = key(Qt::CTRL | Qt::Key_Right, "前进键");
    音量加键 = key(Qt::CTRL | Qt::Key_Up, "音量加键");
    音量减键 = key(Qt::CTRL | Qt::Key_Down, "音量减键");
    查找键 = key(Qt::CTRL | Qt::Key_F, "查找键");
    打开键 = key(Qt::CTRL | Qt::Key_O, "打开键");
    均衡器键 = key(Qt::CTRL | Qt::Key_E, "均衡器键");
    下载键 = key(Qt::CTRL | Qt::Key_D, "下载键");
    退出键 = key(Qt::CTRL | Qt::Key_Q, "退出键");
    曲库键 = key(Qt::CTRL | Qt::Key_B, "曲库键");
    菜单键 = key(Qt::Key_Menu, "菜单键");
    上档F10键 = key(Qt::SHIFT | Qt::Key_F10, "上档F10键");
    队列键 = key(Qt::CTRL | Qt::Key_U, "队列键");
    下一首键 = key(Qt::ALT | Qt::Key_Right, "下一首键");
    上一首键 = key(Qt::ALT | Qt::Key_Left, "上一首键");
    媒体下一首键 = key(Qt::Key_MediaNext, "媒体下一首键");
    媒体上一首键 = key(Qt::Key_MediaPrevious, "媒体上一首键");
    // Q queues the chosen row while the list has the focus; elsewhere it is typed.
    加入队列键 = new QShortcut(Qt::Key_Q, 播放列表框, nullptr, nullptr, Qt::WidgetShortcut);
    加入队列键->setObjectName("加入队列键");
    // The menus show the keys beside their items. The window's own shortcuts do the work: an
    // item's key only acts while its open menu has the focus, so nothing runs twice.
    const std::pair<MenuItem*, QShortcut*> shown[] = {
        {打开文件项, 打开键}, {播放暂停项, 播放暂停键}, {下载项, 下载键},     {退出项, 退出键},
        {均衡器项, 均衡器键}, {曲库项, 曲库键},         {播放队列项, 队列键}, {下一首项, 下一首键},
        {上一首项, 上一首键}, {加入队列项, 加入队列键}};
    for (const auto& [item, shortcut] : shown) {
        item->action()->setShortcut(shortcut->key());
        item->action()->setShortcutContext(Qt::WidgetShortcut);
        item->action()->setShortcutVisibleInContextMenu(true);
    }
}

void MainWindow::ShapeFromBackground() {
    // Taken per window pixel: the mask is in window coordinates, and the 2x picture's holes are
    // whole 2 by 2 blocks, so nearest-pixel scaling keeps the outline exact.
    QImage image = background_.toImage().scaled(background_.deviceIndependentSize().toSize(),
                                                Qt::IgnoreAspectRatio, Qt::FastTransformation);
    image.setDevicePixelRatio(1.0);
    // The image's mask marks matching pixels black, and a bitmap's black pixels are the opaque
    // ones: MaskInColor is what leaves the red pixels out of the window.
    setMask(QBitmap::fromImage(image.createMaskFromColor(qRgb(255, 0, 0), Qt::MaskInColor)));
}

int MainWindow::windowStateValue() const {
    return (windowState() & Qt::WindowMinimized) ? 2 : 1;
}

void MainWindow::setWindowStateValue(int state) {
    setWindowState(state == 2 ? (windowState() | Qt::WindowMinimized)
                              : (windowState() & ~Qt::WindowMinimized));
}

void MainWindow::setTrayIcon(const QIcon& icon, const QString& tooltip) {
    if (!tray_) {
        tray_ = new QSystemTrayIcon(this);
        connect(tray_, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    if (reason == QSystemTrayIcon::Trigger) emit trayEvent(1);
                    if (reason == QSystemTrayIcon::DoubleClick) emit trayEvent(2);
                    if (reason == QSystemTrayIcon::Context) emit trayEvent(3);
                });
    }
    tray_->setIcon(icon);
    tray_->setToolTip(tooltip);
    tray_->show();
}

void MainWindow::removeTrayIcon() {
    delete tray_;
    tray_ = nullptr;
}

bool MainWindow::trayIconInstalled() const {
    return tray_ != nullptr;
}

void MainWindow::paintEvent(QPaintEvent*) {
    QPainter(this).drawPixmap(0, 0, background_);
    emit painted();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    emit closeRequested();
}

namespace {

// The local files among a drag's addresses; other addresses are not taken.
std::vector<std::string> DroppedFiles(const QMimeData* data) {
    std::vector<std::string> paths;
    if (!data || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) paths.push_back(LocalPathOfUrl(url));
    return paths;
}

}  // namespace

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!DroppedFiles(event->mimeData()).empty()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    const std::vector<std::string> paths = DroppedFiles(event->mimeData());
    if (paths.empty()) return;
    event->acceptProposedAction();
    emit filesDropped(paths);
}

void MainWindow::contextMenuEvent(QContextMenuEvent* event) {
    if (event->reason() == QContextMenuEvent::Mouse) return QWidget::contextMenuEvent(event);
    event->accept();
    emit menuKeyPressed();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ContextMenu ||
        static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Mouse)
        return QWidget::eventFilter(watched, event);
    emit menuKeyPressed();
    return true;
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    emit positionChanged();
}

void MainWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) emit positionChanged();
}

void MainWindow::mouseMoveEvent(QMouseEvent* e) {
    emit mouseMoved(static_cast<int>(e->position().x()), static_cast<int>(e->position().y()),
                    static_cast<int>(e->modifiers().toInt()));
}

void MainWindow::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::RightButton)
        emit rightButtonDown(static_cast<int>(e->position().x()),
                             static_cast<int>(e->position().y()),
                             static_cast<int>(e->modifiers().toInt()));
}
