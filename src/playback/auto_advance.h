#pragma once

#include <optional>
#include <string>

struct AppState;
class CatalogueSource;
class Dialogs;
class MainWindow;
class RandomSource;
class SettingsStore;

// Continuous and random play: the two persisted settings and the advance to the next song.
class AutoAdvance {
  public:
    AutoAdvance(AppState& state, MainWindow& window, CatalogueSource& source,
                SettingsStore& settings, RandomSource& random, Dialogs& dialogs)
        : state_(state),
          window_(window),
          source_(source),
          settings_(settings),
          random_(random),
          dialogs_(dialogs) {}

    // Reads both settings into the shared state and sets the two check marks from them; a
    // settings file too large to read is reported.
    void RestorePlaySettings();
    void ToggleContinuousPlay();
    void ToggleRandomPlay();
    void AdvanceToNextSong();
    // The row the advance goes to from the selected one (random play draws it); none when the
    // selected row holds no song. It may lie past the list.
    std::optional<int> NextRow();
    // Plays the row above the selected one, the way the advance plays the next.
    void ReturnToPreviousSong();

  private:
    // Stores one setting; the first one that cannot be stored is reported, naming the file.
    void Store(const char* key, const char* value);
    void PlayListRow(int target);

    AppState& state_;
    MainWindow& window_;
    CatalogueSource& source_;
    SettingsStore& settings_;
    RandomSource& random_;
    Dialogs& dialogs_;
    bool storeFailureReported_ = false;
};
