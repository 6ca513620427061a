// Program entry: the shared state is set up by the application object, its cleanup runs once
// however the program ends, and the message loop runs until an exit command, the desktop's close
// request or a signal ends it.

#include <QApplication>
#include <QSystemTrayIcon>

#include "catalogue/http_client.h"
#include "download/curl_transfer_engine.h"
#include "playback/lazy_player.h"
#include "playback/settings_store.h"
#include "shell/exit_paths.h"
#include "shell/qt_dialogs.h"
#include "shell/random_source.h"
#include "shell/tamboro_app.h"
#include "sound/pulse_mixer.h"
#include "views/url_opener.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    LazyPlayer player(LazyPlayer::ModuleBesideProgram(), "");
    CurlHttpClient http;
    PulseMixer mixer;
    QtDialogs dialogs;
    DesktopUrlOpener urlOpener;
    ClockSeededRandom random;
    IniSettingsStore settings;
    TamboroApp tamboro(
        Platform{player, http, mixer, dialogs, urlOpener, random, settings,
                 [] { return std::make_unique<CurlTransferEngine>(); }, CatalogueEndpoints{},
                 [] { return QSystemTrayIcon::isSystemTrayAvailable(); },
                 // exit() leaves every running loop, a modal box's included; quit() would first ask
                 // the windows to close, and the main window refuses the desktop's close.
                 [] { QApplication::exit(0); }});
    dialogs.setParent(&tamboro.window);

    const ExitPaths exitPaths([&tamboro] { tamboro.chrome.ExitProgram(); },
                              [&tamboro] { tamboro.RunCleanup(); });
    tamboro.Start();
    return app.exec();
}
