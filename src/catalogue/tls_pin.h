#pragma once

#include <string>

// Makes the TLS of a libcurl handle accept exactly one certificate: the one whose SHA-256 over
// its DER form is `sha256Hex` (hex, any case, colons allowed), whoever signed it and whatever
// names it holds; every other certificate is refused, a redirect's too. What is pinned is the
// server's own (leaf) certificate, not its public key, so that it matches the fingerprint the
// user was shown. `sha256Hex` must outlive the handle's transfers. False when libcurl refused.
bool PinCertificate(void* curlEasy, const std::string& sha256Hex);
