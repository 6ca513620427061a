#pragma once

// A small music folder for the tests against the bundled catalogue service: each song a tone of
// its own pitch, tagged, with its .lrc beside it when it has lyrics.

#include <filesystem>
#include <string>

#include "scan.h"
#include "support/audio_files.h"
#include "support/files.h"

// Long enough for the service to start and for a song to play and download.
constexpr int kServiceTimeout = 30000;

struct LibrarySong {
    const char* file;  // under the library folder
    const char* title;
    const char* singer;  // empty: the list shows "Orvanta"
    const char* genre;
    unsigned year;
    const char* lyrics;  // nullptr: no .lrc beside the file
};

// Writes `songs` under `library`; false when a file could not be tagged.
template <typename Songs>
bool WriteLibrary(const std::filesystem::path& library, const Songs& songs) {
    double tone = 300;
    for (const LibrarySong& s : songs) {
        const std::filesystem::path file = library / std::filesystem::path(s.file);
        std::filesystem::create_directories(file.parent_path());
        // Long enough to be still playing when the state is looked at.
        WriteFile(file.string(), MakeSineWav(4, tone += 110));
        if (!catalogue::WriteTags(file, s.title, s.singer, s.genre, s.year)) return false;
        if (s.lyrics)
            WriteFile(std::filesystem::path(file).replace_extension(".lrc").string(), s.lyrics);
    }
    return true;
}
