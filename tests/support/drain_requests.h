#pragma once

// Catalogue answers are applied on the event loop, after the request returns: tests wait for them
// here, bounded, instead of sleeping.

#include <QTest>

#include "shell/tamboro_app.h"

// True once every catalogue request asked for has had its answer applied.
inline bool DrainRequests(const TamboroApp& app, int timeoutMs = 20000) {
    return QTest::qWaitFor([&app] { return app.requests.inFlight() == 0; }, timeoutMs);
}
