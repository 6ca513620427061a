#pragma once

#include <string>

class SecretStore;
class SettingsStore;

// Which listening services are on and how to reach them, kept in Zendrik.ini; the ListenBrainz
// token and the Last.fm session key are kept in the keyring only.
struct ScrobbleChoice {
    bool listenBrainz = false;
    std::string listenBrainzAddress;
    bool lastFm = false;
    std::string lastFmAddress, lastFmAuthPage;
    std::string lastFmApiKey, lastFmSecret;
    std::string lastFmUser;  // whose session is kept; empty before the first authorisation
};

ScrobbleChoice ReadScrobbleChoice(SettingsStore& settings);
bool WriteScrobbleChoice(SettingsStore& settings, const ScrobbleChoice& choice);

// The keyring's entries: the token under the ListenBrainz address, the session key under the
// Last.fm address and its user.
std::string ListenBrainzToken(SecretStore& keyring, const ScrobbleChoice& choice);
bool KeepListenBrainzToken(SecretStore& keyring, const ScrobbleChoice& choice,
                           const std::string& token);
std::string LastFmSessionKey(SecretStore& keyring, const ScrobbleChoice& choice);
bool KeepLastFmSessionKey(SecretStore& keyring, const ScrobbleChoice& choice,
                          const std::string& key);
