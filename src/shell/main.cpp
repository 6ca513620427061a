// Program entry: the shared state is set up by the application object, its cleanup runs once
// however the program ends, and the message loop runs until an exit command or a signal ends it.

#include <sys/socket.h>
#include <unistd.h>
#include <QApplication>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <csignal>

#include "catalogue/http_client.h"
#include "download/curl_transfer_engine.h"
#include "playback/lazy_player.h"
#include "playback/settings_store.h"
#include "shell/qt_dialogs.h"
#include "shell/random_source.h"
#include "shell/tamboro_app.h"
#include "sound/pulse_mixer.h"
#include "views/url_opener.h"

namespace {

int signalPipe[2];

void OnTerminationSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto n = write(signalPipe[1], &byte, 1);
}

// SIGTERM and SIGINT end the message loop like an exit command, so the cleanup still runs.
void EndLoopOnSignals(QApplication& app) {
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QApplication::quit(); });
    std::signal(SIGTERM, OnTerminationSignal);
    std::signal(SIGINT, OnTerminationSignal);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    EndLoopOnSignals(app);

    LazyPlayer player(LazyPlayer::ModuleBesideProgram(), "");
    CurlHttpClient http;
    PulseMixer mixer;
    QtDialogs dialogs;
    DesktopUrlOpener urlOpener;
    ClockSeededRandom random;
    IniSettingsStore settings;
    TamboroApp tamboro(Platform{
        player, http, mixer, dialogs, urlOpener, random, settings,
        [] { return std::make_unique<CurlTransferEngine>(); }, CatalogueEndpoints{},
        [] { return QSystemTrayIcon::isSystemTrayAvailable(); }, [] { QApplication::quit(); }});
    dialogs.setParent(&tamboro.window);

    tamboro.OnMainWindowCreated();
    tamboro.window.show();
    return app.exec();
}
