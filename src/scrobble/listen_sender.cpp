/*
 * Add queues a listen and calls Pump, which sends the oldest batch unless a submit, a wait or a
 * refused session holds it back; Answered settles the reply through the service and pumps again or
 * waits. Each wait carries a serial, so one ended early is ignored when its timer fires.
 */
#include "scrobble/listen_sender.h"

#include <QMetaObject>
#include <QTimer>
#include <algorithm>

#include "scrobble/hand_back.h"

ListenSender::ListenSender(HttpClient& http, std::unique_ptr<ScrobbleService> service,
                           QString queuePath, Later later, Waits waits)
    : http_(http),
      service_(std::move(service)),
      queue_(std::move(queuePath)),
      later_(std::move(later)),
      waits_(waits),
      backoff_(waits.first),
      batchLimit_(service_->BatchSize()) {
    // Without a timer given, waits use a Qt single-shot timer tied to this object, so none fires
    // once it is gone.
    if (!later_)
        later_ = [this](std::chrono::milliseconds wait, std::function<void()> then) {
            QTimer::singleShot(wait, this, std::move(then));
        };
    // Listens kept from an earlier run go first.
    QMetaObject::invokeMethod(
        this, [this] { Pump(); }, Qt::QueuedConnection);
}

ListenSender::~ListenSender() {
    for (const auto& ticket : {submitting_, announcing_})
        if (ticket) http_.Abort(*ticket);
}

void ListenSender::NowPlaying(const Listen& listen) {
    if (unauthorized_ || rateLimited_) return;
    // Only the latest now-playing matters, so one still in flight is aborted.
    if (announcing_) http_.Abort(*announcing_);
    announcing_ = SendHandingBack(http_, this, service_->NowPlayingRequest(listen),
                                  [this](const HttpClient::Answer& a) {
                                      announcing_.reset();
                                      // The service answers again: what waits goes now.
                                      if (a.status == 200 && waiting_ && !rateLimited_) {
                                          waiting_ = false;
                                          // Bumping the serial makes the pending wait's timer do
                                          // nothing.
                                          ++waitSerial_;
                                          backoff_ = waits_.first;
                                          Pump();
                                      }
                                  });
}

void ListenSender::Add(const Listen& listen) {
    queue_.Append(listen);
    Pump();
}

void ListenSender::Pump() {
    // At most one submit is in flight, which keeps batches in queue order.
    if (submitting_ || waiting_ || unauthorized_ || queue_.listens().empty()) return;
    const size_t count = std::min(batchLimit_, queue_.listens().size());
    const std::vector<Listen> batch(queue_.listens().begin(),
                                    queue_.listens().begin() + static_cast<long>(count));
    submitting_ = SendHandingBack(http_, this, service_->SubmitRequest(batch),
                                  [this, count](const HttpClient::Answer& a) {
                                      submitting_.reset();
                                      Answered(a, count);
                                  });
}

void ListenSender::Answered(const HttpClient::Answer& answer, size_t count) {
    const SubmitResult result = service_->Read(answer, count);
    const std::chrono::milliseconds asked = result.wait;
    switch (result.kind) {
        case SubmitResult::Taken: {
            std::vector<size_t> gone;
            int refused = 0;
            for (size_t i = 0; i < count; ++i) {
                // Missing fates count as Kept, so those listens leave the queue as accepted; Later
                // keeps one queued for the next batch.
                const auto fate = i < result.fates.size() ? result.fates[i] : SubmitResult::Kept;
                if (fate == SubmitResult::Later) continue;
                gone.push_back(i);
                refused += fate == SubmitResult::Refused;
            }
            queue_.Remove(gone, refused);
            // A success restores the full batch size that a refusal may have halved.
            batchLimit_ = service_->BatchSize();
            backoff_ = waits_.first;
            break;
        }
        case SubmitResult::Invalid:
            // E.g. a refused batch of 50 goes again as 25, then 12, 6, 3, 1; a single refused
            // listen is dropped and counted.
            if (count == 1)
                queue_.Remove({0}, 1);
            else
                batchLimit_ = count / 2;
            break;
        case SubmitResult::Unauthorized:
            unauthorized_ = true;
            if (onUnauthorized) onUnauthorized();
            // No pump or wait follows, and unauthorized_ keeps Pump from sending again.
            return;
        case SubmitResult::Again:
            // A wait the service asked for also blocks now-playing; otherwise the backoff doubles,
            // e.g. 30 s, 60 s, 120 s, up to the longest.
            if (asked.count() > 0) return Wait(asked, true);
            Wait(backoff_, false);
            backoff_ = std::min(backoff_ * 2, waits_.longest);
            return;
    }
    if (asked.count() > 0) return Wait(asked, true);
    Pump();
}

void ListenSender::Wait(std::chrono::milliseconds wait, bool rateLimit) {
    waiting_ = true;
    rateLimited_ = rateLimit;
    const uint64_t serial = ++waitSerial_;
    later_(wait, [this, serial] {
        // A stale timer, ended early or replaced by a newer wait, does nothing.
        if (serial != waitSerial_) return;
        waiting_ = false;
        rateLimited_ = false;
        Pump();
    });
}
