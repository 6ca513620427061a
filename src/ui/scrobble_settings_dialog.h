#pragma once

#include <QDialog>

#include "ui/scrobble_dialogs.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The window of 收听记录: ListenBrainz with its token, Last.fm with its API key and secret and
// the authorisation in the browser, and what waits to be sent. The token field starts empty.
class ScrobbleSettingsDialog : public QDialog {
    Q_OBJECT
  public:
    ScrobbleSettingsDialog(const ScrobbleForm& form, ScrobbleDialogs::Authorize authorize,
                           QWidget* parent = nullptr);
    ScrobbleForm form() const;

    QCheckBox* ListenBrainz选项;
    QLineEdit* 令牌框;
    QCheckBox* LastFm选项;
    QLineEdit* 密钥框;
    QLineEdit* 共享密钥框;
    QPushButton* 授权按钮;
    QPushButton* 完成授权按钮;
    QLabel* 授权标签;
    QLabel* 队列标签;

  private:
    void Answer(const std::string& text);

    ScrobbleForm form_;
    ScrobbleDialogs::Authorize authorize_;
};

class QtScrobbleDialogs : public ScrobbleDialogs {
  public:
    bool ShowScrobbleSettings(ScrobbleForm& form, const Authorize& authorize) override;
};
