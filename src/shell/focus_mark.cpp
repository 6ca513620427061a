#include "shell/focus_mark.h"

#include <QApplication>
#include <QPainter>

#include "shell/controls.h"

namespace {
// The skin's accent: the colour of its time text.
constexpr int kAccent = 0xBADAFE;
}  // namespace

FocusMark::FocusMark(QWidget* window) : QWidget(window) {
    setObjectName("焦点框");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { Follow(now); });
}

void FocusMark::Follow(QWidget* focused) {
    QWidget* window = parentWidget();
    if (!focused || focused == window || focused->window() != window) return hide();
    // Only the part of the control its clipping boxes let through is framed.
    QRect visible(focused->mapTo(window, QPoint(0, 0)), focused->size());
    for (QWidget* box = focused->parentWidget(); box && box != window; box = box->parentWidget())
        visible &= QRect(box->mapTo(window, QPoint(0, 0)), box->size());
    setGeometry(visible);
    raise();
    show();
}

void FocusMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(ColorFromBgr(kAccent));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
