#pragma once

#include <atomic>
#include <string>

// What a local audio file's tags say about it; empty texts and a negative length where the
// file says nothing.
struct FileTags {
    std::string title, artist, album;
    int disc = 0, track = 0;  // 0 where the file does not say
    double lengthSeconds = -1;
    // The embedded front cover's bytes and its type ("image/jpeg"); empty when there is none.
    std::string cover, coverType;
};

// Reads the tags of the file at `path` (mp3, flac, ogg, opus, m4a and the other types TagLib
// knows); a file it cannot read gives empty tags, and so does one that is not a regular file or
// does not begin as audio does. Only a bounded part of a file is read; setting `stop` ends the
// reading early (with what was read so far). The first call, from any thread, loads the tag module
// that holds TagLib; without the module every file's tags are empty.
FileTags ReadFileTags(const std::string& path, const std::atomic<bool>* stop = nullptr);

// The last path segment without its final extension: "/m/x.y.wma" gives "x.y". A segment
// without "." is kept whole.
std::string TitleFromPath(const std::string& path);
