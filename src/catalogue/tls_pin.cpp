/*
 * Certificate pinning for libcurl transfers over OpenSSL. CheckCertificate hooks the handle's SSL
 * context so that Verify either runs OpenSSL's normal chain check or compares the leaf's SHA-256
 * with the pin. In both cases Verify records the certificate shown in the CertificateCheck the
 * handle shares. The PEM helpers take a fingerprint and a host name from a certificate kept as
 * PEM.
 */
#include "catalogue/tls_pin.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace {

using Bio = std::unique_ptr<BIO, decltype(&BIO_free)>;
using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

std::string Sha256Hex(X509* certificate) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Empty on a null certificate or a failed digest; otherwise 64 lower-case hex digits for
    // SHA-256.
    if (!certificate || X509_digest(certificate, EVP_sha256(), digest, &length) != 1) return {};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 0xF];
    }
    return hex;
}

std::string PemOf(X509* certificate) {
    Bio out(BIO_new(BIO_s_mem()), BIO_free);
    if (!out || PEM_write_bio_X509(out.get(), certificate) != 1) return {};
    char* data = nullptr;
    const long size = BIO_get_mem_data(out.get(), &data);
    return size > 0 ? std::string(data, static_cast<size_t>(size)) : std::string();
}

Certificate ReadPem(const std::string& pem) {
    // The memory BIO reads `pem` in place, and only the first certificate in it is parsed.
    Bio in(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
    return Certificate(in ? PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr) : nullptr,
                       X509_free);
}

// Takes the place of OpenSSL's own chain check, which it runs unless a pin names the server's
// certificate instead; the certificate shown is kept.
int Verify(X509_STORE_CTX* store, void* data) {
    auto* check = static_cast<CertificateCheck*>(data);
    X509* certificate = X509_STORE_CTX_get0_cert(store);
    int ok = 0;
    if (check->pinnedSha256.empty()) {
        // With no pin, OpenSSL's own chain and validity check decides, as if no callback were set.
        ok = X509_verify_cert(store) == 1;
    } else {
        // With a pin, only the leaf's fingerprint counts and the chain is not checked at all; a
        // mismatch is reported as a rejected certificate.
        ok = SameSha256(Sha256Hex(certificate), check->pinnedSha256);
        if (!ok) X509_STORE_CTX_set_error(store, X509_V_ERR_CERT_REJECTED);
    }
    // Kept whether the certificate is accepted or refused, so a refused one can be offered to the
    // user.
    if (certificate) check->serverPem = PemOf(certificate);
    check->refused = !ok;
    return ok;
}

CURLcode InstallVerifier(CURL*, void* sslContext, void* check) {
    // libcurl calls this with the handle's SSL_CTX before connecting, so each handshake of the
    // handle goes through Verify.
    SSL_CTX_set_cert_verify_callback(static_cast<SSL_CTX*>(sslContext), Verify, check);
    return CURLE_OK;
}

}  // namespace

bool CheckCertificate(void* curlEasy, CertificateCheck& check) {
    CURL* easy = static_cast<CURL*>(curlEasy);
    // Peer verification stays on so that Verify's verdict decides; host checking is full (2)
    // without a pin and off with one. The options are set in order, and the first refusal stops
    // the rest.
    const bool pinned = !check.pinnedSha256.empty();
    // The pin names the server exactly; the names inside a self-made certificate rarely match
    // the address it is reached by.
    return curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, InstallVerifier) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, &check) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, pinned ? 0L : 2L) == CURLE_OK;
}

std::string PemSha256(const std::string& pem) {
    const Certificate certificate = ReadPem(pem);
    // Written again, it must give the same bytes: no second certificate rides along.
    if (!certificate || PemOf(certificate.get()) != pem) return {};
    return Sha256Hex(certificate.get());
}

std::string PemHostName(const std::string& pem) {
    const Certificate certificate = ReadPem(pem);
    if (!certificate) return {};
    std::string name;
    using Names = std::unique_ptr<GENERAL_NAMES, decltype(&GENERAL_NAMES_free)>;
    const Names names(static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(
                          certificate.get(), NID_subject_alt_name, nullptr, nullptr)),
                      GENERAL_NAMES_free);
    // The first DNS or IP entry ends the loop; an empty DNS entry leaves `name` empty, so the
    // search goes on.
    for (int i = 0; names && name.empty() && i < sk_GENERAL_NAME_num(names.get()); ++i) {
        const GENERAL_NAME* entry = sk_GENERAL_NAME_value(names.get(), i);
        if (entry->type == GEN_DNS) {
            const ASN1_STRING* dns = entry->d.dNSName;
            name.assign(reinterpret_cast<const char*>(ASN1_STRING_get0_data(dns)),
                        static_cast<size_t>(ASN1_STRING_length(dns)));
        } else if (entry->type == GEN_IPADD) {
            const int length = ASN1_STRING_length(entry->d.ip);
            char text[INET6_ADDRSTRLEN] = {};
            // Only 4-byte (IPv4) and 16-byte (IPv6) addresses are written as text; any other
            // length is skipped.
            if ((length == 4 || length == 16) &&
                inet_ntop(length == 4 ? AF_INET : AF_INET6, ASN1_STRING_get0_data(entry->d.ip),
                          text, sizeof text))
                name = text;
        }
    }
    char common[256] = {};
    if (name.empty() && X509_NAME_get_text_by_NID(X509_get_subject_name(certificate.get()),
                                                  NID_commonName, common, sizeof common) > 0)
        name = common;
    // Only a plain host name or address: it goes into the player's option list, and a wildcard
    // names no host to check against.
    const bool plain = std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':';
    });
    // A wildcard such as "*.example" fails the test; an empty name passes it and is returned empty
    // anyway.
    return plain ? name : std::string();
}

std::string PlainSha256(const std::string& hex) {
    std::string out;
    for (const char c : hex)
        if (c != ':') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool SameSha256(const std::string& a, const std::string& b) {
    // An empty `a`, such as a failed digest, never matches, not even an empty pin.
    return !a.empty() && PlainSha256(a) == PlainSha256(b);
}
