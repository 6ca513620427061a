/*
 * Shows the server prompts with Qt: the settings form, a password or key prompt and a yes-or-no
 * question before sending a plain password, all parented to parent_.
 */
#include "ui/qt_server_dialogs.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

#include "ui/server_settings_dialog.h"

bool QtServerDialogs::ShowServerSettings(ServerForm& form, const Test& test) {
    // The folder picker is parented to the settings dialog itself, so it opens over the form
    // rather than over the main window.
    ServerSettingsDialog dialog(
        form, test,
        [&dialog](const std::string& start) -> std::optional<std::string> {
            const QString folder = QFileDialog::getExistingDirectory(&dialog, "选择音乐文件夹",
                                                                     QString::fromStdString(start));
            if (folder.isEmpty()) return std::nullopt;
            return folder.toStdString();
        },
        parent_);
    // Any close but acceptance, Cancel included, leaves the caller's form as it was.
    if (dialog.exec() != QDialog::Accepted) return false;
    form = dialog.form();
    return true;
}

std::optional<std::string> QtServerDialogs::AskSecret(const std::string& address,
                                                      const std::string& user) {
    bool ok = false;
    // The text is masked as typed; ok stays false when the prompt is cancelled.
    const QString secret = QInputDialog::getText(
        parent_, "服务器密码",
        QString("%1 在 %2 的密码或 API 密钥(只在本次运行中保留):")
            .arg(QString::fromStdString(user), QString::fromStdString(address)),
        QLineEdit::Password, "", &ok);
    // An accepted but empty entry is still returned, as an empty string, unlike a cancel.
    if (!ok) return std::nullopt;
    return secret.toStdString();
}

bool QtServerDialogs::AllowPlainPassword(const std::string& address, const std::string& user) {
    const QString text =
        QString("%1 不接受令牌登录,只接受密码本身。要把 %2 的密码经加密连接发送给它吗?")
            .arg(QString::fromStdString(address), QString::fromStdString(user));
    // Only an explicit Yes allows sending; No or closing the box counts as a refusal.
    return QMessageBox::question(parent_, "服务器登录", text) == QMessageBox::Yes;
}
