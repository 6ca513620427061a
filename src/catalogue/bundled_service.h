#pragma once

#include <QObject>
#include <QProcess>
#include <QString>
#include <string>

// The installed catalogue service run as this program's child over a music folder, on a free
// loopback port, answering only requests that carry a secret made for this run. The secret goes
// to the service through an inherited pipe (never on a command line, never in a file that could
// outlive the two); the child is asked to end (SIGTERM) when this process dies, however it dies,
// and is stopped by Stop otherwise.
class BundledService : public QObject {
    Q_OBJECT
  public:
    explicit BundledService(QString program, QObject* parent = nullptr);
    ~BundledService() override;
    BundledService(const BundledService&) = delete;
    BundledService& operator=(const BundledService&) = delete;

    // The service's program: beside the program's build folder in a build, beside the program
    // once installed.
    static QString ProgramPath();

    // Starts the service over `library`. Its lines arrive as the signals below; a service that
    // cannot start or ends before its index is ready raises `failed`.
    void Start(const QString& library);
    // Asks the service to end, waits a bounded time, then kills it. Does nothing when it does not
    // run.
    void Stop();

    const std::string& token() const { return token_; }
    // The service's process id, 0 when it does not run.
    qint64 processId() const { return process_.processId(); }

  signals:
    // The service listens on `host` ("127.0.0.1:PORT"), before its first scan.
    void listening(const QString& host);
    // The first scan has looked at `scanned` files and found `found` songs so far.
    void progress(qint64 scanned, qint64 found);
    // The index is complete with `songs` songs.
    void ready(qint64 songs);
    // The service could not start or ended before it was ready: its exit code (-1 when it did
    // not start or was killed) and its last error line.
    void failed(int exitCode, const QString& message);

  private:
    void ReadLines();
    void OnFinished(int exitCode, QProcess::ExitStatus status);

    QString program_;
    QProcess process_;
    std::string token_;
    QString lastError_;
    bool ready_ = false;
    bool stopping_ = false;
};
