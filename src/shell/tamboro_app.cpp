/*
 * Wires the application's parts into one object that lives as long as the program, and owns the
 * single cleanup. The constructor builds each part from the platform, then sets up the app state
 * and binds events. OnMainWindowCreated comes after construction to fetch the player's interfaces,
 * restore settings, volume and tray, and load the start lists. RunCleanup runs once, from
 * EndProgram or from the destructor.
 */
#include "shell/tamboro_app.h"

#include "playback/media_player.h"

TamboroApp::TamboroApp(Platform platform_)
    : platform(std::move(platform_)),
      window(platform.player, platform.mixer),
      requests(platform.http),
      resolver(state, requests, platform.endpoints),
      lists(state, window, requests, platform.dialogs, platform.endpoints),
      startupLists(state, window, requests, platform.random, lists, platform.endpoints),
      transport(state, window, resolver, platform.dialogs),
      playStateDisplay(state, window),
      autoAdvance(state, window, resolver, platform.settings, platform.random),
      volume(state, window, platform.dialogs),
      downloads(state, window, resolver, platform.dialogs),
      lyrics(state, window, resolver, platform.dialogs, platform.urlOpener, platform.endpoints),
      properties(state),
      chrome(window, platform.trayAvailable, [this] { EndProgram(); }) {
    // The state is set up only after every part exists.
    InitAppState(state, platform.makeTransferEngine());
    BindEvents();
}

TamboroApp::~TamboroApp() {
    RunCleanup();
}

void TamboroApp::OnMainWindowCreated() {
    MediaPlayer& player = window.MP3播放器;
    state.playerControls = ObtainControls(player);
    state.playerSettings = ObtainSettings(player);
    state.playerNetwork = ObtainNetwork(player);
    autoAdvance.RestorePlaySettings();
    window.ShapeFromBackground();
    // The toolkit's own style already matches the desktop: nothing to switch.
    volume.SetInitialVolume();
    chrome.InstallTrayIcon();
    startupLists.LoadAtStart();
}

void TamboroApp::RunCleanup() {
    // cleanedUp_ stops a second run when EndProgram has already cleaned up and the destructor
    // follows.
    if (cleanedUp_) return;
    cleanedUp_ = true;
    // No answer may arrive at the state released next.
    requests.Close();
    ReleaseAppState(state);
}

void TamboroApp::EndProgram() {
    RunCleanup();
    // The loop is quit after the cleanup, so main returns with the state already released.
    platform.quitLoop();
}
