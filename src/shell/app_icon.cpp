/*
 * Builds the window and tray icon from eight bundled PNG sizes, each registered at its own size.
 */
#include "shell/app_icon.h"

QIcon TamboroIcon() {
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QString(":/icon/tamboro-%1.png").arg(size), QSize(size, size));
    return icon;
}
