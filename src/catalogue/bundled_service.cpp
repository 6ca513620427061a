#include "catalogue/bundled_service.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <csignal>
#include <cstdio>

namespace {

constexpr int kSecretBytes = 32;
constexpr int kTermWaitMs = 3000;
constexpr int kKillWaitMs = 2000;

std::string NewSecret() {
    QByteArray bytes(kSecretBytes, '\0');
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return bytes.toHex().toStdString();
}

// A file only this user can read, in the user's runtime folder (Qt makes it, mode 0700, when
// the session has none); it goes with the object.
std::unique_ptr<QTemporaryFile> WriteSecretFile(const std::string& secret) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    auto file = std::make_unique<QTemporaryFile>(folder + "/tamboro-catalogue-XXXXXX.token");
    if (!file->open() || !file->setPermissions(QFile::ReadOwner | QFile::WriteOwner) ||
        file->write((secret + "\n").c_str()) < 0 || !file->flush())
        return nullptr;
    file->close();
    return file;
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
        tokenFile_.reset();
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
    tokenFile_ = WriteSecretFile(token_);
    if (!tokenFile_) {
        emit failed(-1, "cannot write the service's secret in " +
                            QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
        return;
    }
    ready_ = false;
    stopping_ = false;
    lastError_.clear();
    process_.setProgram(program_);
    process_.setArguments(
        {"--library", library, "--listen", "127.0.0.1:0", "--token-file", tokenFile_->fileName()});
    process_.setStandardInputFile(QProcess::nullDevice());
    const pid_t parent = getpid();
    process_.setChildProcessModifier([parent] {
        // Runs in the child between fork and exec: only async-signal-safe calls. A parent that
        // died before the request was made would never send the signal.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(127);
    });
    process_.start();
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
            // The service read the secret before it answered anything; without the file, not
            // even a crash of this program can leave the secret behind.
            tokenFile_.reset();
            emit ready(words[1].toLongLong());
        }
    }
}

void BundledService::OnFinished(int exitCode, QProcess::ExitStatus status) {
    tokenFile_.reset();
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
    tokenFile_.reset();
}
