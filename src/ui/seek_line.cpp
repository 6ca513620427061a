/*
 * Paints a thin groove with the played part filled, and turns left-button presses and drags into
 * seekRequested fractions. Positions arrive through showPosition; while dragging_ is set they do
 * not move fraction_, so playback updates never pull the line away from the cursor. A press sets
 * dragging_, moves seek, and a release clears it. The widget starts hidden and shows only once a
 * position with a positive length arrives.
 */
#include "ui/seek_line.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace {
// The skin's teal accent for the part played, on the dark of its grooves.
const QColor kPlayed(0x4f, 0xc3, 0xb1);
const QColor kGroove(0x0c, 0x0e, 0x10);
constexpr double kThickness = 3.0;
}  // namespace

SeekLine::SeekLine(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    hide();
}

void SeekLine::showPosition(double position, double length) {
    if (position < 0 || length <= 0) {
        // Clearing the drag here keeps a later showPosition from ignoring positions after the line
        // was hidden mid-drag.
        dragging_ = false;
        return hide();
    }
    // For example, 30 of 120 seconds gives 0.25; a position past the length clamps to 1.
    if (!dragging_) fraction_ = std::clamp(position / length, 0.0, 1.0);
    show();
    update();
}

// Drawn as vectors, so it is sharp at every scale.
void SeekLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Vertically centred, full width; the played part below shares its left edge and height.
    const QRectF groove(0, (height() - kThickness) / 2, width(), kThickness);
    const double radius = kThickness / 2;
    painter.setBrush(kGroove);
    painter.drawRoundedRect(groove, radius, radius);
    painter.setBrush(kPlayed);
    painter.drawRoundedRect(
        QRectF(groove.topLeft(), QSizeF(groove.width() * fraction_, groove.height())), radius,
        radius);
}

void SeekLine::mousePressEvent(QMouseEvent* e) {
    // Other buttons are ignored so the event reaches the parent, which opens the menu on a right
    // click.
    if (e->button() != Qt::LeftButton) return e->ignore();
    dragging_ = true;
    // For example, x 50 on a 200-wide line gives 0.25; positions outside the line during a drag
    // clamp to 0 or 1.
    seekToFraction(e->position().x() / width());
}

void SeekLine::mouseMoveEvent(QMouseEvent* e) {
    if (dragging_) seekToFraction(e->position().x() / width());
}

void SeekLine::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return e->ignore();
    dragging_ = false;
}

void SeekLine::seekToFraction(double fraction) {
    fraction_ = std::clamp(fraction, 0.0, 1.0);
    update();
    emit seekRequested(fraction_);
}
