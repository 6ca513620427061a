#include "catalogue/browse_fetches.h"

#include <QMetaObject>

BrowseFetches::~BrowseFetches() {
    for (const auto& [ours, theirs] : pending_) http_.Abort(theirs);
}

BrowseFetches::Ticket BrowseFetches::Start(const std::string& url, Reader reader) {
    const Ticket ticket = ++next_;
    // The answer is read where it arrives; only the reading's result crosses to this thread. The
    // destructor aborts every request, so none of them runs after it.
    pending_[ticket] = http_.Start(
        url, [this, ticket, reader = std::move(reader)](std::string body, std::string failure) {
            auto apply = reader(body, failure);
            QMetaObject::invokeMethod(
                &context_,
                [this, ticket, apply = std::move(apply)] {
                    if (pending_.erase(ticket) == 0) return;
                    apply();
                },
                Qt::QueuedConnection);
        });
    return ticket;
}

void BrowseFetches::Cancel(Ticket ticket) {
    const auto at = pending_.find(ticket);
    if (at == pending_.end()) return;
    http_.Abort(at->second);
    pending_.erase(at);
}
