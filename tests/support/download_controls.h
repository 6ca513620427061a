#pragma once

// The main window's download controls, seen as the user sees them.

#include "ui/main_window.h"

// No transfer: the start label and menu item are offered, stop is hidden, the progress timer is
// off.
inline bool DownloadIdle(MainWindow& w) {
    return !w.下载透明标签->isHidden() && w.下载项->visible() && w.停止下载标签->isHidden() &&
           !w.停止下载项->visible() && w.下载时钟->interval() == 0;
}

// A transfer runs: only stop is offered and the progress line is refreshed every 500 ms.
inline bool DownloadRunning(MainWindow& w) {
    return w.下载透明标签->isHidden() && !w.下载项->visible() && !w.停止下载标签->isHidden() &&
           w.停止下载项->visible() && w.下载时钟->interval() == 500;
}
