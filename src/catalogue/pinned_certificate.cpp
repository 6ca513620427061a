/*
 * Keeps one trusted certificate as a PEM file beside the settings file, named from its pin, and
 * reads it back for the player. Both ways check the PEM against the pin with PemSha256 and
 * SameSha256, so a file that was changed on disk is not handed out. Writing replaces the file as a
 * whole, then deletes every other kept .pem file.
 */
#include "catalogue/pinned_certificate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "catalogue/tls_pin.h"
#include "playback/settings_store.h"

namespace {

QDir Folder(const SettingsStore& settings) {
    return QDir(QFileInfo(QString::fromStdString(settings.Location()))
                    .dir()
                    .filePath("tamboro/certificates"));
}

QString FileName(const std::string& sha256) {
    return QString::fromStdString(PlainSha256(sha256)) + ".pem";
}

}  // namespace

bool KeepPinnedCertificate(const SettingsStore& settings, const std::string& sha256,
                           const std::string& pem) {
    if (!SameSha256(PemSha256(pem), sha256)) return false;
    QDir folder = Folder(settings);
    if (!folder.mkpath(".")) return false;
    // QSaveFile writes to a temporary file and replaces the target only at commit, so a failed
    // write leaves any earlier file whole.
    QSaveFile file(folder.filePath(FileName(sha256)));
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(pem.data(), static_cast<qint64>(pem.size())) != qint64(pem.size()) ||
        !file.commit())
        return false;
    // One server is chosen at a time: the certificates trusted before are no longer needed.
    for (const QString& name : folder.entryList({"*.pem"}, QDir::Files))
        if (name != FileName(sha256)) folder.remove(name);
    return true;
}

PinnedCertificate ReadPinnedCertificate(const SettingsStore& settings, const std::string& sha256) {
    // With no pin set, no file is looked for and both fields stay empty.
    if (sha256.empty()) return {};
    QFile file(Folder(settings).filePath(FileName(sha256)));
    // A certificate is a few kilobytes; anything much larger is not one.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * 1024) return {};
    const std::string pem = file.readAll().toStdString();
    if (!SameSha256(PemSha256(pem), sha256)) return {};
    return {file.fileName().toStdString(), PemHostName(pem)};
}
