/*
 * Decides when a play counts: each state change banks the time played since Playing began, and the
 * first Playing after a load or stop takes the track and sets the time it needs. Check reports the
 * listen once that time is reached, then clears it so it is told once.
 */
#include "scrobble/listen_rule.h"

#include <algorithm>
#include <cmath>

#include "state/media_player.h"

namespace {
constexpr auto kShortest = std::chrono::seconds(30);
constexpr auto kEnough = std::chrono::minutes(4);
}  // namespace

void ListenRule::OnPlayStateChange() {
    const int state = player_.playState();
    if (playingSince_ && state != Playing) {
        heard_ += clock_.steady() - *playingSince_;
        playingSince_.reset();
    }
    // Checked before the reset below, so time banked when the song stops can still complete the
    // listen.
    Check();
    // A load, a stop or the end closes the play; the next Playing begins another.
    if (state == Transitioning || state == Stopped || state == MediaEnded || state == Ready) {
        playing_ = false;
        listen_.reset();
        return;
    }
    if (state != Playing) return;
    playingSince_ = clock_.steady();
    if (playing_) return;
    playing_ = true;
    heard_ = {};
    const TrackInfo track = track_();
    const double length = track.lengthSeconds;
    // A negative length passes and is then treated as unknown; a length from 0 up to 30 s is not
    // told.
    if (track.artist.empty() || track.title.empty() || (length >= 0 && length < kShortest.count()))
        return;
    listen_ = Listen{track.artist, track.title, track.album,
                     length > 0 ? static_cast<int>(std::lround(length)) : 0, clock_.unixSeconds()};
    needed_ = kEnough;
    // E.g. a 200 s song needs 100 s; a 600 s song is capped at four minutes.
    if (length > 0)
        needed_ = std::min<std::chrono::steady_clock::duration>(
            kEnough, std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                         std::chrono::duration<double>(length / 2)));
    if (onNowPlaying) onNowPlaying(*listen_);
}

std::chrono::steady_clock::duration ListenRule::Heard() const {
    return heard_ + (playingSince_ ? clock_.steady() - *playingSince_
                                   : std::chrono::steady_clock::duration{});
}

void ListenRule::Check() {
    if (!listen_ || Heard() < needed_) return;
    const Listen heard = *listen_;
    listen_.reset();
    if (onListened) onListened(heard);
}
