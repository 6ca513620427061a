#pragma once

#include <QObject>
#include <functional>

#include "catalogue/http_client.h"

// Starts `request` and hands its answer to `then` on the thread of `context`; an answer still on
// its way when `context` goes is dropped.
inline HttpClient::Ticket SendHandingBack(HttpClient& http, QObject* context,
                                          HttpClient::Request request,
                                          std::function<void(const HttpClient::Answer&)> then) {
    return http.Send(std::move(request), [context, then = std::move(then)](HttpClient::Answer a) {
        QMetaObject::invokeMethod(
            context, [then, a = std::move(a)] { then(a); }, Qt::QueuedConnection);
    });
}
