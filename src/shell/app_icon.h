#pragma once

#include <QIcon>

// Tamboro's own icon, at every size painted at build time: for the window and the tray.
QIcon TamboroIcon();
