#include "watcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>

#include "scan.h"

namespace catalogue {
namespace {

constexpr uint32_t kMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                           IN_ATTRIB | IN_ONLYDIR | IN_DONT_FOLLOW;
constexpr int kSettleMs = 200;
constexpr auto kMostWait = std::chrono::seconds(1);

}  // namespace

FolderWatcher::FolderWatcher(std::string root)
    : root_(std::move(root)),
      inotify_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
      stop_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

FolderWatcher::~FolderWatcher() {
    if (inotify_ >= 0) close(inotify_);
    if (stop_ >= 0) close(stop_);
}

void FolderWatcher::Add(const std::vector<std::string>& folders) {
    for (const auto& folder : folders) {
        if (inotify_ < 0 || watches_.contains(folder)) continue;
        const int watch = inotify_add_watch(inotify_, folder.c_str(), kMask);
        if (watch < 0) {
            if (!warned_) {
                std::cerr << "tamboro-catalogue: cannot watch " << folder << ": "
                          << std::strerror(errno) << "; changes there show after a restart\n";
            }
            warned_ = true;
            continue;
        }
        // A folder moved within the library keeps its watch under the new name.
        if (const auto old = folders_.find(watch); old != folders_.end()) {
            watches_.erase(old->second);
        }
        folders_[watch] = folder;
        watches_[folder] = watch;
    }
}

void FolderWatcher::Forget(const std::string& folder) {
    for (auto it = watches_.begin(); it != watches_.end();) {
        if (it->first == folder || IsUnder(it->first, folder)) {
            inotify_rm_watch(inotify_, it->second);
            folders_.erase(it->second);
            it = watches_.erase(it);
        } else {
            ++it;
        }
    }
}

void FolderWatcher::Read(std::unordered_map<std::string, bool>& changed) {
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = read(inotify_, buffer, sizeof buffer);
        if (got <= 0) return;
        for (ssize_t at = 0; at < got;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            if (e->mask & IN_Q_OVERFLOW) {
                changed[root_] = true;
                continue;
            }
            const auto folder = folders_.find(e->wd);
            if (folder == folders_.end()) continue;
            if (e->mask & IN_IGNORED) {
                watches_.erase(folder->second);
                folders_.erase(folder);
                continue;
            }
            if (e->mask & IN_ISDIR) {
                const std::string path = folder->second + "/" + e->name;
                if (e->mask & (IN_DELETE | IN_MOVED_FROM)) Forget(path);
                if (e->mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO)) {
                    changed[path] = true;
                }
            } else {
                changed.try_emplace(folder->second, false);
            }
        }
    }
}

std::vector<FolderWatcher::Change> FolderWatcher::Wait() {
    std::unordered_map<std::string, bool> changed;
    std::chrono::steady_clock::time_point first;
    for (;;) {
        pollfd fds[2] = {{stop_, POLLIN, 0}, {inotify_, POLLIN, 0}};
        const int timeout = changed.empty() ? -1 : kSettleMs;
        const int ready = poll(fds, inotify_ >= 0 ? 2 : 1, timeout);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || (fds[0].revents & POLLIN)) return {};
        if (ready == 0) break;
        if (changed.empty()) first = std::chrono::steady_clock::now();
        if (fds[1].revents & POLLIN) Read(changed);
        if (!changed.empty() && std::chrono::steady_clock::now() - first > kMostWait) break;
    }
    // A folder listed deep covers everything below it.
    std::vector<Change> changes;
    for (const auto& [folder, deep] : changed) {
        bool covered = false;
        for (const auto& [other, otherDeep] : changed) {
            covered |= otherDeep && (IsUnder(folder, other) || (other == folder && !deep));
        }
        if (!covered) changes.push_back({folder, deep});
    }
    return changes;
}

void FolderWatcher::Stop() {
    const uint64_t one = 1;
    if (write(stop_, &one, sizeof one) < 0) std::cerr << "tamboro-catalogue: cannot stop\n";
}

}  // namespace catalogue
