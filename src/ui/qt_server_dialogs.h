/*
 * Qt implementation of ServerDialogs: server settings, a secret prompt and a plain-password
 * question, each shown over parent_, which setParent can replace after construction.
 */
#pragma once

#include "ui/server_dialogs.h"

class QWidget;

class QtServerDialogs : public ServerDialogs {
  public:
    explicit QtServerDialogs(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }
    bool ShowServerSettings(ServerForm& form, const Test& test) override;
    std::optional<std::string> AskSecret(const std::string& address,
                                         const std::string& user) override;
    bool AllowPlainPassword(const std::string& address, const std::string& user) override;

  private:
    QWidget* parent_;
};
