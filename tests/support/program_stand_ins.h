#pragma once

// The stand-ins a test wires the real program with where nothing real can or need run here: the
// modal dialogs, the random source, the mixer, the keyring and the server dialogs; the settings
// are the INI store main() makes. The player, the HTTP client, the URL opener and the transfer
// engine are each test's own choice. A test's program derives from it, so that the stand-ins are
// made before the program and go after it.

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "app/tamboro_app.h"
#include "playback/settings_store.h"
#include "support/fake_accounts.h"
#include "support/fakes.h"
#include "ui/result_list.h"

struct StandIns {
    Platform Wire(MediaPlayer& player, HttpClient& http, UrlOpener& opener,
                  std::function<std::unique_ptr<TransferEngine>()> makeEngine,
                  CatalogueEndpoints endpoints = {}) {
        return Platform{player,
                        http,
                        mixer,
                        dialogs,
                        opener,
                        random,
                        settings,
                        std::move(makeEngine),
                        std::move(endpoints),
                        [] { return true; },
                        [] {},
                        secrets,
                        serverDialogs};
    }

    FakeMixer mixer;
    FakeDialogs dialogs;
    SeededRandom random;
    IniSettingsStore settings;
    MemorySecretStore secrets;
    FakeServerDialogs serverDialogs;
};

// The titles a list shows, each once.
inline std::set<std::string> ListedTitles(const ResultList& list) {
    std::set<std::string> out;
    for (int r = 0; r < list.rowCount(); ++r) out.insert(list.cellText(r, 2));
    return out;
}
