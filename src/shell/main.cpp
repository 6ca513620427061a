// Program entry: the shared state is set up by the application object, its cleanup runs once
// however the program ends, and the message loop runs until an exit command or a signal ends it.

#include <sys/socket.h>
#include <unistd.h>
#include <QApplication>
#include <QDBusConnection>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QUrl>
#include <csignal>
#include <cstdio>

#include "catalogue/http_client.h"
#include "download/curl_transfer_engine.h"
#include "playback/mpv_player.h"
#include "playback/settings_store.h"
#include "shell/app_icon.h"
#include "shell/command_line.h"
#include "shell/mpris_service.h"
#include "shell/qt_dialogs.h"
#include "shell/qt_translations.h"
#include "shell/random_source.h"
#include "shell/single_instance.h"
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
    // The arguments are read before the window system is opened, so that --help and --version
    // work without a display.
    CommandLine line;
    {
        QCoreApplication reader(argc, argv);
        QCoreApplication::setApplicationName("tamboro");
        QCoreApplication::setApplicationVersion(TAMBORO_VERSION);
        line = ReadCommandLine(QCoreApplication::arguments(),
                               qEnvironmentVariable("TAMBORO_CATALOGUE"));
    }
    if (!line.error.isEmpty()) {
        std::fprintf(stderr, "tamboro: %s\n", qUtf8Printable(line.error));
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName("tamboro");
    QApplication::setWindowIcon(TamboroIcon());
    QApplication::setQuitOnLastWindowClosed(false);
    InstallQtChineseTexts(&app);
    SingleInstance instance;
    if (instance.HandOver(line.addresses)) return 0;
    EndLoopOnSignals(app);

    MpvPlayer player("");
    CurlHttpClient http;
    PulseMixer mixer;
    QtDialogs dialogs;
    DesktopUrlOpener urlOpener;
    ClockSeededRandom random;
    IniSettingsStore settings;
    TamboroApp tamboro(Platform{
        player, http, mixer, dialogs, urlOpener, random, settings,
        [] { return std::make_unique<CurlTransferEngine>(); }, line.endpoints,
        [] { return QSystemTrayIcon::isSystemTrayAvailable(); }, [] { QApplication::quit(); }});
    dialogs.setParent(&tamboro.window);

    // Both are optional: without a session bus or socket the program runs alone, silently.
    MprisService mpris(tamboro);
    mpris.Register(QDBusConnection::sessionBus());
    instance.Listen();
    QObject::connect(&instance, &SingleInstance::handedOver, &tamboro.window,
                     [&tamboro](const QStringList& addresses) {
                         tamboro.chrome.BringToFront();
                         if (!addresses.isEmpty()) tamboro.transport.PlayUri(QUrl(addresses[0]));
                     });

    tamboro.OnMainWindowCreated();
    tamboro.window.show();
    if (!line.addresses.isEmpty()) tamboro.transport.PlayUri(QUrl(line.addresses[0]));
    return app.exec();
}
