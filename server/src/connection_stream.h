#pragma once

#include <httplib.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace catalogue {

// What one client connection may cost the service.
struct ConnectionLimits {
    // The whole request head (request line and header lines) must arrive within this time.
    std::chrono::milliseconds headDeadline{5000};
    size_t maxHeaderLines = 100;
    size_t maxHeadBytes = 64 * 1024;
    // Waits for a client that is sending a body or reading the answer.
    std::chrono::milliseconds ioTimeout{5000};
    // A request body is read and dropped when its length is certain and at most this; any
    // other body is answered 400.
    size_t maxDroppedBody = 64 * 1024;
    // A kept-alive connection closes after this many requests or this long without one.
    size_t requestsPerConnection = 1000;
    std::chrono::milliseconds keepAliveIdle{5000};
};

// httplib reads a request only up to the second '?' of its target and refuses the rest, though
// '?' is a legal query character; the stream hands every further '?' over as this byte, which
// the service reads back as '?'.
constexpr char kLaterQuestionMark = '\x7F';

// One client connection as httplib's stream, with a deadline and a size limit on each request
// head: past them the client is answered 408 or 431 and the connection ends. So does a head
// httplib refuses or one whose body has no certain length (answered 400, or 414 for a long
// request line): the rest of it must not be read as further requests. Reads are buffered
// (httplib reads a head one byte at a time), and so are small writes: httplib writes an
// answer's head and body apart, which would cost two sends and two packets.
class ConnectionStream : public httplib::Stream {
  public:
    ConnectionStream(socket_t sock, const ConnectionLimits& limits);

    // Waits up to the keep-alive idle time for the next request; false when none comes or
    // `stillServing` turns false.
    template <class StillServing>
    bool WaitForRequest(StillServing stillServing);
    // True when the next request begins to arrive within `wait` (or the client has closed).
    bool Arrives(std::chrono::milliseconds wait) const;
    // The head of the next request begins: its deadline and size count from here.
    void BeginRequest();
    // Reads and drops the body of the request answered; false when it does not come in time.
    bool DropBody();
    // Sends the answer written so far; false when the client does not take it.
    bool Flush();
    // True once the client was answered 408 or 431 by the stream itself.
    bool Rejected() const { return rejected_; }
    // After a rejection, reads what the client still sends for a moment, so that closing does
    // not reset the connection before the client has read the answer.
    void DrainBeforeClose();

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return sock_; }

  private:
    bool Fill();
    bool BufferLine();
    void Inspect(std::string_view line);
    void EndHead();
    bool SendAll(std::string_view first, std::string_view second);
    bool PollFor(short events, std::chrono::milliseconds timeout) const;
    void Track(char* bytes, size_t count);
    void Reject(int status, const char* reason);

    socket_t sock_;
    ConnectionLimits limits_;
    // Asked by httplib for every request; they do not change while the connection lasts.
    mutable std::string remoteIp_, localIp_;
    mutable int remotePort_ = 0, localPort_ = 0;
    std::array<char, 16 * 1024> buffer_{};
    size_t begin_ = 0, end_ = 0;
    std::string out_;  // written, not yet sent

    // The head being read.
    bool inHead_ = false;
    std::chrono::steady_clock::time_point deadline_;
    size_t headBytes_ = 0, headerLines_ = 0, lineBytes_ = 0;
    bool firstLine_ = true, sawQuestionMark_ = false;
    char previous_ = 0;
    bool rejected_ = false;
    // The body's framing as the head's lines tell it.
    bool lengthKnown_ = false, framingBroken_ = false;
    size_t bodyLength_ = 0;
    size_t bodyLeft_ = 0;  // of the request answered, still to be read
};

template <class StillServing>
bool ConnectionStream::WaitForRequest(StillServing stillServing) {
    if (begin_ < end_) return true;
    const auto until = std::chrono::steady_clock::now() + limits_.keepAliveIdle;
    // Short slices, so that a stopping server is not held up by idle connections.
    constexpr std::chrono::milliseconds kSlice{50};
    while (stillServing()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        if (left <= std::chrono::milliseconds::zero()) return false;
        if (PollFor(POLLIN, std::min(left, kSlice))) return true;
    }
    return false;
}

}  // namespace catalogue
