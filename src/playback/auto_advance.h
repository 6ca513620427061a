#pragma once

struct AppState;
class MainWindow;
class RandomSource;
class SettingsStore;
class SongResolver;

// Continuous and random play: the two persisted settings and the advance to the next song.
class AutoAdvance {
  public:
    AutoAdvance(AppState& state, MainWindow& window, SongResolver& resolver,
                SettingsStore& settings, RandomSource& random)
        : state_(state),
          window_(window),
          resolver_(resolver),
          settings_(settings),
          random_(random) {}

    // Reads both settings into the shared state and sets the two check marks from them.
    void RestorePlaySettings();
    void ToggleContinuousPlay();
    void ToggleRandomPlay();
    void AdvanceToNextSong();
    // Plays the row above the selected one, the way the advance plays the next.
    void ReturnToPreviousSong();

  private:
    void PlayListRow(int target);

    AppState& state_;
    MainWindow& window_;
    SongResolver& resolver_;
    SettingsStore& settings_;
    RandomSource& random_;
};
