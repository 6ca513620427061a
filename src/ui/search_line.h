#pragma once

#include <QLineEdit>

// The search line. A song or row shown in it never replaces what the user is typing: while it
// holds the window's keyboard focus and its text was edited since the last search, the text
// stays the user's. The keys that act anywhere in the window (seeking) pass through it.
class SearchLine : public QLineEdit {
    Q_OBJECT
  public:
    explicit SearchLine(QWidget* parent) : QLineEdit(parent) {}

    // Shows a song's or row's text unless the user is typing a search.
    void ShowSongText(const QString& text);
    bool IsBeingTyped() const;
    // The text has been searched for: a song may replace it again.
    void MarkSearched() { setModified(false); }

  protected:
    bool event(QEvent* event) override;
};
