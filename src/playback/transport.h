#pragma once

#include <functional>
#include <string>
#include <vector>

class LocalRows;
class QUrl;
struct AppState;
class Dialogs;
class MainWindow;
class Notices;

// Puts media into the player and drives it: the selected row, the user's own files, play/pause
// and stop.
// Every command that starts, stops or replaces what plays drops a play still waiting for its
// location, as if that play's request had blocked until its answer came.
class Transport {
  public:
    Transport(AppState& state, MainWindow& window, LocalRows& source, Dialogs& dialogs,
              Notices& notices)
        : state_(state), window_(window), source_(source), dialogs_(dialogs), notices_(notices) {}

    void PlaySelectedRow();
    // The open dialog, where several files may be chosen: they are added as rows. `then` runs
    // once the first has had its chance to play (at once when none was chosen).
    void OpenLocalFile(std::function<void()> then = {});
    // The audio types of the open dialog, the files of a folder that are added; playlists are
    // not among them.
    std::vector<std::string> AudioExtensions() const;
    // Adds the files (and the audio files of folders) as rows of the list, in the background,
    // telling the user of those refused in one notice; the first added plays when nothing plays
    // as it lands, else nothing is interrupted. `then` runs once the first has had its chance to
    // play, or once none is added.
    void AddLocalFiles(const std::vector<std::string>& paths, std::function<void()> then = {});
    // Adds a local file as the open dialog would, or plays an http/https address; false, doing
    // nothing, for any other scheme.
    bool PlayUri(const QUrl& uri);
    void PlayOrPause();
    void StopPlayback();
    // Moves what plays or is paused by `seconds` (back when negative), not before its start.
    void SeekBy(double seconds);
    // Moves what plays or is paused to `fraction` (0 to 1) of its length; nothing without one.
    void SeekToFraction(double fraction);

    // Playlists among the files the user opens go here instead of the list; set by the queue.
    std::function<bool(const std::string& path)> isPlaylist;
    std::function<void(const std::vector<std::string>& playlists)> openPlaylists;

  private:
    // The user's command wins over a play still waiting for its song's location, a row's or
    // continuous play's next one: that play never starts.
    void DropPendingPlay();
    // Play or pause what the player has, by what it reports now.
    void TogglePlayback();
    // Something plays, is paused, or is being loaded: files added then only join the list.
    bool SongIsLoaded() const;

    AppState& state_;
    MainWindow& window_;
    LocalRows& source_;
    Dialogs& dialogs_;
    Notices& notices_;
};
