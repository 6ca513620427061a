#include "playback/play_state_display.h"

#include "playback/up_next.h"

#include <cmath>

#include "state/app_state.h"
#include "state/media_player.h"
#include "ui/main_window.h"
#include "ui/seek_line.h"

namespace {

// What one play state does. A timer value of -1 and an empty optional leave the control as it is.
constexpr int kKeep = -1;
enum class Item { Keep, Enabled, Disabled };

struct StateRow {
    int buffering, position, network;
    bool pressed;
    const char* topLabel;     // nullptr: untouched
    const char* bottomLabel;  // nullptr: untouched
    int switchTimer;          // applied only while continuous play is checked
    Item stopItem, propertiesItem;
};

constexpr const char* kTitle = "\x01";  // the top label shows the playing song's title
constexpr char kPickList[] = "请选择一个列表播放";
constexpr char kConnecting[] = "正在连接中,请稍后...";
constexpr char kNothingPlays[] = "00:00/00:00";
using enum Item;

constexpr StateRow kRows[13] = {
    /* 0 Undefined     */ {0, kKeep, kKeep, false, nullptr, nullptr, 0, Disabled, Disabled},
    /* 1 Stopped       */ {0, 0, 0, false, "已停止", kPickList, 200, Disabled, Disabled},
    /* 2 Paused        */ {0, 0, 500, false, "已暂停", nullptr, kKeep, Enabled, Enabled},
    /* 3 Playing       */ {0, 1000, 500, true, kTitle, nullptr, kKeep, Enabled, Enabled},
    /* 4 ScanForward   */ {0, kKeep, kKeep, false, nullptr, nullptr, 0, Keep, Disabled},
    /* 5 ScanReverse   */ {0, kKeep, kKeep, false, nullptr, nullptr, 0, Keep, Disabled},
    /* 6 Buffering     */ {100, kKeep, 500, false, nullptr, nullptr, 0, Enabled, Enabled},
    /* 7 Waiting       */ {0, kKeep, 500, false, "正在加载中...", nullptr, 0, Enabled, Enabled},
    /* 8 MediaEnded    */ {0, 0, 0, false, "播放结束", kPickList, 0, Disabled, Disabled},
    /* 9 Transitioning */ {0, kKeep, 0, false, kConnecting, kConnecting, 0, Enabled, Enabled},
    /* 10 Ready        */ {0, kKeep, 0, false, "准备就绪", kPickList, 200, Disabled, Disabled},
    /* 11 Reconnecting */
    {0, kKeep, kKeep, false, "尝试重新连接中...", nullptr, 0, Enabled, Enabled},
    /* 12 Last         */ {0, kKeep, kKeep, false, nullptr, nullptr, 0, Enabled, Enabled},
};

void SetTimer(Timer* timer, int interval) {
    if (interval != kKeep) timer->setInterval(interval);
}

void SetItem(MenuItem* item, Item value) {
    if (value != Keep) item->setDisabled(value == Disabled);
}

}  // namespace

void PlayStateDisplay::OnPlayStateChange() {
    MediaPlayer& player = window_.MP3播放器;
    const int playState = player.playState();
    if (playState < 0 || playState > 12) return;
    // A medium may come paused without having played: a song kept from the last run.
    if (playState == Playing || (playState == Paused && !state_.currentMedia))
        state_.currentMedia = ObtainCurrentMedia(player);
    const StateRow& row = kRows[playState];
    SetTimer(window_.缓冲时钟, row.buffering);
    SetTimer(window_.实时时钟, row.position);
    SetTimer(window_.播放下载时钟, row.network);
    window_.暂停图形按钮->setPressedState(row.pressed);
    if (row.topLabel == kTitle)
        window_.缓冲标签->setCaption(state_.nowPlayingTitle);
    else if (row.topLabel)
        window_.缓冲标签->setCaption(row.topLabel);
    if (row.bottomLabel) window_.播放下载标签->setCaption(row.bottomLabel);
    // Only a song that reached its end moves on: a Stopped that does not follow MediaEnded is a
    // stop the user asked for, and the player stays stopped.
    const bool stoppedByUser = playState == Stopped && lastState_ != MediaEnded;
    lastState_ = playState;
    if (window_.开启连播->checked() || (upNext && upNext->First()))
        SetTimer(window_.MP3切换时钟, stoppedByUser ? 0 : row.switchTimer);
    SetItem(window_.停止项, row.stopItem);
    SetItem(window_.属性项, row.propertiesItem);
    // Ready holds nothing (a failed or empty load): the last song's time goes with it.
    if (playState == Ready) window_.进度透明标签->setCaption(kNothingPlays);
    // The clock stops while paused: where it stopped is shown once.
    if (playState == Paused) ShowPlayPosition();
    ShowSeekLine();
}

// The player's sub-objects are gone once the shared state is released: these show nothing then.
void PlayStateDisplay::ShowPlayPosition() {
    if (!state_.playerControls) return;
    const std::string position = state_.playerControls->currentPositionString();
    const std::string duration = state_.currentMedia ? state_.currentMedia->durationString() : "";
    // With neither (nothing plays, or it failed) the label reads as it did before any play.
    window_.进度透明标签->setCaption(position.empty() && duration.empty()
                                         ? std::string(kNothingPlays)
                                         : (position.empty() ? "00:00" : position) + "/" +
                                               duration);
    ShowSeekLine();
}

void PlayStateDisplay::ShowSeekLine() {
    const MediaPlayer& player = window_.MP3播放器;
    window_.播放进度条->showPosition(player.currentPosition(), player.mediaLength());
}

void PlayStateDisplay::ShowBuffering() {
    if (!state_.playerNetwork) return;
    window_.缓冲标签->setCaption("缓冲 " +
                                 std::to_string(state_.playerNetwork->bufferingProgress()) + "%");
}

void PlayStateDisplay::ShowNetworkProgress() {
    if (!state_.playerNetwork) return;
    const PlayerNetwork& network = *state_.playerNetwork;
    const int progress = network.downloadProgress();
    if (progress < 0) {
        window_.播放下载时钟->setInterval(0);
        return;
    }
    const int bandWidth = network.bandWidth();
    if (progress == 100 && bandWidth == 0) {
        window_.播放下载时钟->setInterval(0);
        window_.播放下载标签->setCaption("接收缓存已完成");
        return;
    }
    const auto speed =
        static_cast<long long>(std::trunc(static_cast<double>(bandWidth) / 1024.0 / 10.0));
    window_.播放下载标签->setCaption("已下载 " + std::to_string(progress) + "%,速度 " +
                                     std::to_string(speed) + "KB/s");
}
