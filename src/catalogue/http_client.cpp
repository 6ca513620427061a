/*
 * Runs HTTP requests on one worker thread through libcurl's multi interface. Send and Abort only
 * queue tickets under a mutex and wake the worker. The worker loop then starts or removes easy
 * handles and drives the transfers. For each finished transfer it builds an Answer, records the
 * server certificate per origin and hands the answer to the waiting callback. A second mutex
 * orders delivery against Abort, so an aborted ticket's callback cannot begin after Abort returns.
 * Start and FetchText are thin layers over Send.
 */
#include "catalogue/http_client.h"

#include "catalogue/http_failure.h"

#include <curl/curl.h>

#include <cctype>
#include <climits>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "catalogue/tls_pin.h"
#include "state/origin_access_book.h"

namespace {

// The answer body and its byte ceiling, which Begin sets from HttpLimits::maxBodyBytes.
struct Body {
    std::string bytes;
    size_t cap;
};

// Keeps each header of the final answer, its name in lower case; a redirect's are dropped.
size_t KeepHeader(char* data, size_t size, size_t count, void* user) {
    auto* headers = static_cast<std::map<std::string, std::string>*>(user);
    const std::string line(data, size * count);
    // A status line opens each response, including each redirect hop, so clearing there leaves
    // only the final response's headers.
    if (line.rfind("HTTP/", 0) == 0) headers->clear();
    const size_t colon = line.find(':');
    // Lines without a colon, such as the status line and the blank line ending the headers, are
    // stored nowhere; returning the full size lets libcurl continue.
    if (colon == std::string::npos) return size * count;
    std::string name = line.substr(0, colon);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Spaces and tabs after the colon and trailing whitespace with the CRLF are trimmed:
    // "Content-Type:  text/html\r\n" is stored as "content-type" with the value "text/html". A
    // repeated name keeps its last value.
    const size_t start = line.find_first_not_of(" \t", colon + 1);
    const size_t end = line.find_last_not_of(" \t\r\n");
    (*headers)[name] = start == std::string::npos || end < start
                           ? std::string()
                           : line.substr(start, end - start + 1);
    return size * count;
}

size_t AppendBody(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<Body*>(user);
    const size_t n = size * count;
    // libcurl only checks a declared length against the cap; a streamed body is checked here.
    if (body->bytes.size() + n > body->cap) return 0;
    body->bytes.append(data, n);
    return n;
}

using EasyHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

// One request on its way: the handle and the body it fills.
struct Transfer {
    HttpClient::Ticket ticket;
    EasyHandle easy;
    Body body;
    std::string address;
    HttpClient::Request request;
    HeaderList headers{nullptr, curl_slist_free_all};
    std::map<std::string, std::string> answerHeaders = {};
    OriginAccess access = {};
    CertificateCheck certificate = {};
};

void Configure(Transfer& t, const HttpLimits& limits, const OriginAccessBook* access) {
    CURL* h = t.easy.get();
    curl_easy_setopt(h, CURLOPT_URL, t.address.c_str());
    // Both the first request and every redirect are limited to http and https, so a Location
    // header cannot move the transfer onto another scheme.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, limits.maxRedirects);
    // Stops libcurl from using signals for its timeouts, which a worker thread needs.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(limits.connectTimeout.count()));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.requestTimeout.count()));
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBodyBytes));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, AppendBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t.body);
    // Lets Finish get from the finished easy handle back to its Transfer. The Transfer has to stay
    // at this address, which holding it by unique_ptr in running_ provides.
    curl_easy_setopt(h, CURLOPT_PRIVATE, &t);
    if (access) t.access = access->For(t.address);
    // The caller's headers are copied, so adding the authorization header leaves the stored
    // request unchanged.
    std::vector<std::string> headers = t.request.headers;
    if (const std::string header = AuthorizationHeader(t.access); !header.empty())
        headers.push_back(header);
    for (const std::string& header : headers)
        t.headers.reset(curl_slist_append(t.headers.release(), header.c_str()));
    if (t.headers) curl_easy_setopt(h, CURLOPT_HTTPHEADER, t.headers.get());
    // An empty postBody leaves the request a GET. libcurl does not copy POSTFIELDS data, so the
    // body is read from t.request while the transfer runs.
    if (!t.request.postBody.empty()) {
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(t.request.postBody.size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, t.request.postBody.data());
    }
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, KeepHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t.answerHeaders);
    // Every certificate is checked here, so that the one refused can be shown to the user.
    t.certificate.pinnedSha256 = t.access.pinnedSha256;
    CheckCertificate(h, t.certificate);
}

}  // namespace

// The worker thread and what it shares with the callers. Requests and aborts are handed over
// under `mutex_` and the worker woken; only the worker touches libcurl's handles.
class CurlHttpClient::Worker {
  public:
    // The thread starts in the constructor body, once every member it uses has been built.
    Worker(HttpLimits limits, const OriginAccessBook* access)
        : limits_(limits), access_(access), multi_(curl_multi_init()) {
        thread_ = std::thread([this] { Run(); });
    }
    // stopping_ is set under the lock, the poll is woken, and the thread is joined before the
    // multi handle is freed, because Run uses that handle until it returns.
    ~Worker() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        curl_multi_wakeup(multi_);
        thread_.join();
        curl_multi_cleanup(multi_);
    }

    // The callback and the request go into waiting_ and added_ under one lock, so the worker never
    // meets a request whose callback is missing. The first ticket is 1.
    Ticket Send(Request request, Answered answered) {
        Ticket ticket;
        {
            std::lock_guard lock(mutex_);
            ticket = ++lastTicket_;
            waiting_.emplace(ticket, std::move(answered));
            added_.emplace_back(ticket, std::move(request));
        }
        curl_multi_wakeup(multi_);
        return ticket;
    }

    void Abort(Ticket ticket) {
        // Taking `delivering_` waits for an answer being handed over right now.
        std::lock_guard delivering(delivering_);
        {
            std::lock_guard lock(mutex_);
            // Nothing is found when the ticket was already delivered or aborted, so nothing is
            // queued for the worker.
            if (waiting_.erase(ticket) == 0) return;
            // The worker removes the handle on its next pass. If the transfer finishes before
            // then, Deliver finds no callback.
            aborted_.push_back(ticket);
        }
        curl_multi_wakeup(multi_);
    }

    ShownCertificate Shown(const std::string& url) {
        std::lock_guard lock(mutex_);
        const auto it = shown_.find(OriginOf(url));
        return it == shown_.end() ? ShownCertificate{} : it->second;
    }

  private:
    void Run() {
        for (;;) {
            std::vector<std::pair<Ticket, Request>> added;
            std::vector<Ticket> aborted;
            {
                std::lock_guard lock(mutex_);
                if (stopping_) break;
                added.swap(added_);
                aborted.swap(aborted_);
            }
            // Additions are handled before aborts, so a ticket sent and then aborted between two
            // wakeups is started and removed in the same pass.
            for (auto& [ticket, request] : added) Begin(ticket, std::move(request));
            for (const Ticket ticket : aborted) Remove(ticket);
            int running = 0;
            curl_multi_perform(multi_, &running);
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
                // Messages other than a finished transfer are skipped.
                if (msg->msg == CURLMSG_DONE) Finish(msg->easy_handle, msg->data.result);
            }
            // With nothing running the thread sleeps until a request, an abort or the stop wakes
            // it, so that an idle program makes no system calls; libcurl cuts the wait short for
            // its own timers while transfers run.
            curl_multi_poll(multi_, nullptr, 0, running > 0 ? 1000 : INT_MAX, nullptr);
        }
        // Transfers still running at stop are detached from the multi handle before running_ frees
        // their easy handles. Their callbacks do not run.
        for (auto& [ticket, transfer] : running_)
            curl_multi_remove_handle(multi_, transfer->easy.get());
        running_.clear();
    }

    void Begin(Ticket ticket, Request request) {
        std::string address = WireAddress(request.url);
        auto transfer = std::make_unique<Transfer>(
            Transfer{ticket, EasyHandle(curl_easy_init(), curl_easy_cleanup),
                     Body{{}, limits_.maxBodyBytes}, std::move(address), std::move(request)});
        // If curl_easy_init fails, the request is answered at once as out of memory with status 0,
        // so the caller still gets its answer.
        if (!transfer->easy) {
            Deliver(ticket, {0, {}, CurlFailureText(CURLE_OUT_OF_MEMORY), {}});
            return;
        }
        Configure(*transfer, limits_, access_);
        curl_multi_add_handle(multi_, transfer->easy.get());
        running_.emplace(ticket, std::move(transfer));
    }

    void Remove(Ticket ticket) {
        const auto it = running_.find(ticket);
        if (it == running_.end()) return;
        curl_multi_remove_handle(multi_, it->second->easy.get());
        running_.erase(it);
    }

    void Finish(CURL* easy, CURLcode result) {
        Transfer* transfer = nullptr;
        // Gets back the Transfer that Configure stored with CURLOPT_PRIVATE.
        curl_easy_getinfo(easy, CURLINFO_PRIVATE, &transfer);
        const Ticket ticket = transfer->ticket;
        // On failure any partial body is discarded, so a failed request always answers the empty
        // text.
        std::string body = result == CURLE_OK ? std::move(transfer->body.bytes) : std::string();
        std::string failure = AnswerFailure(easy, result);
        // A refused certificate replaces libcurl's general TLS text with one telling whether a
        // pinned certificate changed or the certificate is not trusted.
        if (result != CURLE_OK && transfer->certificate.refused)
            failure = CertificateRefusalText(!transfer->certificate.pinnedSha256.empty());
        // Kept under the origin that showed it, which a redirect may have changed.
        char* reached = nullptr;
        curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &reached);
        {
            std::lock_guard lock(mutex_);
            const std::string origin = OriginOf(reached ? reached : transfer->address);
            CertificateCheck& check = transfer->certificate;
            // A connection kept from an earlier request shows nothing new; a request that
            // failed without a handshake showed none.
            if (!check.serverPem.empty())
                shown_[origin] = {std::move(check.serverPem), check.refused};
            else if (result != CURLE_OK)
                shown_.erase(origin);
        }
        long status = 0;
        // The status stays 0 when the transfer failed, as Answer documents.
        if (result == CURLE_OK) curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        Answer answer{status, std::move(body), std::move(failure),
                      std::move(transfer->answerHeaders)};
        // Remove frees the Transfer, so everything the answer needs was moved out of it first.
        Remove(ticket);
        Deliver(ticket, std::move(answer));
    }

    void Deliver(Ticket ticket, Answer answer) {
        // delivering_ is held for the whole call, so Abort waits until the callback has returned.
        // The callback itself runs outside mutex_, so it may call Send.
        std::lock_guard delivering(delivering_);
        Answered done;
        {
            std::lock_guard lock(mutex_);
            const auto it = waiting_.find(ticket);
            if (it == waiting_.end()) return;
            done = std::move(it->second);
            waiting_.erase(it);
        }
        done(std::move(answer));
    }

    const HttpLimits limits_;
    const OriginAccessBook* const access_;
    CURLM* const multi_;
    std::thread thread_;
    std::mutex delivering_;
    // Guards stopping_, lastTicket_, waiting_, added_, aborted_ and shown_ between the callers and
    // the worker.
    std::mutex mutex_;
    bool stopping_ = false;
    Ticket lastTicket_ = 0;
    std::map<Ticket, Answered> waiting_;
    std::vector<std::pair<Ticket, Request>> added_;
    std::vector<Ticket> aborted_;
    std::map<std::string, ShownCertificate> shown_;
    // The worker's own.
    std::map<Ticket, std::unique_ptr<Transfer>> running_;
};

CurlHttpClient::CurlHttpClient(HttpLimits limits, const OriginAccessBook* access)
    : worker_(std::make_unique<Worker>(limits, access)) {}

CurlHttpClient::~CurlHttpClient() = default;

HttpClient::Ticket CurlHttpClient::Start(const std::string& url, Done done) {
    // A plain GET with no headers and no body. The Answer is narrowed to body and failure, and the
    // status and headers are dropped.
    return Send({url, {}, {}}, [done = std::move(done)](Answer answer) {
        done(std::move(answer.body), std::move(answer.failure));
    });
}

HttpClient::Ticket CurlHttpClient::Send(Request request, Answered answered) {
    return worker_->Send(std::move(request), std::move(answered));
}

void CurlHttpClient::Abort(Ticket ticket) {
    worker_->Abort(ticket);
}

CurlHttpClient::ShownCertificate CurlHttpClient::CertificateShown(const std::string& url) const {
    return worker_->Shown(url);
}

// Blocks until the worker answers. The promise on this stack outlives the callback because get
// returns only after set_value. It is not to be called from a client callback, since the worker
// would then wait on itself.
std::string CurlHttpClient::FetchText(const std::string& url) {
    std::promise<std::string> answer;
    std::future<std::string> body = answer.get_future();
    Start(url, [&answer](std::string bytes, std::string) { answer.set_value(std::move(bytes)); });
    return body.get();
}
