#pragma once

#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/library_door.h"
#include "app/window_chrome.h"
#include "catalogue/account_secrets.h"
#include "catalogue/catalogue_requests.h"
#include "catalogue/http_client.h"
#include "catalogue/requests.h"
#include "catalogue/result_lists.h"
#include "catalogue/server_settings.h"
#include "catalogue/source_in_use.h"
#include "catalogue/startup_lists.h"
#include "catalogue/subsonic_catalogue.h"
#include "catalogue/text_catalogue.h"
#include "download/downloads.h"
#include "notify/desktop_notifier.h"
#include "notify/notices.h"
#include "playback/auto_advance.h"
#include "playback/equaliser.h"
#include "playback/gapless_advance.h"
#include "playback/local_rows.h"
#include "playback/now_playing.h"
#include "playback/play_notices.h"
#include "playback/play_state_display.h"
#include "playback/replay_gain.h"
#include "playback/transport.h"
#include "queue/queue_control.h"
#include "scrobble/scrobble_settings.h"
#include "scrobble/scrobbler.h"
#include "sound/volume_control.h"
#include "state/app_state.h"
#include "ui/main_window.h"
#include "ui/scrobble_settings_dialog.h"
#include "views/equaliser_window.h"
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
    // A Subsonic server as the catalogue instead of the catalogue service, and where its
    // password or key comes from (by default the keyring, else asked once a run).
    std::optional<SubsonicAccount> subsonic = {};
    SubsonicClient::SecretSource subsonicSecret = {};
    // The window of 收听记录; the modal Qt one without it.
    ScrobbleDialogs* scrobbleDialogs = nullptr;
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
    // Adds the local files among addresses given together (command line, a second start) as
    // rows; where there are none, plays the first http/https address. The user is told of the
    // addresses not played. Headed by kEnqueueMark, they all join the play queue instead.
    void PlayGivenAddresses(const QStringList& addresses);
    // The kept session comes back; with `withSong` its song is loaded, paused at its place.
    void ResumeSession(bool withSong) { queueControl.Resume(withSong); }
    // Ends the program from any exit path: cleanup, then the message loop ends.
    void EndProgram();
    // The start-up sequence leaves the start-up lists and hot keywords out until they are
    // released: the catalogue is not there yet. Releasing loads them once the sequence has run
    // (at once when it already has).
    void HoldStartupLists() { startupListsHeld_ = true; }
    void ReleaseStartupLists();
    // Makes `server` the catalogue, or the catalogue service at the endpoints without one, while
    // the program runs: what the old source has on its way is dropped, the list and the hot
    // keywords are emptied and load anew from the new source (once released, when held).
    void UseCatalogue(std::optional<SubsonicAccount> server);
    // Names the catalogue in use in the window's tooltip: a folder, or an address without
    // credentials.
    void ShowCatalogueInUse(const std::string& what);
    bool cleanedUp() const { return cleanedUp_; }

    Platform platform;
    AppState state;
    MainWindow window;
    DesktopNotifier notifier;
    Notices notices;
    NowPlaying nowPlaying;
    CatalogueRequests requests;
    TextCatalogue textCatalogue;
    std::unique_ptr<SubsonicCatalogue> subsonicCatalogue;
    // The source in use, the server when one was chosen, else the catalogue service, with the
    // user's own files as rows after its own.
    SourceInUse listSource;
    LocalRows catalogue;
    ResultLists lists;
    StartupLists startupLists;
    Transport transport;
    PlayStateDisplay playStateDisplay;
    AutoAdvance autoAdvance;
    GaplessAdvance gaplessAdvance;
    VolumeControl volume;
    PlayNotices playNotices;
    Downloads downloads;
    Lyrics lyrics;
    PropertiesView properties;
    WindowChrome chrome;
    AccountSecrets accountSecrets;
    ServerSettings serverSettings;
    Scrobbler scrobbler;
    QtScrobbleDialogs qtScrobbleDialogs;
    ScrobbleSettings scrobbleSettings;
    Equaliser equaliser;
    ReplayGain replayGain;
    EqualiserView equaliserView;
    LibraryDoor library{*this};
    QueueControl queueControl;

  private:
    void BindEvents();
    // Where the Subsonic source gets its secret: the platform's, else the keyring or a prompt.
    SubsonicClient::SecretSource SubsonicSecrets();
    std::unique_ptr<SubsonicCatalogue> MakeSubsonicCatalogue(
        const std::optional<SubsonicAccount>& server);
    // Asks the user, through the server dialogs, before the password itself goes to the server.
    SubsonicClient::PasswordConsent PasswordConsent();
    // What is told beside the window: failures and song changes.
    void BindNotices();
    // The play queue's hooks into the advance, the files opened and the songs started, and its
    // menu items and keys.
    void BindQueue();
    bool cleanedUp_ = false;
    bool started_ = false;
    bool startupListsHeld_ = false;
    std::vector<std::function<void()>> heldForCatalogue_;  // run once the start-up lists go
    bool windowCreated_ = false;
    // The context of every binding of the event map: deleting it cuts them all, queued calls
    // included.
    std::unique_ptr<QObject> bindings_ = std::make_unique<QObject>();
};
