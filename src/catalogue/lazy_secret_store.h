#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "catalogue/secret_store.h"

// The desktop's keyring, through the keyring module loaded at the first lookup or store: a program
// that never needs a server's secret never maps libsecret and GIO. Where the module cannot be
// loaded, no keyring answers.
class LazySecretStore : public SecretStore {
  public:
    explicit LazySecretStore(std::string modulePath);
    ~LazySecretStore() override;
    LazySecretStore(const LazySecretStore&) = delete;
    LazySecretStore& operator=(const LazySecretStore&) = delete;

    // Where the program's own keyring module is.
    static std::string ProgramModulePath();

    std::optional<std::string> Lookup(const std::string& server, const std::string& user) override;
    bool Store(const std::string& server, const std::string& user,
               const std::string& secret) override;

  private:
    // The module's store, or null when it cannot be loaded; loaded once, from any thread.
    SecretStore* Loaded();

    std::string modulePath_;
    std::once_flag loadOnce_;
    std::unique_ptr<SecretStore> store_;
};
