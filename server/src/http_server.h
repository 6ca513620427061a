#pragma once

#include <httplib.h>

#include <string>

#include "connection_stream.h"
#include "idle_connections.h"

namespace catalogue {

// httplib's server set up for the catalogue: a port it never shares, TCP_NODELAY and a long
// listen backlog, a worker thread for each request being read or answered (up to kMaxThreads),
// and every request head read under ConnectionLimits. A kept-alive connection waits for its
// next request in IdleConnections, holding no worker.
class HttpServer : public httplib::Server {
  public:
    static constexpr size_t kMinThreads = 8;
    static constexpr size_t kMaxThreads = 512;
    static constexpr int kBacklog = 1024;

    explicit HttpServer(const ConnectionLimits& limits = {});

    // Listens on host:port, port 0 meaning any free one. Returns the port, or -1 with errno
    // telling why (EADDRINUSE when another program listens there).
    int Bind(const std::string& host, int port);

    // Closes the listening socket, so that listen_after_bind returns (at once when it has not
    // begun yet). Unlike httplib's stop, it holds at any moment after Bind, from any thread.
    void Stop();

    // Serves the requests arriving on one connected socket until the client stops, a head
    // breaks the limits or the server stops, waiting in this thread between requests; the
    // socket stays open.
    bool Serve(socket_t sock);

  private:
    enum class Next { Wait, End };

    bool process_and_close_socket(socket_t sock) override;
    // Serves the requests that have begun to arrive; Wait when the connection stays open for
    // `left` more.
    Next ServeArrived(ConnectionStream& stream, size_t& left, bool& ok);
    // From a worker: serves what arrived, then parks the connection or closes it.
    void ServeConnection(socket_t sock, size_t left);
    bool Serving() const { return svr_sock_ != INVALID_SOCKET; }

    ConnectionLimits limits_;
    IdleConnections idle_;
};

}  // namespace catalogue
