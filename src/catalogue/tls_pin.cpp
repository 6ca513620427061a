#include "catalogue/tls_pin.h"

#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cctype>

namespace {

std::string Normalised(const std::string& hex) {
    std::string out;
    for (const char c : hex)
        if (c != ':') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Takes the place of OpenSSL's chain check: the server's certificate is the pinned one or none.
int VerifyPinned(X509_STORE_CTX* store, void* pin) {
    X509* certificate = X509_STORE_CTX_get0_cert(store);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!certificate || X509_digest(certificate, EVP_sha256(), digest, &length) != 1) return 0;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string seen;
    for (unsigned int i = 0; i < length; ++i) {
        seen += kHex[digest[i] >> 4];
        seen += kHex[digest[i] & 0xF];
    }
    if (seen == Normalised(*static_cast<const std::string*>(pin))) return 1;
    X509_STORE_CTX_set_error(store, X509_V_ERR_CERT_REJECTED);
    return 0;
}

CURLcode InstallVerifier(CURL*, void* sslContext, void* pin) {
    SSL_CTX_set_cert_verify_callback(static_cast<SSL_CTX*>(sslContext), VerifyPinned, pin);
    return CURLE_OK;
}

}  // namespace

bool PinCertificate(void* curlEasy, const std::string& sha256Hex) {
    CURL* easy = static_cast<CURL*>(curlEasy);
    void* pin = const_cast<std::string*>(&sha256Hex);
    // The pin names the server exactly; the names inside a self-made certificate rarely match
    // the address it is reached by.
    return curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, InstallVerifier) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, pin) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L) == CURLE_OK;
}
