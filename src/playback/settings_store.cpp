#include "playback/settings_store.h"

#include <QSettings>

namespace {
QSettings Store() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, "Zendrik");
}
}  // namespace

std::string IniSettingsStore::ReadText(const std::string& key) {
    return Store().value(QString::fromStdString(key)).toString().toStdString();
}

bool IniSettingsStore::WriteText(const std::string& key, const std::string& value) {
    QSettings store = Store();
    if (!store.isWritable()) return false;
    store.setValue(QString::fromStdString(key), QString::fromStdString(value));
    store.sync();
    return store.status() == QSettings::NoError;
}

std::string IniSettingsStore::Location() const {
    return Store().fileName().toStdString();
}
