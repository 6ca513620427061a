#include "playback/auto_advance.h"

#include <utility>

#include "catalogue/catalogue_source.h"
#include "notify/notices.h"
#include "playback/settings_store.h"
#include "state/app_state.h"
#include "state/media_player.h"
#include "state/random_source.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"

namespace {

constexpr char kContinuousKey[] = "Lx";
constexpr char kRandomKey[] = "SJ";
constexpr char kOn[] = "真";
constexpr char kOff[] = "假";
// As the play-state handling sets it for Ready.
constexpr int kSwitchIntervalMs = 200;

}  // namespace

void AutoAdvance::RestorePlaySettings() {
    if (settings_.Ignored()) {
        // One word about the settings is enough: a later write fails for the same reason.
        storeFailureReported_ = true;
        dialogs_.MessageBox("播放设置文件 " + settings_.Location() +
                                " 过大,不像是设置文件,已忽略;本次的播放设置不会保存。",
                            "提示", Dialogs::Exclamation);
    }
    state_.continuousSetting = settings_.ReadText(kContinuousKey);
    state_.randomSetting = settings_.ReadText(kRandomKey);
    window_.开启连播->setChecked(state_.continuousSetting == kOn);
    window_.随即播放->setChecked(state_.randomSetting == kOn);
}

void AutoAdvance::Store(const char* key, const char* value) {
    if (settings_.WriteText(key, value) || storeFailureReported_) return;
    storeFailureReported_ = true;
    // The marks stay as chosen for this session; the user learns why the next start differs.
    dialogs_.MessageBox("播放设置无法保存到文件 " + settings_.Location() + ",下次启动时不会保留。",
                        "提示", Dialogs::Exclamation);
}

void AutoAdvance::ToggleContinuousPlay() {
    MenuItem& continuous = *window_.开启连播;
    MenuItem& random = *window_.随即播放;
    if (!random.checked()) {
        const bool on = !continuous.checked();
        Store(kContinuousKey, on ? kOn : kOff);
        continuous.setChecked(on);
        return;
    }
    Store(kRandomKey, kOff);
    random.setChecked(false);
    // With both on, choosing continuous play turns random play off and keeps continuous play.
    if (!continuous.checked()) {
        Store(kContinuousKey, kOn);
        continuous.setChecked(true);
    }
}

void AutoAdvance::ToggleRandomPlay() {
    MenuItem& continuous = *window_.开启连播;
    MenuItem& random = *window_.随即播放;
    if (!continuous.checked()) {
        Store(kContinuousKey, kOn);
        continuous.setChecked(true);
    }
    const bool on = !random.checked();
    Store(kRandomKey, on ? kOn : kOff);
    random.setChecked(on);
}

std::optional<int> AutoAdvance::NextRow() {
    const ResultList& list = *window_.播放列表框;
    if (list.cellText(list.selectedRow(), 2).size() < 2) return std::nullopt;
    if (!window_.随即播放->checked()) return list.selectedRow() + 1;
    random_.SeedFromClock();
    // An empty range (no rows counted) falls back to the first row.
    return state_.listedCount < 1 ? 0 : random_.Draw(0, state_.listedCount - 1);
}

void AutoAdvance::AdvanceToNextSong() {
    if (const std::optional<SongRef> queued = QueuedNext()) {
        upNext_->DropFirst();
        PlaySong(*queued);
        return;
    }
    if (const std::optional<int> target = NextRow()) PlayListRow(*target);
}

bool AutoAdvance::GoesOn() const {
    return window_.开启连播->checked() || QueuedNext().has_value();
}

std::optional<SongRef> AutoAdvance::SongAfter(const SongRef& song) const {
    if (window_.随即播放->checked()) return std::nullopt;
    const ResultList& list = *window_.播放列表框;
    const int selected = list.selectedRow();
    const auto listRow = [this, &list](int row) -> std::optional<SongRef> {
        if (!window_.开启连播->checked() || row < 0 || row >= list.rowCount()) return std::nullopt;
        return source_.SongOfRow(row);
    };
    if (const std::optional<SongRef> first = QueuedNext()) {
        if (!SameSong(*first, song)) return first;
        if (std::optional<SongRef> second = queuedSecond ? queuedSecond() : std::nullopt)
            return second;
        return listRow(selected + 1);
    }
    for (const int row : {selected, selected + 1})
        if (const std::optional<SongRef> at = listRow(row); at && SameSong(*at, song))
            return listRow(row + 1);
    return std::nullopt;
}

void AutoAdvance::PlaySong(const SongRef& song) {
    window_.MP3切换时钟->setInterval(0);
    unlocated_.reset();
    source_.Locate(CatalogueSource::Purpose::Play, song,
                   [this, song](const SongLocation& location) { PlayLocated(song, location); });
}

void AutoAdvance::ReturnToPreviousSong() {
    const ResultList& list = *window_.播放列表框;
    if (list.selectedRow() < 1 || list.cellText(list.selectedRow(), 2).size() < 2) return;
    PlayListRow(list.selectedRow() - 1);
}

void AutoAdvance::PlayListRow(int target) {
    ResultList& list = *window_.播放列表框;
    list.setSelectedRow(target);
    // A target past the list selects nothing: continuous play rests, and nothing plays until
    // the user plays something.
    const int row = list.selectedRow();
    if (row < 0) {
        window_.MP3切换时钟->setInterval(0);
        return;
    }
    const SongRef song = source_.SongOfRow(row);
    // The timer stops before the location is asked for, so that it cannot advance again while
    // the answer is on its way, and before the address is assigned: a player that reports Ready
    // at once (an unlocated song) restarts it from the play-state handling, and the advance
    // goes on.
    window_.MP3切换时钟->setInterval(0);
    const std::optional<Unlocated> known = std::exchange(unlocated_, std::nullopt);
    if (known && known->row == row && SameSong(known->song, song)) {
        // Asked for ahead of its turn, and not found: asking again would only repeat that.
        source_.Drop(CatalogueSource::Purpose::Play);
        PlayLocated(song, {});
        return;
    }
    source_.Locate(CatalogueSource::Purpose::Play, song,
                   [this, song](const SongLocation& location) { PlayLocated(song, location); });
}

void AutoAdvance::PlayLocated(const SongRef& song, const SongLocation& location) {
    state_.nowPlayingTitle = ShownTitle(song);
    window_.搜索框->ShowSongText(QString::fromStdString(state_.nowPlayingTitle));
    MediaPlayer& player = window_.MP3播放器;
    const int before = player.playState();
    player.setURL(location.address);
    if (location.address.empty())
        notices_.SongNotFound(song);
    else
        source_.SongStarted(song);
    // The player reports only changes: an unlocated song after another one leaves it Ready
    // without a word, so the advance goes on from here.
    if (before == Ready && player.playState() == Ready && GoesOn())
        window_.MP3切换时钟->setInterval(kSwitchIntervalMs);
}
