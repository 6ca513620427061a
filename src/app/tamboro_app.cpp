#include "app/tamboro_app.h"

#include <QCoreApplication>
#include <QTimer>

#include "state/media_player.h"

namespace {
// Where the window is never painted (started minimised, for example), start-up still runs.
constexpr int kStartWithoutPaintMs = 1000;
}  // namespace

TamboroApp::TamboroApp(Platform platform_)
    : platform(std::move(platform_)),
      window(platform.player, platform.mixer),
      requests(platform.http),
      resolver(state, requests, platform.endpoints),
      lists(state, window, requests, platform.dialogs, platform.endpoints),
      startupLists(state, window, requests, platform.random, lists, platform.endpoints),
      transport(state, window, resolver, platform.dialogs),
      playStateDisplay(state, window),
      autoAdvance(state, window, resolver, platform.settings, platform.random, platform.dialogs),
      volume(state, window, platform.dialogs),
      downloads(state, window, resolver, platform.dialogs),
      lyrics(state, window, resolver, platform.dialogs, platform.urlOpener, platform.endpoints),
      properties(state),
      chrome(window, platform.trayAvailable, [this] { EndProgram(); }),
      accountSecrets(platform.secrets, platform.settings, platform.serverDialogs),
      serverSettings(platform.settings, accountSecrets, platform.serverDialogs, platform.dialogs) {
    InitAppState(state, platform.makeTransferEngine());
    BindEvents();
}

TamboroApp::~TamboroApp() {
    RunCleanup();
}

void TamboroApp::Start(std::function<void()> afterStartUp) {
    const auto startOnce = [this, afterStartUp] {
        if (started_ || cleanedUp_) return;
        started_ = true;
        OnMainWindowCreated();
        if (afterStartUp && !cleanedUp_) afterStartUp();
    };
    // Queued, so that the painted window reaches the screen before the start-up sequence runs.
    QObject::connect(&window, &MainWindow::painted, bindings_.get(), startOnce,
                     Qt::QueuedConnection);
    QTimer::singleShot(kStartWithoutPaintMs, bindings_.get(), startOnce);
    window.show();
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
    // A signal may have ended the program while a message box was open.
    if (cleanedUp_) return;
    chrome.InstallTrayIcon();
    startupLists.LoadAtStart();
}

void TamboroApp::RunCleanup() {
    if (cleanedUp_) return;
    cleanedUp_ = true;
    // Nothing may run on the released state: no timer tick, no handler, no queued call, and no
    // catalogue answer.
    for (Timer* timer : window.findChildren<Timer*>()) timer->setInterval(0);
    bindings_.reset();
    requests.Close();
    ReleaseAppState(state);
    // The engine has been joined: no transfer event can follow the ones dropped here.
    QCoreApplication::removePostedEvents(&downloads);
}

void TamboroApp::EndProgram() {
    RunCleanup();
    platform.quitLoop();
}
