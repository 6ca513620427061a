#pragma once

#include <QDialog>
#include <functional>
#include <optional>
#include <string>

#include "ui/server_dialogs.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The window of 曲库来源: the user's music folder (with a folder chooser) or a server as the
// catalogue. For the server: address, user, password or API key, the test button and its
// answer, and "trust this certificate" once a test met a certificate no authority vouches for.
// The secret field is never filled from what is kept: it starts empty.
class ServerSettingsDialog : public QDialog {
    Q_OBJECT
  public:
    // Asks for a folder, starting at the one given; nullopt when cancelled.
    using ChooseFolder = std::function<std::optional<std::string>(const std::string& start)>;

    ServerSettingsDialog(const ServerForm& form, ServerDialogs::Test test,
                         ChooseFolder chooseFolder = {}, QWidget* parent = nullptr);
    ServerForm form() const;

    QRadioButton* 文件夹选项;
    QLineEdit* 文件夹框;
    QPushButton* 选择文件夹按钮;
    QRadioButton* 服务器选项;
    QLineEdit* 地址框;
    QLineEdit* 用户框;
    QLineEdit* 密码框;
    QCheckBox* 密钥选项;
    QPushButton* 测试按钮;
    QLabel* 测试结果标签;
    QCheckBox* 信任证书选项;

  private:
    void RunTest();
    void PickFolder();
    // Only the fields of the chosen source can be edited.
    void EnableChosen();
    void FitAnswer();
    void Offer(const std::string& sha256, const std::string& certificate, bool trusted);

    ServerDialogs::Test test_;
    ChooseFolder chooseFolder_;
    std::string offeredSha256_;
    std::string offeredCertificate_;
    bool testing_ = false;
};

// "ab12…" → "AB:12:…", as certificate viewers show it.
QString FingerprintText(const std::string& sha256);
