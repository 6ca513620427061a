#include "ui/search_line.h"

#include <QKeyEvent>

void SearchLine::ShowSongText(const QString& text) {
    if (!IsBeingTyped()) setText(text);
}

// The window's focus widget, not the application's: typing survives a switch to another
// window and back.
bool SearchLine::IsBeingTyped() const {
    return isModified() && window()->focusWidget() == this;
}

bool SearchLine::event(QEvent* e) {
    // Ctrl+Left/Right seek from every control; the line's word moves stay on Ctrl+Shift. Ctrl+E
    // opens the equaliser; End still goes to the end of the line.
    if (e->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(e);
        const bool windowKey =
            key->key() == Qt::Key_Left || key->key() == Qt::Key_Right || key->key() == Qt::Key_E;
        if (windowKey && key->modifiers() == Qt::ControlModifier) {
            e->ignore();
            return true;
        }
    }
    return QLineEdit::event(e);
}
