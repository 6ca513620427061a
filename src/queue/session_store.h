#pragma once

#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "queue/play_queue.h"

// What a run leaves for the next one: the queue, the song heard and where in it.
struct KeptSession {
    std::vector<QueuedSong> queue;
    std::optional<QueuedSong> song;
    double position = 0;  // seconds
};

// The session file in $XDG_STATE_HOME/tamboro/ (~/.local/state/tamboro/ without it), written
// whole and renamed over the old one, so that a crash leaves either the old or the new. Where the
// song is, kept every few seconds while it plays, goes to a small file beside it: a long queue is
// not written again for that.
class SessionStore {
  public:
    // `folder` empty: the user's state folder.
    explicit SessionStore(QString folder = {});

    QString Location() const;
    // The session kept; none when there is no file. A damaged or foreign file is set aside
    // (renamed beside it, its new name in `setAside`) and none is given.
    std::optional<KeptSession> Load(QString* setAside = nullptr) const;
    // Empty when written, else why not.
    std::string Save(const KeptSession& session) const;
    // Where `song` is now, the song of the session last saved; empty when written, else why not.
    std::string SavePosition(const QueuedSong& song, double position) const;

  private:
    QString PositionLocation() const;

    QString folder_;
};
