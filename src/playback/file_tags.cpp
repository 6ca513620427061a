/*
 * Loads the tag-reading function from the tag module on first use and sends each read through it,
 * so a missing module yields default, empty tags rather than an error. Titles are also taken from
 * a path's last segment, for files whose tags give none.
 */
#include "playback/file_tags.h"

#include <QtDebug>

#include "playback/program_module.h"
#include "playback/tag_module.h"

namespace {

// Loaded once, by whichever thread reads tags first; the module then stays for the process.
ReadFileTagsFunction TagReader() {
    static const ReadFileTagsFunction reader = [] {
        std::string error;
        const auto read = reinterpret_cast<ReadFileTagsFunction>(
            ProgramModuleSymbol(ProgramModulePath(TAMBORO_TAG_MODULE), kReadFileTagsSymbol, error));
        if (!read) qWarning("tag module not loaded: %s", error.c_str());
        return read;
    }();
    return reader;
}

}  // namespace

FileTags ReadFileTags(const std::string& path, const std::atomic<bool>* stop) {
    FileTags tags;
    if (const ReadFileTagsFunction read = TagReader()) read(path, stop, tags);
    return tags;
}

std::string TitleFromPath(const std::string& path) {
    // Either slash ends a folder, so "C:\m\x.mp3" gives "x".
    const size_t slash = path.find_last_of("/\\");
    const std::string tail = slash == std::string::npos ? path : path.substr(slash + 1);
    // The dot is sought in the last segment only, so "/a.b/c" stays "c".
    const size_t dot = tail.rfind('.');
    return dot == std::string::npos ? tail : tail.substr(0, dot);
}
