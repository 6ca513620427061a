/*
 * Turns UTF-8 bytes into shown text, dropping the invisible bidirectional formatting characters
 * that could reorder the text around them.
 */
#include "ui/display_text.h"

namespace {

bool ReordersText(QChar c) {
    const char16_t u = c.unicode();
    return u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) ||
           (u >= 0x2066 && u <= 0x2069);
}

}  // namespace

QString DisplayText(const std::string& bytes) {
    QString text = QString::fromStdString(bytes);
    text.removeIf(ReordersText);
    return text;
}
