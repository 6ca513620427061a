#pragma once

struct AppState;
class MainWindow;
class UpNext;

// Answers every play state with its timers, labels, play/pause button and menu items, and runs
// the position, buffering and network-progress displays.
class PlayStateDisplay {
  public:
    PlayStateDisplay(AppState& state, MainWindow& window) : state_(state), window_(window) {}

    void OnPlayStateChange();
    // Songs queued ahead: an end moves on to them also without continuous play.
    const UpNext* upNext = nullptr;
    void ShowPlayPosition();
    void ShowBuffering();
    void ShowNetworkProgress();
    // The seek line follows the position, and hides while there is none or no length.
    void ShowSeekLine();

  private:
    AppState& state_;
    MainWindow& window_;
    int lastState_ = 0;  // the state reported before the current one
};
