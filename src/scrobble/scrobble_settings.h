#pragma once

#include <QObject>
#include <optional>
#include <string>

#include "ui/scrobble_dialogs.h"

class Dialogs;
class HttpClient;
class Scrobbler;
class SecretStore;
class SettingsStore;
class UrlOpener;

// 收听记录 of the main menu: which listening services are on, the ListenBrainz token and the
// Last.fm authorisation (a token from auth.getToken, the user lets the program in on Last.fm's
// page in the browser, then auth.getSession gives the session key). The token and the session
// key go to the keyring, the rest to Zendrik.ini; the scrobbler then reads them again.
class ScrobbleSettings : public QObject {
    Q_OBJECT
  public:
    struct Parts {
        Scrobbler& scrobbler;
        SettingsStore& settings;
        SecretStore& keyring;
        HttpClient& http;
        UrlOpener& urlOpener;
        ScrobbleDialogs& scrobbleDialogs;
        Dialogs& dialogs;
    };
    explicit ScrobbleSettings(Parts parts) : parts_(parts) {}

    void OpenScrobbleSettings();

  private:
    void BeginAuthorization(const ScrobbleForm& form, const ScrobbleDialogs::Done& done);
    void FinishAuthorization(const ScrobbleDialogs::Done& done);
    std::string Queues() const;

    Parts parts_;
    // The key, secret and token of the authorisation under way.
    std::optional<ScrobbleForm> authorizing_;
    std::string token_;
};
