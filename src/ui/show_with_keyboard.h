#pragma once

class QWidget;

// Shows `window` in front of the others with the keyboard. A window manager gives a new window
// the keyboard; without one, nobody else would.
void ShowWithKeyboard(QWidget& window);
