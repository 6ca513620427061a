#pragma once

#include "catalogue/secret_store.h"

// The Secret Service of the session bus (GNOME Keyring, KWallet, KeePassXC), through libsecret.
// Items carry the attributes application=tamboro, server=<address>, user=<user>, so that
//   secret-tool store --label=Tamboro application tamboro server URL user NAME
// sets a secret the program finds. Calls block until the service answers (or unlocks).
class LibsecretStore : public SecretStore {
  public:
    std::optional<std::string> Lookup(const std::string& server, const std::string& user) override;
    bool Store(const std::string& server, const std::string& user,
               const std::string& secret) override;
};
