/*
 * Builds the modal 收听记录 window from a ScrobbleForm, reads the user's edits back into a copy of
 * that form, and drives the two-step Last.fm authorisation through the injected Authorize
 * callbacks. The constructor lays out the ListenBrainz part, the Last.fm part with its two buttons
 * and status label, and the queue label. The button handlers disable their button while a request
 * is out, and Answer re-enables 授权按钮 and shows the reply. QtScrobbleDialogs runs the dialog with
 * exec() and writes back only on acceptance.
 */
#include "ui/scrobble_settings_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

// The status line under the authorisation buttons: a fixed text while no session is kept,
// otherwise a fixed prefix followed by the user name.
QString Authorised(const std::string& user) {
    return user.empty() ? QString::fromUtf8("尚未授权")
                        : QString::fromUtf8("已授权：") + Text(user);
}
}  // namespace

ScrobbleSettingsDialog::ScrobbleSettingsDialog(const ScrobbleForm& form,
                                               ScrobbleDialogs::Authorize authorize,
                                               QWidget* parent)
    : QDialog(parent), form_(form), authorize_(std::move(authorize)) {
    setWindowTitle(QString::fromUtf8("收听记录"));
    auto* layout = new QVBoxLayout(this);

    ListenBrainz选项 = new QCheckBox(QString::fromUtf8("发送到 ListenBrainz(&L)"), this);
    ListenBrainz选项->setChecked(form.listenBrainz);
    令牌框 = new QLineEdit(this);
    令牌框->setEchoMode(QLineEdit::Password);
    // The token itself is never put in the field, so it starts empty and an untouched field means
    // the kept token stays; the placeholder only tells whether one is kept.
    令牌框->setPlaceholderText(form.listenBrainzTokenKept ? QString::fromUtf8("已保存在钥匙环中")
                                                          : QString());
    auto* listenBrainzForm = new QFormLayout;
    listenBrainzForm->addRow(QString::fromUtf8("用户令牌(&T)："), 令牌框);
    layout->addWidget(ListenBrainz选项);
    layout->addLayout(listenBrainzForm);

    LastFm选项 = new QCheckBox(QString::fromUtf8("发送到 Last.fm(&F)"), this);
    LastFm选项->setChecked(form.lastFm);
    密钥框 = new QLineEdit(Text(form.lastFmApiKey), this);
    共享密钥框 = new QLineEdit(Text(form.lastFmSecret), this);
    auto* lastFmForm = new QFormLayout;
    lastFmForm->addRow(QString::fromUtf8("API 密钥(&K)："), 密钥框);
    lastFmForm->addRow(QString::fromUtf8("共享密钥(&S)："), 共享密钥框);
    授权按钮 = new QPushButton(QString::fromUtf8("在浏览器中授权(&A)"), this);
    完成授权按钮 = new QPushButton(QString::fromUtf8("完成授权(&D)"), this);
    // Stays off until begin's answer arrives, so finish cannot be asked for before the browser
    // step was started.
    完成授权按钮->setEnabled(false);
    授权标签 = new QLabel(Authorised(form.lastFmUser), this);
    授权标签->setWordWrap(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(授权按钮);
    buttons->addWidget(完成授权按钮);
    layout->addWidget(LastFm选项);
    layout->addLayout(lastFmForm);
    layout->addLayout(buttons);
    layout->addWidget(授权标签);

    队列标签 = new QLabel(Text(form.queues), this);
    队列标签->setWordWrap(true);
    layout->addWidget(队列标签);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(box);

    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(授权按钮, &QPushButton::clicked, this, [this] {
        授权按钮->setEnabled(false);
        // The dialog lives on the stack of ShowScrobbleSettings, so done may run after it is
        // destroyed; the QPointer turns such a late answer into a no-op.
        QPointer<ScrobbleSettingsDialog> self(this);
        // Passes the key and secret as currently typed, not the ones the dialog opened with.
        authorize_.begin(this->form(), [self](const std::string& text) {
            if (!self) return;
            self->Answer(text);
            self->完成授权按钮->setEnabled(true);
        });
    });
    connect(完成授权按钮, &QPushButton::clicked, this, [this] {
        // Answer re-enables only 授权按钮, so 完成授权按钮 stays off after any finish until a new begin
        // answers.
        完成授权按钮->setEnabled(false);
        QPointer<ScrobbleSettingsDialog> self(this);
        authorize_.finish([self](const std::string& text) {
            if (self) self->Answer(text);
        });
    });
}

// Re-enables 授权按钮 after either request, since both paths end here.
void ScrobbleSettingsDialog::Answer(const std::string& text) {
    授权按钮->setEnabled(true);
    授权标签->setText(Text(text));
}

ScrobbleForm ScrobbleSettingsDialog::form() const {
    // Starting from the copy carries listenBrainzTokenKept, lastFmUser and queues through
    // unchanged, as no widget edits them.
    ScrobbleForm form = form_;
    form.listenBrainz = ListenBrainz选项->isChecked();
    // Trimmed, so a token of only spaces becomes empty and means keep the kept one.
    form.listenBrainzToken = 令牌框->text().trimmed().toStdString();
    form.lastFm = LastFm选项->isChecked();
    form.lastFmApiKey = 密钥框->text().trimmed().toStdString();
    form.lastFmSecret = 共享密钥框->text().trimmed().toStdString();
    return form;
}

bool QtScrobbleDialogs::ShowScrobbleSettings(ScrobbleForm& form, const Authorize& authorize) {
    // The active window is the parent, so the dialog is centred over it.
    ScrobbleSettingsDialog dialog(form, authorize, QApplication::activeWindow());
    if (dialog.exec() != QDialog::Accepted) return false;
    // The caller's form is only written on Accepted; Cancel leaves it exactly as passed in.
    form = dialog.form();
    return true;
}
