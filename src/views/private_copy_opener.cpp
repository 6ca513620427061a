/*
 * Opens an address through the wrapped opener, or, when the access book grants its origin a bearer
 * token, fetches it with the HTTP client first and opens a private temporary copy of the body
 * instead. Only one fetch is out at a time: a new Open aborts the one before, and so does
 * destruction.
 */
#include "views/private_copy_opener.h"

#include <QStandardPaths>
#include <QUrl>

#include "state/origin_access_book.h"

PrivateCopyOpener::~PrivateCopyOpener() {
    if (ticket_ != 0) http_.Abort(ticket_);
}

void PrivateCopyOpener::Open(const std::string& url, Failed failed) {
    if (access_.For(url).bearerToken.empty()) {
        opener_.Open(url, std::move(failed));
        return;
    }
    if (ticket_ != 0) http_.Abort(ticket_);
    ticket_ = http_.Start(
        url, [this, failed = std::move(failed)](std::string body, std::string failure) mutable {
            // The answer is queued onto context_, so ticket_, copies_ and the failure callback are
            // handled on context_'s thread.
            QMetaObject::invokeMethod(
                &context_,
                [this, body = std::move(body), failure = std::move(failure),
                 failed = std::move(failed)] {
                    ticket_ = 0;
                    if (!failure.empty())
                        failed(failure);
                    else
                        OpenCopy(body, failed);
                },
                Qt::QueuedConnection);
        });
}

void PrivateCopyOpener::OpenCopy(const std::string& body, const Failed& failed) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    auto copy = std::make_unique<QTemporaryFile>(folder + "/tamboro-lyrics-XXXXXX.txt");
    // Any failed step in making, restricting, writing or flushing the copy reports the file's
    // error string and opens nothing.
    if (!copy->open() || !copy->setPermissions(QFile::ReadOwner | QFile::WriteOwner) ||
        copy->write(body.data(), static_cast<qint64>(body.size())) < 0 || !copy->flush()) {
        failed(copy->errorString().toStdString());
        return;
    }
    copy->close();
    opener_.Open(QUrl::fromLocalFile(copy->fileName()).toString(QUrl::FullyEncoded).toStdString(),
                 failed);
    // The copy is kept until this object goes, since the browser may read the file after Open
    // returns.
    copies_.push_back(std::move(copy));
}
