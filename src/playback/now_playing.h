#pragma once

#include <QObject>
#include <QThreadPool>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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
// A file's tags and cover are read off the window's thread, once for each address the player is
// given, and taken back on it before anyone sees them.
class NowPlaying {
  public:
    NowPlaying(AppState& state, MediaPlayer& player) : state_(state), player_(player) {}

    // The track with its tags: waits for a read still on its way (the properties window opened
    // just as a song starts).
    TrackInfo Current();
    // What is known now, never waiting: until the file's tags are back, a local file is described
    // by its name.
    TrackInfo Known();
    // `then` gets the track once the tags of the address the player holds now are read: at once
    // when they are (or when it is no local file), else when the read is back. Dropped when the
    // player is given another address first.
    void WhenRead(std::function<void(const TrackInfo&)> then);
    // Called on the window's thread each time a file's tags have been read and taken in.
    void OnTagsRead(std::function<void()> changed) { changed_ = std::move(changed); }
    // The local path of `url` (a plain path or a file: address); empty for anything else.
    static std::string LocalPath(const std::string& url);

  private:
    struct Read {
        FileTags tags;
        std::string artPath;
    };
    // Starts reading the tags of the player's address when it is a new one.
    void Follow();
    // Takes in the read that is done, if it is the one of the address the player holds.
    void TakeRead();

    AppState& state_;
    MediaPlayer& player_;
    std::string taggedUrl_;
    bool reading_ = false;
    uint64_t serial_ = 0;
    FileTags tags_;
    std::string artPath_;
    std::vector<std::function<void(const TrackInfo&)>> waiting_;
    std::function<void()> changed_;
    std::mutex doneMutex_;
    std::optional<std::pair<uint64_t, Read>> done_;  // the worker's last read
    QObject context_;                                // reads come back on the window's thread
    // Last, so that it goes first: its end waits for a read still running.
    QThreadPool pool_;
};
