#pragma once

#include <QDialog>
#include <QTimer>
#include <string>
#include <vector>

class MediaPlayer;
class QListWidget;

// The "歌词" window: the lyrics of a song as lines, in the colours of the skin's list. Timed
// lyrics follow the song: the line being sung is selected and kept in view.
class LyricsWindow : public QDialog {
    Q_OBJECT
  public:
    LyricsWindow(MediaPlayer& player, QWidget* parent = nullptr);

    // Shows the window with the keyboard and the lyrics `text`, replacing what it showed.
    void ShowLyrics(const std::string& text);
    QListWidget* lines() const { return lines_; }
    // Selects the line sung at the player's position; nothing for untimed lyrics.
    void FollowSong();

  private:
    MediaPlayer& player_;
    QListWidget* lines_;
    // The start of each line in seconds, for timed lyrics.
    std::vector<double> starts_;
    QTimer follow_;
};
