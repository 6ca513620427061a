/*
 * Reads and writes keyring passwords through libsecret's blocking calls, both keyed by the same
 * three string attributes under the one schema built in Schema. Lookup turns a missing item or a
 * failed call into nullopt, and copies the password before freeing it with libsecret's own free.
 * Store returns libsecret's success flag. Any GError is freed and its message dropped.
 */
#include "catalogue/libsecret_store.h"

#include <libsecret/secret.h>

namespace {
// Items stored by secret-tool carry another schema name: match on the attributes alone.
const SecretSchema* Schema() {
    // Built once on first use, and the function-local static makes that thread-safe.
    // Value-initialising with {} zeroes the fourth attribute, which ends the list libsecret reads.
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "org.tamboro.Account";
        s.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        s.attributes[0] = {"application", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"server", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[2] = {"user", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &schema;
}
}  // namespace

std::optional<std::string> LibsecretStore::Lookup(const std::string& server,
                                                  const std::string& user) {
    GError* error = nullptr;
    gchar* found =
        secret_password_lookup_sync(Schema(), nullptr, &error, "application", "tamboro", "server",
                                    server.c_str(), "user", user.c_str(), nullptr);
    if (error) g_error_free(error);
    if (!found) return std::nullopt;
    std::string secret(found);
    secret_password_free(found);
    return secret;
}

bool LibsecretStore::Store(const std::string& server, const std::string& user,
                           const std::string& secret) {
    GError* error = nullptr;
    const gboolean stored = secret_password_store_sync(
        Schema(), SECRET_COLLECTION_DEFAULT, "Tamboro", secret.c_str(), nullptr, &error,
        "application", "tamboro", "server", server.c_str(), "user", user.c_str(), nullptr);
    if (error) g_error_free(error);
    return stored;
}
