// A client connection's raw bytes, read by the service's own stream and httplib, answered by the
// catalogue service. Besides not crashing: whatever comes back is HTTP answers, and a first
// head of more than 100 header lines is never served.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue.h"
#include "http_server.h"
#include "service.h"

namespace {

void Require(bool holds) {
    if (!holds) std::abort();
}

catalogue::HttpServer& Server() {
    static catalogue::ConnectionLimits limits = [] {
        catalogue::ConnectionLimits l;
        l.headDeadline = std::chrono::milliseconds(200);
        l.ioTimeout = std::chrono::milliseconds(200);
        l.keepAliveIdle = std::chrono::milliseconds(10);
        return l;
    }();
    static catalogue::HttpServer server(limits);
    static catalogue::CatalogueService service(
        std::make_shared<const catalogue::Catalogue>(
            std::vector<catalogue::SongRecord>{{"a?b", "x&y", "Rock", 1999, "/music/a.mp3", {}},
                                               {"River", "", "", 0, "/music/r.mp3", {}}}),
        "127.0.0.1:8765");
    static const bool ready = [] {
        catalogue::Mount(server, service);
        // Serving stops with the server: bind it once, it never accepts.
        return server.Bind("127.0.0.1", 0) > 0;
    }();
    Require(ready);
    return server;
}

// Header lines of the first head as httplib reads it: after the request line, up to the first
// line that is only CRLF (a line ending in a bare LF does not end the head).
size_t FirstHeadLines(std::string_view input) {
    size_t lines = 0;
    for (size_t end = input.find('\n'); end != std::string_view::npos;) {
        const size_t next = input.find('\n', end + 1);
        if (next == std::string_view::npos || input.substr(end + 1, next - end) == "\r\n") break;
        ++lines;
        end = next;
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto& server = Server();
    int fds[2];
    Require(socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0);
    const int bigger = 1 << 20;
    setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &bigger, sizeof bigger);
    setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &bigger, sizeof bigger);
    Require(send(fds[0], data, size, MSG_NOSIGNAL) == static_cast<ssize_t>(size));
    shutdown(fds[0], SHUT_WR);
    server.Serve(fds[1]);
    close(fds[1]);
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = recv(fds[0], buffer, sizeof buffer, 0)) > 0;) {
        out.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);

    Require(out.empty() || out.rfind("HTTP/1.1 ", 0) == 0);
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (FirstHeadLines(input) > 100) Require(out.rfind("HTTP/1.1 200", 0) != 0);
    return 0;
}
