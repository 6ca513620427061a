/*
 * Runs download tasks one at a time on a single worker thread, over one libcurl multi handle owned
 * by the engine. StartTask queues each task under a rising id and raises stopUpTo_, so every older
 * task stops or is skipped. WorkerLoop pops a task, builds a Transfer for it, runs it, and only
 * then sends the ended event. A Transfer encodes the address, configures an easy handle, and
 * drives it with curl_multi_perform and curl_multi_poll. Its header and body callbacks track the
 * announced length and write into a PartFile, which is committed onto the target only on success.
 * CountBytes feeds the byte total and ten 100 ms slots, which GetSpeed sums and ResetCounters
 * clears before each run.
 */
#include "download/curl_transfer_engine.h"

#include <curl/curl.h>
#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "catalogue/tls_pin.h"
#include "catalogue/wire_address.h"
#include "common/text_basics.h"
#include "download/part_file.h"
#include "state/origin_access_book.h"

namespace {

using Clock = std::chrono::steady_clock;

// libcurl hands over at most this much per write call; large reads mean fewer calls and syscalls.
constexpr long kReceiveBufferSize = 512 * 1024;
constexpr long kMaxRedirects = 5;
// CurrentSpeedSlot numbers these slots from the steady clock's epoch, so ten consecutive slots
// make one second.
constexpr auto kSpeedSlot = std::chrono::milliseconds(100);

// Engines may be built on any thread, and curl_global_init must run once before the first
// curl_multi_init.
void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Integer division: 1,234 ms since the epoch falls in slot 12.
int64_t CurrentSpeedSlot() {
    return Clock::now().time_since_epoch() / kSpeedSlot;
}

// Only the first prefix.size() bytes are compared, ignoring case; a shorter s never matches.
bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && strncasecmp(s.data(), prefix.data(), prefix.size()) == 0;
}

// A plain decimal number; anything else (sign, spaces inside, overflow) is no length at all.
std::optional<int64_t> ParseLength(std::string_view s) {
    const std::optional<uint64_t> value = ParseDecimal(s, 18);
    if (!value) return std::nullopt;
    return static_cast<int64_t>(*value);
}

// These deleters let unique_ptr free each libcurl object on every return path.
struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

}  // namespace

// One transfer, run on the worker thread from start to end.
class CurlTransferEngine::Transfer {
  public:
    // The origin's access is looked up once per transfer from the encoded address. Without a book,
    // an empty OriginAccess means no pin and no token.
    Transfer(CurlTransferEngine& engine, uint64_t id, const TransferTask& task)
        : engine_(engine),
          id_(id),
          task_(task),
          address_(WireAddress(task.sourceUrl)),
          access_(engine.access_ ? engine.access_->For(address_) : OriginAccess{}),
          certificate_{access_.pinnedSha256, {}} {}
    // This runs before the members are destroyed, so the easy handle leaves the multi handle
    // before easy_'s deleter cleans it up.
    ~Transfer() {
        if (easy_ && added_)
            curl_multi_remove_handle(static_cast<CURLM*>(engine_.multi_), easy_.get());
    }

    // Validates the address, opens the part file, configures and adds the easy handle, then loops
    // until libcurl finishes, a stop comes or the grace ends. Unless Commit succeeds, PartFile's
    // destructor removes the new file.
    TransferOutcome Run() {
        bool isHttp = false;
        bool urlHasLogin = false;
        if (!InspectUrl(isHttp, urlHasLogin)) return TransferFailed;
        // multi_ is null when curl_multi_init failed in the constructor.
        if (!engine_.multi_ || task_.targetPath.empty()) return TransferFailed;
        if (!file_.Open(task_.targetPath)) return LocalFailure();
        if (!Configure(isHttp, urlHasLogin)) return TransferFailed;

        CURLM* multi = static_cast<CURLM*>(engine_.multi_);
        if (curl_multi_add_handle(multi, easy_.get()) != CURLM_OK) return TransferFailed;
        added_ = true;

        CURLcode result = CURLE_OK;
        bool done = false;
        std::optional<Clock::time_point> graceEnd;
        // The stop is checked before every perform, so a raised stopUpTo_ ends the loop at the
        // next round.
        while (!engine_.StopRequested(id_)) {
            int running = 0;
            // Breaking here leaves done false, and the transfer fails.
            if (curl_multi_perform(multi, &running) != CURLM_OK) break;
            // Only a DONE message for this easy handle sets the result. With no such message, done
            // stays false and the transfer fails.
            if (running == 0) {
                int left = 0;
                while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
                    if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy_.get()) {
                        result = msg->data.result;
                        done = true;
                    }
                }
                break;
            }
            int waitMs = 1000;
            // The server was asked to close, so libcurl keeps reading until it does. Once the
            // announced length has arrived, it waits at most closeGrace. Example: 300.6 ms left
            // truncates to 300, and the +1 gives 301, so the poll wakes after graceEnd rather than
            // just before it.
            if (expected_ >= 0 && received_ == expected_) {
                // Everything announced has arrived; give the server a moment to close.
                const auto now = Clock::now();
                if (!graceEnd) graceEnd = now + engine_.limits_.closeGrace;
                if (now >= *graceEnd) {
                    done = true;
                    break;
                }
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(*graceEnd - now).count();
                waitMs = static_cast<int>(std::min<int64_t>(waitMs, left + 1));
            }
            // The poll also returns early on socket activity or on curl_multi_wakeup from
            // StartTask, StopTask or DestroyEngine.
            curl_multi_poll(multi, nullptr, 0, waitMs, nullptr);
        }
        curl_multi_remove_handle(multi, easy_.get());
        added_ = false;

        // A stop that arrived during the last rounds outranks any result.
        if (engine_.StopRequested(id_)) return TransferStopped;
        // tooLong_ and writeFailed_ made OnBody return 0, which libcurl ends as a write error; the
        // flags are checked too.
        if (!done || result != CURLE_OK || writeFailed_ || tooLong_) return TransferFailed;
        // This is the scheme of the response after redirects, which may have gone from HTTP to
        // FTP.
        if (FinalResponseIsHttp()) {
            long status = 0;
            curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &status);
            // FAILONERROR already ends transfers on 4xx and 5xx. This also rejects a final 1xx or
            // 3xx, such as a 3xx with no Location header.
            if (status < 200 || status > 299) return TransferFailed;
            // A short body fails: 900 bytes received of 1000 announced.
            if (expected_ >= 0 && received_ != expected_) return TransferFailed;
        } else if (!totalReported_) {
            // An empty FTP file never reaches OnBody, so its size is reported here.
            ReportLibcurlTotal();
        }
        if (engine_.StopRequested(id_)) return TransferStopped;
        // The rename comes only after the last stop check. A rename failure's errno is kept by
        // LocalFailure.
        if (!file_.Commit(task_.targetPath)) return LocalFailure();
        return TransferFinished;
    }

    // Why the transfer failed: the system error of the local file (0: none) and the final HTTP
    // status.
    int systemError() const { return systemError_; }
    // FTP, or any status below 400, gives 0.
    int httpStatus() const {
        // libcurl's own record of the last response, the one after every redirect; only a
        // refusal names the failure.
        long status = 0;
        char* scheme = nullptr;
        if (easy_ && curl_easy_getinfo(easy_.get(), CURLINFO_SCHEME, &scheme) == CURLE_OK &&
            scheme && StartsWithNoCase(scheme, "http"))
            curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &status);
        return status >= 400 ? static_cast<int>(status) : 0;
    }

  private:
    TransferOutcome LocalFailure() {
        // errno must be read right after the failing call, before anything can overwrite it.
        systemError_ = errno;
        return TransferFailed;
    }

    // Parses the address with libcurl's own URL parser. Any scheme other than http, https or ftp
    // fails the transfer. A user part in the address counts as a login of its own.
    bool InspectUrl(bool& isHttp, bool& hasLogin) {
        std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
        if (!url || curl_url_set(url.get(), CURLUPART_URL, address_.c_str(), 0) != CURLUE_OK)
            return false;
        char* scheme = nullptr;
        if (curl_url_get(url.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) return false;
        const std::string_view s(scheme);
        isHttp = s == "http" || s == "https";
        const bool known = isHttp || s == "ftp";
        curl_free(scheme);
        char* user = nullptr;
        hasLogin = curl_url_get(url.get(), CURLUPART_USER, &user, 0) == CURLUE_OK;
        curl_free(user);
        return known;
    }

    bool Configure(bool isHttp, bool urlHasLogin) {
        easy_.reset(curl_easy_init());
        CURL* e = easy_.get();
        if (!e) return false;
        bool ok = true;
        // Each option keeps its exact argument type (long, char pointer, function pointer), as the
        // variadic curl_easy_setopt needs; this is why the literals are 1L.
        auto set = [&](CURLoption option, auto value) {
            ok = ok && curl_easy_setopt(e, option, value) == CURLE_OK;
        };
        set(CURLOPT_URL, address_.c_str());
        // The path goes exactly as encoded, as the player and the catalogue requests send it.
        set(CURLOPT_PATH_AS_IS, 1L);
        set(CURLOPT_PROTOCOLS_STR, "http,https,ftp");
        set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https,ftp");
        set(CURLOPT_NOSIGNAL, 1L);
        set(CURLOPT_FOLLOWLOCATION, 1L);
        set(CURLOPT_MAXREDIRS, kMaxRedirects);
        set(CURLOPT_FAILONERROR, 1L);
        set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(engine_.limits_.connectTimeout.count()));
        set(CURLOPT_LOW_SPEED_LIMIT, engine_.limits_.lowSpeedBytesPerSecond);
        set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(engine_.limits_.lowSpeedTime.count()));
        set(CURLOPT_BUFFERSIZE, kReceiveBufferSize);
        set(CURLOPT_USERAGENT, "Tamboro");
        set(CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
        set(CURLOPT_WRITEDATA, this);
        set(CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
        set(CURLOPT_HEADERDATA, this);
        if (isHttp) {
            // libcurl stops reading at the announced length and never sees a longer body. With
            // the connection closed by the server after the body and the length checked here,
            // both a short and a long body are caught.
            set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
            // headers_ owns this list for the whole transfer, since libcurl reads the HTTPHEADER
            // list while the transfer runs.
            headers_.reset(curl_slist_append(nullptr, "Connection: close"));
            if (const std::string header =
                    engine_.access_ ? AuthorizationHeader(engine_.access_->For(address_)) : "";
                !header.empty())
                curl_slist_append(headers_.get(), header.c_str());
            set(CURLOPT_HTTPHEADER, headers_.get());
            set(CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
        } else if (!urlHasLogin) {
            set(CURLOPT_USERNAME, task_.loginName.c_str());
            set(CURLOPT_PASSWORD, task_.loginPassword.c_str());
        }
        // Only an origin that has a pinned hash gets the certificate check.
        if (!access_.pinnedSha256.empty()) ok = ok && CheckCertificate(e, certificate_);
        return ok;
    }

    bool FinalResponseIsHttp() {
        char* scheme = nullptr;
        curl_easy_getinfo(easy_.get(), CURLINFO_SCHEME, &scheme);
        return scheme && StartsWithNoCase(scheme, "http");
    }

    // totalReported_ keeps ReportLibcurlTotal from sending the size a second time.
    void ReportTotal(int64_t total) {
        totalReported_ = true;
        if (task_.eventCallback) task_.eventCallback(TransferEvent::SizeKnown(total));
    }

    // For FTP the size comes from libcurl; HTTP lengths come from the headers read here.
    void ReportLibcurlTotal() {
        // A length of -1 means libcurl knows no size, and nothing is reported.
        curl_off_t length = -1;
        if (curl_easy_getinfo(easy_.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) ==
                CURLE_OK &&
            length >= 0)
            ReportTotal(length);
    }

    // Receives every header line of every HTTP response (redirects included) and FTP's replies.
    static size_t OnHeader(char* data, size_t size, size_t count, void* self) {
        // Each status line resets the per-response fields. A blank line then closes that
        // response's headers. Returning 0 on a stop makes libcurl abort the transfer.
        auto& t = *static_cast<Transfer*>(self);
        const size_t n = size * count;
        if (t.engine_.StopRequested(t.id_)) return 0;
        const std::string_view line = Trim(std::string_view(data, n));
        if (StartsWithNoCase(line, "HTTP/")) {
            const size_t space = line.find(' ');
            t.status_ = 0;
            // The size check makes sure three status digits follow the space. From "HTTP/1.1 206
            // Partial", the space is at 8 and substr(9, 3) gives "206"; "HTTP/2 200" works the
            // same way.
            if (space != std::string_view::npos && line.size() >= space + 4)
                t.status_ = ParseLength(line.substr(space + 1, 3)).value_or(0);
            t.headerLength_ = -1;
            t.headerChunked_ = false;
        } else if (line.empty() && t.status_ != 0) {
            // Only a 2xx response's body reaches OnBody; redirect and error bodies never do.
            if (t.status_ >= 200 && t.status_ <= 299) {
                // A chunked body has no checked length.
                t.expected_ = t.headerChunked_ ? -1 : t.headerLength_;
                t.httpBodyHeaders_ = true;
                if (t.expected_ >= 0) t.ReportTotal(t.expected_);
            }
            t.status_ = 0;
        } else if (t.status_ != 0 && StartsWithNoCase(line, "content-length:")) {
            // 15 is the length of "content-length:". A value that does not parse leaves -1.
            t.headerLength_ = ParseLength(Trim(line.substr(15))).value_or(-1);
        } else if (t.status_ != 0 && StartsWithNoCase(line, "transfer-encoding:")) {
            // Any Transfer-Encoding header counts as chunked.
            t.headerChunked_ = true;
        }
        return n;
    }

    // received_ grows before the check, so an overrun is caught on the piece that causes it.
    // Example: expected 1000, received 900, and a piece of 200 makes 1100, which sets tooLong_.
    static size_t OnBody(char* data, size_t size, size_t count, void* self) {
        auto& t = *static_cast<Transfer*>(self);
        const size_t n = size * count;
        if (t.engine_.StopRequested(t.id_)) return 0;
        // This only happens for FTP, where no HTTP headers set the size; the first piece reports
        // libcurl's size.
        if (!t.totalReported_ && !t.httpBodyHeaders_) t.ReportLibcurlTotal();
        t.received_ += static_cast<int64_t>(n);
        if (t.expected_ >= 0 && t.received_ > t.expected_) {
            t.tooLong_ = true;
            return 0;
        }
        if (!t.file_.Write(data, n)) {
            t.writeFailed_ = true;
            t.systemError_ = errno;
            return 0;
        }
        // Bytes count toward progress only once PartFile has accepted them.
        t.engine_.CountBytes(static_cast<int64_t>(n));
        return n;
    }

    CurlTransferEngine& engine_;
    const uint64_t id_;
    // This refers to the Queued in WorkerLoop, which outlives this Transfer.
    const TransferTask& task_;
    // The source as it goes on the wire, encoded as the catalogue requests are.
    const std::string address_;
    // What its origin was granted.
    const OriginAccess access_;
    CertificateCheck certificate_;
    PartFile file_;
    std::unique_ptr<CURL, EasyDeleter> easy_;
    std::unique_ptr<curl_slist, SlistDeleter> headers_;
    // This is true only between curl_multi_add_handle and the removal in Run.
    bool added_ = false;

    // Headers of the HTTP response being read.
    int64_t status_ = 0;
    int64_t headerLength_ = -1;
    bool headerChunked_ = false;
    // Set once the headers of the response whose body is saved have been read.
    bool httpBodyHeaders_ = false;
    // Body length that response announced, -1 when it announced none.
    int64_t expected_ = -1;

    int64_t received_ = 0;
    bool totalReported_ = false;
    bool tooLong_ = false;
    bool writeFailed_ = false;
    int systemError_ = 0;
};

// A null multi_ makes every Run fail instead of the engine failing to build.
CurlTransferEngine::CurlTransferEngine(CurlTransferLimits limits, const OriginAccessBook* access)
    : limits_(limits), access_(access) {
    InitCurlOnce();
    multi_ = curl_multi_init();
}

// The worker is joined before the multi handle it drives is cleaned up.
CurlTransferEngine::~CurlTransferEngine() {
    DestroyEngine();
    if (multi_) curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

// Ids start at 1. Setting stopUpTo_ to id - 1 stops the running task and any still queued: with
// task 1 running, the new id 2 sets 1. The worker thread starts with the first task.
void CurlTransferEngine::StartTask(const TransferTask& task) {
    {
        std::lock_guard lock(mutex_);
        if (destroyed_) return;
        const uint64_t id = ++lastId_;
        queue_.push_back({id, task});
        // Whatever runs or waits now gives way to the new task.
        stopUpTo_.store(id - 1);
        if (!worker_.joinable()) worker_ = std::thread(&CurlTransferEngine::WorkerLoop, this);
    }
    // The wakeup interrupts a running transfer's poll, so the stop takes effect without waiting
    // out waitMs.
    wake_.notify_one();
    if (multi_) curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

void CurlTransferEngine::StopTask(std::string& stopResult, int /*mode*/) {
    stopResult.clear();
    {
        std::lock_guard lock(mutex_);
        // Every id issued so far stops; the next StartTask gets a larger id and runs.
        stopUpTo_.store(lastId_);
    }
    if (multi_) curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

int64_t CurlTransferEngine::GetBytesReceived() const {
    return bytesReceived_.load();
}

// Example: with the current slot at 57, slots 47 to 56 are summed. Ten slots of 100 ms give bytes
// per second.
int64_t CurlTransferEngine::GetSpeed() const {
    // The ten slots before the current one: exactly one second, whatever the current slot holds.
    const int64_t now = CurrentSpeedSlot();
    std::lock_guard lock(speedMutex_);
    int64_t sum = 0;
    for (int i = 0; i < kSlots; ++i)
        if (slotIndex_[i] >= now - kSlots && slotIndex_[i] < now) sum += slotBytes_[i];
    return sum;
}

void CurlTransferEngine::DestroyEngine() {
    {
        std::lock_guard lock(mutex_);
        destroyed_ = true;
        stopUpTo_.store(lastId_);
    }
    wake_.notify_all();
    if (multi_) curl_multi_wakeup(static_cast<CURLM*>(multi_));
    // Joining from the worker thread itself would deadlock.
    if (worker_.joinable()) worker_.join();
}

// Each popped task, whether it runs or is skipped, gets exactly one ended event.
void CurlTransferEngine::WorkerLoop() {
    for (;;) {
        Queued next{0, {}};
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return destroyed_ || !queue_.empty(); });
            // This returns only once the queue is empty, so tasks still queued at destruction are
            // each reported as stopped.
            if (queue_.empty()) return;
            next = std::move(queue_.front());
            queue_.pop_front();
        }
        TransferOutcome outcome = TransferStopped;
        int systemError = 0, httpStatus = 0;
        if (!StopRequested(next.id)) {
            // The counters are reset per run, so GetBytesReceived covers this transfer alone. A
            // skipped task leaves them untouched.
            ResetCounters();
            // The Transfer is scoped to this block, so its PartFile is removed or renamed before
            // the event below.
            Transfer transfer(*this, next.id, next.task);
            outcome = transfer.Run();
            systemError = transfer.systemError();
            httpStatus = transfer.httpStatus();
        }
        // The transfer's file is gone or in place before anyone hears of the end.
        if (next.task.eventCallback)
            next.task.eventCallback(TransferEvent::Ended(outcome, systemError, httpStatus));
    }
}

// The slots form a ring: slot 57 uses index 7, and an index still holding slot 47 is cleared
// first.
void CurlTransferEngine::CountBytes(int64_t n) {
    bytesReceived_.fetch_add(n);
    const int64_t slot = CurrentSpeedSlot();
    std::lock_guard lock(speedMutex_);
    const int i = static_cast<int>(slot % kSlots);
    if (slotIndex_[i] != slot) {
        slotIndex_[i] = slot;
        slotBytes_[i] = 0;
    }
    slotBytes_[i] += n;
}

void CurlTransferEngine::ResetCounters() {
    bytesReceived_.store(0);
    std::lock_guard lock(speedMutex_);
    // With every byte count at zero, no index contributes to GetSpeed until new bytes arrive.
    slotIndex_.fill(0);
    slotBytes_.fill(0);
}
