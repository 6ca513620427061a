#pragma once

#include <QStringList>
#include <string>
#include <utility>
#include <vector>

// Which of the paths given become rows of the list: each file as given, and for a folder the
// audio files in it and below it, in path order. A path missing, unreadable, neither a file nor
// a folder, or a folder without audio files is refused, with why.
struct FilesToAdd {
    std::vector<std::string> files;
    std::vector<std::pair<std::string, std::string>> refused;  // the path, why
};

// `audioPatterns` ("*.mp3") name a folder's audio files.
FilesToAdd SortOutFiles(const std::vector<std::string>& paths, const QStringList& audioPatterns);

// The "*.mp3" patterns of a file dialog's filter, each once.
QStringList FilterPatterns(const std::string& filter);
