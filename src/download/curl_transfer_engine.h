#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "state/transfer_engine.h"

class OriginAccessBook;

// How long the engine waits on a source before it gives up.
struct CurlTransferLimits {
    // Time allowed to open the connection.
    std::chrono::milliseconds connectTimeout{10000};
    // A transfer slower than lowSpeedBytesPerSecond for lowSpeedTime fails; this also ends a
    // source that accepts the connection and never answers.
    long lowSpeedBytesPerSecond = 1;
    std::chrono::seconds lowSpeedTime{30};
    // The engine asks HTTP servers to close the connection after the body, so that it can see a
    // body longer than announced. A server that keeps it open once the announced length has
    // arrived is taken as finished after this much time.
    std::chrono::milliseconds closeGrace{2000};
};

// TransferEngine on libcurl (http, https and ftp; ftp logs in with the task's loginName and
// loginPassword unless the address holds its own). Transfers run one at a time on one worker
// thread, which also runs the task's eventCallback.
//
// The body goes to a new file beside targetPath and is renamed onto it only when the whole body
// has arrived: an HTTP status other than 2xx, a body shorter or longer than announced, a source
// that stalls, a write error or a stop leave targetPath as it was and remove the new file.
//
// Every task handed to StartTask ends with exactly one kind-4 event (outcome 0 finished,
// 1 stopped, 2 failed), preceded by one kind-3 event with the total size when the source
// announces it. StartTask while a transfer runs stops that transfer (kind 4, outcome 1) and then
// runs the new task. A stop that arrives before the finished file is renamed wins. StopTask's
// mode is ignored and stopResult is set empty. StartTask after DestroyEngine is ignored.
// DestroyEngine and the destructor must not be called from eventCallback.
//
// A source whose origin is granted a bearer token in `access` is asked with it; libcurl drops it
// on a redirect to another origin.
class CurlTransferEngine : public TransferEngine {
  public:
    explicit CurlTransferEngine(CurlTransferLimits limits = {},
                                const OriginAccessBook* access = nullptr);
    ~CurlTransferEngine() override;
    CurlTransferEngine(const CurlTransferEngine&) = delete;
    CurlTransferEngine& operator=(const CurlTransferEngine&) = delete;

    void StartTask(const TransferTask& task) override;
    void StopTask(std::string& stopResult, int mode) override;
    // Bytes of the running transfer, or of the last one once it has ended.
    int64_t GetBytesReceived() const override;
    int64_t GetSpeed() const override;
    void DestroyEngine() override;

  private:
    struct Queued {
        uint64_t id;
        TransferTask task;
    };
    class Transfer;
    friend class Transfer;

    void WorkerLoop();
    bool StopRequested(uint64_t id) const { return id <= stopUpTo_.load(); }
    void CountBytes(int64_t n);
    void ResetCounters();

    const CurlTransferLimits limits_;
    const OriginAccessBook* const access_;
    void* multi_ = nullptr;  // CURLM*, kept for curl_multi_wakeup from other threads

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Queued> queue_;
    uint64_t lastId_ = 0;
    bool destroyed_ = false;
    std::thread worker_;

    // Tasks with an id up to this one are to stop.
    std::atomic<uint64_t> stopUpTo_{0};
    std::atomic<int64_t> bytesReceived_{0};

    // Bytes received per 100 ms slot over the last second, for GetSpeed.
    static constexpr int kSlots = 10;
    mutable std::mutex speedMutex_;
    std::array<int64_t, kSlots> slotIndex_{};
    std::array<int64_t, kSlots> slotBytes_{};
};
