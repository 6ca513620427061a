#pragma once

#include <QObject>
#include <cstdint>
#include <optional>
#include <string>

#include "playback/now_playing.h"

class MediaPlayer;
class Notices;

// Tells the user beside the window why an address did not play or stopped before its end (once
// a load), and which song starts playing, with its cover where a local song has one.
class PlayNotices {
  public:
    PlayNotices(MediaPlayer& player, NowPlaying& nowPlaying, Notices& notices)
        : player_(player), nowPlaying_(nowPlaying), notices_(notices) {}

    void OnPlayStateChange();

  private:
    void TellSongStarted();
    void TellWithCover(uint64_t serial, const TrackInfo& track, const std::string& path);

    MediaPlayer& player_;
    NowPlaying& nowPlaying_;
    Notices& notices_;
    // The address whose failure has been told, until the next load.
    std::optional<std::string> toldUrl_;
    bool played_ = false;
    std::string announcedUrl_;
    uint64_t announced_ = 0;  // songs announced; a cover that comes after the next is dropped
    QObject context_;         // of the covers on their way
};
