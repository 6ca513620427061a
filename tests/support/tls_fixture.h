#pragma once

// An HTTPS server on 127.0.0.1 with a certificate of its own signing, made by the openssl
// command for this fixture alone: no system trust store knows it, so a verifying client refuses
// it unless it pins sha256(). Everything else is HttpFixture's (routes, answers, recorded
// requests); url() starts with "https://".

#include <httplib.h>

#include <QProcess>
#include <QTemporaryDir>
#include <string>

#include "support/http_fixture.h"

// The key and certificate in a temporary folder; `name` (CN and subjectAltName, an IP address or
// a DNS name) is the host it is made for.
class SelfSignedCertificate {
  public:
    explicit SelfSignedCertificate(const QString& name = "IP:127.0.0.1") {
        QProcess::execute(
            "openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                        "-nodes", "-days", "2", "-subj", "/CN=" + name.section(':', 1), "-addext",
                        "subjectAltName=" + name, "-keyout", keyPath().c_str(), "-out",
                        certificatePath().c_str()});
        QProcess fingerprint;
        fingerprint.start("openssl", {"x509", "-in", certificatePath().c_str(), "-noout",
                                      "-fingerprint", "-sha256"});
        fingerprint.waitForFinished(10000);
        // "sha256 Fingerprint=AB:CD:…" → "abcd…"
        const QString line = QString::fromUtf8(fingerprint.readAllStandardOutput()).trimmed();
        sha256_ = line.mid(line.indexOf('=') + 1).remove(':').toLower().toStdString();
    }
    std::string keyPath() const { return dir_.filePath("key.pem").toStdString(); }
    std::string certificatePath() const { return dir_.filePath("cert.pem").toStdString(); }
    // Lower-case hex SHA-256 of the certificate's DER form.
    const std::string& sha256() const { return sha256_; }

  private:
    QTemporaryDir dir_;
    std::string sha256_;
};

class TlsFixture : public SelfSignedCertificate, public HttpFixture {
  public:
    explicit TlsFixture(const QString& name = "IP:127.0.0.1")
        : SelfSignedCertificate(name),
          HttpFixture(
              std::make_unique<httplib::SSLServer>(certificatePath().c_str(), keyPath().c_str()),
              "https") {}
};
