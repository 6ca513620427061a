#pragma once

#include <QWidget>

// A thin frame in the skin's accent colour around whichever control of the window has the
// keyboard focus. It lies over the window but takes no mouse event, so every click still lands
// where it did.
class FocusMark : public QWidget {
    Q_OBJECT
  public:
    explicit FocusMark(QWidget* window);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void Follow(QWidget* focused);
};
