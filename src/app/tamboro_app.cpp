/*
 * Builds the whole program and runs its life cycle. The constructor creates every subsystem in
 * member declaration order, handing each one the platform, shared state, window and earlier
 * subsystems, then initialises the state and binds events. Start shows the window and runs the
 * start-up sequence once. UseCatalogue swaps the list source while the program runs. The
 * destructor and EndProgram both go through RunCleanup, which acts only once: it saves the session
 * and cuts every timer, binding and request before the shared state is released.
 */
#include "app/tamboro_app.h"

#include <QCoreApplication>
#include <QTimer>
#include <utility>

#include "playback/settings_store.h"
#include "state/media_player.h"
#include "ui/show_with_keyboard.h"

namespace {
// Where the window is never painted (started minimised, for example), start-up still runs.
constexpr int kStartWithoutPaintMs = 1000;
}  // namespace

// Members are built in declaration order, so listSource can read subsonicCatalogue, which is
// declared and made before it. It falls back to textCatalogue when MakeSubsonicCatalogue returned
// null. The fallback's source for the scrobble dialogs is qtScrobbleDialogs, which is likewise
// declared earlier.
TamboroApp::TamboroApp(Platform platform_)
    : platform(std::move(platform_)),
      window(platform.player, platform.mixer),
      notifier(QDBusConnection::sessionBus(), [this] { return window.trayIcon(); }),
      notices(notifier),
      nowPlaying(state, window.MP3播放器),
      requests(platform.http),
      textCatalogue(state, window, requests, platform.random, platform.endpoints),
      subsonicCatalogue(MakeSubsonicCatalogue(platform.subsonic)),
      listSource(subsonicCatalogue ? static_cast<CatalogueSource&>(*subsonicCatalogue)
                                   : textCatalogue),
      catalogue(state, window, listSource),
      lists(window, catalogue, platform.dialogs),
      startupLists(window, catalogue),
      transport(state, window, catalogue, platform.dialogs, notices),
      playStateDisplay(state, window),
      autoAdvance(state, window, catalogue, platform.settings, platform.random, platform.dialogs,
                  notices),
      gaplessAdvance(state, window, catalogue, autoAdvance),
      volume(state, window, platform.dialogs),
      playNotices(window.MP3播放器, nowPlaying, notices),
      downloads(state, window, catalogue, platform.dialogs, notices),
      lyrics(window, catalogue, platform.dialogs, platform.urlOpener, notices),
      properties(state, catalogue, nowPlaying),
      chrome(window, platform.trayAvailable, [this] { EndProgram(); }),
      accountSecrets(platform.secrets, platform.settings, platform.serverDialogs),
      serverSettings(platform.settings, accountSecrets, platform.serverDialogs, platform.dialogs),
      scrobbler(
          window.MP3播放器, [this] { return nowPlaying.Current(); }, platform.http,
          platform.settings, platform.secrets),
      scrobbleSettings({scrobbler, platform.settings, platform.secrets, platform.http,
                        platform.urlOpener,
                        platform.scrobbleDialogs ? *platform.scrobbleDialogs : qtScrobbleDialogs,
                        platform.dialogs}),
      equaliser(state, platform.settings),
      replayGain(state, platform.settings),
      equaliserView(window, equaliser, replayGain),
      queueControl(state, window, catalogue, autoAdvance, transport, platform.dialogs, notices) {
    // Runs only after every member exists, because the bindings that follow act on the initialised
    // state.
    InitAppState(state, platform.makeTransferEngine());
    // Only a Subsonic source gets this hook; the text catalogue has none.
    if (subsonicCatalogue)
        subsonicCatalogue->offerPin = [this] { serverSettings.OpenServerSettings(); };
    BindEvents();
    BindNotices();
    BindQueue();
}

// The closure captures this and asks the server dialogs each time it is called, passing the
// account's address and user.
SubsonicClient::PasswordConsent TamboroApp::PasswordConsent() {
    return [this](const SubsonicAccount& account) {
        return platform.serverDialogs.AllowPlainPassword(account.address, account.user);
    };
}

SubsonicClient::SecretSource TamboroApp::SubsonicSecrets() {
    // A secret source supplied by the platform takes precedence over the keyring and prompt path.
    if (platform.subsonicSecret) return platform.subsonicSecret;
    // Asked when the first request goes out, by which time accountSecrets exists.
    return [this](const SubsonicAccount& account) -> std::optional<SubsonicSecret> {
        // Fills a copy, so the caller's account is left unchanged; the result carries whichever of
        // password or apiKey FillSecret set.
        SubsonicAccount filled = account;
        if (!accountSecrets.FillSecret(filled)) return std::nullopt;
        return SubsonicSecret{filled.password, filled.apiKey};
    };
}

std::unique_ptr<SubsonicCatalogue> TamboroApp::MakeSubsonicCatalogue(
    const std::optional<SubsonicAccount>& server) {
    // With no server, the result is null and the caller falls back to the text catalogue.
    if (!server) return nullptr;
    return std::make_unique<SubsonicCatalogue>(state, window, platform.dialogs, platform.settings,
                                               requests, *server, SubsonicSecrets(),
                                               PasswordConsent());
}

void TamboroApp::UseCatalogue(std::optional<SubsonicAccount> server) {
    // After cleanup the subsystems this touches have been stopped, so a late call does nothing.
    if (cleanedUp_) return;
    std::unique_ptr<SubsonicCatalogue> next = MakeSubsonicCatalogue(server);
    // The source is switched while the old catalogue still exists, so listSource never refers to a
    // destroyed one.
    listSource.Use(next ? static_cast<CatalogueSource&>(*next) : textCatalogue);
    // The old server goes only now: its requests were dropped while it was still there.
    subsonicCatalogue = std::move(next);
    platform.subsonic = std::move(server);
    window.播放列表框->deleteAllRows();
    window.关键字框->clear();
    // Before the window is created, OnMainWindowCreated loads the lists; while they are held,
    // ReleaseStartupLists does.
    if (windowCreated_ && !startupListsHeld_) startupLists.LoadAtStart();
    library.SourceChanged();
}

void TamboroApp::ShowCatalogueInUse(const std::string& what) {
    window.setToolTip(QString::fromStdString("曲库:" + what));
    queueControl.SetCatalogueName("曲库:" + what);
}

TamboroApp::~TamboroApp() {
    RunCleanup();
}

void TamboroApp::Start(std::function<void()> afterStartUp) {
    // The paint signal and the timer can both fire. Whichever comes first runs the sequence and
    // sets started_, and the later one returns: for example, a paint at 200 ms runs it and the
    // timer at 1000 ms does nothing.
    const auto startOnce = [this, afterStartUp] {
        if (started_ || cleanedUp_) return;
        started_ = true;
        OnMainWindowCreated();
        if (afterStartUp && !cleanedUp_) afterStartUp();
    };
    // Queued, so that the painted window reaches the screen before the start-up sequence runs.
    QObject::connect(&window, &MainWindow::painted, bindings_.get(), startOnce,
                     Qt::QueuedConnection);
    // Both triggers use bindings_ as their context, so RunCleanup's reset cancels whichever has
    // not yet fired.
    QTimer::singleShot(kStartWithoutPaintMs, bindings_.get(), startOnce);
    ShowWithKeyboard(window);
}

void TamboroApp::OnMainWindowCreated() {
    MediaPlayer& player = window.MP3播放器;
    state.playerControls = ObtainControls(player);
    state.playerSettings = ObtainSettings(player);
    state.playerNetwork = ObtainNetwork(player);
    autoAdvance.RestorePlaySettings();
    equaliser.Restore();
    replayGain.Restore();
    scrobbler.Reload();
    notices.songChangesShown = platform.settings.ReadText("Notify") != "假";
    window.ShapeFromBackground();
    // The toolkit's own style already matches the desktop: nothing to switch.
    volume.SetInitialVolume();
    chrome.InstallTrayIcon();
    // Set before the lists load, so a later ReleaseStartupLists or UseCatalogue knows it may load
    // them at once.
    windowCreated_ = true;
    if (!startupListsHeld_) startupLists.LoadAtStart();
}

void TamboroApp::ReleaseStartupLists() {
    if (!startupListsHeld_) return;
    startupListsHeld_ = false;
    if (windowCreated_ && !cleanedUp_) startupLists.LoadAtStart();
    // std::exchange empties the list first, so each held callback runs at most once. cleanedUp_ is
    // checked before each callback, because an earlier one may have ended the program.
    for (const auto& then : std::exchange(heldForCatalogue_, {}))
        if (!cleanedUp_) then();
}

void TamboroApp::RunCleanup() {
    if (cleanedUp_) return;
    cleanedUp_ = true;
    // Every exit path keeps the queue and where the song was, before the player goes.
    queueControl.SaveSession();
    queueControl.Stop();
    volume.Stop();
    // Nothing may run on the released state: no timer tick, no handler, no queued call, and no
    // catalogue answer.
    for (Timer* timer : window.findChildren<Timer*>()) timer->setInterval(0);
    // Destroying the context disconnects every binding and drops its queued calls, including
    // Start's pending triggers.
    bindings_.reset();
    requests.Close();
    catalogue.StopAdding();
    // The state is released only after everything that could still reach it has been stopped.
    ReleaseAppState(state);
    // The engine has been joined: no transfer event can follow the ones dropped here.
    QCoreApplication::removePostedEvents(&downloads);
}

void TamboroApp::EndProgram() {
    // Cleanup comes first; quitLoop expects it to have run already.
    RunCleanup();
    platform.quitLoop();
}
