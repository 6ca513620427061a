#pragma once

#include <functional>
#include <optional>
#include <string>

#include "catalogue/catalogue_source.h"
#include "playback/up_next.h"

struct AppState;
class Dialogs;
class MainWindow;
class Notices;
class RandomSource;
class SettingsStore;

// Continuous and random play: the two persisted settings and the advance to the next song.
class AutoAdvance {
  public:
    AutoAdvance(AppState& state, MainWindow& window, CatalogueSource& source,
                SettingsStore& settings, RandomSource& random, Dialogs& dialogs, Notices& notices)
        : state_(state),
          window_(window),
          source_(source),
          settings_(settings),
          random_(random),
          dialogs_(dialogs),
          notices_(notices) {}

    // Reads both settings into the shared state and sets the two check marks from them; a
    // settings file too large to read is reported.
    void RestorePlaySettings();
    void ToggleContinuousPlay();
    void ToggleRandomPlay();
    // The queue's first song, else the list's next row.
    void AdvanceToNextSong();
    // Songs queued ahead of the list; none until set.
    void SetUpNext(UpNext& upNext) { upNext_ = &upNext; }
    std::optional<SongRef> QueuedNext() const { return upNext_ ? upNext_->First() : std::nullopt; }
    // The queued song prepared ahead has started: it leaves the queue.
    void DropQueuedNext() {
        if (upNext_) upNext_->DropFirst();
    }
    // A song ends into another: continuous play is on, or a song is queued.
    bool GoesOn() const;
    // The song the advance takes after `song` (the one playing, or the one about to: the
    // selected row's, the row after it, or the queue's first): the queue's next, else the list's
    // row after it. None in random play, or where play stops after it.
    std::optional<SongRef> SongAfter(const SongRef& song) const;
    // The queued song after the first; none while unset.
    std::function<std::optional<SongRef>()> queuedSecond;
    // Plays `song` as the advance plays the next, without choosing a row.
    void PlaySong(const SongRef& song);
    // The row the advance goes to from the selected one (random play draws it); none when the
    // selected row holds no song. It may lie past the list.
    std::optional<int> NextRow();
    // Plays the row above the selected one, the way the advance plays the next.
    void ReturnToPreviousSong();
    // The song of `row` was asked for ahead of its turn and not found: the advance that reaches
    // it next passes it over without asking again.
    void RememberUnlocated(int row, const SongRef& song) { unlocated_ = Unlocated{row, song}; }
    void ForgetUnlocated() { unlocated_.reset(); }

  private:
    // Stores one setting; the first one that cannot be stored is reported, naming the file.
    void Store(const char* key, const char* value);
    void PlayListRow(int target);
    void PlayLocated(const SongRef& song, const SongLocation& location);

    struct Unlocated {
        int row;
        SongRef song;
    };

    AppState& state_;
    MainWindow& window_;
    CatalogueSource& source_;
    SettingsStore& settings_;
    RandomSource& random_;
    Dialogs& dialogs_;
    Notices& notices_;
    bool storeFailureReported_ = false;
    std::optional<Unlocated> unlocated_;
    UpNext* upNext_ = nullptr;
};
