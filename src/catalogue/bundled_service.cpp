#include "catalogue/bundled_service.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kSecretBytes = 32;
constexpr int kTermWaitMs = 3000;
constexpr int kKillWaitMs = 2000;

std::string NewSecret() {
    QByteArray bytes(kSecretBytes, '\0');
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return bytes.toHex().toStdString();
}

// The read end of a pipe that holds `secret` and its line end, its write end closed; -1 when
// it cannot be made. Both ends are closed on exec: only the service is given the read end.
int SecretPipe(const std::string& secret) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return -1;
    const std::string line = secret + "\n";
    // Far below the pipe's buffer: the write never waits for a reader.
    const bool written = write(ends[1], line.data(), line.size()) == ssize_t(line.size());
    close(ends[1]);
    if (written) return ends[0];
    close(ends[0]);
    return -1;
}

}  // namespace

BundledService::BundledService(QString program, QObject* parent)
    : QObject(parent), program_(std::move(program)) {
    connect(&process_, &QProcess::readyReadStandardOutput, this, &BundledService::ReadLines);
    connect(&process_, &QProcess::readyReadStandardError, this, [this] {
        const QByteArray text = process_.readAllStandardError();
        // The user who started the program from a terminal sees what the service says.
        std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stderr);
        const QList<QByteArray> lines = text.trimmed().split('\n');
        if (!lines.isEmpty() && !lines.last().isEmpty())
            lastError_ = QString::fromUtf8(lines.last());
    });
    connect(&process_, &QProcess::finished, this, &BundledService::OnFinished);
    connect(&process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;
        emit failed(-1, program_ + ": " + process_.errorString());
    });
}

BundledService::~BundledService() {
    Stop();
}

QString BundledService::ProgramPath() {
    const QString programDir = QCoreApplication::applicationDirPath();
    const QString inBuild = programDir + "/" TAMBORO_SERVICE_IN_BUILD;
    if (QFileInfo::exists(inBuild)) return inBuild;
    return programDir + "/" TAMBORO_SERVICE_PROGRAM;
}

void BundledService::Start(const QString& library) {
    token_ = NewSecret();
    const int secretFd = SecretPipe(token_);
    if (secretFd < 0) {
        emit failed(-1, QString("cannot hand the service its secret: ") + std::strerror(errno));
        return;
    }
    ready_ = false;
    stopping_ = false;
    lastError_.clear();
    process_.setProgram(program_);
    process_.setArguments(
        {"--library", library, "--listen", "127.0.0.1:0", "--token-fd", QString::number(secretFd)});
    process_.setStandardInputFile(QProcess::nullDevice());
    const pid_t parent = getpid();
    process_.setChildProcessModifier([parent, secretFd] {
        // Runs in the child between fork and exec: only async-signal-safe calls. A parent that
        // died before the request was made would never send the signal.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(127);
        // The secret's pipe is the one descriptor the service inherits of this process.
        fcntl(secretFd, F_SETFD, 0);
    });
    process_.start();
    // The child holds its own copy now (or never will): the secret lives only in the pipe,
    // which goes with the last process holding it.
    close(secretFd);
}

void BundledService::ReadLines() {
    while (process_.canReadLine()) {
        const QString line = QString::fromUtf8(process_.readLine()).trimmed();
        const QStringList words = line.split(' ', Qt::SkipEmptyParts);
        if (words.size() == 2 && words[0] == "listening") {
            emit listening(words[1]);
        } else if (words.size() == 3 && words[0] == "progress") {
            emit progress(words[1].toLongLong(), words[2].toLongLong());
        } else if (words.size() == 2 && words[0] == "ready") {
            ready_ = true;
            emit ready(words[1].toLongLong());
        }
    }
}

void BundledService::OnFinished(int exitCode, QProcess::ExitStatus status) {
    if (stopping_ || ready_) return;
    emit failed(status == QProcess::NormalExit ? exitCode : -1, lastError_);
}

void BundledService::Stop() {
    stopping_ = true;
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(kTermWaitMs)) {
            process_.kill();
            process_.waitForFinished(kKillWaitMs);
        }
    }
}
