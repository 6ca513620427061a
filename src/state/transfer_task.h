#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Called by the transfer engine as (kind, a, b, c, d); returns 0.
using TransferEventCallback = std::function<int(int kind, int a, int64_t b, int c, int d)>;

// Transfer event kinds the program reads.
enum TransferEventKind : int { TotalSizeKnown = 3, TransferEnded = 4 };
// Outcome carried in `a` of a TransferEnded event.
enum TransferOutcome : int { TransferFinished = 0, TransferStopped = 1, TransferFailed = 2 };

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
