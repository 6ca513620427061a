#pragma once

// The catalogue service on a free loopback port, with its own index of `library`. Needs the
// service library, so only tests that link it include this.

#include <httplib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "catalogue.h"
#include "http_server.h"
#include "scan.h"
#include "service.h"

class LiveServer {
  public:
    explicit LiveServer(const std::filesystem::path& library,
                        const catalogue::ConnectionLimits& limits = {})
        : LiveServer(std::make_shared<catalogue::Catalogue>(catalogue::ScanLibrary(library)),
                     library, {}, limits) {}
    // Serves `index` (of `library`); with a `token`, only requests carrying it, as the service
    // the program starts.
    LiveServer(std::shared_ptr<catalogue::Catalogue> index, const std::filesystem::path& library,
               const std::string& token, const catalogue::ConnectionLimits& limits = {})
        : index_(std::move(index)), server_(limits) {
        port_ = server_.Bind("127.0.0.1", 0);
        service_ = std::make_unique<catalogue::CatalogueService>(index_, host(), library);
        if (!token.empty()) service_->RequireToken(token);
        catalogue::Mount(server_, *service_);
        // The socket already listens, so requests made before the loop runs simply queue.
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~LiveServer() {
        server_.stop();
        thread_.join();
    }
    LiveServer(const LiveServer&) = delete;
    LiveServer& operator=(const LiveServer&) = delete;

    int port() const { return port_; }
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
    std::string origin() const { return "http://" + host(); }
    bool listening() const { return port_ > 0; }

  private:
    std::shared_ptr<catalogue::Catalogue> index_;
    catalogue::HttpServer server_;
    std::unique_ptr<catalogue::CatalogueService> service_;
    std::thread thread_;
    int port_ = -1;
};
