#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "catalogue/catalogue_source.h"

struct AppState;
class AutoAdvance;
class MainWindow;

// Continuous play without a pause between songs: as the playing song nears its end, the next song
// (the queue's first, else the row the advance chooses) is located and handed to the player to
// follow at once. When the player moves on, the window follows the song that is heard. Anything
// that changes what would come next (a stop or pause, another row, a new list, the play settings)
// drops the prepared song; the advance on the switch timer still plays whatever could not be
// prepared in time.
class GaplessAdvance {
  public:
    GaplessAdvance(AppState& state, MainWindow& window, CatalogueSource& source,
                   AutoAdvance& advance)
        : state_(state), window_(window), source_(source), advance_(advance) {}

    // Prepares the next song once the playing one is close enough to its end; run while it
    // plays.
    void PrepareWhenNearEnd();
    void OnPlayStateChange();
    void OnMovedToPrepared();
    // The selection moved: the prepared song was chosen from another row.
    void OnRowSelected();
    void Cancel();

  private:
    static constexpr int kFromQueue = -1;  // the prepared song is the queue's first
    void Locate(int row, const SongRef& song);

    struct Prepared {
        int row;  // kFromQueue for the queue's first song
        SongRef song;
        std::string address;
    };

    AppState& state_;
    MainWindow& window_;
    CatalogueSource& source_;
    AutoAdvance& advance_;
    uint64_t serial_ = 0;       // of the latest location asked for; a cancel moves it on
    bool locating_ = false;     // the next song's location is on its way
    int fromRow_ = -1;          // the selected row the next one was chosen from
    std::string attemptedFor_;  // the address whose next song has been asked for
    std::optional<Prepared> prepared_;
};
