#pragma once

#include <cstdint>
#include <string>

#include "state/transfer_task.h"

// Copies an address to a local file in the background and reports through the task's callback:
// kind 3 with the total size in b as soon as it is known, kind 4 at the end of every transfer with
// the outcome in a, and for a failure the local file's system error (errno, 0 for none) in c and
// the final HTTP status (0 for none) in d. The callback may run on the engine's own thread.
class TransferEngine {
  public:
    virtual ~TransferEngine() = default;
    // Starts copying task.sourceUrl to task.targetPath and returns at once.
    virtual void StartTask(const TransferTask& task) = 0;
    // Asks the running transfer to stop and returns at once; the kind-4 event follows.
    virtual void StopTask(std::string& stopResult, int mode) = 0;
    virtual int64_t GetBytesReceived() const = 0;
    // Bytes per second over the last second.
    virtual int64_t GetSpeed() const = 0;
    // Stops a running transfer and waits for it.
    virtual void DestroyEngine() = 0;
};
