#pragma once

// The real program, offscreen, on a loopback catalogue fixture (already started: give it answers
// with setResponse/route) and the fakes of fakes.h. Tests reach every control through
// window() and drive it as a user would; OnMainWindowCreated is theirs to call. Catalogue
// answers arrive later, on the event loop: drain() waits for them.

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <memory>
#include <optional>

#include "app/tamboro_app.h"
#include "catalogue/http_client.h"
#include "playback/settings_store.h"
#include "support/drain_requests.h"
#include "support/fake_accounts.h"
#include "support/fakes.h"
#include "support/http_fixture.h"

struct AppHarness {
    // Settings go to a private folder, so that tests never see the user's.
    // With `subsonic`, the catalogue is that server (an address that is only a path is one on the
    // fixture); its secret is `subsonicSecret`.
    // `access` is what the catalogue's HTTP client is granted (a pinned certificate, say).
    explicit AppHarness(MediaPlayer* realPlayer = nullptr, Mixer* realMixer = nullptr,
                        std::unique_ptr<TransferEngine> realEngine = nullptr,
                        std::optional<SubsonicAccount> subsonic = std::nullopt,
                        const OriginAccessBook* access = nullptr)
        : http({}, access) {
        qputenv("XDG_CONFIG_HOME", configDir.path().toUtf8());
        // The kept session too: a test never sees the user's, nor another test's.
        qputenv("XDG_STATE_HOME", (configDir.path() + "/state").toUtf8());
        fixture.start();
        if (subsonic && subsonic->address.rfind("http", 0) != 0)
            subsonic->address = fixture.url(subsonic->address);
        auto* engine = realEngine ? realEngine.release() : new FakeTransferEngine;
        fakeEngine = dynamic_cast<FakeTransferEngine*>(engine);
        app = std::make_unique<TamboroApp>(Platform{
            realPlayer ? *realPlayer : player, http, realMixer ? *realMixer : mixer, dialogs,
            opener, random, settings, [engine] { return std::unique_ptr<TransferEngine>(engine); },
            CatalogueEndpoints{fixture.host(), fixture.url("/mp3.htm")},
            [this] { return trayAvailable; }, [this] { ++quits; }, secrets, serverDialogs,
            std::move(subsonic),
            [this](const SubsonicAccount&) {
                ++secretsAsked;
                return subsonicSecret;
            }});
    }

    static bool UseForSettings(const QTemporaryDir& dir) {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
        return true;
    }

    MainWindow& window() { return app->window; }
    // Waits, bounded, until every catalogue request asked for has had its answer applied.
    bool drain() { return DrainRequests(*app); }
    AppState& state() { return app->state; }

    QTemporaryDir configDir;
    // QSettings reads XDG_CONFIG_HOME once a process; every harness points it at its own folder.
    bool settingsInConfigDir = UseForSettings(configDir);
    HttpFixture fixture;
    FakePlayer player;
    CurlHttpClient http;
    FakeMixer mixer;
    FakeDialogs dialogs;
    FakeUrlOpener opener;
    SeededRandom random;
    IniSettingsStore settings;
    MemorySecretStore secrets;
    FakeServerDialogs serverDialogs;
    FakeTransferEngine* fakeEngine = nullptr;  // null when a real engine was given
    bool trayAvailable = true;
    int quits = 0;
    std::optional<SubsonicSecret> subsonicSecret;
    int secretsAsked = 0;
    std::unique_ptr<TamboroApp> app;
};
