#pragma once

#include <QString>
#include <cstddef>
#include <vector>

#include "scrobble/listen.h"

// The listens a service has not taken yet, oldest first, kept in a file so that none is lost
// when the program ends or is killed: every change is written to a new file that then replaces
// the old one, so the file always holds either the old or the new queue whole. Beside them, how
// many the service refused as invalid.
class ListenQueue {
  public:
    // Reads what `path` holds; a missing or unreadable file is an empty queue.
    explicit ListenQueue(QString path);

    const std::vector<Listen>& listens() const { return listens_; }
    int dropped() const { return dropped_; }

    void Append(const Listen& listen);
    // Takes the listens at `positions` (ascending) out of the queue; `invalid` of them are
    // counted as dropped.
    void Remove(const std::vector<size_t>& positions, int invalid);

  private:
    void Save();

    QString path_;
    std::vector<Listen> listens_;
    int dropped_ = 0;
};
