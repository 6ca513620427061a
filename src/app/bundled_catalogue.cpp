/*
 * Picks the catalogue for a program given none, and runs the bundled service. Begin either serves
 * a given folder or sends one GET to the built-in host. The answer, a socket error or the
 * one-second timer each end in OnBuiltInAnswer, where decided_ lets only the first act. A
 * catalogue's answer is used as it is; otherwise Serve starts the service. The service's
 * listening, progress, ready and failed signals then point the endpoints and access grant at it,
 * show the scan, and release the start-up lists that Begin and Serve hold.
 */
#include "app/bundled_catalogue.h"

#include <QDir>
#include <QFileInfo>

#include "app/tamboro_app.h"
#include "catalogue/server_choice.h"
#include "playback/settings_store.h"
#include "state/origin_access_book.h"
#include "ui/dialogs.h"

namespace {

// A catalogue on the built-in address answers at once; one that does not within this time is
// taken as absent.
constexpr int kProbeMs = 1000;
// More than any answer's head: past it, the answer is not a catalogue's.
constexpr qsizetype kMaxProbeHead = 16 * 1024;

// Whether an answer's head is a Tamboro catalogue's, serving this program: status 200 and the
// catalogue's Server header.
bool IsCatalogueHead(const QByteArray& head, const QByteArray& serverName) {
    const QList<QByteArray> lines = head.split('\n');
    // The status line "HTTP/1.1 200 OK" passes; "HTTP/1.1 404 Not Found" or an HTTP/2 line does
    // not.
    const QList<QByteArray> status = lines.value(0).trimmed().split(' ');
    if (status.size() < 2 || !status[0].startsWith("HTTP/1.") || status[1] != "200") return false;
    for (const QByteArray& line : lines) {
        const qsizetype colon = line.indexOf(':');
        // The header name is matched in any case, and only the value's first word up to '/'
        // counts: "Server: tamboro-catalogue/x (linux)" gives "tamboro-catalogue".
        if (colon > 0 && line.left(colon).trimmed().toLower() == "server" &&
            line.mid(colon + 1).trimmed().split(' ').value(0).split('/').value(0) == serverName)
            return true;
    }
    return false;
}

QString HowToChoose() {
    return "请在菜单的“曲库来源”中选择另一个音乐文件夹,或用 tamboro --library 文件夹 只在本次运行中"
           "使用它。";
}

}  // namespace

BundledCatalogue::BundledCatalogue(TamboroApp& app, OriginAccessBook& access,
                                   QString serviceProgram)
    : app_(app), access_(access), service_(std::move(serviceProgram)) {
    // Single-shot, so each Begin gets exactly one timeout.
    probeTimeout_.setSingleShot(true);
    connect(&probe_, &QTcpSocket::connected, this, [this] {
        // Records that something took the connection, which later tells Other from Nothing on an
        // error or timeout.
        probeConnected_ = true;
        probe_.write("GET / HTTP/1.1\r\nHost: " + probe_.peerName().toUtf8() + ":" +
                     QByteArray::number(probe_.peerPort()) + "\r\nConnection: close\r\n\r\n");
    });
    connect(&probe_, &QTcpSocket::readyRead, this, &BundledCatalogue::OnProbeRead);
    // A program that takes the connection and then closes it, or never answers, still holds the
    // port.
    const auto unanswered = [this] {
        OnBuiltInAnswer(probeConnected_ ? BuiltIn::Other : BuiltIn::Nothing);
    };
    connect(&probe_, &QTcpSocket::errorOccurred, this, unanswered);
    connect(&probeTimeout_, &QTimer::timeout, this, unanswered);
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
    // Remembered now, so that OnBuiltInAnswer can serve it when nothing or another program
    // answers.
    folder_ = QString::fromStdString(MusicFolder(app_.platform.settings));
    const QString builtIn = QString::fromStdString(CatalogueEndpoints{}.host);
    // The host is split at its last colon: "localhost:8080" connects to "localhost", port 8080.
    const qsizetype colon = builtIn.lastIndexOf(':');
    probe_.connectToHost(builtIn.left(colon), builtIn.mid(colon + 1).toUShort());
    probeTimeout_.start(kProbeMs);
}

void BundledCatalogue::Serve(const QString& folder) {
    // The folder is made absolute and cleaned, so "./a/../music/" and the same folder given whole
    // compare equal.
    const QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    app_.HoldStartupLists();
    app_.ShowCatalogueInUse(absolute.toStdString());
    // The running service is kept only for the same folder, an index that is ready and a live
    // process. The hold is released here because no ready signal will follow.
    if (absolute == folder_ && ready_ && service_.processId() != 0) {
        app_.ReleaseStartupLists();
        return;
    }
    // Stop clears ready_ and the browsing offer first, so the old service's results are not
    // offered while the new one indexes.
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
    app_.textCatalogue.OfferBrowsing(nullptr);
    app_.library.SourceChanged();
    service_.Stop();
}

void BundledCatalogue::OnProbeRead() {
    // Reads accumulate until the blank line ending the head; past 16 KiB with none, the answer is
    // taken as another program's.
    probeAnswer_ += probe_.readAll();
    const qsizetype headEnd = probeAnswer_.indexOf("\r\n\r\n");
    if (headEnd >= 0) {
        OnBuiltInAnswer(IsCatalogueHead(probeAnswer_.left(headEnd), kServerName)
                            ? BuiltIn::Catalogue
                            : BuiltIn::Other);
    } else if (probeAnswer_.size() > kMaxProbeHead) {
        OnBuiltInAnswer(BuiltIn::Other);
    }
}

void BundledCatalogue::OnBuiltInAnswer(BuiltIn answer) {
    // Stop sets decided_ too, so an answer arriving after Serve changes nothing.
    if (decided_) return;
    decided_ = true;
    probeTimeout_.stop();
    probe_.abort();
    probeAnswer_.clear();
    if (answer == BuiltIn::Catalogue) {
        // The built-in catalogue is used at its own address; the endpoints stay as they are and no
        // service starts.
        app_.ShowCatalogueInUse(CatalogueEndpoints{}.host);
        app_.ReleaseStartupLists();
        return;
    }
    if (answer == BuiltIn::Other) {
        app_.notifier.Notify("曲库地址被占用",
                             "在 " + CatalogueEndpoints{}.host +
                                 " 答话的程序不是 Tamboro 曲库;已在另一个端口启动自带的曲库。");
    }
    // Nothing and Other both serve folder_; only Other also tells the user the address is taken.
    Serve(folder_);
}

void BundledCatalogue::OnListening(const QString& host) {
    CatalogueEndpoints& endpoints = app_.platform.endpoints;
    // The endpoints move to where the service actually listens, with the keywords page on the same
    // host.
    endpoints.host = host.toStdString();
    endpoints.keywordsUrl = "http://" + endpoints.host + "/mp3.htm";
    // The new origin is granted the service's token, so the program's requests to it carry that
    // secret.
    access_.Grant({OriginOf(endpoints.keywordsUrl), service_.token(), ""});
    // The service names its files by their real paths.
    app_.textCatalogue.ShowPathsUnder(QFileInfo(folder_).canonicalFilePath().toStdString());
    // Its JSON addresses browse it.
    app_.textCatalogue.OfferBrowsing(&app_.library.serviceBrowsing());
    app_.library.SourceChanged();
}

void BundledCatalogue::OnReady(qint64 songs) {
    ready_ = true;
    SetStatus("");
    // Zero songs still ends the wait; the lists are released either way.
    if (songs == 0) Tell("音乐文件夹 " + folder_ + " 里没有找到歌曲。\n" + HowToChoose());
    app_.ReleaseStartupLists();
}

void BundledCatalogue::OnFailed(int exitCode, const QString& message) {
    // A missing folder is reported as such, in place of the exit code and message.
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
    // Only the first line goes to the status line, e.g. the folder's name without the advice on
    // choosing another.
    SetStatus(text.section('\n', 0, 0));
    app_.platform.dialogs.MessageBox(text.toStdString(), "提示", Dialogs::NoIcon);
}
