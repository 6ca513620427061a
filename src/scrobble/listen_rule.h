#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "playback/now_playing.h"
#include "scrobble/listen.h"

class MediaPlayer;

// The clocks a listen is measured by: played time on a steady clock, the moment it began on the
// calendar. Tests put their own in.
struct ScrobbleClock {
    std::function<std::chrono::steady_clock::time_point()> steady = [] {
        return std::chrono::steady_clock::now();
    };
    std::function<int64_t()> unixSeconds = [] {
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
};

// The services' rule for a listen: a song of 30 seconds or more counts once half of it, or four
// minutes, have been heard. Heard time runs only while the player plays, so pauses, buffering
// and seeks neither add nor take away. Each load of a song (a replay after a stop too) is a new
// play; a song without a singer or a title is not told.
class ListenRule {
  public:
    using Told = std::function<void(const Listen&)>;

    ListenRule(MediaPlayer& player, std::function<TrackInfo()> track, ScrobbleClock clock = {})
        : player_(player), track_(std::move(track)), clock_(std::move(clock)) {}

    void OnPlayStateChange();
    // Tells the listen once enough has been heard; call while playing, every second or so.
    void Check();

    Told onNowPlaying;
    Told onListened;

  private:
    std::chrono::steady_clock::duration Heard() const;

    MediaPlayer& player_;
    std::function<TrackInfo()> track_;
    ScrobbleClock clock_;
    // The play under way: its listen and what must be heard; nullopt when it does not count.
    std::optional<Listen> listen_;
    std::chrono::steady_clock::duration needed_{};
    std::chrono::steady_clock::duration heard_{};
    std::optional<std::chrono::steady_clock::time_point> playingSince_;
    bool playing_ = false;  // a play has begun since the last load or stop
};
