/*
 * Installs Qt's Simplified Chinese translator with `owner` as its parent.
 */
#include "shell/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

bool InstallQtChineseTexts(QObject* owner) {
    auto* translator = new QTranslator(owner);
    if (!translator->load("qt_zh_CN", QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        // Deleted at once on failure, so owner never holds an unused translator.
        delete translator;
        return false;
    }
    return true;
}
