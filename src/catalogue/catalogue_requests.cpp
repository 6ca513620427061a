/*
 * Keeps at most one request per purpose and tags each with a rising serial, so an answer that
 * arrives after its request was replaced, dropped or closed is recognised and ignored. The
 * client's callback only queues the body onto this object's thread, where Apply checks the serial,
 * empties the slot and then runs the callbacks. FetchReply and Drop both go through TakePending,
 * which aborts the old ticket and returns its onReplaced; each caller runs that last, after the
 * new state is stored and the cursor is updated.
 */
#include "catalogue/catalogue_requests.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMetaObject>

CatalogueRequests::~CatalogueRequests() {
    // Aborting every ticket here means the client cannot call back into this object once it is
    // destroyed.
    Close();
}

void CatalogueRequests::Fetch(Purpose purpose, const std::string& url, Answer onAnswer,
                              std::function<void()> onReplaced) {
    FetchReply(
        purpose, url,
        [onAnswer = std::move(onAnswer)](const std::string& body, const std::string&) {
            onAnswer(body);
        },
        std::move(onReplaced));
}

void CatalogueRequests::FetchReply(Purpose purpose, const std::string& url, Reply onReply,
                                   std::function<void()> onReplaced) {
    if (closed_) return;
    // The old request is aborted before the new one starts, but its onReplaced is held and run
    // last, so a callback that fetches again finds this purpose's slot already in its new state.
    const std::function<void()> replaced = TakePending(purpose);
    // Serials start at 1 and only grow, so two requests never share one: if serial 3 is replaced
    // by 4, the late answer for 3 fails the serial check in Apply.
    const uint64_t serial = ++lastSerial_;
    // Runs on the client's thread: only hands the body over. The client never runs it after
    // Abort has returned, and a call still queued goes with this object.
    const HttpClient::Ticket ticket =
        http_.Start(url, [this, purpose, serial](std::string body, std::string failure) {
            QMetaObject::invokeMethod(
                this,
                [this, purpose, serial, body = std::move(body), failure = std::move(failure)] {
                    Apply(purpose, serial, body, failure);
                },
                Qt::QueuedConnection);
        });
    pending_[purpose] = Pending{serial, ticket, url, std::move(onReply), std::move(onReplaced)};
    UpdateBusyCursor();
    if (replaced) replaced();
}

void CatalogueRequests::Drop(Purpose purpose) {
    const std::function<void()> replaced = TakePending(purpose);
    UpdateBusyCursor();
    if (replaced) replaced();
}

std::function<void()> CatalogueRequests::TakePending(Purpose purpose) {
    std::optional<Pending>& old = pending_[purpose];
    if (!old) return {};
    http_.Abort(old->ticket);
    std::function<void()> replaced = std::move(old->onReplaced);
    old.reset();
    return replaced;
}

void CatalogueRequests::Apply(Purpose purpose, uint64_t serial, const std::string& body,
                              const std::string& failure) {
    std::optional<Pending>& pending = pending_[purpose];
    // An answer that was already on its way when its request was replaced or aborted.
    if (!pending || pending->serial != serial) return;
    // The slot is emptied before the callbacks run, so a callback that fetches the same purpose
    // again fills a fresh slot that is not cleared afterwards.
    const Reply onReply = std::move(pending->onReply);
    const std::string url = std::move(pending->url);
    pending.reset();
    if (onAnswered) onAnswered(url, failure);
    onReply(body, failure);
    UpdateBusyCursor();
}

void CatalogueRequests::Close() {
    closed_ = true;
    for (std::optional<Pending>& pending : pending_) {
        if (pending) http_.Abort(pending->ticket);
        pending.reset();
    }
    UpdateBusyCursor();
}

int CatalogueRequests::inFlight() const {
    int count = 0;
    // Each occupied slot adds one, so the count runs from 0 to kPurposeCount.
    for (const std::optional<Pending>& pending : pending_) count += pending.has_value();
    return count;
}

void CatalogueRequests::UpdateBusyCursor() {
    const bool busy = inFlight() > 0;
    // Returning early when nothing changed keeps setOverrideCursor and restoreOverrideCursor
    // paired one to one; without a GUI application there is no cursor to set.
    if (busy == cursorShown_ || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    cursorShown_ = busy;
    if (busy)
        QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
    else
        QGuiApplication::restoreOverrideCursor();
}
