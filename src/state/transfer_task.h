#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Transfer event kinds, with the engine's numbers.
enum TransferEventKind : int { TotalSizeKnown = 3, TransferEnded = 4 };
// How a transfer ended.
enum TransferOutcome : int { TransferFinished = 0, TransferStopped = 1, TransferFailed = 2 };

// What the transfer engine tells of a transfer: its total size as soon as it is known, and its
// end with the outcome and, for a failure, why.
struct TransferEvent {
    TransferEventKind kind = TransferEnded;
    int64_t totalSize = 0;                       // TotalSizeKnown: bytes
    TransferOutcome outcome = TransferFinished;  // TransferEnded
    int systemError = 0;  // TransferEnded: the local file's system error (errno), 0 for none
    int httpStatus = 0;   // TransferEnded: the final HTTP status, 0 for none

    static TransferEvent SizeKnown(int64_t total) { return {TotalSizeKnown, total}; }
    static TransferEvent Ended(TransferOutcome outcome, int systemError = 0, int httpStatus = 0) {
        return {TransferEnded, 0, outcome, systemError, httpStatus};
    }
};

// Called by the transfer engine with each event.
using TransferEventCallback = std::function<void(const TransferEvent&)>;

// The download task handed to the engine. The unnamed fields carry tuning values to the engine and
// have no meaning of their own in the program; the defaults are the start-up values.
struct TransferTask {
    int32_t field1 = 1;
    std::string sourceUrl;
    std::string targetPath;
    std::string loginName = "anonymous";
    // The public anonymous-FTP log-in convention, not a secret.
    std::string loginPassword = "guest@example.org";
    int32_t field6 = 1;
    int32_t field7 = 0;
    int32_t field8 = 20000;
    int32_t field9 = 20000;
    int32_t field10 = 20000;
    int32_t field11 = 1000;
    int32_t field12 = 20480;
    int32_t field13 = 1024;
    uint32_t field14 = 0;
    TransferEventCallback eventCallback;
    std::string field16;
    int32_t field17 = 1;
    std::string field18 = ".exe|.rar|.zip|.gif|.jpg|.mp3|.rm";
    std::string field19;
    std::string field20;
};
