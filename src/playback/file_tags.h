#pragma once

#include <string>

// What a local audio file's tags say about it; empty texts and a negative length where the
// file says nothing.
struct FileTags {
    std::string title, artist, album;
    double lengthSeconds = -1;
    // The embedded front cover's bytes and its type ("image/jpeg"); empty when there is none.
    std::string cover, coverType;
};

// Reads the tags of the file at `path` (mp3, flac, ogg, opus, m4a and the other types TagLib
// knows); a file it cannot read gives empty tags.
FileTags ReadFileTags(const std::string& path);

// The last path segment without its final extension: "/m/x.y.wma" gives "x.y". A segment
// without "." is kept whole.
std::string TitleFromPath(const std::string& path);
