/*
 * Builds the kinds of control the window is made of on Qt widgets. Labels and picture buttons
 * forward presses, releases and moves as signals carrying their own coordinates and modifier keys;
 * a knob tells assistive tools its value; a timer runs only at a positive interval; and menu items
 * keep a check flag of their own. Labels and buttons claim Enter and Space through
 * ClaimActivationKeys before the window's shortcuts, so a focused label presses and a focused
 * button clicks. Skin pictures are looked up by name, with a denser variant on high-density
 * screens.
 */
#include "ui/controls.h"

#include <QAccessible>
#include <QAction>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QWheelEvent>

#include "ui/announcer.h"
#include "ui/display_text.h"

// For example 0xFF8080 gives red 0x80, green 0x80 and blue 0xFF.
QColor ColorFromBgr(int bgr) {
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

QPixmap SkinPicture(const QString& name) {
    const QString base = QStringLiteral(":/skin/") + name;
    // The @2x picture is kept only when it loads; its ratio of 2 makes it paint at half its pixel
    // size, and a missing one falls back to the plain picture.
    if (qGuiApp->devicePixelRatio() > 1.0) {
        QPixmap dense(base + QStringLiteral("@2x.png"));
        dense.setDevicePixelRatio(2.0);
        if (!dense.isNull()) return dense;
    }
    return QPixmap(base + QStringLiteral(".png"));
}

namespace {
int Keys(const QMouseEvent* e) {
    return static_cast<int>(e->modifiers().toInt());
}
// Positions are truncated to whole pixels.
int X(const QMouseEvent* e) {
    return static_cast<int>(e->position().x());
}
int Y(const QMouseEvent* e) {
    return static_cast<int>(e->position().y());
}
bool IsEnter(const QKeyEvent* e) {
    return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
}
// A focused control takes Enter and Space for itself, before the window's shortcuts see them.
bool ClaimActivationKeys(QEvent* e) {
    // ShortcutOverride arrives before any shortcut fires, and accepting it sends the key on to
    // keyPressEvent instead. Only bare Enter, keypad Enter and Space are claimed, so Ctrl+Space or
    // Shift+Enter still reach the window's shortcuts.
    if (e->type() != QEvent::ShortcutOverride) return false;
    auto* key = static_cast<QKeyEvent*>(e);
    if (key->modifiers() != Qt::NoModifier && key->modifiers() != Qt::KeypadModifier) return false;
    if (!IsEnter(key) && key->key() != Qt::Key_Space) return false;
    e->accept();
    return true;
}
}  // namespace

MouseLabel::MouseLabel(QWidget* parent) : QLabel(parent) {
    setMouseTracking(true);
}

// The press goes out at the label's centre with no keys: a 50 by 18 label reports (25, 9).
void MouseLabel::press() {
    emit leftButtonDown(width() / 2, height() / 2, 0);
}

bool MouseLabel::event(QEvent* e) {
    // A claimed key is handled here and QLabel::event never sees it.
    return ClaimActivationKeys(e) || QLabel::event(e);
}

void MouseLabel::keyPressEvent(QKeyEvent* e) {
    if (!IsEnter(e) && e->key() != Qt::Key_Space) return QLabel::keyPressEvent(e);
    press();
}

void MouseLabel::mousePressEvent(QMouseEvent* e) {
    // Only left and right presses are signalled; other buttons send nothing.
    if (e->button() == Qt::LeftButton) emit leftButtonDown(X(e), Y(e), Keys(e));
    if (e->button() == Qt::RightButton) emit rightButtonDown(X(e), Y(e), Keys(e));
}

void MouseLabel::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) emit leftButtonUp(X(e), Y(e), Keys(e));
}

void MouseLabel::mouseMoveEvent(QMouseEvent* e) {
    emit mouseMoved(X(e), Y(e), Keys(e));
}

TransparentLabel::TransparentLabel(QWidget* parent, const std::string& caption, int textColor,
                                   Qt::Alignment alignment)
    : MouseLabel(parent) {
    setAutoFillBackground(false);
    // Captions come from the catalogue and from file names: never markup.
    setTextFormat(Qt::PlainText);
    setAlignment(alignment | Qt::AlignVCenter);
    setCaption(caption);
    setTextColor(textColor);
}

void TransparentLabel::setCaption(const std::string& caption) {
    setText(DisplayText(caption));
    TooltipWhenCut();
    // Only announced labels with text speak; an empty caption neither speaks nor resets the
    // remembered state.
    if (!announced_ || text().isEmpty()) return;
    QString state = text();
    // Digits are dropped before comparing, so "已完成(40%)" and "已完成(41%)" both become "已完成(%)", one
    // state, and only the first is spoken; the full text, numbers included, is what is announced.
    state.removeIf([](QChar c) { return c.isDigit(); });
    if (state == announcedState_) return;
    announcedState_ = state;
    Announcer::Of(this).Announce(text());
}

void TransparentLabel::paintEvent(QPaintEvent* event) {
    // A rule is cut at the label's edge, never ended with an ellipsis.
    if (isRule()) return MouseLabel::paintEvent(event);
    QPainter painter(this);
    const QRect area = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    style()->drawItemText(&painter, area, int(alignment()), palette(), isEnabled(), shown,
                          foregroundRole());
}

void TransparentLabel::resizeEvent(QResizeEvent* event) {
    // A new width may cut the caption differently, so the tooltip is decided again.
    MouseLabel::resizeEvent(event);
    TooltipWhenCut();
}

void TransparentLabel::changeEvent(QEvent* event) {
    MouseLabel::changeEvent(event);
    // A new font changes the caption's width in the same way.
    if (event->type() == QEvent::FontChange) TooltipWhenCut();
}

void TransparentLabel::TooltipWhenCut() {
    // The tooltip holds the whole caption only while it is wider than the contents; otherwise it
    // is cleared, and a rule never gets one.
    const bool cut = !isRule() && fontMetrics().horizontalAdvance(text()) > contentsRect().width();
    setToolTip(cut ? text() : QString());
}

// This is the text as shown, after DisplayText, not the bytes passed to setCaption.
std::string TransparentLabel::caption() const {
    return text().toStdString();
}

void TransparentLabel::setTextColor(int bgr) {
    textColor_ = bgr;
    QPalette p = palette();
    p.setColor(QPalette::WindowText, ColorFromBgr(bgr));
    setPalette(p);
}

PictureLabel::PictureLabel(QWidget* parent, const QString& picture, bool tiled)
    : MouseLabel(parent), picture_(SkinPicture(picture)), tiled_(tiled) {}

void PictureLabel::paintEvent(QPaintEvent* event) {
    {
        QPainter painter(this);
        if (tiled_)
            painter.drawTiledPixmap(rect(), picture_);
        else
            painter.drawPixmap(0, 0, picture_);
    }
    QLabel::paintEvent(event);
}

PictureButton::PictureButton(QWidget* parent, const QString& name, bool twoState)
    : QAbstractButton(parent),
      normal_(SkinPicture(name + "_normal")),
      hover_(SkinPicture(name + "_hover")),
      pressed_(SkinPicture(name + "_pressed")),
      disabled_(SkinPicture(name + "_disabled")) {
    setCheckable(twoState);
    setMouseTracking(true);
    // A click never takes the focus; CreateTabOrder may raise this to TabFocus for buttons in the
    // tab order.
    setFocusPolicy(Qt::NoFocus);
    // Mouse events over a button belong to it: a right click or a bare move it ignores must not
    // reach the window's surface, whose handlers open the main menu and reset the hover colours.
    setAttribute(Qt::WA_NoMousePropagation);
}

bool PictureButton::event(QEvent* e) {
    return ClaimActivationKeys(e) || QAbstractButton::event(e);
}

// Space clicks on release, as for any button; Enter clicks at once.
void PictureButton::keyPressEvent(QKeyEvent* e) {
    if (!IsEnter(e)) return QAbstractButton::keyPressEvent(e);
    click();
}

void PictureButton::paintEvent(QPaintEvent*) {
    const QPixmap* picture = &normal_;
    // Each state falls back to the normal picture when the skin has none for it; disabled wins
    // over pressed (held down or checked), and pressed over hover.
    if (!isEnabled() && !disabled_.isNull())
        picture = &disabled_;
    else if ((isDown() || isChecked()) && !pressed_.isNull())
        picture = &pressed_;
    else if (underMouse() && !hover_.isNull())
        picture = &hover_;
    QPainter(this).drawPixmap(0, 0, *picture);
}

void PictureButton::wheelEvent(QWheelEvent* e) {
    constexpr int kNotch = QWheelEvent::DefaultDeltasPerStep;
    // With a notch of 120, a touchpad giving 40, 40 and 50 reaches 130 on the third event, emits
    // +1 and keeps 10 for the next.
    wheelRest_ += e->angleDelta().y();
    for (; wheelRest_ >= kNotch; wheelRest_ -= kNotch) emit wheelTurned(1);
    for (; wheelRest_ <= -kNotch; wheelRest_ += kNotch) emit wheelTurned(-1);
    e->accept();
}

void PictureButton::mousePressEvent(QMouseEvent* e) {
    // The signal goes out before the base handler sets the down state.
    if (e->button() == Qt::LeftButton) emit leftButtonDown(X(e), Y(e), Keys(e));
    QAbstractButton::mousePressEvent(e);
}

void PictureButton::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) emit leftButtonUp(X(e), Y(e), Keys(e));
    QAbstractButton::mouseReleaseEvent(e);
}

void PictureButton::mouseMoveEvent(QMouseEvent* e) {
    emit mouseMoved(X(e), Y(e), Keys(e));
    QAbstractButton::mouseMoveEvent(e);
}

void PictureButton::enterEvent(QEnterEvent* e) {
    // Repainting on enter and leave shows and removes the hover picture.
    update();
    QAbstractButton::enterEvent(e);
}

void PictureButton::leaveEvent(QEvent* e) {
    update();
    QAbstractButton::leaveEvent(e);
}

void KnobButton::setValue(double percent) {
    // An unchanged value sends nothing; a new one raises a value-change event, which assistive
    // tools read back through KnobAccessible's currentValue.
    if (percent == value_) return;
    value_ = percent;
    QAccessibleValueChangeEvent event(this, percent);
    QAccessible::updateAccessibility(&event);
}

Timer::Timer(QObject* parent) : QObject(parent) {
    connect(&timer_, &QTimer::timeout, this, &Timer::tick);
}

void Timer::setInterval(int ms) {
    // A positive interval (re)starts the timer; zero or less stops it, and interval() then reports
    // 0.
    if (ms > 0)
        timer_.start(ms);
    else
        timer_.stop();
}

MenuItem::MenuItem(QObject* parent, QAction* action) : QObject(parent), action_(action) {
    connect(action_, &QAction::triggered, this, [this] {
        // QAction has already toggled a checkable action by the time triggered arrives; restoring
        // checked_ keeps the program's flag before the handlers run on chosen.
        action_->setChecked(checked_);
        emit chosen();
    });
}

void MenuItem::setChecked(bool checked) {
    const bool changed = checked != checked_;
    checked_ = checked;
    // Checking makes the action checkable; unchecking leaves that as it was, so a checkable item
    // stays checkable.
    action_->setCheckable(action_->isCheckable() || checked);
    action_->setChecked(checked);
    // The action is set each time, but checkedChanged is emitted only on a real change.
    if (changed) emit checkedChanged();
}

bool MenuItem::disabled() const {
    return !action_->isEnabled();
}
void MenuItem::setDisabled(bool disabled) {
    action_->setEnabled(!disabled);
}
bool MenuItem::visible() const {
    return action_->isVisible();
}
void MenuItem::setVisible(bool visible) {
    action_->setVisible(visible);
}
void MenuItem::choose() {
    // Triggering runs the same path as a user's choice, including the check-mark restore in the
    // constructor.
    action_->trigger();
}
