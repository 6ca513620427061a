#pragma once

// Catalogue answers are applied on the event loop, after the request returns, and so are the
// rows of files added, and the outcome of the start-up volume: tests wait for them here, bounded,
// instead of sleeping.

#include <QTest>

#include "app/tamboro_app.h"

// True once every catalogue request asked for has had its answer applied, every file added is in
// the list and no change of the mixer is on its way.
inline bool DrainRequests(const TamboroApp& app, int timeoutMs = 20000) {
    return QTest::qWaitFor(
        [&app] {
            return app.requests.inFlight() == 0 && !app.catalogue.AddingFiles() &&
                   app.volume.Settled();
        },
        timeoutMs);
}
