#pragma once

#include <httplib.h>

#include <string>

#include "connection_stream.h"

namespace catalogue {

// httplib's server set up for the catalogue: a port it never shares, TCP_NODELAY and a long
// listen backlog, a thread for each connection (up to kMaxThreads), and every request head
// read under ConnectionLimits.
class HttpServer : public httplib::Server {
  public:
    static constexpr size_t kMinThreads = 8;
    static constexpr size_t kMaxThreads = 512;
    static constexpr int kBacklog = 1024;

    explicit HttpServer(const ConnectionLimits& limits = {});

    // Listens on host:port, port 0 meaning any free one. Returns the port, or -1 with errno
    // telling why (EADDRINUSE when another program listens there).
    int Bind(const std::string& host, int port);

    // Serves the requests arriving on one connected socket until the client stops, a head
    // breaks the limits or the server stops; the socket stays open.
    bool Serve(socket_t sock);

  private:
    bool process_and_close_socket(socket_t sock) override;

    ConnectionLimits limits_;
};

}  // namespace catalogue
