#pragma once

#include <cstdint>
#include <string>

#include "state/transfer_task.h"

// Copies an address to a local file in the background and reports through the task's callback
// (a TransferEvent): the total size as soon as it is known, and the end of every transfer with
// its outcome. The callback may run on the engine's own thread.
class TransferEngine {
  public:
    virtual ~TransferEngine() = default;
    // Starts copying task.sourceUrl to task.targetPath and returns at once.
    virtual void StartTask(const TransferTask& task) = 0;
    // Asks the running transfer to stop and returns at once; the TransferEnded event follows.
    virtual void StopTask(std::string& stopResult, int mode) = 0;
    virtual int64_t GetBytesReceived() const = 0;
    // Bytes per second over the last second.
    virtual int64_t GetSpeed() const = 0;
    // Stops a running transfer and waits for it.
    virtual void DestroyEngine() = 0;
};
