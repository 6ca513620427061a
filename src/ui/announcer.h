#pragma once

#include <QWidget>

// Tells assistive tools a short message at once, whichever control has the focus, the way a
// desktop notification appears: a screen reader speaks it. One per window, never drawn.
class Announcer : public QWidget {
    Q_OBJECT
  public:
    // The announcer of `control`'s window, made at its first use.
    static Announcer& Of(QWidget* control);

    void Announce(const QString& message);
    const QString& message() const { return message_; }

  private:
    explicit Announcer(QWidget* window);

    QString message_;
};
