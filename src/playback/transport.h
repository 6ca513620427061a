#pragma once

class CatalogueSource;
class QUrl;
struct AppState;
class Dialogs;
class MainWindow;

// Puts media into the player and drives it: the selected row, a local file, play/pause and stop.
// Every command that starts, stops or replaces what plays drops a play still waiting for its
// location, as if that play's request had blocked until its answer came.
class Transport {
  public:
    Transport(AppState& state, MainWindow& window, CatalogueSource& source, Dialogs& dialogs)
        : state_(state), window_(window), source_(source), dialogs_(dialogs) {}

    void PlaySelectedRow();
    void OpenLocalFile();
    // Plays a local file or an http/https address as the open dialog would; false, doing
    // nothing, for any other scheme.
    bool PlayUri(const QUrl& uri);
    void PlayOrPause();
    void StopPlayback();
    // Moves what plays or is paused by `seconds` (back when negative), not before its start.
    void SeekBy(double seconds);
    // Moves what plays or is paused to `fraction` (0 to 1) of its length; nothing without one.
    void SeekToFraction(double fraction);

  private:
    // The user's command wins over a play still waiting for its song's location, a row's or
    // continuous play's next one: that play never starts.
    void DropPendingPlay();

    AppState& state_;
    MainWindow& window_;
    CatalogueSource& source_;
    Dialogs& dialogs_;
};
