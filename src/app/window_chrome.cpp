#include "app/window_chrome.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QShortcut>
#include <QWindow>

#include "app/app_icon.h"
#include "ui/main_window.h"

void WindowChrome::InstallTrayIcon() {
    window_.setTrayIcon(TamboroIcon(), QStringLiteral("Tamboro"));
}

void WindowChrome::RemoveTrayIcon() {
    window_.removeTrayIcon();
}

void WindowChrome::PopUpMainMenu() {
    window_.菜单->popup(QCursor::pos());
}

void WindowChrome::PopUpListMenu() {
    window_.隐藏菜单->popup(QCursor::pos());
}

void WindowChrome::PopUpMenuAtFocus() {
    // The platform's own menu request for the key may already have opened it.
    if (QApplication::activePopupWidget()) return;
    QWidget* focus = QApplication::focusWidget();
    if (!focus || focus->window() != &window_) focus = &window_;
    if (focus == window_.播放列表框)
        window_.隐藏菜单->popup(window_.播放列表框->menuPosition());
    else
        window_.菜单->popup(focus->mapToGlobal(QPoint(0, focus->height())));
}

void WindowChrome::BeginWindowDrag() {
    QWindow* handle = window_.windowHandle();
    if (handle && handle->startSystemMove()) return;
    dragOffset_ = QCursor::pos() - window_.pos();
    qApp->installEventFilter(this);
}

bool WindowChrome::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::MouseMove) {
        window_.move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - dragOffset_);
    } else if (event->type() == QEvent::MouseButtonRelease) {
        qApp->removeEventFilter(this);
    }
    return false;
}

// With a tray the window goes there straight away: a window the toolkit counts as minimised
// while it is hidden is mapped iconic when shown again, and the window manager keeps it so.
void WindowChrome::MinimiseWindow() {
    if (trayAvailable_())
        HideToTray();
    else
        window_.setWindowStateValue(2);
}

void WindowChrome::OnWindowMoved() {
    // Without a notification area a hidden window could never come back: it stays on the task
    // bar, minimised. A hidden window's late state news from the window manager is not a
    // minimising by the user.
    if (window_.windowStateValue() == 2 && window_.isVisible() && trayAvailable_()) HideToTray();
}

void WindowChrome::HideToTray() {
    window_.setVisible(false);
    window_.隐藏项->setVisible(false);
    window_.显示项->setVisible(true);
}

void WindowChrome::ShowFromTray() {
    // Normal before it is mapped: the desktop's own minimising may have left the hidden window
    // minimised, and mapped so it would stay iconic.
    window_.setWindowStateValue(1);
    window_.setVisible(true);
    window_.显示项->setVisible(false);
    window_.隐藏项->setVisible(true);
}

void WindowChrome::BringToFront() {
    ShowFromTray();
    window_.raise();
    window_.activateWindow();
}

void WindowChrome::OnTrayEvent(int kind) {
    // A single click shows or hides the window; a double click's first click has already
    // toggled it, and the double click shows it.
    if (kind == 1) {
        if (window_.isVisible() && window_.windowStateValue() == 1)
            HideToTray();
        else
            ShowFromTray();
    }
    if (kind == 2) ShowFromTray();
    if (kind == 3) window_.托盘菜单->popup(QCursor::pos());
}

void WindowChrome::HighlightRefreshLabel() {
    window_.刷新透明标签->setTextColor(0x00FF00);
}

void WindowChrome::HighlightSearchLabel() {
    window_.搜索透明标签->setTextColor(0xECECEC);
}

void WindowChrome::ClearLabelHighlights() {
    window_.搜索透明标签->setTextColor(0x808080);
    window_.刷新透明标签->setTextColor(0x80E000);
}

void WindowChrome::ExitProgram() {
    RemoveTrayIcon();
    endProgram_();
}

void WindowChrome::GiveExitKey(QWidget& window) {
    QObject::connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), &window),
                     &QShortcut::activated, &window, [this] { ExitProgram(); });
}

// The close button ends the program the same way; nothing else needs doing on this platform.
void WindowChrome::CloseProgram() {
    ExitProgram();
}

void WindowChrome::FocusSearchBox() {
    window_.搜索框->setFocus(Qt::ShortcutFocusReason);
    window_.搜索框->selectAll();
}

void WindowChrome::OpenKeywordList() {
    window_.关键字框->showPopup();
}
