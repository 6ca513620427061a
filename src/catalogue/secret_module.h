#pragma once

class SecretStore;

// The entry point of the keyring module, the shared library that holds libsecret (and GIO behind
// it), so that the program maps them only when a server's secret is first looked up or kept.

// Creates the module's keyring store; the caller owns it.
using CreateSecretStoreFunction = SecretStore* (*)();
inline constexpr char kCreateSecretStoreSymbol[] = "TamboroCreateSecretStore";
