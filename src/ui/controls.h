#pragma once

// The kinds of control the main window is built from, each with only the operations and events
// the handlers use.

#include <QAbstractButton>
#include <QLabel>
#include <QObject>
#include <QPixmap>
#include <QTimer>
#include <array>
#include <string>

class QAction;

// A colour as the program stores it: 0x00BBGGRR, red in the low byte.
QColor ColorFromBgr(int bgr);

// The skin's picture `name` (":/skin/<name>.png"), painted at twice the density where a screen is
// denser than 1x, so that it is drawn pixel for pixel there; null when the skin has none.
QPixmap SkinPicture(const QString& name);

// A label that reports the mouse events the event map binds, in its own coordinates.
class MouseLabel : public QLabel {
    Q_OBJECT
  public:
    explicit MouseLabel(QWidget* parent);
    // What a left press at the label's centre does: for the keyboard and assistive tools.
    void press();
    // A label that acts as a button presents itself to assistive tools as one.
    bool actsAsButton() const { return actsAsButton_; }
    void setActsAsButton(bool acts) { actsAsButton_ = acts; }
    // A label that only draws a rule is a separator to assistive tools, with no text to read.
    bool isRule() const { return isRule_; }
    void setRule(bool rule) { isRule_ = rule; }

  signals:
    void leftButtonDown(int x, int y, int keys);
    void leftButtonUp(int x, int y, int keys);
    void rightButtonDown(int x, int y, int keys);
    void mouseMoved(int x, int y, int keys);

  protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    bool actsAsButton_ = false;
    bool isRule_ = false;
};

// A caption painted over whatever lies beneath, with no fill of its own.
class TransparentLabel : public MouseLabel {
    Q_OBJECT
  public:
    TransparentLabel(QWidget* parent, const std::string& caption, int textColor,
                     Qt::Alignment alignment);
    // Shows the caption as display text (see DisplayText); caption() is the text shown.
    void setCaption(const std::string& caption);
    std::string caption() const;
    void setTextColor(int bgr);
    int textColor() const { return textColor_; }
    // A status line: a screen reader is told each new state of it at once. Captions that differ
    // only in their numbers (a progress count) are the same state.
    void setAnnounced(bool announced) { announced_ = announced; }

  protected:
    // A caption longer than the label ends in "…"; the whole of it is in the tooltip.
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void TooltipWhenCut();

    int textColor_ = 0;
    bool announced_ = false;
    QString announcedState_;
};

// A piece of the skin: a picture drawn from the top-left (or repeated across the width), with an
// optional caption over it.
class PictureLabel : public MouseLabel {
    Q_OBJECT
  public:
    // `picture` names a picture of the skin.
    PictureLabel(QWidget* parent, const QString& picture, bool tiled = false);
    const QPixmap& picture() const { return picture_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QPixmap picture_;
    bool tiled_;
};

// A button drawn from up to four pictures. A two-state button keeps a pressed state that each
// click toggles before the clicked signal.
class PictureButton : public QAbstractButton {
    Q_OBJECT
  public:
    PictureButton(QWidget* parent, const QString& name, bool twoState = false);
    bool twoState() const { return isCheckable(); }
    bool pressedState() const { return isChecked(); }
    void setPressedState(bool pressed) { setChecked(pressed); }
    int left() const { return x(); }
    void setLeft(int left) { move(left, y()); }
    // The normal, hover, pressed and disabled pictures (null where the skin has none).
    std::array<const QPixmap*, 4> pictures() const {
        return {&normal_, &hover_, &pressed_, &disabled_};
    }

  signals:
    void leftButtonDown(int x, int y, int keys);
    void leftButtonUp(int x, int y, int keys);
    void mouseMoved(int x, int y, int keys);
    // One notch of the mouse wheel over the button: +1 away from the user, -1 towards.
    void wheelTurned(int step);

  protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    QPixmap normal_, hover_, pressed_, disabled_;
    // Wheel turns smaller than a notch (touchpads) add up until they make one.
    int wheelRest_ = 0;
};

// The volume knob: a picture button that slides in its track. It carries the volume it stands
// for (0 to 100) for assistive tools, which may ask for another through valueRequested.
class KnobButton : public PictureButton {
    Q_OBJECT
  public:
    using PictureButton::PictureButton;
    double value() const { return value_; }
    void setValue(double percent);

  signals:
    void valueRequested(double percent);

  private:
    double value_ = 0;
};

// A plain rectangle that holds other controls and clips them.
class ShapeBox : public QWidget {
    Q_OBJECT
  public:
    explicit ShapeBox(QWidget* parent) : QWidget(parent) {}
};

// A timer runs while its interval is above 0; writing 0 stops it.
class Timer : public QObject {
    Q_OBJECT
  public:
    explicit Timer(QObject* parent);
    void setInterval(int ms);
    int interval() const { return timer_.isActive() ? timer_.interval() : 0; }

  signals:
    void tick();

  private:
    QTimer timer_;
};

// A popup-menu item. Its check mark is the program's own flag: choosing the item runs its handler
// without toggling the mark first, as the handlers decide the marks themselves.
class MenuItem : public QObject {
    Q_OBJECT
  public:
    MenuItem(QObject* parent, QAction* action);
    QAction* action() const { return action_; }
    bool checked() const { return checked_; }
    void setChecked(bool checked);
    bool disabled() const;
    void setDisabled(bool disabled);
    bool visible() const;
    void setVisible(bool visible);
    // Chooses the item as the user would.
    void choose();

  signals:
    void chosen();
    // The check mark changed, whoever set it.
    void checkedChanged();

  private:
    QAction* action_;
    bool checked_ = false;
};
