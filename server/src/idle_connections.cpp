/*
 * Holds kept-alive sockets in an epoll set that a single background thread watches, with an
 * eventfd that interrupts its wait. Start creates both descriptors and launches Watch. Park
 * registers a socket, gives it a new serial and appends a deadline. Watch sleeps until the
 * earliest deadline, passes sockets whose next bytes arrived to the ready callback, and closes
 * those whose time ran out. Stop wakes and joins the thread, then closes whatever is still parked.
 * mutex_ guards watching_, parked_ and deadlines_; callbacks and closes run outside it.
 */
#include "idle_connections.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>
#include <vector>

namespace catalogue {
namespace {

// shutdown ends both directions on the socket itself, so the peer sees the end whether or not
// other descriptors to it remain open.
void Close(socket_t sock) {
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
}

}  // namespace

IdleConnections::IdleConnections(std::chrono::milliseconds idle) : idle_(idle) {}

IdleConnections::~IdleConnections() {
    // Stop returns at once when the watch never started, so destroying an unstarted object touches
    // no descriptor.
    Stop();
}

void IdleConnections::Start(Ready ready) {
    std::lock_guard lock(mutex_);
    // A second Start while watching keeps the first callback and thread.
    if (watching_) return;
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = wake_;
    // Any failure leaves watching_ false, so each later Park closes the socket it is given.
    if (epoll_ < 0 || wake_ < 0 || ::epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &event) != 0) {
        // Without a watch every connection simply closes when idle.
        if (epoll_ >= 0) ::close(epoll_);
        if (wake_ >= 0) ::close(wake_);
        epoll_ = wake_ = -1;
        return;
    }
    ready_ = std::move(ready);
    watching_ = true;
    thread_ = std::thread([this] { Watch(); });
}

void IdleConnections::Stop() {
    {
        std::lock_guard lock(mutex_);
        if (!watching_) return;
        watching_ = false;
        // The thread checks watching_ as soon as it retakes the lock after epoll_wait, so the wake
        // makes it return.
        Wake();
    }
    // The join happens outside the lock because Watch takes mutex_ on every round; holding it here
    // would block the thread forever.
    thread_.join();
    std::lock_guard lock(mutex_);
    for (const auto& [sock, parked] : parked_) Close(sock);
    parked_.clear();
    deadlines_.clear();
    ::close(epoll_);
    ::close(wake_);
    epoll_ = wake_ = -1;
}

void IdleConnections::Park(socket_t sock, size_t requestsLeft) {
    std::unique_lock lock(mutex_);
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP;
    event.data.fd = sock;
    // Park owns the socket in every case: a socket that cannot be registered is closed rather than
    // returned.
    if (!watching_ || ::epoll_ctl(epoll_, EPOLL_CTL_ADD, sock, &event) != 0) {
        lock.unlock();
        Close(sock);
        return;
    }
    // Descriptor numbers are reused after a close, so an old deadline for the same number carries
    // a smaller serial and Watch skips it.
    const uint64_t serial = ++serial_;
    parked_[sock] = {requestsLeft, serial};
    // The watch sleeps without a time limit while it has no deadline.
    if (deadlines_.empty()) Wake();
    deadlines_.push_back({Clock::now() + idle_, sock, serial});
}

void IdleConnections::Wake() {
    const uint64_t one = 1;
    // Adding one to the counter makes the eventfd readable; several wakes before the watch reads
    // only add to the count.
    [[maybe_unused]] const auto written = ::write(wake_, &one, sizeof one);
}

void IdleConnections::Unwatch(socket_t sock) {
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, sock, nullptr);
    parked_.erase(sock);
}

void IdleConnections::Watch() {
    // At most 256 events per wait; epoll's default level triggering reports any others on the next
    // round.
    std::array<epoll_event, 256> events;
    std::vector<std::pair<socket_t, size_t>> ready;
    std::vector<socket_t> expired;
    for (;;) {
        int timeout = -1;
        {
            std::lock_guard lock(mutex_);
            if (!deadlines_.empty()) {
                // Rounding up keeps the wait from ending before the deadline: 0.4 ms left waits 1
                // ms instead of 0 and spinning. A past deadline gives 0, a poll.
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                    deadlines_.front().at - Clock::now());
                timeout = static_cast<int>(std::max<int64_t>(left.count(), 0));
            }
        }
        const int n = ::epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), timeout);
        // On EINTR n is negative, so no event is read but deadlines are still checked. Any other
        // error ends the thread, and Stop closes what is parked.
        if (n < 0 && errno != EINTR) return;
        std::unique_lock lock(mutex_);
        if (!watching_) return;
        for (int i = 0; i < n; ++i) {
            const socket_t sock = events[static_cast<size_t>(i)].data.fd;
            if (sock == wake_) {
                uint64_t count;
                // Reading resets the counter to zero, so the eventfd stops being readable.
                [[maybe_unused]] const auto got = ::read(wake_, &count, sizeof count);
                continue;
            }
            const auto parked = parked_.find(sock);
            // Sockets already handed on or expired are no longer in parked_ and are ignored.
            if (parked == parked_.end()) continue;
            ready.emplace_back(sock, parked->second.requestsLeft);
            Unwatch(sock);
        }
        const auto now = Clock::now();
        while (!deadlines_.empty() && deadlines_.front().at <= now) {
            const Deadline due = deadlines_.front();
            deadlines_.pop_front();
            const auto parked = parked_.find(due.sock);
            // Entries of sockets handed on, or parked again under a newer serial, are dropped
            // without closing anything.
            if (parked == parked_.end() || parked->second.serial != due.serial) continue;
            expired.push_back(due.sock);
            Unwatch(due.sock);
        }
        // Unlocking first lets the callback call Park again without deadlocking; a socket both
        // readable and expired in one round is handed on, since Unwatch already removed it.
        lock.unlock();
        // A connection closed by its client is ready too: its worker reads the end and closes.
        for (const auto& [sock, left] : ready) ready_(sock, left);
        for (const socket_t sock : expired) Close(sock);
        ready.clear();
        expired.clear();
    }
}

}  // namespace catalogue
