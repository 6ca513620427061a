#pragma once

#include <atomic>
#include <string>

#include "playback/file_tags.h"

// The entry point of the tag module, the shared library that holds TagLib, so that the program
// maps TagLib only when it first reads a local file's tags.

// Reads the tags of the file at `path` into `tags`, as ReadFileTags describes.
using ReadFileTagsFunction = void (*)(const std::string& path, const std::atomic<bool>* stop,
                                      FileTags& tags);
inline constexpr char kReadFileTagsSymbol[] = "TamboroReadFileTags";
