/*
 * Runs httplib's tasks on threads started on demand, all sharing one mutex and one condition
 * variable. enqueue queues a task and either starts a worker or wakes an idle one. Each worker
 * takes tasks from the front of the deque and runs them unlocked. A worker beyond the minimum that
 * stays idle past idleExit_ moves its own std::thread into finished_ and returns, for the next
 * enqueue or shutdown to join. shutdown sets stopping_, lets the workers drain the queue and joins
 * them all.
 */
#include "worker_pool.h"

#include <utility>

namespace catalogue {

WorkerPool::WorkerPool(size_t minThreads, size_t maxThreads, std::chrono::milliseconds idleExit,
                       std::function<void()> beforeShutdown)
    : minThreads_(minThreads),
      maxThreads_(std::max(minThreads, maxThreads)),
      idleExit_(idleExit),
      beforeShutdown_(std::move(beforeShutdown)) {}

WorkerPool::~WorkerPool() {
    shutdown();
}

void WorkerPool::enqueue(std::function<void()> fn) {
    std::unique_lock lock(mutex_);
    if (!finished_.empty()) JoinFinished(lock);
    tasks_.push_back(std::move(fn));
    // idle_ counts workers inside wait_for. With 1 idle and 2 tasks queued, a thread starts; with
    // 2 idle and 2 queued, one is woken.
    if (idle_ < tasks_.size() && threads_.size() < maxThreads_) {
        // The thread is stored under its id while the mutex is still held, so the worker, which
        // locks first thing, finds itself in threads_.
        std::thread worker([this] { Work(); });
        const auto id = worker.get_id();
        threads_.emplace(id, std::move(worker));
        return;
    }
    // Woken after the unlock, the worker does not block again on the lock held here.
    lock.unlock();
    wake_.notify_one();
}

void WorkerPool::shutdown() {
    // exchange empties the hook before calling it, so the destructor's shutdown after an explicit
    // one does not run it twice.
    if (beforeShutdown_) std::exchange(beforeShutdown_, nullptr)();
    std::unique_lock lock(mutex_);
    stopping_ = true;
    wake_.notify_all();
    while (!threads_.empty()) {
        auto thread = std::move(threads_.begin()->second);
        threads_.erase(threads_.begin());
        lock.unlock();
        // The join runs unlocked because the worker needs the mutex to take its last tasks and
        // leave.
        thread.join();
        lock.lock();
    }
    JoinFinished(lock);
}

void WorkerPool::JoinFinished(std::unique_lock<std::mutex>& lock) {
    auto finished = std::move(finished_);
    finished_.clear();
    lock.unlock();
    for (auto& thread : finished) thread.join();
    lock.lock();
}

void WorkerPool::Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        const bool woken =
            wake_.wait_for(lock, idleExit_, [this] { return stopping_ || !tasks_.empty(); });
        --idle_;
        // Tasks are checked before stopping_, so queued ones still run after shutdown begins.
        if (tasks_.empty()) {
            if (stopping_) return;
            // Only a timed-out wait retires a thread, and only while more than minThreads_ remain.
            if (!woken && threads_.size() > minThreads_) {
                // Hand this thread to the next enqueue or shutdown to join.
                auto self = threads_.find(std::this_thread::get_id());
                if (self != threads_.end()) {
                    finished_.push_back(std::move(self->second));
                    threads_.erase(self);
                    return;
                }
            }
            continue;
        }
        auto task = std::move(tasks_.front());
        tasks_.pop_front();
        lock.unlock();
        task();
        lock.lock();
    }
}

}  // namespace catalogue
