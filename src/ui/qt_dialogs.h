/*
 * Qt implementation of the Dialogs interface: message boxes and open or save file pickers, owned
 * by the active window or parent_, with DialogFolders choosing start folders and remembering
 * choices.
 */
#pragma once

#include "ui/dialog_folders.h"
#include "ui/dialogs.h"

class QWidget;

class QtDialogs : public Dialogs {
  public:
    explicit QtDialogs(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }
    void MessageBox(const std::string& text, const std::string& title, Icon icon) override;
    bool Show(CommonDialog& dialog) override;
    bool ShowOpenFiles(CommonDialog& dialog, std::vector<std::string>& files) override;

  private:
    QWidget* parent_;
    DialogFolders folders_;
};
