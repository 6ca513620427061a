#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/text_basics.h"

// Which of the paths given become rows of the list: each file as given, and for a folder the
// audio files in it and below it (hidden ones left out), in path order. A path missing,
// unreadable, neither a file nor a folder, or a folder without audio files is refused, with why.
// Paths are the file system's bytes, which need not be UTF-8.
struct FilesToAdd {
    std::vector<std::string> files;
    std::vector<std::pair<std::string, std::string>> refused;  // the path, why
};

// `audioExtensions` ("mp3", lower case) name a folder's audio files. `found` hears of each file
// found so far; once `stop` is set the sorting ends early, with what it has.
FilesToAdd SortOutFiles(const std::vector<std::string>& paths,
                        const std::vector<std::string>& audioExtensions,
                        const std::atomic<bool>& stop,
                        const std::function<void(size_t found)>& found = {});

// The extensions of a file dialog's filter's "*.mp3" patterns, in lower case, each once.
std::vector<std::string> FilterExtensions(const std::string& filter);
