/*
 * Opens the INI file lazily, at the first read or write, and only when it is at most
 * kMaxFileBytes. Reads, writes and Ignored all share the one cached handle, which stays null for
 * an oversized file.
 */
#include "playback/settings_store.h"

#include <QFileInfo>

namespace {
// Where QSettings keeps the user's "Zendrik" file ($XDG_CONFIG_HOME/Zendrik.ini); it reads
// nothing until asked.
QString FilePath() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, "Zendrik").fileName();
}
}  // namespace

QSettings* IniSettingsStore::Store() {
    // opened_ makes the size check run once, so an ignored file stays ignored for the process even
    // if it later shrinks.
    if (!opened_) {
        opened_ = true;
        const QString path = FilePath();
        if (QFileInfo(path).size() <= kMaxFileBytes)
            store_ = std::make_unique<QSettings>(path, QSettings::IniFormat);
    }
    return store_.get();
}

std::string IniSettingsStore::ReadText(const std::string& key) {
    QSettings* store = Store();
    return store ? store->value(QString::fromStdString(key)).toString().toStdString() : "";
}

bool IniSettingsStore::WriteText(const std::string& key, const std::string& value) {
    QSettings* store = Store();
    if (!store || !store->isWritable()) return false;
    store->setValue(QString::fromStdString(key), QString::fromStdString(value));
    // sync writes at once, so status() tells whether this value reached the file.
    store->sync();
    return store->status() == QSettings::NoError;
}

std::string IniSettingsStore::Location() const {
    return FilePath().toStdString();
}

bool IniSettingsStore::Ignored() {
    return !Store();
}
