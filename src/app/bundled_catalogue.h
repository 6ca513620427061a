#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <QTimer>
#include <string>

#include "catalogue/bundled_service.h"

class OriginAccessBook;
class TamboroApp;

// The catalogue of a program given none: unless a Tamboro catalogue answers at the built-in
// address (known by its Server header), the bundled service runs over the user's music folder
// (the one chosen in 曲库来源, else the XDG music folder) and the program's requests go to it,
// with its secret. A folder given (--library, or chosen while the program runs) is served at once,
// without asking the built-in address. The start-up lists wait for its index; the scan's progress
// shows in the status line, and a folder that is missing or holds no music is named in a message
// that says how to choose another.
class BundledCatalogue : public QObject {
  public:
    BundledCatalogue(TamboroApp& app, OriginAccessBook& access, QString serviceProgram);

    // Holds the start-up lists, then serves `chosenFolder`, or without one asks the built-in
    // address.
    void Begin(const QString& chosenFolder);
    // Serves `folder` from now on, in place of what ran before (kept when it already serves that
    // folder); the start-up lists are released once its index is ready.
    void Serve(const QString& folder);
    // Stops the service, if it runs; every exit path of the program calls this, and so does a
    // change to another catalogue.
    void Stop();

    const BundledService& service() const { return service_; }
    const QString& folder() const { return folder_; }

    // The Server header's value of every answer of a Tamboro catalogue.
    static constexpr char kServerName[] = "tamboro-catalogue";

  private:
    // What answers at the built-in address.
    enum class BuiltIn { Nothing, Catalogue, Other };

    void OnProbeRead();
    void OnBuiltInAnswer(BuiltIn answer);
    void OnListening(const QString& host);
    void OnReady(qint64 songs);
    void OnFailed(int exitCode, const QString& message);
    void SetStatus(const QString& text);
    void Tell(const QString& text);

    TamboroApp& app_;
    OriginAccessBook& access_;
    BundledService service_;
    QTcpSocket probe_;
    QByteArray probeAnswer_;
    bool probeConnected_ = false;
    QTimer probeTimeout_;
    QString folder_;
    bool decided_ = false;
    bool ready_ = false;
};
