#include "connection_stream.h"

#include "common/text_basics.h"

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <exception>
#include <string_view>

namespace catalogue {
namespace {

using Clock = std::chrono::steady_clock;

// httplib's longest request line and header line, their line end included.
constexpr size_t kMaxRequestLine = CPPHTTPLIB_REQUEST_URI_MAX_LENGTH;
constexpr size_t kMaxHeaderLine = CPPHTTPLIB_HEADER_MAX_LENGTH;

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool ParseLength(std::string_view text, size_t& length) {
    const std::optional<uint64_t> value = ParseDecimal(text, 18);
    if (value) length = static_cast<size_t>(*value);
    return value.has_value();
}

// Whether httplib reads `value` (a Range header's, as it came) without failing.
bool RangeReadable(std::string_view value) {
    httplib::Ranges ranges;
    try {
        return httplib::detail::parse_range_header(
            httplib::detail::decode_url(std::string(value), false), ranges);
    } catch (const std::exception&) {  // a number too large for std::stoll
        return false;
    }
}

void AddressOf(socket_t sock, bool peer, std::string& ip, int& port) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    auto* a = reinterpret_cast<sockaddr*>(&addr);
    if ((peer ? getpeername(sock, a, &len) : getsockname(sock, a, &len)) != 0) return;
    char host[NI_MAXHOST], service[NI_MAXSERV];
    if (getnameinfo(a, len, host, sizeof host, service, sizeof service,
                    NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
        ip = host;
        port = std::atoi(service);
    }
}

}  // namespace

ConnectionStream::ConnectionStream(socket_t sock, const ConnectionLimits& limits)
    : sock_(sock), limits_(limits) {}

bool ConnectionStream::Arrives(std::chrono::milliseconds wait) const {
    return begin_ < end_ || PollFor(POLLIN, wait);
}

void ConnectionStream::BeginRequest() {
    inHead_ = true;
    deadline_ = Clock::now() + limits_.headDeadline;
    headBytes_ = headerLines_ = lineBytes_ = 0;
    firstLine_ = true;
    sawQuestionMark_ = false;
    previous_ = 0;
    lengthKnown_ = framingBroken_ = false;
    bodyLength_ = bodyLeft_ = 0;
}

bool ConnectionStream::DropBody() {
    // A body that trickles in holds the worker no longer than one wait.
    const auto until = Clock::now() + limits_.ioTimeout;
    while (bodyLeft_ > 0) {
        if (begin_ == end_ && (Clock::now() >= until || !Fill())) return false;
        const size_t n = std::min(bodyLeft_, end_ - begin_);
        begin_ += n;
        bodyLeft_ -= n;
    }
    return true;
}

bool ConnectionStream::PollFor(short events, std::chrono::milliseconds timeout) const {
    pollfd p{sock_, events, 0};
    int n;
    do {
        n = ::poll(&p, 1, static_cast<int>(std::max<int64_t>(timeout.count(), 0)));
    } while (n < 0 && errno == EINTR);
    return n > 0;
}

bool ConnectionStream::is_readable() const {
    return begin_ < end_ || PollFor(POLLIN, limits_.ioTimeout);
}

bool ConnectionStream::is_writable() const {
    return !rejected_ && PollFor(POLLOUT, limits_.ioTimeout);
}

bool ConnectionStream::Fill() {
    // The client may wait for what was written before it sends more.
    if (!Flush()) return false;
    if (inHead_ && Clock::now() >= deadline_) {
        Reject(408, "Request Timeout");
        return false;
    }
    if (begin_ == end_) {
        begin_ = end_ = 0;
    } else if (end_ == buffer_.size()) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    const auto receive = [this](int flags) {
        ssize_t n;
        do {
            n = ::recv(sock_, buffer_.data() + end_, buffer_.size() - end_, flags);
        } while (n < 0 && errno == EINTR);
        return n;
    };
    // Most reads find their bytes already there: try before polling.
    ssize_t n = receive(MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        auto wait = limits_.ioTimeout;
        if (inHead_) {
            wait = std::min(wait, std::chrono::duration_cast<std::chrono::milliseconds>(
                                      deadline_ - Clock::now() + std::chrono::milliseconds(1)));
        }
        if (wait <= std::chrono::milliseconds::zero() || !PollFor(POLLIN, wait)) {
            // Within a head, any wait that runs out ends the head's time.
            if (inHead_) Reject(408, "Request Timeout");
            return false;
        }
        n = receive(MSG_DONTWAIT);
    }
    if (n <= 0) return false;
    end_ += static_cast<size_t>(n);
    return true;
}

// Makes sure the head's next line is buffered whole, so that it can be looked at before httplib
// reads it; a line longer than httplib takes is refused here, once, with the connection.
bool ConnectionStream::BufferLine() {
    const size_t limit = firstLine_ ? kMaxRequestLine : kMaxHeaderLine;
    for (;;) {
        const char* line = buffer_.data() + begin_;
        const auto* end =
            static_cast<const char*>(std::memchr(line, '\n', std::min(end_ - begin_, limit)));
        if (end != nullptr) {
            Inspect({line, static_cast<size_t>(end - line + 1)});
            return true;
        }
        if (end_ - begin_ >= limit) {
            if (firstLine_)
                Reject(414, "URI Too Long");
            else
                Reject(400, "Bad Request");
            return false;
        }
        if (!Fill()) return false;
    }
}

// Notes how a header line frames the body. A Range httplib cannot read it would answer 416
// before any handler runs; HTTP says to ignore such a header, so it is renamed.
void ConnectionStream::Inspect(std::string_view line) {
    const size_t colon = line.find(':');
    if (firstLine_ || colon == std::string_view::npos) return;
    const auto name = line.substr(0, colon);
    const auto value = Trim(line.substr(colon + 1));
    if (SameName(name, "Content-Length")) {
        size_t length = 0;
        if (!ParseLength(value, length) || (lengthKnown_ && length != bodyLength_)) {
            framingBroken_ = true;
        }
        lengthKnown_ = true;
        bodyLength_ = length;
    } else if (SameName(name, "Transfer-Encoding")) {
        framingBroken_ = true;  // a body of no certain length
    } else if (SameName(name, "Range") && !value.empty() && !RangeReadable(value)) {
        buffer_[begin_] = 'X';
    }
}

void ConnectionStream::EndHead() {
    inHead_ = false;
    if (framingBroken_ || (lengthKnown_ && bodyLength_ > limits_.maxDroppedBody)) {
        return Reject(400, "Bad Request");
    }
    bodyLeft_ = bodyLength_;
}

ssize_t ConnectionStream::read(char* ptr, size_t size) {
    if (rejected_) return -1;
    if (inHead_ && lineBytes_ == 0 && !BufferLine()) return rejected_ ? -1 : 0;
    if (begin_ == end_ && !Fill()) return rejected_ ? -1 : 0;
    const size_t n = std::min(size, end_ - begin_);
    std::memcpy(ptr, buffer_.data() + begin_, n);
    begin_ += n;
    if (inHead_) {
        Track(ptr, n);
    } else {
        bodyLeft_ -= std::min(bodyLeft_, n);
    }
    return rejected_ ? -1 : static_cast<ssize_t>(n);
}

// Counts the head's bytes and lines as httplib reads them: it ends at the first empty CRLF
// line after the request line.
void ConnectionStream::Track(char* bytes, size_t count) {
    for (size_t i = 0; i < count && inHead_; ++i) {
        char& c = bytes[i];
        if (++headBytes_ > limits_.maxHeadBytes)
            return Reject(431, "Request Header Fields Too Large");
        ++lineBytes_;
        if (firstLine_ && c == '?') {
            if (sawQuestionMark_) c = kLaterQuestionMark;
            sawQuestionMark_ = true;
        }
        if (c == '\n') {
            const bool empty = lineBytes_ == 2 && previous_ == '\r';
            if (!firstLine_ && empty) {
                EndHead();
            } else if (!firstLine_ && ++headerLines_ > limits_.maxHeaderLines) {
                return Reject(431, "Request Header Fields Too Large");
            }
            firstLine_ = false;
            lineBytes_ = 0;
        }
        previous_ = c;
    }
}

void ConnectionStream::Reject(int status, const char* reason) {
    const std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + reason +
                               "\r\nContent-Type: text/plain\r\nContent-Length: " +
                               std::to_string(std::strlen(reason) + 1) +
                               "\r\nConnection: close\r\n\r\n" + reason + "\n";
    SendAll(out_, answer);
    out_.clear();
    rejected_ = true;
    inHead_ = false;
}

void ConnectionStream::DrainBeforeClose() {
    if (!rejected_) return;
    ::shutdown(sock_, SHUT_WR);
    // Bounded in time and bytes: a flooding client gets no more than this.
    const auto until = Clock::now() + std::chrono::milliseconds(200);
    size_t drained = 0;
    while (drained < (1u << 20) && Clock::now() < until &&
           PollFor(POLLIN, std::chrono::milliseconds(50))) {
        const ssize_t n = ::recv(sock_, buffer_.data(), buffer_.size(), 0);
        if (n <= 0) break;
        drained += static_cast<size_t>(n);
    }
}

ssize_t ConnectionStream::write(const char* ptr, size_t size) {
    // httplib answers before the head's end only when it refuses the head.
    if (inHead_) Reject(400, "Bad Request");
    if (rejected_) return -1;
    constexpr size_t kHeld = 16 * 1024;
    if (out_.size() + size <= kHeld) {
        out_.append(ptr, size);
        return static_cast<ssize_t>(size);
    }
    const bool sent = SendAll(out_, std::string_view(ptr, size));
    out_.clear();
    return sent ? static_cast<ssize_t>(size) : -1;
}

bool ConnectionStream::Flush() {
    if (out_.empty()) return true;
    const bool sent = SendAll(out_, {});
    out_.clear();
    return sent;
}

// Sends both pieces, in one call when the socket takes them at once.
bool ConnectionStream::SendAll(std::string_view first, std::string_view second) {
    while (!first.empty() || !second.empty()) {
        iovec parts[2] = {{const_cast<char*>(first.data()), first.size()},
                          {const_cast<char*>(second.data()), second.size()}};
        msghdr message{};
        message.msg_iov = first.empty() ? parts + 1 : parts;
        message.msg_iovlen = first.empty() ? 1 : 2;
        const ssize_t n = ::sendmsg(sock_, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) continue;
            if ((errno == EAGAIN || errno == EWOULDBLOCK) && PollFor(POLLOUT, limits_.ioTimeout)) {
                continue;
            }
            return false;
        }
        auto done = static_cast<size_t>(n);
        const size_t fromFirst = std::min(done, first.size());
        first.remove_prefix(fromFirst);
        second.remove_prefix(done - fromFirst);
    }
    return true;
}

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const {
    if (remoteIp_.empty()) AddressOf(sock_, true, remoteIp_, remotePort_);
    ip = remoteIp_;
    port = remotePort_;
}

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const {
    if (localIp_.empty()) AddressOf(sock_, false, localIp_, localPort_);
    ip = localIp_;
    port = localPort_;
}

}  // namespace catalogue
