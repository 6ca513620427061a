#pragma once

// The play states a player raised, in order, as recorded by a spy on its PlayStateChange.

#include <QList>
#include <QMetaType>
#include <QSignalSpy>

using States = QList<int>;
Q_DECLARE_METATYPE(States)

inline States Recorded(const QSignalSpy& spy) {
    States out;
    for (const auto& args : spy) out.append(args.at(0).toInt());
    return out;
}
