/*
 * Picks a file dialog's starting path and remembers, per dialog kind, the folder of the last
 * choice.
 */
#include "shell/dialog_folders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString DialogFolders::StartPath(const CommonDialog& dialog) const {
    const QString name = QString::fromStdString(dialog.fileName);
    if (name.contains('/')) return name;
    // chosen_ is indexed by the dialog's kind and holds two entries.
    QString folder = chosen_[dialog.kind];
    if (folder.isEmpty()) {
        folder = QStandardPaths::writableLocation(dialog.kind == CommonDialog::Open
                                                      ? QStandardPaths::MusicLocation
                                                      : QStandardPaths::DownloadLocation);
        // A missing XDG folder falls back to home.
        if (!QFileInfo(folder).isDir()) folder = QDir::homePath();
    }
    return name.isEmpty() ? folder : QDir(folder).filePath(name);
}

void DialogFolders::Remember(CommonDialog::Kind kind, const QString& chosen) {
    // The folder holding the chosen file is kept, not the file itself.
    chosen_[kind] = QFileInfo(chosen).absolutePath();
}
