/*
 * Builds module paths from the executable's folder and resolves an entry point through QLibrary,
 * returning the loader's error text when the module or symbol cannot be found.
 */
#include "playback/program_module.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>

std::string ProgramModulePath(const char* fileName) {
    const QString programDir = QCoreApplication::applicationDirPath();
    const QString inBuild = programDir + "/" + fileName;
    // A copy beside the executable wins; otherwise the installed path is returned without checking
    // it.
    if (QFileInfo::exists(inBuild)) return inBuild.toStdString();
    return (programDir + "/" TAMBORO_MODULES_FROM_BINDIR "/" + fileName).toStdString();
}

void* ProgramModuleSymbol(const std::string& path, const char* symbol, std::string& error) {
    QLibrary module(QString::fromStdString(path));
    void* found = reinterpret_cast<void*>(module.resolve(symbol));
    if (!found) error = module.errorString().toStdString();
    return found;
}
