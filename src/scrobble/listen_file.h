#pragma once

#include <QString>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "scrobble/listen.h"

// What a listen queue's file holds: the listens waiting, oldest first, how many the service
// refused as invalid, and how many of the oldest made room for newer ones.
struct KeptListens {
    std::vector<Listen> listens;
    int dropped = 0;
    int overflowed = 0;
};

// Reads `path`; a missing or unreadable file holds nothing.
KeptListens ReadListenFile(const QString& path);

// Writes a listen queue's file on a thread of its own, so that the window never waits for the
// disk. Each write is the whole queue, written to a new file that then replaces the old one, so
// the file always holds one queue whole; writes go in the order given, and one still waiting
// when a newer comes is skipped, the newer holding everything it held. What was given is written
// before the writer goes.
class ListenFileWriter {
  public:
    explicit ListenFileWriter(QString path);
    ~ListenFileWriter();
    ListenFileWriter(const ListenFileWriter&) = delete;
    ListenFileWriter& operator=(const ListenFileWriter&) = delete;

    void Write(KeptListens kept);
    // Returns once everything given has been written.
    void Flush() const;

  private:
    void Run();

    const QString path_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::optional<KeptListens> waiting_;
    bool writing_ = false;
    bool ending_ = false;
    std::thread thread_;
};
