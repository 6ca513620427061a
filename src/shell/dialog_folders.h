#pragma once

#include <QString>

#include "shell/dialogs.h"

// Where a file dialog starts: the folder the user last chose with a dialog of the same kind in
// this session, else the music folder for opening and the downloads folder for saving (the XDG
// user folders), else the home folder.
class DialogFolders {
  public:
    // The dialog's own file name is kept: a bare name is placed in the start folder, a path
    // (a choice made earlier) is used as it is.
    QString StartPath(const CommonDialog& dialog) const;
    void Remember(CommonDialog::Kind kind, const QString& chosen);

  private:
    QString chosen_[2];
};
