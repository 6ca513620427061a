// The keyring module: the libsecret store behind the entry point the program looks up when it
// first needs a server's secret.

#include <QtGlobal>
#include <type_traits>

#include "catalogue/libsecret_store.h"
#include "catalogue/secret_module.h"

extern "C" Q_DECL_EXPORT SecretStore* TamboroCreateSecretStore() {
    return new LibsecretStore;
}

static_assert(std::is_same_v<decltype(&TamboroCreateSecretStore), CreateSecretStoreFunction>);
