#include "app/bundled_catalogue.h"

#include <QDir>
#include <QFileInfo>

#include "app/tamboro_app.h"
#include "catalogue/server_choice.h"
#include "playback/settings_store.h"
#include "state/origin_access_book.h"
#include "ui/dialogs.h"

namespace {

// A service on the built-in address answers a connection at once; one that does not within this
// time is taken as absent.
constexpr int kProbeMs = 1000;

QString HowToChoose() {
    return "请在菜单的“曲库来源”中选择另一个音乐文件夹,或用 tamboro --library 文件夹 只在本次运行中"
           "使用它。";
}

}  // namespace

BundledCatalogue::BundledCatalogue(TamboroApp& app, OriginAccessBook& access,
                                   QString serviceProgram)
    : app_(app), access_(access), service_(std::move(serviceProgram)) {
    probeTimeout_.setSingleShot(true);
    connect(&probe_, &QTcpSocket::connected, this, [this] { OnBuiltInAnswer(true); });
    connect(&probe_, &QTcpSocket::errorOccurred, this, [this] { OnBuiltInAnswer(false); });
    connect(&probeTimeout_, &QTimer::timeout, this, [this] { OnBuiltInAnswer(false); });
    connect(&service_, &BundledService::listening, this, &BundledCatalogue::OnListening);
    connect(&service_, &BundledService::progress, this, [this](qint64 scanned, qint64 found) {
        SetStatus(QString("正在建立曲库:已查看 %1 个文件,找到 %2 首歌曲").arg(scanned).arg(found));
    });
    connect(&service_, &BundledService::ready, this, &BundledCatalogue::OnReady);
    connect(&service_, &BundledService::failed, this, &BundledCatalogue::OnFailed);
}

void BundledCatalogue::Begin(const QString& chosenFolder) {
    app_.HoldStartupLists();
    if (!chosenFolder.isEmpty()) return Serve(chosenFolder);
    folder_ = QString::fromStdString(MusicFolder(app_.platform.settings));
    const QString builtIn = QString::fromStdString(CatalogueEndpoints{}.host);
    const qsizetype colon = builtIn.lastIndexOf(':');
    probe_.connectToHost(builtIn.left(colon), builtIn.mid(colon + 1).toUShort());
    probeTimeout_.start(kProbeMs);
}

void BundledCatalogue::Serve(const QString& folder) {
    const QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    app_.HoldStartupLists();
    app_.ShowCatalogueInUse(absolute.toStdString());
    if (absolute == folder_ && ready_ && service_.processId() != 0) {
        app_.ReleaseStartupLists();
        return;
    }
    Stop();
    folder_ = absolute;
    SetStatus("正在启动曲库…");
    service_.Start(folder_);
}

void BundledCatalogue::Stop() {
    // An answer of the built-in address still to come no longer decides anything.
    decided_ = true;
    probeTimeout_.stop();
    probe_.abort();
    ready_ = false;
    service_.Stop();
}

void BundledCatalogue::OnBuiltInAnswer(bool answered) {
    if (decided_) return;
    decided_ = true;
    probeTimeout_.stop();
    probe_.abort();
    if (answered) {
        app_.ShowCatalogueInUse(CatalogueEndpoints{}.host);
        app_.ReleaseStartupLists();
        return;
    }
    Serve(folder_);
}

void BundledCatalogue::OnListening(const QString& host) {
    CatalogueEndpoints& endpoints = app_.platform.endpoints;
    endpoints.host = host.toStdString();
    endpoints.keywordsUrl = "http://" + endpoints.host + "/mp3.htm";
    access_.Grant({OriginOf(endpoints.keywordsUrl), service_.token(), ""});
}

void BundledCatalogue::OnReady(qint64 songs) {
    ready_ = true;
    SetStatus("");
    if (songs == 0) Tell("音乐文件夹 " + folder_ + " 里没有找到歌曲。\n" + HowToChoose());
    app_.ReleaseStartupLists();
}

void BundledCatalogue::OnFailed(int exitCode, const QString& message) {
    if (!QFileInfo(folder_).isDir()) {
        Tell("音乐文件夹 " + folder_ + " 不存在。\n" + HowToChoose());
        return;
    }
    Tell(QString("曲库服务没有启动(%1):%2").arg(exitCode).arg(message));
}

void BundledCatalogue::SetStatus(const QString& text) {
    app_.window.下载提示透明标签->setCaption(text.toStdString());
}

void BundledCatalogue::Tell(const QString& text) {
    SetStatus(text.section('\n', 0, 0));
    app_.platform.dialogs.MessageBox(text.toStdString(), "提示", Dialogs::NoIcon);
}
