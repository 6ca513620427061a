#pragma once

#include <optional>
#include <string>

class MediaPlayer;
class NowPlaying;
class Notices;

// Tells the user beside the window why an address did not play or stopped before its end (once
// a load), and which song starts playing.
class PlayNotices {
  public:
    PlayNotices(MediaPlayer& player, NowPlaying& nowPlaying, Notices& notices)
        : player_(player), nowPlaying_(nowPlaying), notices_(notices) {}

    void OnPlayStateChange();

  private:
    MediaPlayer& player_;
    NowPlaying& nowPlaying_;
    Notices& notices_;
    // The address whose failure has been told, until the next load.
    std::optional<std::string> toldUrl_;
    bool played_ = false;
    std::string announcedUrl_;
};
