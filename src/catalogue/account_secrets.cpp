/*
 * Supplies Subsonic account secrets. The keyring is tried first, then an in-memory map of what the
 * user gave during this run, and the user is asked at most once per address and user. Keep stores
 * to the keyring or, failing that, to the map. Forget drops the run's entry so that the next fill
 * asks again.
 */
#include "catalogue/account_secrets.h"

#include "catalogue/secret_store.h"
#include "catalogue/server_choice.h"
#include "ui/server_dialogs.h"

bool AccountSecrets::FillSecret(SubsonicAccount& account) {
    const auto key = std::make_pair(account.address, account.user);
    std::optional<std::string> secret = Known(account.address, account.user);
    // A cancelled prompt is stored as nullopt, so count still finds the key and the user is not
    // asked a second time.
    if (!secret && !givenThisRun_.count(key)) {
        secret = dialogs_.AskSecret(account.address, account.user);
        givenThisRun_[key] = secret;
    }
    if (!secret) return false;
    const auto choice = ReadServerChoice(settings_);
    // The secret goes to apiKey only when the saved server choice matches both address and user
    // and is marked as an API key.
    const bool apiKey = choice && choice->address == account.address &&
                        choice->user == account.user && choice->apiKey;
    (apiKey ? account.apiKey : account.password) = *secret;
    return true;
}

std::optional<std::string> AccountSecrets::Known(const std::string& address,
                                                 const std::string& user) {
    // A keyring entry wins over anything given in this run.
    if (auto secret = keyring_.Lookup(address, user)) return secret;
    const auto given = givenThisRun_.find({address, user});
    return given == givenThisRun_.end() ? std::nullopt : given->second;
}

bool AccountSecrets::Keep(const std::string& address, const std::string& user,
                          const std::string& secret) {
    if (keyring_.Store(address, user, secret)) {
        // Once the keyring holds the secret, the memory copy is dropped.
        givenThisRun_.erase({address, user});
        return true;
    }
    givenThisRun_[{address, user}] = secret;
    return false;
}

void AccountSecrets::Forget(const std::string& address, const std::string& user) {
    // This also clears a cancelled-prompt marker, so the user is asked again.
    givenThisRun_.erase({address, user});
}
