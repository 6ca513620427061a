#pragma once

#include <QObject>
#include <cstdint>
#include <string>

struct AppState;
struct TransferEvent;
class CatalogueSource;
class Dialogs;
class MainWindow;
class Notices;

// Saves one song to a file the user picks, through the transfer engine, with a progress line
// and a stop command.
class Downloads : public QObject {
    Q_OBJECT
  public:
    Downloads(AppState& state, MainWindow& window, CatalogueSource& source, Dialogs& dialogs,
              Notices& notices)
        : state_(state), window_(window), source_(source), dialogs_(dialogs), notices_(notices) {}

    // A listed song is saved once its location has answered.
    void StartDownload();
    void StopDownload();
    void ShowDownloadProgress();
    // Runs on the user-interface thread; the engine's callback hands events over to it. A failure
    // is told with its reason: the local file's system error or the HTTP status.
    void OnTransferEvent(const TransferEvent& event);

  private:
    // Offers `offered` in the save dialog and hands the transfer to the engine.
    void SaveSong(const std::string& source, const std::string& offered, bool playingSong);

    AppState& state_;
    MainWindow& window_;
    CatalogueSource& source_;
    Dialogs& dialogs_;
    Notices& notices_;
};
