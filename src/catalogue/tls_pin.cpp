#include "catalogue/tls_pin.h"

#include <curl/curl.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cctype>
#include <memory>

namespace {

using Bio = std::unique_ptr<BIO, decltype(&BIO_free)>;
using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

std::string Sha256Hex(X509* certificate) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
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

// Takes the place of OpenSSL's own chain check, which it runs unless a pin names the server's
// certificate instead; the certificate refused is kept.
int Verify(X509_STORE_CTX* store, void* data) {
    auto* check = static_cast<CertificateCheck*>(data);
    X509* certificate = X509_STORE_CTX_get0_cert(store);
    int ok = 0;
    if (check->pinnedSha256.empty()) {
        ok = X509_verify_cert(store) == 1;
    } else {
        ok = SameSha256(Sha256Hex(certificate), check->pinnedSha256);
        if (!ok) X509_STORE_CTX_set_error(store, X509_V_ERR_CERT_REJECTED);
    }
    if (!ok && certificate) check->refusedPem = PemOf(certificate);
    return ok;
}

CURLcode InstallVerifier(CURL*, void* sslContext, void* check) {
    SSL_CTX_set_cert_verify_callback(static_cast<SSL_CTX*>(sslContext), Verify, check);
    return CURLE_OK;
}

}  // namespace

bool CheckCertificate(void* curlEasy, CertificateCheck& check) {
    CURL* easy = static_cast<CURL*>(curlEasy);
    const bool pinned = !check.pinnedSha256.empty();
    // The pin names the server exactly; the names inside a self-made certificate rarely match
    // the address it is reached by.
    return curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, InstallVerifier) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, &check) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, pinned ? 0L : 2L) == CURLE_OK;
}

std::string PemSha256(const std::string& pem) {
    Bio in(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
    if (!in) return {};
    const Certificate certificate(PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr),
                                  X509_free);
    // Written again, it must give the same bytes: no second certificate rides along.
    if (!certificate || PemOf(certificate.get()) != pem) return {};
    return Sha256Hex(certificate.get());
}

std::string PlainSha256(const std::string& hex) {
    std::string out;
    for (const char c : hex)
        if (c != ':') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool SameSha256(const std::string& a, const std::string& b) {
    return !a.empty() && PlainSha256(a) == PlainSha256(b);
}
