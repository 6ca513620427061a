/*
 * Routes the listen rule's events to whichever listening-service senders exist. The constructor
 * hooks the rule's two callbacks to Heard. Reload rebuilds both senders from the stored choice and
 * the keyring, and Heard hands each event to every sender present. Both senders stay null until
 * the first Reload.
 */
#include "scrobble/scrobbler.h"

#include <QDir>

#include "scrobble/lastfm.h"
#include "scrobble/listenbrainz.h"
#include "scrobble/scrobble_choice.h"

QString ScrobbleStateDir() {
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    // An unset, empty or relative XDG_STATE_HOME is ignored; for example, with it unset and home
    // /home/a, the result is /home/a/.local/state/tamboro.
    if (!QDir::isAbsolutePath(base)) base = QDir::homePath() + "/.local/state";
    return base + "/tamboro";
}

Scrobbler::Scrobbler(MediaPlayer& player, std::function<TrackInfo()> track, HttpClient& http,
                     SettingsStore& settings, SecretStore& keyring, Options options)
    : http_(http),
      settings_(settings),
      keyring_(keyring),
      options_(std::move(options)),
      rule_(player, std::move(track), options_.clock) {
    rule_.onNowPlaying = [this](const Listen& listen) { Heard(listen, true); };
    rule_.onListened = [this](const Listen& listen) { Heard(listen, false); };
}

// Both senders are dropped first, so a service that is turned off or has lost its token or key
// stops at once. A service still on gets a new sender on the same queue file.
void Scrobbler::Reload() {
    listenBrainz_.reset();
    lastFm_.reset();
    const ScrobbleChoice choice = ReadScrobbleChoice(settings_);
    // A service sends only with its flag on and a non-empty keyring entry.
    if (choice.listenBrainz)
        if (std::string token = ListenBrainzToken(keyring_, choice); !token.empty())
            listenBrainz_ = std::make_unique<ListenSender>(
                http_, std::make_unique<ListenBrainz>(choice.listenBrainzAddress, token),
                ListenBrainzQueue(), options_.later, options_.waits);
    if (choice.lastFm)
        if (std::string key = LastFmSessionKey(keyring_, choice); !key.empty())
            lastFm_ = std::make_unique<ListenSender>(
                http_,
                std::make_unique<LastFm>(choice.lastFmAddress,
                                         LastFm::Keys{choice.lastFmApiKey, choice.lastFmSecret},
                                         key),
                LastFmQueue(), options_.later, options_.waits);
}

void Scrobbler::Heard(const Listen& listen, bool nowPlaying) {
    // Null senders are skipped; each present sender gets the same listen.
    for (ListenSender* sender : {listenBrainz_.get(), lastFm_.get()}) {
        if (!sender) continue;
        if (nowPlaying)
            sender->NowPlaying(listen);
        else
            sender->Add(listen);
    }
}
