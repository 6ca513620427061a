#pragma once

class QObject;

// Loads Qt's own Simplified Chinese texts (stock buttons, file dialog columns and the like), so
// that the toolkit's dialogs speak the window's language whatever the locale. The translator is
// owned by `owner`; false when Qt's translations are not installed.
bool InstallQtChineseTexts(QObject* owner);
