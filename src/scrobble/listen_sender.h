#pragma once

#include <QObject>
#include <chrono>
#include <functional>
#include <memory>

#include "catalogue/http_client.h"
#include "scrobble/listen_queue.h"
#include "scrobble/scrobble_service.h"

// How long a sender waits for a service that does not answer: first, and at most.
struct SendWaits {
    std::chrono::milliseconds first{30000};
    std::chrono::milliseconds longest{30 * 60 * 1000};
};

// Sends one service its listens, oldest first, one request at a time, in batches of the
// service's size; a listen leaves the queue (and its file) only once the service has answered
// for it, so none is lost and none is sent twice while the program runs. When the service does
// not answer, the batch waits and goes again, after 30 s at first and twice as long each time up
// to half an hour, or sooner when a "now playing" gets through; a rate limit is waited out as
// the service asks. A batch refused as invalid is halved until the listen at fault is alone;
// that one is dropped and counted.
class ListenSender : public QObject {
    Q_OBJECT
  public:
    // Runs `then` after `wait`, on this thread; tests put a fake clock in.
    using Later = std::function<void(std::chrono::milliseconds wait, std::function<void()> then)>;
    using Waits = SendWaits;

    ListenSender(HttpClient& http, std::unique_ptr<ScrobbleService> service, QString queuePath,
                 Later later = {}, Waits waits = SendWaits());
    ~ListenSender() override;

    // Tells the service what plays now, unless it asked to be left alone; nothing is kept.
    void NowPlaying(const Listen& listen);
    void Add(const Listen& listen);

    const ListenQueue& queue() const { return queue_; }
    bool unauthorized() const { return unauthorized_; }
    // Runs once the service refuses the token or session.
    std::function<void()> onUnauthorized;

  private:
    void Pump();
    void Answered(const HttpClient::Answer& answer, size_t count);
    void Wait(std::chrono::milliseconds wait, bool rateLimit);

    HttpClient& http_;
    std::unique_ptr<ScrobbleService> service_;
    ListenQueue queue_;
    Later later_;
    Waits waits_;
    std::chrono::milliseconds backoff_;
    size_t batchLimit_;
    std::optional<HttpClient::Ticket> submitting_, announcing_;
    // A wait under way: its serial (a newer wait or an early end makes it stale), and whether
    // the service asked for it.
    uint64_t waitSerial_ = 0;
    bool waiting_ = false;
    bool rateLimited_ = false;
    bool unauthorized_ = false;
};
