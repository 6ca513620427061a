/*
 * Qt-backed Dialogs whose boxes sit over parent_, with DialogFolders choosing where file dialogs
 * start.
 */
#pragma once

#include "shell/dialog_folders.h"
#include "shell/dialogs.h"

class QWidget;

class QtDialogs : public Dialogs {
  public:
    explicit QtDialogs(QWidget* parent = nullptr) : parent_(parent) {}
    /* Set once the main window exists, since the dialogs are created before it. */
    void setParent(QWidget* parent) { parent_ = parent; }
    void MessageBox(const std::string& text, const std::string& title, Icon icon) override;
    bool Show(CommonDialog& dialog) override;

  private:
    QWidget* parent_;
    DialogFolders folders_;
};
