#include "http_server.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "worker_pool.h"

namespace catalogue {

HttpServer::HttpServer(const ConnectionLimits& limits)
    : limits_(limits), idle_(limits.keepAliveIdle) {
    // httplib's default options add SO_REUSEPORT, which lets a second service take half the
    // connections of a port in use; SO_REUSEADDR alone still allows a quick restart.
    set_socket_options([](socket_t sock) {
        const int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    set_tcp_nodelay(true);
    set_payload_max_length(limits.maxHeadBytes);
    // Announced in every kept-alive answer.
    set_keep_alive_max_count(limits.requestsPerConnection);
    set_keep_alive_timeout(
        std::chrono::duration_cast<std::chrono::seconds>(limits.keepAliveIdle).count());
    new_task_queue = [this] {
        auto* pool = new WorkerPool(kMinThreads, kMaxThreads, std::chrono::seconds(30),
                                    [this] { idle_.Stop(); });
        idle_.Start([this, pool](socket_t sock, size_t left) {
            pool->enqueue([this, sock, left] { ServeConnection(sock, left); });
        });
        return pool;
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

void HttpServer::Stop() {
    const socket_t sock = svr_sock_.exchange(INVALID_SOCKET);
    if (sock == INVALID_SOCKET) return;
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
}

HttpServer::Next HttpServer::ServeArrived(ConnectionStream& stream, size_t& left, bool& ok) {
    // A busy client's next request usually follows within a moment: waiting that long on the
    // worker spares it the hand-over to the idle loop and back.
    constexpr std::chrono::milliseconds kLinger{2};
    while (left > 0 && Serving()) {
        if (!stream.Arrives(kLinger)) return Next::Wait;
        stream.BeginRequest();
        bool closed = false;
        const bool handled = process_request(stream, left == 1, closed, nullptr);
        --left;
        ok = stream.Flush() && handled;
        if (!ok || closed || stream.Rejected() || !stream.DropBody()) return Next::End;
    }
    return Next::End;
}

bool HttpServer::Serve(socket_t sock) {
    ConnectionStream stream(sock, limits_);
    size_t left = limits_.requestsPerConnection;
    bool ok = false;
    while (stream.WaitForRequest([this] { return Serving(); }) &&
           ServeArrived(stream, left, ok) == Next::Wait) {
    }
    stream.DrainBeforeClose();
    return ok;
}

void HttpServer::ServeConnection(socket_t sock, size_t left) {
    {
        ConnectionStream stream(sock, limits_);
        bool ok = false;
        if (ServeArrived(stream, left, ok) == Next::Wait) return idle_.Park(sock, left);
        stream.DrainBeforeClose();
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
}

bool HttpServer::process_and_close_socket(socket_t sock) {
    const int yes = 1;
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    ServeConnection(sock, limits_.requestsPerConnection);
    return true;
}

}  // namespace catalogue
