#pragma once

#include <QString>
#include <cstddef>
#include <vector>

#include "scrobble/listen.h"
#include "scrobble/listen_file.h"

// The listens a service has not taken yet, oldest first, kept in a file so that none is lost
// when the program ends or is killed (ListenFileWriter: every change replaces the file whole, off
// the window's thread). Beside them, how many the service refused as invalid, and how many of the
// oldest went to keep no more than kMaxWaiting while the service stays away.
class ListenQueue {
  public:
    // Months of listening without a pause.
    static constexpr size_t kMaxWaiting = 50000;

    // Reads what `path` holds; a missing or unreadable file is an empty queue.
    explicit ListenQueue(QString path, size_t maxWaiting = kMaxWaiting);

    const std::vector<Listen>& listens() const { return kept_.listens; }
    int dropped() const { return kept_.dropped; }
    int overflowed() const { return kept_.overflowed; }

    void Append(const Listen& listen);
    // Takes the listens at `positions` (ascending) out of the queue; `invalid` of them are
    // counted as dropped.
    void Remove(const std::vector<size_t>& positions, int invalid);
    // Returns once the file holds every change made so far.
    void Flush() const { writer_.Flush(); }

  private:
    size_t maxWaiting_;
    KeptListens kept_;
    ListenFileWriter writer_;
};
