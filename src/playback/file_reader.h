#pragma once

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "catalogue/catalogue_source.h"

// A part of an addition, as it reaches the list.
struct FileBatch {
    std::vector<SongRef> songs;
    // Files read so far and found in all; the count grows while folders are searched.
    size_t done = 0, found = 0;
    bool last = false;
    // With the last batch: the paths refused, each with why.
    std::vector<std::pair<std::string, std::string>> refused;
};

// Sorts out the paths the user adds and reads each file's tags on a thread of its own, so that
// neither a large folder nor a file that reads slowly holds the window. Additions are worked
// through one after another; their songs come back in batches, on the thread that made the
// reader, in the order of the files.
class FileReader {
  public:
    using Deliver = std::function<void(uint64_t addition, const FileBatch& batch)>;
    explicit FileReader(Deliver deliver);
    // Drops the work on its way and waits for the thread, which stops within one file's read.
    ~FileReader();

    // Returns the addition's number, which its batches carry.
    uint64_t Add(std::vector<std::string> paths, std::vector<std::string> audioExtensions);
    // Every addition asked so far is dropped: none of their batches is delivered any more.
    void DropAll();

  private:
    struct Job {
        uint64_t id;
        std::vector<std::string> paths, audioExtensions;
    };
    void Run();
    void Work(const Job& job);
    void Send(uint64_t id, FileBatch batch);

    Deliver deliver_;
    QObject receiver_;  // on the reader's maker's thread: the batches are delivered there
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool ending_ = false;
    uint64_t lastId_ = 0;
    std::atomic<uint64_t> droppedUpTo_{0};
    std::atomic<bool> stop_{false};  // the job at work is dropped
    std::thread thread_;
};

// The song of the readable file at `path`: singer and title from its tags (no singer, and the
// file's name, where they say nothing), its type, size and length.
SongRef SongOfFile(const std::string& path, const std::atomic<bool>* stop = nullptr);
