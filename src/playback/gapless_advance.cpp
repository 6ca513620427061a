#include "playback/gapless_advance.h"

#include "playback/auto_advance.h"
#include "state/app_state.h"
#include "state/media_player.h"
#include "ui/main_window.h"

namespace {

// Time left for the catalogue's answer and for the player to open the next stream ahead of the
// end; a shorter song prepares its successor as soon as it plays.
constexpr double kLeadSeconds = 10;

bool Running(int state) {
    return state == Playing || state == Buffering;
}

}  // namespace

void GaplessAdvance::PrepareWhenNearEnd() {
    const MediaPlayer& player = window_.MP3播放器;
    if (!advance_.GoesOn() || !Running(player.playState())) return;
    if (locating_ || prepared_ || attemptedFor_ == player.URL()) return;
    const double length = player.mediaLength(), at = player.currentPosition();
    if (length <= 0 || at < 0 || length - at > kLeadSeconds) return;
    // One attempt a song: a row that cannot be located is passed over at the switch.
    attemptedFor_ = player.URL();
    advance_.ForgetUnlocated();
    if (const std::optional<SongRef> queued = advance_.QueuedNext()) {
        Locate(kFromQueue, *queued);
        return;
    }
    const ResultList& list = *window_.播放列表框;
    const std::optional<int> row = advance_.NextRow();
    if (!row || *row < 0 || *row >= list.rowCount()) return;
    fromRow_ = list.selectedRow();
    Locate(*row, source_.SongOfRow(*row));
}

void GaplessAdvance::Locate(int row, const SongRef& song) {
    locating_ = true;
    source_.Locate(CatalogueSource::Purpose::Prepare, song,
                   [this, serial = ++serial_, row, song](const SongLocation& location) {
                       if (serial != serial_) return;
                       locating_ = false;
                       if (location.address.empty()) {
                           // A queued song is asked for again when its turn comes.
                           if (row != kFromQueue) advance_.RememberUnlocated(row, song);
                           return;
                       }
                       prepared_ = Prepared{row, song, location.address};
                       window_.MP3播放器.prepareNext(location.address);
                   });
}

void GaplessAdvance::OnPlayStateChange() {
    // A stop, a pause, an end or another load: what was prepared is gone from the player.
    if (Running(window_.MP3播放器.playState()))
        PrepareWhenNearEnd();
    else
        Cancel();
}

void GaplessAdvance::OnMovedToPrepared() {
    if (!prepared_ || window_.MP3播放器.URL() != prepared_->address) return;
    const Prepared next = std::move(*prepared_);
    prepared_.reset();
    attemptedFor_.clear();
    if (next.row == kFromQueue)
        advance_.DropQueuedNext();
    else
        window_.播放列表框->setSelectedRow(next.row);
    state_.nowPlayingTitle = ShownTitle(next.song);
    window_.搜索框->ShowSongText(QString::fromStdString(state_.nowPlayingTitle));
    source_.SongStarted(next.song);
}

void GaplessAdvance::OnRowSelected() {
    // A queued song comes next whichever row is chosen.
    if (prepared_ && prepared_->row == kFromQueue) return;
    if ((locating_ || prepared_) && window_.播放列表框->selectedRow() != fromRow_) Cancel();
}

void GaplessAdvance::Cancel() {
    if (locating_) source_.Drop(CatalogueSource::Purpose::Prepare);
    if (prepared_) window_.MP3播放器.cancelPrepared();
    ++serial_;
    locating_ = false;
    prepared_.reset();
    attemptedFor_.clear();
}
