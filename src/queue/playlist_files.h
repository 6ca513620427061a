#pragma once

#include <unistd.h>

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "queue/play_queue.h"

// Playlists in the shapes other players write: M3U and M3U8 (#EXTINF lines, paths relative to
// the playlist, file: and http(s) addresses), PLS and XSPF. Reading is tolerant of hand-written
// files (a byte-order mark, CRLF, backslashes, unknown lines) and refuses, entry by entry, what
// may not be played: a missing or unreadable file, anything but a regular file (a device, a
// FIFO, a folder), anything under /proc, /sys or /dev, another scheme.
struct PlaylistRead {
    std::vector<QueuedSong> songs;
    std::vector<std::pair<std::string, std::string>> refused;  // the entry, why
    std::string failure;  // the playlist itself could not be read; empty when it was
};

// The playlist types by their extension (lower case, without the dot).
bool IsPlaylistPath(const std::string& path);
// A playlist file of at most a few MiB and a bounded number of entries.
PlaylistRead ReadPlaylist(const std::string& path);

struct PlaylistWritten {
    std::string failure;  // empty when written
    int leftOut = 0;      // songs the format cannot name (a catalogue's, in M3U8)
};
// Writes `songs` to `path`, as XSPF for a .xspf name and M3U8 otherwise; the file is replaced at
// once (written beside it, then renamed), so that a crash never leaves half a playlist.
PlaylistWritten WritePlaylist(const std::string& path, const std::vector<QueuedSong>& songs);

// Why a local file may not be queued, in Chinese; empty when it may.
std::string WhyNotPlayable(const std::string& path);

// WhyNotPlayable over many files, most of them in a few folders: each folder's real place (its
// links resolved) is found once, not once a song.
class PlayableCheck {
  public:
    std::string WhyNot(const std::string& path);

  private:
    std::unordered_map<std::string, std::string> realFolders_;
    uid_t user_ = geteuid();
};
