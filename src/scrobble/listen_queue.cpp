/*
 * Keeps the queue in memory and gives the writer a full copy after every change, trimming the
 * oldest when it grows past its cap.
 */
#include "scrobble/listen_queue.h"

#include <QtGlobal>
#include <utility>

ListenQueue::ListenQueue(QString path, size_t maxWaiting)
    : maxWaiting_(maxWaiting), kept_(ReadListenFile(path)), writer_(std::move(path)) {}

void ListenQueue::Append(const Listen& listen) {
    kept_.listens.push_back(listen);
    if (kept_.listens.size() > maxWaiting_) {
        // E.g. with a cap of 3 and 4 listens, over is 1: the oldest goes and overflowed rises by
        // 1.
        const size_t over = kept_.listens.size() - maxWaiting_;
        kept_.listens.erase(kept_.listens.begin(), kept_.listens.begin() + static_cast<long>(over));
        kept_.overflowed += static_cast<int>(over);
        qWarning("listen queue full at %zu: the oldest dropped, %d in all", maxWaiting_,
                 kept_.overflowed);
    }
    writer_.Write(kept_);
}

void ListenQueue::Remove(const std::vector<size_t>& positions, int invalid) {
    // Erasing from the back keeps the earlier positions valid; positions past the end are skipped.
    for (auto it = positions.rbegin(); it != positions.rend(); ++it)
        if (*it < kept_.listens.size())
            kept_.listens.erase(kept_.listens.begin() + static_cast<long>(*it));
    kept_.dropped += invalid;
    writer_.Write(kept_);
}
