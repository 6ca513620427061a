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

void IniSettingsStore::WriteText(const std::string& key, const std::string& value) {
    QSettings store = Store();
    store.setValue(QString::fromStdString(key), QString::fromStdString(value));
    store.sync();
}
