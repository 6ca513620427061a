#pragma once

#include <functional>
#include <memory>

#include "app/window_chrome.h"
#include "catalogue/account_secrets.h"
#include "catalogue/catalogue_requests.h"
#include "catalogue/http_client.h"
#include "catalogue/requests.h"
#include "catalogue/result_lists.h"
#include "catalogue/server_settings.h"
#include "catalogue/song_resolver.h"
#include "catalogue/startup_lists.h"
#include "download/downloads.h"
#include "playback/auto_advance.h"
#include "playback/play_state_display.h"
#include "playback/transport.h"
#include "sound/volume_control.h"
#include "state/app_state.h"
#include "ui/main_window.h"
#include "views/lyrics.h"
#include "views/properties_window.h"

class Dialogs;
class MediaPlayer;
class Mixer;
class RandomSource;
class SecretStore;
class ServerDialogs;
class SettingsStore;
class UrlOpener;

// The platform parts the program runs on: real ones in the program, fakes where a test needs.
struct Platform {
    MediaPlayer& player;
    HttpClient& http;
    Mixer& mixer;
    Dialogs& dialogs;
    UrlOpener& urlOpener;
    RandomSource& random;
    SettingsStore& settings;
    std::function<std::unique_ptr<TransferEngine>()> makeTransferEngine;
    CatalogueEndpoints endpoints;
    std::function<bool()> trayAvailable;
    // Ends the message loop; the cleanup has already run when it is called.
    std::function<void()> quitLoop;
    // The keyring, and the server dialog with its password prompt.
    SecretStore& secrets;
    ServerDialogs& serverDialogs;
};

// The program: its shared state, the main window, every subsystem and the event map between
// them.
class TamboroApp {
  public:
    explicit TamboroApp(Platform platform);
    ~TamboroApp();
    TamboroApp(const TamboroApp&) = delete;
    TamboroApp& operator=(const TamboroApp&) = delete;

    // Shows the window and runs the start-up sequence once the window has been painted, so that
    // the user sees it while the start-up requests run; `afterStartUp` runs after the sequence.
    void Start(std::function<void()> afterStartUp = {});
    // The start-up sequence, run once when the main window has been created.
    void OnMainWindowCreated();
    // Stops every timer and event handler, aborts the catalogue requests in flight, then releases
    // the shared state; only the first call
    // does anything.
    void RunCleanup();
    // Ends the program from any exit path: cleanup, then the message loop ends.
    void EndProgram();
    bool cleanedUp() const { return cleanedUp_; }

    Platform platform;
    AppState state;
    MainWindow window;
    CatalogueRequests requests;
    SongResolver resolver;
    ResultLists lists;
    StartupLists startupLists;
    Transport transport;
    PlayStateDisplay playStateDisplay;
    AutoAdvance autoAdvance;
    VolumeControl volume;
    Downloads downloads;
    Lyrics lyrics;
    PropertiesView properties;
    WindowChrome chrome;
    AccountSecrets accountSecrets;
    ServerSettings serverSettings;

  private:
    void BindEvents();
    bool cleanedUp_ = false;
    bool started_ = false;
    // The context of every binding of the event map: deleting it cuts them all, queued calls
    // included.
    std::unique_ptr<QObject> bindings_ = std::make_unique<QObject>();
};
