/*
 * Hands each address to xdg-open, started as a child QProcess of the opener with its standard
 * output discarded. A failed start or a normal exit with a nonzero status reaches the caller's
 * callback as text, built by the helper below for statuses 3 and 4 and by number otherwise.
 */
#include "views/url_opener.h"

#include <QProcess>

namespace {

// xdg-open's documented exit statuses.
std::string XdgOpenFailureText(int status) {
    switch (status) {
        case 3:
            return "没有可用的浏览器 (xdg-open 找不到打开网址的程序)";
        case 4:
            return "浏览器没能打开它 (xdg-open 返回 4)";
        default:
            return "xdg-open 返回 " + std::to_string(status);
    }
}

}  // namespace

// Only xdg-open itself is ended (a browser it started goes on), and no failure is told then.
DesktopUrlOpener::~DesktopUrlOpener() {
    for (QProcess* process : findChildren<QProcess*>()) {
        process->disconnect();
        process->kill();
        process->waitForFinished();
    }
}

void DesktopUrlOpener::Open(const std::string& url, Failed failed) {
    auto* process = new QProcess(this);
    process->setStandardOutputFile(QProcess::nullDevice());
    connect(process, &QProcess::errorOccurred, this,
            [process, failed](QProcess::ProcessError error) {
                // Other errors are left to the finished handler, which reports only a normal exit
                // with a nonzero status, so a crash passes unreported.
                if (error != QProcess::FailedToStart) return;
                process->deleteLater();
                failed("找不到打开网址的程序 xdg-open");
            });
    connect(process, &QProcess::finished, this,
            [process, failed](int status, QProcess::ExitStatus how) {
                process->deleteLater();
                if (how == QProcess::NormalExit && status != 0) failed(XdgOpenFailureText(status));
            });
    process->start("xdg-open", {QString::fromStdString(url)});
}
