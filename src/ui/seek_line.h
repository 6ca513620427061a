#pragma once

#include <QWidget>

// A slim line in the status panel: how far the playing medium has got, and a place to click or
// drag to move it. A right click falls through to the window, which opens the main menu as the
// panel beneath does. It takes no keyboard focus: Ctrl+Left and Ctrl+Right seek from anywhere.
class SeekLine : public QWidget {
    Q_OBJECT
  public:
    explicit SeekLine(QWidget* parent);

    // Shows `position` of `length` seconds; hidden while either is unknown (nothing open, or a
    // medium without a length such as a live stream). A drag in progress keeps its own place.
    void showPosition(double position, double length);
    // The part played, 0 to 1.
    double fraction() const { return fraction_; }
    // Moves the line to `fraction` and asks for the seek, as a click there does.
    void seekToFraction(double fraction);

  signals:
    // The user clicked or dragged to this part (0 to 1) of the medium.
    void seekRequested(double fraction);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    double fraction_ = 0;
    bool dragging_ = false;
};
