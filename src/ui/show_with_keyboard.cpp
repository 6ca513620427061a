/*
 * Shows a window, raises it and activates it for keyboard input.
 */
#include "ui/show_with_keyboard.h"

#include <QWidget>

void ShowWithKeyboard(QWidget& window) {
    window.show();
    window.raise();
    window.activateWindow();
}
