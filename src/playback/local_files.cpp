/*
 * Turns the paths a user adds into files to add plus refused paths, each with its reason. A plain
 * file is checked only for readability. A folder is searched for files whose extension is in the
 * audio list; each hit is reported through `found` with a running count shared by all the paths.
 * The hits are then sorted and checked for readability one by one. A set `stop` ends the work
 * early with what was gathered. Separately, the extensions are pulled out of a filter text.
 */
#include "playback/local_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QRegularExpression>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

namespace {

// Empty when the file can be read. Opened without waiting, so that a pipe put in a file's place
// cannot hold the search.
std::string WhyUnreadable(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        close(fd);
        return {};
    }
    // errno is read straight after the failed open, so the reason matches this file.
    return std::string("无法读取:") + std::strerror(errno);
}

bool IsAudio(const std::string& name, const std::vector<std::string>& extensions) {
    const std::string extension = ExtensionOf(name);
    return !extension.empty() &&
           std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

// The audio files in `folder` and below it. Links are followed, but a folder reached twice
// (a link to a folder above) is searched once.
std::vector<std::string> AudioBelow(const std::string& folder,
                                    const std::vector<std::string>& extensions,
                                    const std::atomic<bool>& stop,
                                    const std::function<void(size_t)>& found, size_t& foundBefore) {
    std::vector<std::string> files;
    // Device and inode name a folder whatever path reached it, so a link loop ends after one pass.
    std::set<std::pair<dev_t, ino_t>> searched;
    std::vector<std::string> folders{folder};
    // Folders are taken from the back, depth first; the order does not matter because the list is
    // sorted at the end.
    while (!folders.empty() && !stop) {
        const std::string dir = folders.back();
        folders.pop_back();
        struct stat info = {};
        if (stat(dir.c_str(), &info) != 0 || !searched.insert({info.st_dev, info.st_ino}).second)
            continue;
        DIR* listing = opendir(dir.c_str());
        if (!listing) continue;
        while (const dirent* entry = readdir(listing)) {
            if (stop) break;
            // Skips ".", ".." and hidden entries alike.
            if (entry->d_name[0] == '.') continue;
            // A folder given as "/m/" gives "/m/x.mp3", not "/m//x.mp3".
            const std::string path = dir + (dir.back() == '/' ? "" : "/") + entry->d_name;
            // stat follows links, so a linked file or folder counts as its target; a broken link
            // is skipped.
            if (stat(path.c_str(), &info) != 0) continue;
            if (S_ISDIR(info.st_mode)) {
                folders.push_back(path);
            } else if (S_ISREG(info.st_mode) && IsAudio(entry->d_name, extensions)) {
                files.push_back(path);
                // The count goes on from earlier paths: three files found before make the first
                // one here report 4.
                if (found) found(++foundBefore);
            }
        }
        closedir(listing);
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

FilesToAdd SortOutFiles(const std::vector<std::string>& paths,
                        const std::vector<std::string>& audioExtensions,
                        const std::atomic<bool>& stop, const std::function<void(size_t)>& found) {
    FilesToAdd out;
    size_t count = 0;
    for (const std::string& path : paths) {
        if (stop) break;
        struct stat info = {};
        std::string why;
        if (stat(path.c_str(), &info) != 0) {
            why = "文件不存在";
        } else if (S_ISDIR(info.st_mode)) {
            const std::vector<std::string> files =
                AudioBelow(path, audioExtensions, stop, found, count);
            if (files.empty()) out.refused.emplace_back(path, "文件夹中没有音频文件");
            for (const std::string& file : files) {
                // Unreadable files were already counted as found; they are refused one by one
                // rather than dropping the folder.
                const std::string unreadable = WhyUnreadable(file);
                if (unreadable.empty())
                    out.files.push_back(file);
                else
                    out.refused.emplace_back(file, unreadable);
            }
            // Skips the tail below, so a folder is never itself added or counted.
            continue;
        } else if (!S_ISREG(info.st_mode)) {
            why = "不是普通文件";
        } else {
            why = WhyUnreadable(path);
        }
        if (!why.empty()) {
            out.refused.emplace_back(path, why);
        } else {
            out.files.push_back(path);
            if (found) found(++count);
        }
    }
    return out;
}

std::vector<std::string> FilterExtensions(const std::string& filter) {
    // Only letters and digits after "*." count, so "*.*" adds nothing.
    static const QRegularExpression pattern(R"(\*\.([A-Za-z0-9]+))");
    std::vector<std::string> extensions;
    for (const QRegularExpressionMatch& match :
         pattern.globalMatch(QString::fromStdString(filter))) {
        // Lowercased and kept once, so "*.MP3 *.mp3" gives the single "mp3".
        const std::string extension = match.captured(1).toLower().toStdString();
        if (std::find(extensions.begin(), extensions.end(), extension) == extensions.end())
            extensions.push_back(extension);
    }
    return extensions;
}
