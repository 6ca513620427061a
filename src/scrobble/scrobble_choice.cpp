/*
 * Loads and saves which scrobbling services are on and where they are, and keeps their secrets in
 * a keyring. Plain choices go to the settings store under fixed keys; the ListenBrainz token and
 * the Last.fm session key go to the SecretStore, filed under the service's address and an account
 * name.
 */
#include "scrobble/scrobble_choice.h"

#include "catalogue/secret_store.h"
#include "playback/settings_store.h"
#include "scrobble/lastfm.h"
#include "scrobble/listenbrainz.h"

namespace {
constexpr const char* kListenBrainz = "Scrobble/listenBrainz";
constexpr const char* kListenBrainzAddress = "Scrobble/listenBrainzAddress";
constexpr const char* kLastFm = "Scrobble/lastFm";
constexpr const char* kLastFmAddress = "Scrobble/lastFmAddress";
constexpr const char* kLastFmAuthPage = "Scrobble/lastFmAuthPage";
constexpr const char* kLastFmApiKey = "Scrobble/lastFmApiKey";
constexpr const char* kLastFmSecret = "Scrobble/lastFmSecret";
constexpr const char* kLastFmUser = "Scrobble/lastFmUser";
// One fixed account name, so one ListenBrainz token is kept for each service address.
constexpr const char* kTokenUser = "token";

// Falls back to the built-in value when the setting is empty or missing, e.g. no saved address
// gives the public service's address.
std::string Or(std::string text, const char* otherwise) {
    return text.empty() ? otherwise : text;
}
}  // namespace

ScrobbleChoice ReadScrobbleChoice(SettingsStore& settings) {
    // A service is on only when its setting holds the exact marker text written below; any other
    // text, or none, reads as off.
    return {settings.ReadText(kListenBrainz) == "真",
            Or(settings.ReadText(kListenBrainzAddress), ListenBrainz::kAddress),
            settings.ReadText(kLastFm) == "真",
            Or(settings.ReadText(kLastFmAddress), LastFm::kAddress),
            Or(settings.ReadText(kLastFmAuthPage), LastFm::kAuthPage),
            settings.ReadText(kLastFmApiKey),
            settings.ReadText(kLastFmSecret),
            settings.ReadText(kLastFmUser)};
}

bool WriteScrobbleChoice(SettingsStore& settings, const ScrobbleChoice& choice) {
    // The writes stop at the first failure, leaving the later keys with their old values.
    return settings.WriteText(kListenBrainz, choice.listenBrainz ? "真" : "假") &&
           settings.WriteText(kListenBrainzAddress, choice.listenBrainzAddress) &&
           settings.WriteText(kLastFm, choice.lastFm ? "真" : "假") &&
           settings.WriteText(kLastFmAddress, choice.lastFmAddress) &&
           settings.WriteText(kLastFmAuthPage, choice.lastFmAuthPage) &&
           settings.WriteText(kLastFmApiKey, choice.lastFmApiKey) &&
           settings.WriteText(kLastFmSecret, choice.lastFmSecret) &&
           settings.WriteText(kLastFmUser, choice.lastFmUser);
}

std::string ListenBrainzToken(SecretStore& keyring, const ScrobbleChoice& choice) {
    return keyring.Lookup(choice.listenBrainzAddress, kTokenUser).value_or("");
}

bool KeepListenBrainzToken(SecretStore& keyring, const ScrobbleChoice& choice,
                           const std::string& token) {
    return keyring.Store(choice.listenBrainzAddress, kTokenUser, token);
}

std::string LastFmSessionKey(SecretStore& keyring, const ScrobbleChoice& choice) {
    // Without a user name there is no account to look up, so the key is empty.
    if (choice.lastFmUser.empty()) return {};
    return keyring.Lookup(choice.lastFmAddress, choice.lastFmUser).value_or("");
}

bool KeepLastFmSessionKey(SecretStore& keyring, const ScrobbleChoice& choice,
                          const std::string& key) {
    // The key is filed under the choice's user name, which must therefore be set before it is
    // stored.
    return keyring.Store(choice.lastFmAddress, choice.lastFmUser, key);
}
