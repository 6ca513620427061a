#pragma once

#include <optional>
#include <string>

// Where the passwords and API keys of servers are kept: the desktop's keyring. A secret is found
// by the server's address and the user, never written to a file of the program's own.
class SecretStore {
  public:
    virtual ~SecretStore() = default;
    // The secret kept for `user` at `server`; nullopt when there is none or no keyring answers.
    virtual std::optional<std::string> Lookup(const std::string& server,
                                              const std::string& user) = 0;
    // Keeps `secret` for `user` at `server`; false when no keyring took it.
    virtual bool Store(const std::string& server, const std::string& user,
                       const std::string& secret) = 0;
};
