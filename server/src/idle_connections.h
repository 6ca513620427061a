#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace catalogue {

// Kept-alive connections between two requests, watched by one thread with epoll, so that an
// idle connection holds no worker. A connection whose next request begins to arrive is handed
// to `ready`; one idle for longer than `idle` is closed, and so is every one still idle when
// the watch stops.
class IdleConnections {
  public:
    using Ready = std::function<void(socket_t sock, size_t requestsLeft)>;

    explicit IdleConnections(std::chrono::milliseconds idle);
    ~IdleConnections();
    IdleConnections(const IdleConnections&) = delete;
    IdleConnections& operator=(const IdleConnections&) = delete;

    void Start(Ready ready);
    void Stop();
    // Watches `sock` until its next request; closes it when the watch is not running.
    void Park(socket_t sock, size_t requestsLeft);

  private:
    using Clock = std::chrono::steady_clock;
    struct Parked {
        size_t requestsLeft;
        uint64_t serial;
    };
    struct Deadline {
        Clock::time_point at;
        socket_t sock;
        uint64_t serial;
    };

    void Watch();
    void Wake();
    void Unwatch(socket_t sock);

    const std::chrono::milliseconds idle_;
    Ready ready_;
    int epoll_ = -1;
    int wake_ = -1;  // an eventfd that ends the watch
    std::thread thread_;
    std::mutex mutex_;
    bool watching_ = false;
    std::unordered_map<socket_t, Parked> parked_;
    // In parking order, which is also deadline order; entries of connections handed on stay
    // until their time and are then skipped by serial.
    std::deque<Deadline> deadlines_;
    uint64_t serial_ = 0;
};

}  // namespace catalogue
