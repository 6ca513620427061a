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
// (--library, which is remembered, else the remembered folder, else the XDG music folder) and the
// program's requests go to it, with its secret. The start-up lists wait for its index; the scan's
// progress shows in the status line, and a folder that is missing or holds no music is named in a
// message that says how to choose another.
class BundledCatalogue : public QObject {
  public:
    BundledCatalogue(TamboroApp& app, OriginAccessBook& access, QString serviceProgram);

    // The key of the remembered music folder in the settings.
    static constexpr char kFolderKey[] = "MusicFolder";

    // Holds the start-up lists, then asks the built-in address who it is; `chosenFolder` is
    // --library's folder or empty.
    void Begin(const QString& chosenFolder);
    // Stops the service, if it runs; every exit path of the program calls this.
    void Stop() { service_.Stop(); }

    const BundledService& service() const { return service_; }
    const QString& folder() const { return folder_; }

    // The Server header's value of every answer of a Tamboro catalogue.
    static constexpr char kServerName[] = "tamboro-catalogue";

  private:
    // What answers at the built-in address.
    enum class BuiltIn { Nothing, Catalogue, Other };

    QString ChooseFolder(const QString& chosenFolder);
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
};
