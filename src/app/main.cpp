// Program entry: the shared state is set up by the application object, its cleanup runs once
// however the program ends, and the message loop runs until an exit command, the desktop's close
// request or a signal ends it.

#include <QApplication>
#include <QDBusConnection>
#include <QSystemTrayIcon>
#include <cstdio>

#include "app/app_icon.h"
#include "app/bundled_catalogue.h"
#include "app/catalogue_choice.h"
#include "app/command_line.h"
#include "app/exit_paths.h"
#include "app/mpris_service.h"
#include "app/qt_translations.h"
#include "app/single_instance.h"
#include "app/tamboro_app.h"
#include "catalogue/http_client.h"
#include "catalogue/lazy_secret_store.h"
#include "download/curl_transfer_engine.h"
#include "playback/lazy_player.h"
#include "playback/settings_store.h"
#include "sound/pulse_mixer.h"
#include "state/origin_access_book.h"
#include "state/random_source.h"
#include "ui/qt_dialogs.h"
#include "ui/qt_server_dialogs.h"
#include "views/private_copy_opener.h"
#include "views/url_opener.h"

int main(int argc, char** argv) {
    // The arguments are read before the window system is opened, so that --help and --version
    // work without a display.
    CommandLine line;
    QStringList given;  // the addresses, marked when they only join the queue
    {
        QCoreApplication reader(argc, argv);
        QCoreApplication::setApplicationName("tamboro");
        QCoreApplication::setApplicationVersion(TAMBORO_VERSION);
        QByteArrayList arguments;
        for (int i = 0; i < argc; ++i) arguments << QByteArray(argv[i]);
        line = ReadCommandLine(arguments, qEnvironmentVariable("TAMBORO_CATALOGUE"));
        if (!line.error.isEmpty()) {
            std::fprintf(stderr, "tamboro: %s\n", qUtf8Printable(line.error));
            return 2;
        }
        // A later start hands over before the window system is opened: the running window comes
        // back sooner.
        given = line.addresses;
        if (line.enqueue) given.prepend(kEnqueueMark);
        if (SingleInstance().HandOver(given)) return 0;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName("tamboro");
    QApplication::setWindowIcon(TamboroIcon());
    QApplication::setQuitOnLastWindowClosed(false);
    InstallQtChineseTexts(&app);
    SingleInstance instance;

    // The secret of the bundled catalogue, once it runs, for all three HTTP clients.
    OriginAccessBook access;
    LazyPlayer player(LazyPlayer::ProgramModulePath(), "");
    player.SetOriginAccess(&access);
    CurlHttpClient http({}, &access);
    PulseMixer mixer;
    QtDialogs dialogs;
    DesktopUrlOpener desktopOpener;
    PrivateCopyOpener urlOpener(desktopOpener, http, access);
    ClockSeededRandom random;
    IniSettingsStore settings;
    LazySecretStore secrets(LazySecretStore::ProgramModulePath());
    QtServerDialogs serverDialogs;
    TamboroApp tamboro(Platform{
        player, http, mixer, dialogs, urlOpener, random, settings,
        [&access] { return std::make_unique<CurlTransferEngine>(CurlTransferLimits{}, &access); },
        line.endpoints, [] { return QSystemTrayIcon::isSystemTrayAvailable(); },
        // exit() leaves every running loop, a modal box's included; quit() would first ask
        // the windows to close, and the main window refuses the desktop's close.
        [] { QApplication::exit(0); }, secrets, serverDialogs});
    dialogs.setParent(&tamboro.window);
    serverDialogs.setParent(&tamboro.window);

    BundledCatalogue bundled(tamboro, access, BundledService::ProgramPath());
    CatalogueChoice catalogueChoice(tamboro, access, bundled);
    catalogueChoice.Begin(line);

    const ExitPaths exitPaths([&tamboro] { tamboro.chrome.ExitProgram(); },
                              [&tamboro, &bundled] {
                                  tamboro.RunCleanup();
                                  bundled.Stop();
                              });
    MprisService mpris(tamboro);
    const auto takeHandOver = [&tamboro](const QStringList& addresses) {
        tamboro.chrome.BringToFront();
        tamboro.PlayGivenAddresses(addresses);
    };
    QObject::connect(&instance, &SingleInstance::handedOver, &tamboro.window, takeHandOver);
    QObject::connect(&mpris, &MprisService::handedOver, &tamboro.window, takeHandOver);
    // Requests from outside are taken once the start-up sequence has set up the player's parts.
    tamboro.Start([&] {
        // Both are optional: without a session bus or socket the program runs alone, silently.
        mpris.Register(QDBusConnection::sessionBus());
        instance.Listen();
        // Given files play instead of the song kept; queued ones join the kept queue.
        tamboro.ResumeSession(line.addresses.isEmpty() || line.enqueue);
        tamboro.PlayGivenAddresses(given);
    });
    return app.exec();
}
