#pragma once

#include <string>

#include "playback/file_tags.h"

struct AppState;
class MediaPlayer;

// What plays, as the desktop and the properties window describe it.
struct TrackInfo {
    std::string title, artist, album;
    double lengthSeconds = -1;
    // A file holding the cover, in the user's cache folder; empty when there is none.
    std::string artPath;
};

// The track the player holds: a local file from its tags (its name where they say nothing), a
// catalogue song from its row's "singer - title". The window's own texts are not changed.
class NowPlaying {
  public:
    NowPlaying(AppState& state, MediaPlayer& player) : state_(state), player_(player) {}

    // Reads a file's tags once for each address the player is given.
    TrackInfo Current();
    // The local path of `url` (a plain path or a file: address); empty for anything else.
    static std::string LocalPath(const std::string& url);

  private:
    AppState& state_;
    MediaPlayer& player_;
    std::string taggedUrl_;
    FileTags tags_;
    std::string artPath_;
};
