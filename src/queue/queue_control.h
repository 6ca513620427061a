#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "playback/file_reader.h"
#include "queue/play_history.h"
#include "queue/play_queue.h"
#include "queue/session_store.h"
#include "queue/song_files.h"
#include "ui/dialogs.h"
#include "ui/serial_work.h"

struct AppState;
class AutoAdvance;
class CatalogueSource;
class Dialogs;
class MainWindow;
class Notices;
class QueueWindow;
class Transport;

// The play queue and what drives it: queueing rows, files and playlists, the window, the next and
// previous song, saving the queue as a playlist, and the session kept between runs.
class QueueControl {
  public:
    QueueControl(AppState& state, MainWindow& window, CatalogueSource& source, AutoAdvance& advance,
                 Transport& transport, Dialogs& dialogs, Notices& notices);
    ~QueueControl();

    PlayQueue& queue() { return queue_; }
    QueueWindow& queueWindow() { return *window_queue_; }
    SessionStore& store() { return store_; }
    // `whenAnswers` runs what it is given once the catalogue can answer: the kept song is found
    // there. By default at once.
    void SetSourceGate(std::function<void(std::function<void()>)> whenAnswers) {
        whenSourceAnswers_ = std::move(whenAnswers);
    }
    // Names the catalogue in use, the origin of the songs of its rows.
    void SetCatalogueName(const std::string& name) { catalogueName_ = name; }

    void ShowWindow();
    // Queues the chosen row's song, or takes it out where it is queued already.
    void ToggleChosenRow();
    // Songs chosen elsewhere (曲库), each with where it comes from.
    void AddSongs(const std::vector<SongRef>& songs);
    // Files, folders (their audio files) and playlists join the queue, in the background; those
    // refused are named in one notice.
    void Enqueue(const std::vector<std::string>& paths) { Add(paths, false); }
    // Playlists join the queue; when nothing is loaded, the first song plays.
    void OpenPlaylists(const std::vector<std::string>& paths) { Add(paths, true); }
    void OpenPlaylistDialog();
    void SavePlaylistDialog();
    // The song heard before this one, or this one from its start after its first seconds.
    void Previous();
    void PlayQueued(int row);
    // The player has been given `song`.
    void OnSongStarted(const SongRef& song);

    // Reads the kept session in the background: the queue comes back before the songs queued
    // meanwhile, and with `withSong` the last song is loaded paused at its position. Songs whose
    // files are gone are named once and dropped.
    void Resume(bool withSong);
    // The kept session is on its way back.
    bool Resuming() const { return resumePending_; }
    // Writes the session in the background (nothing before the kept one has been read back).
    void SaveSession();
    // Nothing runs any more, the last session written is complete: the program ends.
    void Stop();

  private:
    struct SessionRead;
    void Add(const std::vector<std::string>& paths, bool playWhenIdle);
    void PlayFirstWhenIdle();
    void Land(uint64_t id, const FileBatch& batch);
    void LandSession(SessionRead read, bool withSong);
    void ScheduleSave() { saveSoon_.start(); }
    void SavePosition();
    void TellNotKept(const std::string& failure);
    void PlayPausedAt(const QueuedSong& song, double position);
    bool SomethingLoaded() const;

    AppState& state_;
    MainWindow& window_;
    CatalogueSource& source_;
    AutoAdvance& advance_;
    Transport& transport_;
    Dialogs& dialogs_;
    Notices& notices_;
    PlayQueue queue_;
    QueueWindow* window_queue_;
    PlayHistory history_;
    SessionStore store_;
    SongFiles songFiles_{source_};
    std::string catalogueName_ = "曲库";
    std::optional<QueuedSong> current_;
    std::optional<SongRef> backTo_;  // a previous song on its way: not pushed again
    double lastPosition_ = 0;
    bool keepFailureTold_ = false;
    bool resumePending_ = false;
    bool sessionRead_ = false;
    std::function<void(std::function<void()>)> whenSourceAnswers_ = [](auto then) { then(); };
    QTimer saveSoon_;
    QTimer keepPosition_;
    CommonDialog playlistDialog_;
    FileReader reader_{[this](uint64_t id, const FileBatch& batch) { Land(id, batch); }};
    // Last: it waits for its jobs before the rest goes.
    SerialWork work_;
};
