#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "scrobble/listen_rule.h"
#include "scrobble/listen_sender.h"

class HttpClient;
class MediaPlayer;
class SecretStore;
class SettingsStore;

// $XDG_STATE_HOME/tamboro, ~/.local/state/tamboro without it.
QString ScrobbleStateDir();

// Where a Scrobbler keeps its queues, its clocks and its waits; tests put their own in.
struct ScrobblerOptions {
    QString stateDir = ScrobbleStateDir();
    ScrobbleClock clock = {};
    ListenSender::Later later = {};
    SendWaits waits = {};
};

// Tells the listening services that are on what plays and what has been heard, from every
// source the player plays: catalogue rows, the user's files, a Subsonic server, a file given.
// Each service has its queue in a file of the state folder, kept while the service is off.
class Scrobbler {
  public:
    using Options = ScrobblerOptions;

    Scrobbler(MediaPlayer& player, std::function<TrackInfo()> track, HttpClient& http,
              SettingsStore& settings, SecretStore& keyring, Options options = ScrobblerOptions());

    void OnPlayStateChange() { rule_.OnPlayStateChange(); }
    void OnTick() { rule_.Check(); }
    // Reads the choice and the keyring (at start, once the settings are read, and after each
    // change): the services turned on start sending.
    void Reload();

    // Null while the service is off or has no token or session.
    ListenSender* listenBrainz() const { return listenBrainz_.get(); }
    ListenSender* lastFm() const { return lastFm_.get(); }
    // The queue file of each service.
    QString ListenBrainzQueue() const { return options_.stateDir + "/listenbrainz-queue.json"; }
    QString LastFmQueue() const { return options_.stateDir + "/lastfm-queue.json"; }

  private:
    void Heard(const Listen& listen, bool nowPlaying);

    HttpClient& http_;
    SettingsStore& settings_;
    SecretStore& keyring_;
    Options options_;
    ListenRule rule_;
    std::unique_ptr<ListenSender> listenBrainz_, lastFm_;
};
