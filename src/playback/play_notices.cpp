#include "playback/play_notices.h"

#include "notify/notices.h"
#include "playback/now_playing.h"
#include "state/media_player.h"

void PlayNotices::OnPlayStateChange() {
    const int state = player_.playState();
    // Every load, a retry of the same address included, passes through Transitioning.
    if (state == Transitioning) {
        toldUrl_.reset();
        played_ = false;
    }
    if (state == Playing) {
        played_ = true;
        if (player_.URL() != announcedUrl_) {
            announcedUrl_ = player_.URL();
            const TrackInfo track = nowPlaying_.Current();
            notices_.SongStarted(track.title, track.artist);
        }
    }
    const std::string failure = player_.failure();
    if (failure.empty() || toldUrl_ == player_.URL()) return;
    toldUrl_ = player_.URL();
    // A stream cut short ends as a finished one does; a failure that leaves the player Ready
    // (no sound output, say) can follow a moment of Playing and is still one that did not play.
    notices_.PlayFailed(player_.URL(), failure, played_ && state != Ready);
}
