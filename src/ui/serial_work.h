#pragma once

#include <QObject>
#include <QThreadPool>
#include <cstdint>
#include <memory>
#include <utility>

// Runs jobs off the UI thread, one after another in the order given, and hands each result back
// on the thread that made it. Reading a playlist, checking a kept session's files or turning a
// page of the library into rows can take long; the window keeps answering meanwhile, and the
// results land in order. Nothing lands once the SerialWork is gone.
class SerialWork {
  public:
    SerialWork() { pool_.setMaxThreadCount(1); }
    ~SerialWork() { Wait(); }
    SerialWork(const SerialWork&) = delete;
    SerialWork& operator=(const SerialWork&) = delete;

    // `work()` runs on the worker; `land(result)` on this thread, unless dropped before.
    template <typename Work, typename Land>
    void Run(Work work, Land land) {
        const uint64_t generation = generation_;
        pool_.start([this, generation, work = std::move(work), land = std::move(land)]() mutable {
            auto result = std::make_shared<decltype(work())>(work());
            QMetaObject::invokeMethod(
                &receiver_,
                [this, generation, land, result] {
                    if (generation == generation_) land(std::move(*result));
                },
                Qt::QueuedConnection);
        });
    }
    // The results on their way are not handed back.
    void Drop() { ++generation_; }
    // Waits until every job given has run.
    void Wait() { pool_.waitForDone(); }

  private:
    QObject receiver_;  // declared first: it outlives the jobs, which post to it
    QThreadPool pool_;
    uint64_t generation_ = 0;  // read and written on the maker's thread only
};
