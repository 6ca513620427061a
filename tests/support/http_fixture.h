#pragma once

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A real HTTP server on 127.0.0.1 with a free port, run on its own thread for the life of the
// fixture. Answers come from setResponse (by exact raw target) and route (by path), which may be
// changed at any time; handlers registered on `server` itself before start() come first. Every
// request's raw target (the bytes after the method, as they came on the wire), its Authorization
// header (empty when it had none) and every Range header are recorded.
class HttpFixture {
  public:
    HttpFixture() : HttpFixture(std::make_unique<httplib::Server>(), "http") {}
    // Serves with `server` (an httplib::SSLServer, say) and names `scheme` in url().
    HttpFixture(std::unique_ptr<httplib::Server> owned, std::string scheme)
        : owned_(std::move(owned)), server(*owned_), scheme_(std::move(scheme)) {
        server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
            std::lock_guard lock(mutex_);
            targets_.push_back(req.target);
            authorizations_.push_back(req.get_header_value("Authorization"));
            if (req.has_header("Range")) ranges_.push_back(req.get_header_value("Range"));
            return httplib::Server::HandlerResponse::Unhandled;
        });
    }
    ~HttpFixture() { stop(); }

    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    void start() {
        server.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
            Handler handler;
            {
                std::unique_lock lock(mutex_);
                if (const auto hit = delayed_.find(req.target); hit != delayed_.end()) {
                    const auto [body, delay] = hit->second;
                    // Released early when the fixture stops.
                    stopped_.wait_for(lock, delay, [this] { return stopping_; });
                    res.set_content(body, "text/plain");
                    ++delayedAnswers_;
                    return;
                }
                if (const auto hit = responses_.find(req.target); hit != responses_.end()) {
                    res.set_content(hit->second, "text/plain");
                    return;
                }
                if (const auto hit = routes_.find(req.path); hit != routes_.end())
                    handler = hit->second;
            }
            if (handler)
                handler(req, res);
            else
                res.status = 404;
        });
        port_ = server.bind_to_any_port("127.0.0.1");
        // The socket listens from the bind on, so early connections wait in its queue.
        thread_ = std::thread([this] { server.listen_after_bind(); });
        // httplib's stop() does nothing before its accept loop has begun, so a fixture stopped
        // right after starting would never end: wait, bounded, for the loop.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (port_ > 0 && !server.is_running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
    }
    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        stopped_.notify_all();
        server.stop();
        if (thread_.joinable()) thread_.join();
    }

    int port() const { return port_; }
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
    std::string url(const std::string& path) const { return scheme_ + "://" + host() + path; }

    std::vector<std::string> targets() const {
        std::lock_guard lock(mutex_);
        return targets_;
    }
    // One a request, in the order of targets().
    std::vector<std::string> authorizations() const {
        std::lock_guard lock(mutex_);
        return authorizations_;
    }
    std::vector<std::string> ranges() const {
        std::lock_guard lock(mutex_);
        return ranges_;
    }
    void clearTargets() {
        std::lock_guard lock(mutex_);
        targets_.clear();
        authorizations_.clear();
    }

    // Answers a request whose raw target is exactly `target` with `body`.
    void setResponse(const std::string& target, std::string body) {
        std::lock_guard lock(mutex_);
        responses_[target] = std::move(body);
    }
    // Answers a request whose raw target is exactly `target` with `body`, `delay` after it came.
    void setDelayedResponse(const std::string& target, std::string body,
                            std::chrono::milliseconds delay) {
        std::lock_guard lock(mutex_);
        delayed_[target] = {std::move(body), delay};
    }
    // How many delayed answers have been sent.
    int delayedAnswers() const {
        std::lock_guard lock(mutex_);
        return delayedAnswers_;
    }
    void route(const std::string& path, Handler handler) {
        std::lock_guard lock(mutex_);
        routes_[path] = std::move(handler);
    }

    // Serves `body` at `path` with byte ranges; when bytesPerSecond > 0 the body trickles out at
    // about that rate.
    void serveBytes(const std::string& path, std::string body, const std::string& contentType,
                    long bytesPerSecond = 0) {
        auto shared = std::make_shared<std::string>(std::move(body));
        route(path, [shared, contentType, bytesPerSecond](const httplib::Request&,
                                                          httplib::Response& res) {
            if (bytesPerSecond <= 0) {
                res.set_content(*shared, contentType.c_str());
                return;
            }
            res.set_content_provider(
                shared->size(), contentType.c_str(),
                [shared, bytesPerSecond](size_t offset, size_t length, httplib::DataSink& sink) {
                    const size_t chunk = std::max<size_t>(1, bytesPerSecond / 20);
                    const size_t n = std::min(length, chunk);
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    return sink.write(shared->data() + offset, n);
                });
        });
    }

  private:
    std::unique_ptr<httplib::Server> owned_;

  public:
    httplib::Server& server;

  private:
    std::string scheme_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> targets_;
    std::vector<std::string> authorizations_;
    std::vector<std::string> ranges_;
    std::map<std::string, std::string> responses_;
    std::map<std::string, std::pair<std::string, std::chrono::milliseconds>> delayed_;
    int delayedAnswers_ = 0;
    bool stopping_ = false;
    std::condition_variable stopped_;
    std::map<std::string, Handler> routes_;
};

// A socket bound to a free port on 127.0.0.1; with `listen` the kernel completes connections to
// it, but nothing ever reads or answers them: a catalogue that accepts and never answers.
class SilentServer {
  public:
    explicit SilentServer(bool listen = true) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        if (listen) ::listen(fd_, 16);
    }
    ~SilentServer() {
        if (fd_ >= 0) ::close(fd_);
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    int port() const { return port_; }
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
    // True once a client has connected (the connection waits, never accepted).
    bool wasConnected() const {
        pollfd waiting{fd_, POLLIN, 0};
        return ::poll(&waiting, 1, 0) > 0;
    }

  private:
    int fd_;
    int port_ = 0;
};

// A port on 127.0.0.1 where nothing listens, so that connecting is refused at once.
inline int ClosedLoopbackPort() {
    return SilentServer(false).port();
}
