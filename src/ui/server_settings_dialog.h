#pragma once

#include <QDialog>

#include "ui/server_dialogs.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The window of 服务器设置: address, user, password or API key, the test button and its answer,
// and "trust this certificate" once a test met a certificate no authority vouches for. The
// secret field is never filled from what is kept: it starts empty.
class ServerSettingsDialog : public QDialog {
    Q_OBJECT
  public:
    ServerSettingsDialog(const ServerForm& form, ServerDialogs::Test test,
                         QWidget* parent = nullptr);
    ServerForm form() const;

    QLineEdit* 地址框;
    QLineEdit* 用户框;
    QLineEdit* 密码框;
    QCheckBox* 密钥选项;
    QPushButton* 测试按钮;
    QLabel* 测试结果标签;
    QCheckBox* 信任证书选项;

  private:
    void RunTest();
    void FitAnswer();
    void Offer(const std::string& sha256, const std::string& certificate, bool trusted);

    ServerDialogs::Test test_;
    std::string offeredSha256_;
    std::string offeredCertificate_;
};

// "ab12…" → "AB:12:…", as certificate viewers show it.
QString FingerprintText(const std::string& sha256);
