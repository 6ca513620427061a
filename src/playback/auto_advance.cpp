#include "playback/auto_advance.h"

#include "catalogue/song_resolver.h"
#include "playback/media_player.h"
#include "playback/settings_store.h"
#include "shell/app_state.h"
#include "shell/main_window.h"
#include "shell/random_source.h"

namespace {

constexpr char kContinuousKey[] = "Lx";
constexpr char kRandomKey[] = "SJ";
constexpr char kOn[] = "真";
constexpr char kOff[] = "假";

}  // namespace

void AutoAdvance::RestorePlaySettings() {
    state_.continuousSetting = settings_.ReadText(kContinuousKey);
    state_.randomSetting = settings_.ReadText(kRandomKey);
    window_.开启连播->setChecked(state_.continuousSetting == kOn);
    window_.随即播放->setChecked(state_.randomSetting == kOn);
}

void AutoAdvance::ToggleContinuousPlay() {
    MenuItem& continuous = *window_.开启连播;
    MenuItem& random = *window_.随即播放;
    if (!random.checked()) {
        const bool on = !continuous.checked();
        settings_.WriteText(kContinuousKey, on ? kOn : kOff);
        continuous.setChecked(on);
        return;
    }
    settings_.WriteText(kRandomKey, kOff);
    random.setChecked(false);
    // With both on, choosing continuous play turns random play off and keeps continuous play.
    if (!continuous.checked()) {
        settings_.WriteText(kContinuousKey, kOn);
        continuous.setChecked(true);
    }
}

void AutoAdvance::ToggleRandomPlay() {
    MenuItem& continuous = *window_.开启连播;
    MenuItem& random = *window_.随即播放;
    if (!continuous.checked()) {
        settings_.WriteText(kContinuousKey, kOn);
        continuous.setChecked(true);
    }
    const bool on = !random.checked();
    settings_.WriteText(kRandomKey, on ? kOn : kOff);
    random.setChecked(on);
}

void AutoAdvance::AdvanceToNextSong() {
    ResultList& list = *window_.播放列表框;
    if (list.cellText(list.selectedRow(), 2).size() < 2) return;
    int target;
    if (window_.随即播放->checked()) {
        random_.SeedFromClock();
        // An empty range (no rows counted) falls back to the first row.
        target = state_.listedCount < 1 ? 0 : random_.Draw(0, state_.listedCount - 1);
    } else {
        target = list.selectedRow() + 1;
    }
    PlayListRow(target);
}

void AutoAdvance::ReturnToPreviousSong() {
    const ResultList& list = *window_.播放列表框;
    if (list.selectedRow() < 1 || list.cellText(list.selectedRow(), 2).size() < 2) return;
    PlayListRow(list.selectedRow() - 1);
}

void AutoAdvance::PlayListRow(int target) {
    ResultList& list = *window_.播放列表框;
    list.setSelectedRow(target);
    // A target past the list selects nothing: no new song starts, and continuous play rests
    // until the user picks a row.
    const int row = list.selectedRow();
    if (row < 0) return;
    const std::string title = list.cellText(row, 2);
    const std::string singer = list.cellText(row, 1);
    const std::string address = resolver_.ResolveSong(title, singer);
    state_.nowPlayingTitle = singer + " - " + title;
    window_.搜索框->setText(QString::fromStdString(state_.nowPlayingTitle));
    // The timer stops before the address is assigned: a player that reports Ready at once (an
    // unlocated song) restarts it from the play-state handling, and the advance goes on.
    window_.MP3切换时钟->setInterval(0);
    window_.MP3播放器.setURL(address);
}
