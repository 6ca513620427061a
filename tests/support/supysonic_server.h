#pragma once

// A real Supysonic server on 127.0.0.1, set up from nothing by supysonic_server.sh in a
// temporary folder (config, SQLite database, a tagged library with Chinese titles, one user).
// The test must run inside a network namespace of its own (tests/support/private_network.sh as
// its wrapper): anywhere else the server is not started and refused() says so, so that the test
// can skip. Every wait is bounded.
//
//   SupysonicServer server(CATALOGUE_BINARY);
//   if (server.refused()) QSKIP("needs a private network");
//   QVERIFY2(server.ready(), server.log().c_str());
//   server.url();       // "https://127.0.0.1:PORT", a TLS front of its own (see below)
//   server.user();      // "tamboro"
//   server.password();  // UTF-8, with a space, '&' and '=' in it
//
// Supysonic 0.7.2 answers token authentication (t, s) with error 10; it takes `p=enc:HEX`, which
// the program sends only over https. Its server speaks only http, so the fixture puts a TLS front
// before it, with a certificate of its own signing: pin sha256() (certificatePath() for the
// player). plainUrl() is Supysonic's own http address.

#include <httplib.h>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <map>
#include <string>

#include "support/http_fixture.h"
#include "support/tls_fixture.h"

// The test's target defines SUPYSONIC_SCRIPT as the path of supysonic_server.sh.
#ifndef SUPYSONIC_SCRIPT
#error "define SUPYSONIC_SCRIPT"
#endif

class SupysonicServer {
  public:
    // `tagTool` is the tamboro-catalogue binary, whose --tag mode writes the songs' tags.
    explicit SupysonicServer(const std::string& tagTool, int startSeconds = 90)
        : port_(ClosedLoopbackPort()) {
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start(SUPYSONIC_SCRIPT,
                       {dir_.path(), QString::number(port_), QString::fromStdString(tagTool)});
        const QDeadlineTimer deadline(startSeconds * 1000);
        while (!deadline.hasExpired() && ReadSettings() < 4 &&
               process_.state() != QProcess::NotRunning)
            process_.waitForReadyRead(
                static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
        if (process_.state() == QProcess::NotRunning) {
            refused_ = process_.exitCode() == 77;
            return;
        }
        // The settings come before the server listens: ask it, bounded, until it answers.
        while (!deadline.hasExpired() && !ready_) {
            ready_ = Ping(password()).find("\"status\":\"ok\"") != std::string::npos;
            if (!ready_) process_.waitForFinished(100);
            if (process_.state() == QProcess::NotRunning) return;
        }
        if (ready_) StartFront();
    }
    ~SupysonicServer() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.terminate();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    SupysonicServer(const SupysonicServer&) = delete;
    SupysonicServer& operator=(const SupysonicServer&) = delete;

    // Not in a private network: nothing was started.
    bool refused() const { return refused_; }
    bool ready() const { return ready_; }
    std::string url() const { return front_.url(""); }
    std::string plainUrl() const { return settings_.count("URL") ? settings_.at("URL") : ""; }
    const std::string& sha256() const { return front_.sha256(); }
    std::string certificatePath() const { return front_.certificatePath(); }
    std::string user() const { return settings_.count("USER") ? settings_.at("USER") : ""; }
    std::string password() const {
        return settings_.count("PASSWORD") ? settings_.at("PASSWORD") : "";
    }
    // The folder of the songs it serves.
    std::string library() const {
        return settings_.count("LIBRARY") ? settings_.at("LIBRARY") : "";
    }
    int port() const { return port_; }
    // What the set-up and the server wrote to stderr, and the server's own log.
    std::string log() {
        QFile file(dir_.filePath("supysonic.log"));
        file.open(QIODevice::ReadOnly);
        return (process_.readAllStandardError() + file.readAll()).toStdString();
    }

    // `ping` with the given password (sent as p=enc:HEX); the JSON answer, or "" when none came.
    std::string Ping(const std::string& secret) const {
        httplib::Client client("127.0.0.1", port_);
        client.set_connection_timeout(2);
        client.set_read_timeout(5);
        const std::string hex = QByteArray::fromStdString(secret).toHex().toStdString();
        const auto answer =
            client.Get("/rest/ping.view?v=1.13.0&c=tamboro&f=json&u=" + user() + "&p=enc:" + hex);
        return answer ? answer->body : "";
    }

  private:
    // Every GET through to Supysonic and back whole; byte ranges the front serves itself.
    void StartFront() {
        front_.server.Get(
            ".*", [port = port_](const httplib::Request& req, httplib::Response& res) {
                httplib::Client client("127.0.0.1", port);
                client.set_read_timeout(30);
                const auto answer = client.Get(req.target);
                if (!answer) {
                    res.status = 502;
                    return;
                }
                res.status = answer->status;
                res.set_content(answer->body, answer->get_header_value("Content-Type"));
            });
        front_.start();
    }

    // Reads the KEY=VALUE lines printed so far; returns how many it knows.
    size_t ReadSettings() {
        while (process_.canReadLine()) {
            const QString line = QString::fromUtf8(process_.readLine()).chopped(1);
            const qsizetype equals = line.indexOf('=');
            if (line.startsWith("SUPYSONIC_") && equals > 0)
                settings_[line.mid(10, equals - 10).toStdString()] =
                    line.mid(equals + 1).toStdString();
        }
        return settings_.size();
    }

    QTemporaryDir dir_;
    TlsFixture front_;
    int port_;
    QProcess process_;
    std::map<std::string, std::string> settings_;
    bool refused_ = false;
    bool ready_ = false;
};
