/*
 * Builds the 曲库来源 dialog from a ServerForm, switches editing between the folder and server fields,
 * runs the injected connection test asynchronously, and offers to trust a certificate the test
 * reports as untrusted. The offered fingerprint and certificate live in offeredSha256_ and
 * offeredCertificate_, set by Offer at construction from the pinned values and again after a test;
 * form() returns them only while the trust box is ticked. testing_ keeps the test button off
 * across EnableChosen calls until the answer arrives. form() builds a fresh ServerForm from the
 * widgets, so the secret is only what was typed in this dialog.
 */
#include "ui/server_settings_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

#include "ui/announcer.h"

// Joins each pair of hex characters with colons, upper-cased: "ab12cd" gives "AB:12:CD", an odd
// trailing character forms its own last group, and an empty string gives empty text.
QString FingerprintText(const std::string& sha256) {
    QString text;
    for (size_t i = 0; i < sha256.size(); i += 2)
        text += (i ? ":" : "") + QString::fromStdString(sha256.substr(i, 2)).toUpper();
    return text;
}

ServerSettingsDialog::ServerSettingsDialog(const ServerForm& form, ServerDialogs::Test test,
                                           ChooseFolder chooseFolder, QWidget* parent)
    : QDialog(parent), test_(std::move(test)), chooseFolder_(std::move(chooseFolder)) {
    setObjectName("曲库来源对话框");
    setWindowTitle("曲库来源");
    // Gives a widget an object name equal to its member name and returns it, so creating and
    // naming fit in one expression; the parentless widgets are reparented to the dialog when the
    // layout on it takes them.
    const auto named = [](auto* widget, const char* name) {
        widget->setObjectName(QString::fromUtf8(name));
        return widget;
    };
    文件夹选项 = named(new QRadioButton("我的音乐文件夹(&M)"), "文件夹选项");
    文件夹框 = named(new QLineEdit(QString::fromStdString(form.folder)), "文件夹框");
    选择文件夹按钮 = named(new QPushButton("选择(&C)…"), "选择文件夹按钮");
    服务器选项 = named(new QRadioButton("服务器(&S)"), "服务器选项");
    地址框 = named(new QLineEdit(QString::fromStdString(form.address)), "地址框");
    地址框->setPlaceholderText("https://主机:端口");
    用户框 = named(new QLineEdit(QString::fromStdString(form.user)), "用户框");
    // Left empty on purpose, unlike the other fields; an empty secret in form() means keep the
    // kept one.
    密码框 = named(new QLineEdit, "密码框");
    密码框->setEchoMode(QLineEdit::Password);
    密码框->setPlaceholderText("留空则沿用已保存的");
    密钥选项 = named(new QCheckBox("这是 API 密钥(&K)"), "密钥选项");
    密钥选项->setChecked(form.apiKey);
    测试按钮 = named(new QPushButton("测试(&T)"), "测试按钮");
    测试结果标签 = named(new QLabel, "测试结果标签");
    测试结果标签->setTextFormat(Qt::PlainText);
    测试结果标签->setWordWrap(true);
    信任证书选项 = named(new QCheckBox, "信任证书选项");
    // An existing pin starts ticked; with no pin the box is hidden until a test meets an untrusted
    // certificate.
    Offer(form.pinnedSha256, form.pinnedCertificate, !form.pinnedSha256.empty());
    auto* sources = new QButtonGroup(this);
    sources->addButton(文件夹选项);
    sources->addButton(服务器选项);
    (form.useFolder ? 文件夹选项 : 服务器选项)->setChecked(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(文件夹框);
    folderRow->addWidget(选择文件夹按钮);
    auto* layout = new QFormLayout(this);
    layout->addRow(文件夹选项, folderRow);
    layout->addRow(服务器选项);
    layout->addRow("服务器地址(&A)", 地址框);
    layout->addRow("用户名(&U)", 用户框);
    layout->addRow("密码或 API 密钥(&P)", 密码框);
    layout->addRow("", 密钥选项);
    layout->addRow(测试按钮, 测试结果标签);
    layout->addRow("", 信任证书选项);
    layout->addRow(buttons);
    // Called once before connecting, because toggled only fires on later changes and the initial
    // state must match the checked source.
    EnableChosen();
    connect(文件夹选项, &QRadioButton::toggled, this, &ServerSettingsDialog::EnableChosen);
    connect(选择文件夹按钮, &QPushButton::clicked, this, &ServerSettingsDialog::PickFolder);
    connect(测试按钮, &QPushButton::clicked, this, &ServerSettingsDialog::RunTest);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

ServerForm ServerSettingsDialog::form() const {
    // Aggregate initialisation follows ServerForm's field order, so reordering that struct's
    // fields would assign these values to the wrong members.
    return {地址框->text().trimmed().toStdString(),
            用户框->text().trimmed().toStdString(),
            密码框->text().toStdString(),
            密钥选项->isChecked(),
            信任证书选项->isChecked() ? offeredSha256_ : "",
            信任证书选项->isChecked() ? offeredCertificate_ : "",
            文件夹选项->isChecked(),
            文件夹框->text().trimmed().toStdString()};
}

void ServerSettingsDialog::EnableChosen() {
    const bool folder = 文件夹选项->isChecked();
    for (QWidget* field : std::initializer_list<QWidget*>{文件夹框, 选择文件夹按钮})
        field->setEnabled(folder);
    for (QWidget* field : std::initializer_list<QWidget*>{地址框, 用户框, 密码框, 密钥选项,
                                                          测试结果标签, 信任证书选项})
        field->setEnabled(!folder);
    // Also needs no test in flight, so switching sources during a test cannot re-enable the
    // button.
    测试按钮->setEnabled(!folder && !testing_);
}

void ServerSettingsDialog::PickFolder() {
    // Without a chooser the button does nothing; a cancelled choice returns nullopt and leaves the
    // field as it was.
    if (!chooseFolder_) return;
    if (const auto folder = chooseFolder_(文件夹框->text().trimmed().toStdString()))
        文件夹框->setText(QString::fromStdString(*folder));
}

// Shows `sha256` beside the trust box; hidden while no certificate is in question.
void ServerSettingsDialog::Offer(const std::string& sha256, const std::string& certificate,
                                 bool trusted) {
    offeredSha256_ = sha256;
    offeredCertificate_ = certificate;
    信任证书选项->setText("信任此证书(&R) SHA-256 " + FingerprintText(sha256));
    信任证书选项->setChecked(trusted);
    // An empty fingerprint hides the box, so form() can only return a pin the user could see.
    信任证书选项->setVisible(!sha256.empty());
}

void ServerSettingsDialog::RunTest() {
    // Set before the button is disabled, so an EnableChosen call while the answer is pending keeps
    // the button off.
    testing_ = true;
    测试按钮->setEnabled(false);
    测试结果标签->setText("正在测试…");
    // A snapshot of the fields at the moment of testing; its pin is captured so a certificate is
    // only taken if the same pin is still on offer when the answer arrives.
    const ServerForm tested = form();
    // The answer may come after the dialog has closed.
    test_(tested,
          [self = QPointer(this), pin = tested.pinnedSha256](const ServerTestOutcome& outcome) {
              // The dialog may have closed and been destroyed before the answer arrives.
              if (!self) return;
              self->testing_ = false;
              self->EnableChosen();
              self->测试结果标签->setText(QString::fromStdString(outcome.message));
              // The label's text, not the message, is announced, so what is heard matches what is
              // shown.
              Announcer::Of(self).Announce(self->测试结果标签->text());
              self->FitAnswer();
              // An untrusted certificate replaces any earlier offer and starts unticked, so the
              // user must tick it again to trust it.
              if (!outcome.untrustedSha256.empty())
                  self->Offer(outcome.untrustedSha256, outcome.certificate, false);
              // The pinned certificate as the server showed it: kept with the pin on saving, so
              // that a pin made without it (or before it was kept) serves the player too.
              else if (outcome.ok && !pin.empty() && pin == self->offeredSha256_)
                  self->offeredCertificate_ = outcome.certificate;
          });
}

// A long answer wraps onto more lines than the window had room for: the window grows to show
// them all.
void ServerSettingsDialog::FitAnswer() {
    // Makes the layout take the new label text into account before heightForWidth is asked.
    layout()->activate();
    // Only grows the window, never shrinks it, so a short answer after a long one keeps the larger
    // size.
    resize(width(), std::max(height(), heightForWidth(width())));
}
