#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace catalogue {

// httplib's task queue with a thread for every task, up to `maxThreads`: a task that waits on a
// slow client holds only its own thread. Threads beyond `minThreads` end after
// `idleExit` without work; tasks past `maxThreads` wait for a free thread. `beforeShutdown` runs
// first thing in shutdown, while tasks may still be queued: the owner stops handing work there.
class WorkerPool : public httplib::TaskQueue {
  public:
    WorkerPool(size_t minThreads, size_t maxThreads, std::chrono::milliseconds idleExit,
               std::function<void()> beforeShutdown = {});
    ~WorkerPool() override;
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void enqueue(std::function<void()> fn) override;
    // Runs the tasks already queued, then joins every thread.
    void shutdown() override;

  private:
    void Work();
    void JoinFinished(std::unique_lock<std::mutex>& lock);

    const size_t minThreads_;
    const size_t maxThreads_;
    const std::chrono::milliseconds idleExit_;
    std::function<void()> beforeShutdown_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    std::map<std::thread::id, std::thread> threads_;
    std::vector<std::thread> finished_;  // ended for want of work, to be joined
    size_t idle_ = 0;
    bool stopping_ = false;
};

}  // namespace catalogue
