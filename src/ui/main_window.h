#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QWidget>
#include <array>
#include <string>
#include <vector>

#include "ui/controls.h"
#include "ui/dialogs.h"
#include "ui/result_list.h"
#include "ui/search_line.h"

class MediaPlayer;
class Mixer;
class FocusMark;
class QShortcut;
class SeekLine;
class QSystemTrayIcon;

// The one main window: a borderless, skinned 580 by 352 window with every control of the player,
// declared here in stacking order (first on top), and its three popup menus. The player and the
// system-volume unit are controls without a window of their own.
class MainWindow : public QWidget {
    Q_OBJECT
  public:
    MainWindow(MediaPlayer& player, Mixer& mixer);
    ~MainWindow() override;

    // Cuts the window's outline from its background: pure red pixels are holes.
    void ShapeFromBackground();
    // 1 normal, 2 minimised.
    int windowStateValue() const;
    void setWindowStateValue(int state);
    void setTrayIcon(const QIcon& icon, const QString& tooltip);
    void removeTrayIcon();
    bool trayIconInstalled() const;
    const QPixmap& background() const { return background_; }
    QSystemTrayIcon* trayIcon() const { return tray_; }

    Timer* 时钟1;
    Timer* 播放下载时钟;
    TransparentLabel* 播放下载标签;
    Timer* 实时时钟;
    TransparentLabel* 进度透明标签;
    // Beyond the window's original controls: the seek line under the time text.
    SeekLine* 播放进度条;
    TransparentLabel* 停止下载标签;
    TransparentLabel* 下载透明标签;
    TransparentLabel* 下载提示透明标签;
    Timer* 下载时钟;
    CommonDialog 保存文件对话框;
    TransparentLabel* 刷新透明标签;
    Timer* MP3切换时钟;
    CommonDialog 打开对话框;
    MediaPlayer& MP3播放器;
    PictureLabel* 标签15;
    PictureLabel* 标签14;
    PictureLabel* 标签10;
    PictureButton* 打开图形按钮;
    PictureLabel* 音量标签;
    KnobButton* 音量拖动;
    PictureLabel* 拖动标签;
    ShapeBox* 音量外形框;
    PictureLabel* 标签13;
    PictureButton* 图形按钮6;
    TransparentLabel* 缓冲标签;
    Timer* 缓冲时钟;
    PictureButton* 暂停图形按钮;
    PictureButton* 停止图形按钮;
    PictureButton* 停止按钮;
    Mixer& 系统音量;
    PictureLabel* 标签8;
    PictureButton* 图形按钮1;
    PictureLabel* 标签4;
    PictureLabel* 标签3;
    PictureLabel* 标签2;
    SearchLine* 搜索框;
    QComboBox* 关键字框;
    TransparentLabel* 搜索透明标签;
    TransparentLabel* 提示标签;
    PictureButton* 小化图形按钮;
    PictureButton* 大化图形按钮;
    PictureButton* 关闭图形按钮;
    TransparentLabel* 提示透明标签;
    ResultList* 播放列表框;
    ShapeBox* 播放外形框;

    // The list menu, popped up over a row of the result list.
    QMenu* 隐藏菜单;
    MenuItem* 试听项;
    MenuItem* 歌词项;
    MenuItem* 下载项;
    MenuItem* 停止下载项;
    QMenu* 榜单家族;
    std::array<MenuItem*, 17> 榜单项;
    MenuItem* 开启连播;
    MenuItem* 随即播放;
    MenuItem* 刷新项;
    MenuItem* 加入队列项;

    // The tray menu.
    QMenu* 托盘菜单;
    MenuItem* 显示项;
    MenuItem* 隐藏项;
    MenuItem* 退出项;

    // The main menu, popped up over the window and its labels.
    QMenu* 菜单;
    MenuItem* 打开文件项;
    MenuItem* 播放暂停项;
    MenuItem* 停止项;
    QMenu* 声道;
    MenuItem* 立体声;
    MenuItem* 左声道;
    MenuItem* 右声道;
    MenuItem* 均衡器项;
    MenuItem* 属性项;
    MenuItem* 服务器设置项;
    MenuItem* 收听记录项;
    MenuItem* 曲库项;
    // Also in the list menu.
    MenuItem* 播放队列项;
    MenuItem* 下一首项;
    MenuItem* 上一首项;

    // The window-wide keys. Space goes to a text box or a focused button first.
    QShortcut* 播放暂停键;
    QShortcut* 后退键;
    QShortcut* 前进键;
    QShortcut* 音量加键;
    QShortcut* 音量减键;
    QShortcut* 查找键;
    QShortcut* 打开键;
    QShortcut* 均衡器键;
    QShortcut* 下载键;
    QShortcut* 退出键;
    QShortcut* 曲库键;
    // The Menu key and Shift+F10: the menu of the focused control.
    QShortcut* 菜单键;
    QShortcut* 上档F10键;
    QShortcut* 队列键;
    QShortcut* 下一首键;
    QShortcut* 上一首键;
    QShortcut* 媒体下一首键;
    QShortcut* 媒体上一首键;
    // Q on the result list.
    QShortcut* 加入队列键;

  signals:
    // The window moved or changed its state (minimising included).
    void positionChanged();
    // 1: left click on the tray icon; 2: left double click on it; 3: right click on it.
    void trayEvent(int kind);
    // Mouse events over the window's own surface, where no control lies.
    void mouseMoved(int x, int y, int keys);
    void rightButtonDown(int x, int y, int keys);
    // A control's menu asked for from the keyboard, where the platform turns the Menu key into a
    // menu request of its own.
    void menuKeyPressed();
    // The window has painted itself (raised after every paint).
    void painted();
    // The desktop asked the window to close; it stays open until the program decides.
    void closeRequested();
    // Local files or folders dropped on the window (from a file manager), in the order given.
    void filesDropped(const std::vector<std::string>& paths);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void CreateControls();
    void CreateMenus();
    void CreateKeys();
    void CreateTabOrder();
    // At its place, moved into the screen's free area where that place would leave part of it
    // off screen (a large scale factor on a small screen).
    void PlaceOnScreen();
    MenuItem* AddItem(QMenu* menu, const char* caption, const char* name);

    QPixmap background_;
    QSystemTrayIcon* tray_ = nullptr;
    FocusMark* focusMark_ = nullptr;
};

// The chart lists of the list menu's "榜单家族", in menu order.
struct ChartMenuEntry {
    const char* caption;
    const char* listId;
};
extern const std::array<ChartMenuEntry, 17> kChartMenu;
