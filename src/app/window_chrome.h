#pragma once

#include <QObject>
#include <QPoint>
#include <functional>

class MainWindow;

// What a window frame would give the borderless window: moving by its labels, minimising into
// the tray and back, the popup menus, the link labels' hover colours and the two ways out.
class WindowChrome : public QObject {
    Q_OBJECT
  public:
    // `trayAvailable` says whether the desktop has a notification area; `endProgram` ends the
    // program (its cleanup runs).
    WindowChrome(MainWindow& window, std::function<bool()> trayAvailable,
                 std::function<void()> endProgram)
        : window_(window),
          trayAvailable_(std::move(trayAvailable)),
          endProgram_(std::move(endProgram)) {}

    void InstallTrayIcon();
    void RemoveTrayIcon();
    void PopUpMainMenu();
    void PopUpListMenu();
    // The Menu key and Shift+F10: the list menu over the list's chosen row (or its top), the main
    // menu under any other focused control.
    void PopUpMenuAtFocus();
    void BeginWindowDrag();
    void MinimiseWindow();
    void OnWindowMoved();
    void HideToTray();
    void ShowFromTray();
    // Shows the window from the tray or behind others and gives it the focus.
    void BringToFront();
    void OnTrayEvent(int kind);
    void HighlightRefreshLabel();
    void HighlightSearchLabel();
    void ClearLabelHighlights();
    void ExitProgram();
    // Ctrl+Q in one of the program's other windows ends it too, as in the main window.
    void GiveExitKey(QWidget& window);
    void CloseProgram();
    void OpenKeywordList();
    // Puts the keyboard in the search box with its text selected, ready to be typed over.
    void FocusSearchBox();

  protected:
    // Follows the pointer until the button is released, where the window system cannot move
    // the window itself.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    MainWindow& window_;
    std::function<bool()> trayAvailable_;
    std::function<void()> endProgram_;
    QPoint dragOffset_;
};
