/*
 * Lookup and Store both go through Loaded, which loads the module once under a std::once_flag,
 * finds its create function by name and keeps the store it makes. If the module cannot be loaded,
 * a warning is logged and the store stays null. Every later call then answers nullopt or false,
 * and the load is not tried again.
 */
#include "catalogue/lazy_secret_store.h"

#include <QtDebug>
#include <utility>

#include "catalogue/secret_module.h"
#include "playback/program_module.h"

LazySecretStore::LazySecretStore(std::string modulePath) : modulePath_(std::move(modulePath)) {}

LazySecretStore::~LazySecretStore() = default;

// The leading :: calls the global ProgramModulePath with the build-time module name, not this
// static member of the same name.
std::string LazySecretStore::ProgramModulePath() {
    return ::ProgramModulePath(TAMBORO_SECRETS_MODULE);
}

SecretStore* LazySecretStore::Loaded() {
    std::call_once(loadOnce_, [this] {
        std::string error;
        const auto create = reinterpret_cast<CreateSecretStoreFunction>(
            ProgramModuleSymbol(modulePath_, kCreateSecretStoreSymbol, error));
        if (create)
            store_.reset(create());
        else
            qWarning("keyring module not loaded: %s", error.c_str());
    });
    return store_.get();
}

std::optional<std::string> LazySecretStore::Lookup(const std::string& server,
                                                   const std::string& user) {
    SecretStore* store = Loaded();
    return store ? store->Lookup(server, user) : std::nullopt;
}

bool LazySecretStore::Store(const std::string& server, const std::string& user,
                            const std::string& secret) {
    SecretStore* store = Loaded();
    return store && store->Store(server, user, secret);
}
