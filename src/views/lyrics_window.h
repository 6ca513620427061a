#pragma once

#include <QDialog>
#include <QTimer>
#include <string>
#include <vector>

class MediaPlayer;
class QListWidget;

// The "歌词" window: the lyrics of a song as lines, in the colours of the skin's list. Synced
// lyrics ("[mm:ss.xx]line") follow the song: the line being sung is selected and kept in view.
class LyricsWindow : public QDialog {
    Q_OBJECT
  public:
    LyricsWindow(MediaPlayer& player, QWidget* parent = nullptr);

    // Shows the window with `text`, replacing what it showed.
    void ShowLyrics(const std::string& text, bool synced);
    QListWidget* lines() const { return lines_; }
    // Selects the line sung at the player's position; nothing for unsynced lyrics.
    void FollowSong();

  private:
    MediaPlayer& player_;
    QListWidget* lines_;
    // The start of each line in seconds, for synced lyrics.
    std::vector<double> starts_;
    QTimer follow_;
};

// "[mm:ss.xx]text" lines: the seconds each starts at and its text; lines without a time are
// kept with the time of the line before.
struct TimedLine {
    double start;
    std::string text;
};
std::vector<TimedLine> ParseSyncedLyrics(const std::string& text);
