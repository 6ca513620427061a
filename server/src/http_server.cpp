#include "http_server.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "worker_pool.h"

namespace catalogue {

HttpServer::HttpServer(const ConnectionLimits& limits) : limits_(limits) {
    // httplib's default options add SO_REUSEPORT, which lets a second service take half the
    // connections of a port in use; SO_REUSEADDR alone still allows a quick restart.
    set_socket_options([](socket_t sock) {
        const int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    set_tcp_nodelay(true);
    set_payload_max_length(limits.maxHeadBytes);
    new_task_queue = [] {
        return new WorkerPool(kMinThreads, kMaxThreads, std::chrono::seconds(30));
    };
}

int HttpServer::Bind(const std::string& host, int port) {
    errno = 0;
    const int bound = port == 0 ? bind_to_any_port(host) : (bind_to_port(host, port) ? port : -1);
    if (bound < 0) {
        if (errno == 0) errno = EADDRNOTAVAIL;
        return -1;
    }
    // httplib listens with a backlog of 5, which drops connections under a burst; listening
    // again only changes the backlog.
    ::listen(svr_sock_, kBacklog);
    return bound;
}

bool HttpServer::Serve(socket_t sock) {
    ConnectionStream stream(sock, limits_);
    bool ok = false;
    const auto serving = [this] { return svr_sock_ != INVALID_SOCKET; };
    for (size_t left = limits_.requestsPerConnection; left > 0; --left) {
        if (!stream.WaitForRequest(serving)) break;
        stream.BeginRequest();
        bool closed = false;
        const bool handled = process_request(stream, left == 1, closed, nullptr);
        ok = stream.Flush() && handled;
        if (!ok || closed || stream.Rejected()) break;
    }
    stream.DrainBeforeClose();
    return ok;
}

bool HttpServer::process_and_close_socket(socket_t sock) {
    const int yes = 1;
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    const bool ok = Serve(sock);
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
}

}  // namespace catalogue
