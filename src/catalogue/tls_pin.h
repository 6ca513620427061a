#pragma once

#include <string>

// What the TLS check of one libcurl handle trusts, and what it was shown.
struct CertificateCheck {
    // Hex SHA-256 over the DER form of the one server certificate taken (any case, colons
    // allowed), whoever signed it and whatever names it holds; empty: the system's authorities.
    // What is pinned is the server's own (leaf) certificate, not its public key, so that it
    // matches the fingerprint the user was shown.
    std::string pinnedSha256;
    // The server's certificate (PEM) as the handshake showed it, and whether it was refused: for
    // the user to decide on, or to keep once its pin took it.
    std::string serverPem;
    bool refused = false;
};

// Makes the TLS check of a libcurl handle `check`; a pin refuses every other certificate, a
// redirect's too. `check` must outlive the handle's transfers. False when libcurl refused.
bool CheckCertificate(void* curlEasy, CertificateCheck& check);

// Lower-case hex SHA-256 of the DER form of the certificate `pem` holds; empty unless `pem` is
// exactly one certificate as this program writes it (nothing before, between or after).
std::string PemSha256(const std::string& pem);

// The host name the certificate `pem` is made for (its first DNS or IP subjectAltName, else its
// common name); empty when it names none.
std::string PemHostName(const std::string& pem);

// A fingerprint as this program writes it: lower-case hex without colons.
std::string PlainSha256(const std::string& hex);
// Whether `a` and `b` name the same fingerprint, in any case, with or without colons.
bool SameSha256(const std::string& a, const std::string& b);
