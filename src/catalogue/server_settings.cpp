/*
 * Runs the catalogue-source dialog. OpenServerSettings fills a form from the settings and lets the
 * dialog test it through Test. After the user confirms, it keeps either the folder or the server,
 * then writes the catalogue kind and calls onChosen. Test uses the known secret when none was
 * typed, and pings through one SubsonicPing made on first use.
 */
#include "catalogue/server_settings.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "catalogue/account_secrets.h"
#include "catalogue/pinned_certificate.h"
#include "catalogue/server_choice.h"
#include "playback/settings_store.h"
#include "ui/dialogs.h"

namespace {
constexpr const char* kBadAddress = "服务器地址应为 http(s)://主机[:端口][/路径]";
}  // namespace

std::optional<std::string> ServerAddress(const std::string& text) {
    // Leading and trailing spaces are trimmed first; StrictMode then refuses text that is not a
    // valid URL.
    const QUrl url(QString::fromStdString(text).trimmed(), QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != "http" && url.scheme() != "https") ||
        url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    std::string address = url.toString(QUrl::FullyEncoded).toStdString();
    while (address.back() == '/') address.pop_back();
    return address;
}

void ServerSettings::OpenServerSettings() {
    ServerForm form;
    if (const auto choice = ReadServerChoice(settings_))
        form = {choice->address, choice->user, "", choice->apiKey, choice->pinnedSha256};
    form.useFolder = ReadCatalogueKind(settings_) != CatalogueKind::Server;
    form.folder = MusicFolder(settings_);
    const auto test = [this](const ServerForm& shown, ServerDialogs::Done done) {
        Test(shown, std::move(done));
    };
    if (!serverDialogs_.ShowServerSettings(form, test)) return;
    // nullopt means the form was refused and the user was told why: nothing more is written and
    // onChosen does not run.
    const std::optional<bool> kept = form.useFolder ? KeepFolder(form) : KeepServer(form);
    if (!kept) return;
    const CatalogueKind kind = form.useFolder ? CatalogueKind::Folder : CatalogueKind::Server;
    // The kind is written even when storing the folder or server failed; one message covers either
    // failure.
    if (!WriteCatalogueKind(settings_, kind) || !*kept)
        dialogs_.MessageBox("无法保存设置到 " + settings_.Location(), "", Dialogs::Exclamation);
    if (onChosen) onChosen();
}

std::optional<bool> ServerSettings::KeepFolder(const ServerForm& form) {
    const QFileInfo folder(QString::fromStdString(form.folder));
    if (form.folder.empty() || !folder.isDir()) {
        dialogs_.MessageBox("请选择一个存在的音乐文件夹", "", Dialogs::Exclamation);
        return std::nullopt;
    }
    return WriteMusicFolder(settings_, QDir::cleanPath(folder.absoluteFilePath()).toStdString());
}

std::optional<bool> ServerSettings::KeepServer(const ServerForm& form) {
    const auto address = ServerAddress(form.address);
    if (!address || form.user.empty()) {
        dialogs_.MessageBox(address ? "请填写用户名" : kBadAddress, "", Dialogs::Exclamation);
        return std::nullopt;
    }
    const bool stored =
        WriteServerChoice(settings_, {*address, form.user, form.apiKey, form.pinnedSha256});
    // The player checks certificates only against authorities: it gets the trusted one itself.
    if (!form.pinnedCertificate.empty() &&
        !KeepPinnedCertificate(settings_, form.pinnedSha256, form.pinnedCertificate))
        dialogs_.MessageBox("无法保存所信任的证书:服务器上的歌曲将无法播放。", "",
                            Dialogs::Exclamation);
    if (!form.secret.empty() && !secrets_.Keep(*address, form.user, form.secret))
        dialogs_.MessageBox("没有可用的钥匙环:密码只在本次运行中保留。", "", Dialogs::NoIcon);
    return stored;
}

void ServerSettings::Test(const ServerForm& form, const ServerDialogs::Done& done) {
    const auto address = ServerAddress(form.address);
    if (!address) return done({false, kBadAddress, ""});
    SubsonicAccount account{*address, form.user, "", "", form.pinnedSha256};
    // An empty field falls back to the secret AccountSecrets already knows for this address and
    // user.
    const auto secret = form.secret.empty() ? secrets_.Known(*address, form.user) : form.secret;
    if (!secret) return done({false, "请填写密码或 API 密钥", ""});
    (form.apiKey ? account.apiKey : account.password) = *secret;
    if (!ping_) ping_ = std::make_unique<SubsonicPing>();
    ping_->Ping(account, done);
}
