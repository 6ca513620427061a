#include "playback/program_module.h"

#include <QCoreApplication>
#include <QFileInfo>

std::string ProgramModulePath(const char* fileName) {
    const QString programDir = QCoreApplication::applicationDirPath();
    const QString inBuild = programDir + "/" + fileName;
    if (QFileInfo::exists(inBuild)) return inBuild.toStdString();
    return (programDir + "/" TAMBORO_MODULES_FROM_BINDIR "/" + fileName).toStdString();
}
