/*
 * Watches the library's folders with inotify and turns their events into folders to list again.
 * The constructor opens inotify and an eventfd for Stop, and watches the library's parent to see
 * the library itself removed or created; Add puts a watch on each folder and keeps the ones that
 * fail in unwatched_. Wait polls both descriptors, lets Read fold events into a folder-to-deep
 * map, adds the unwatched folders every rescanEvery, and returns once news stops for kSettle or
 * kMostWait has passed since the first. folders_ and watches_ map watches to folders and back,
 * kept in step by Add, Forget and Read.
 */
#include "watcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "scan.h"

namespace catalogue {
namespace {

using Clock = std::chrono::steady_clock;

// IN_ONLYDIR and IN_DONT_FOLLOW keep watches on real folders, not on symbolic links to them;
// IN_CLOSE_WRITE and IN_ATTRIB report files written or changed in place.
constexpr uint32_t kMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                           IN_ATTRIB | IN_ONLYDIR | IN_DONT_FOLLOW;
// The library itself going away is told by its own watch too, for when its parent has none.
constexpr uint32_t kRootMask = kMask | IN_MOVE_SELF | IN_DELETE_SELF;
// Only entries coming and going, which is enough to see the library's own name appear or vanish.
constexpr uint32_t kParentMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR;
constexpr auto kSettle = std::chrono::milliseconds(200);
constexpr auto kMostWait = std::chrono::seconds(1);

// A limit of the system as "name = value", from /proc/sys/fs/inotify.
std::string Limit(const char* name) {
    // A missing or unreadable file gives "?" as the value.
    std::ifstream in(std::string("/proc/sys/fs/inotify/") + name);
    std::string value;
    in >> value;
    return std::string("fs.inotify.") + name + " = " + (value.empty() ? "?" : value);
}

std::string Every(std::chrono::milliseconds every) {
    // Whole seconds print as seconds, others as milliseconds: 30000 gives "30 s", 1500 gives "1500
    // ms".
    return every.count() % 1000 == 0 ? std::to_string(every.count() / 1000) + " s"
                                     : std::to_string(every.count()) + " ms";
}

}  // namespace

FolderWatcher::FolderWatcher(std::string root, std::function<void(const std::string&)> tell,
                             WatchSystem system)
    : root_(std::move(root)), tell_(std::move(tell)), system_(system) {
    // Null hooks fall back to the real inotify calls, so a default WatchSystem watches for real.
    if (system_.init == nullptr) system_.init = inotify_init1;
    if (system_.addWatch == nullptr) system_.addWatch = inotify_add_watch;
    stop_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    inotify_ = system_.init(IN_NONBLOCK | IN_CLOEXEC);
    // Without inotify the library itself becomes an unwatched folder, so Wait lists it all again
    // every rescanEvery; Add then watches nothing, as it skips every folder while inotify_ is
    // negative.
    if (inotify_ < 0) {
        const int error = errno;
        tell_("tamboro-catalogue: " +
              (error == EMFILE ? "no inotify instance is left (" + Limit("max_user_instances") + ")"
                               : std::string("cannot watch folders: ") + std::strerror(error)) +
              ": the library is not watched; it is listed again every " +
              Every(system_.rescanEvery));
        unwatched_.insert(root_);
        nextRescan_ = Clock::now() + system_.rescanEvery;
        return;
    }
    const auto slash = root_.rfind('/');
    // A root with no '/' or ending in one gets no parent watch, so parent_ stays -1 and only the
    // root's own move or delete events tell of it going away.
    if (slash == std::string::npos || slash + 1 == root_.size()) return;
    rootName_ = root_.substr(slash + 1);
    const std::string parent = slash == 0 ? "/" : root_.substr(0, slash);
    // A failed watch leaves parent_ negative, which Read treats as having no parent watch.
    parent_ = system_.addWatch(inotify_, parent.c_str(), kParentMask);
}

FolderWatcher::~FolderWatcher() {
    if (inotify_ >= 0) close(inotify_);
    if (stop_ >= 0) close(stop_);
}

void FolderWatcher::Add(const std::vector<std::string>& folders, bool recheck) {
    size_t failed = 0;
    int error = 0;
    std::string first;
    for (const auto& folder : folders) {
        // Already watched folders are skipped, so a whole listing can be passed again.
        if (inotify_ < 0 || watches_.contains(folder)) continue;
        const int watch =
            system_.addWatch(inotify_, folder.c_str(), folder == root_ ? kRootMask : kMask);
        if (watch < 0) {
            const int why = errno;
            // Such a folder is not put in unwatched_, so it is never listed again by the rescan.
            if (why == ENOENT || why == ENOTDIR) continue;  // gone meanwhile
            unwatched_.insert(folder);
            if (failed++ == 0) {
                error = why;
                first = folder;
            }
            continue;
        }
        unwatched_.erase(folder);
        // A folder moved within the library keeps its watch under the new name.
        if (const auto old = folders_.find(watch); old != folders_.end()) {
            // inotify gives back the same watch for a folder already watched under another path,
            // so the entry of its old name goes.
            watches_.erase(old->second);
        }
        folders_[watch] = folder;
        watches_[folder] = watch;
        if (recheck) rechecks_[folder] = true;
    }
    if (failed == 0) return;
    // When unwatched_ holds no more folders than failed here, the first rescan is set a full
    // rescanEvery from now; otherwise the running schedule is kept.
    if (unwatched_.size() == failed) nextRescan_ = Clock::now() + system_.rescanEvery;
    // A cause is told only once in a row: a flood of ENOSPC failures gives one line until another
    // error is met.
    if (error == toldError_) return;
    toldError_ = error;
    const std::string count = failed == 1 ? "1 folder is" : std::to_string(failed) + " folders are";
    const std::string cause =
        error == ENOSPC ? "the inotify watch limit is reached (" + Limit("max_user_watches") + ")"
                        : std::string("cannot watch folders: ") + std::strerror(error);
    tell_("tamboro-catalogue: " + cause + ": " + count + " not watched, the first " + first +
          "; they are listed again every " + Every(system_.rescanEvery) +
          (error == ENOSPC ? " (raise the limit to see changes at once)" : ""));
}

void FolderWatcher::Forget(const std::string& folder) {
    // Removes the watch of `folder` and of every folder IsUnder places below it, from inotify and
    // from both maps.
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
    // Aligned so each event can be read in place; a read returns whole events only.
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = read(inotify_, buffer, sizeof buffer);
        // The descriptor is non-blocking, so once nothing is left the read fails and Read returns.
        if (got <= 0) return;
        for (ssize_t at = 0; at < got;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            // Each record is the fixed header followed by `len` name bytes.
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            // Events were lost: the whole library is listed again deep.
            if (e->mask & IN_Q_OVERFLOW) {
                changed[root_] = true;
                continue;
            }
            if (e->wd == parent_) {
                // The library itself went away or (back) came: list it again from the top.
                if ((e->mask & IN_ISDIR) && e->len > 0 && rootName_ == e->name) {
                    if (e->mask & (IN_DELETE | IN_MOVED_FROM)) Forget(root_);
                    changed[root_] = true;
                }
                // IN_IGNORED on the parent means its watch is gone; from then on only the root's
                // own self events tell of its loss.
                if (e->mask & IN_IGNORED) parent_ = -1;
                continue;
            }
            const auto folder = folders_.find(e->wd);
            if (folder == folders_.end()) continue;
            // Only the root's watch asks for these, so the library moved or was deleted: every
            // watch goes and the library is listed deep.
            if (e->mask & (IN_MOVE_SELF | IN_DELETE_SELF)) {
                // Without a watch on its parent, only listing it again finds it back.
                if (parent_ < 0) unwatched_.insert(root_);
                Forget(root_);
                changed[root_] = true;
                continue;
            }
            // The kernel dropped this watch, so both maps forget it.
            if (e->mask & IN_IGNORED) {
                watches_.erase(folder->second);
                folders_.erase(folder);
                continue;
            }
            // A subfolder that came or went is listed deep under its path, and one that went first
            // loses its watches and those below it; IN_ATTRIB or IN_CLOSE_WRITE on a subfolder
            // adds nothing.
            if (e->mask & IN_ISDIR) {
                const std::string path = folder->second + "/" + e->name;
                if (e->mask & (IN_DELETE | IN_MOVED_FROM)) Forget(path);
                if (e->mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO)) {
                    changed[path] = true;
                }
            } else {
                // A file event asks for the folder's files only; try_emplace keeps a deep request
                // already there.
                changed.try_emplace(folder->second, false);
            }
        }
    }
}

std::optional<std::vector<FolderWatcher::Change>> FolderWatcher::Wait(
    std::chrono::milliseconds most) {
    const auto start = Clock::now();
    const auto until =
        most == std::chrono::milliseconds::max() ? Clock::time_point::max() : start + most;
    // Starts from the rechecks Add queued, so they are returned by this Wait even if no event
    // comes.
    std::unordered_map<std::string, bool> changed = std::move(rechecks_);
    rechecks_.clear();
    // `first` is when the pending batch began and `news` when the last news came.
    auto first = start, news = start;
    for (;;) {
        const auto now = Clock::now();
        // Once the rescan time is reached, each unwatched folder still present is reported deep;
        // folders gone are dropped, but never the root.
        if (!unwatched_.empty() && now >= nextRescan_) {
            if (changed.empty()) first = now;
            news = now;
            for (auto it = unwatched_.begin(); it != unwatched_.end();) {
                std::error_code ec;
                // The library is kept even while it is away: its return is looked for.
                if (*it != root_ && !std::filesystem::is_directory(*it, ec)) {
                    it = unwatched_.erase(it);
                    continue;
                }
                changed[*it++] = true;
            }
            nextRescan_ = now + system_.rescanEvery;
        }
        // Example: events at 0 ms and 150 ms end the wait at 350 ms; events every 100 ms are cut
        // off 1 s after the first.
        if (!changed.empty() && (now - news >= kSettle || now - first >= kMostWait)) break;
        if (changed.empty() && now >= until) return std::vector<Change>{};
        auto deadline = changed.empty() ? until : std::min(news + kSettle, first + kMostWait);
        if (!unwatched_.empty()) deadline = std::min(deadline, nextRescan_);
        int timeout = -1;
        if (deadline != Clock::time_point::max()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
            // Rounded up so poll does not wake just before the deadline and loop; the clamp keeps
            // the int timeout in range, and -1 waits without end.
            timeout = static_cast<int>(std::clamp<int64_t>(left.count(), 0, INT_MAX / 2));
        }
        pollfd fds[2] = {{stop_, POLLIN, 0}, {inotify_, POLLIN, 0}};
        // Without inotify only the stop descriptor is polled, and the rescan deadline alone wakes
        // the loop.
        const int ready = poll(fds, inotify_ >= 0 ? 2 : 1, timeout);
        if (ready < 0 && errno == EINTR) continue;
        // A poll error or a Stop ends Wait with nullopt; the eventfd is never read, so each later
        // Wait ends at once too.
        if (ready < 0 || (fds[0].revents & POLLIN)) return std::nullopt;
        if (ready > 0 && (fds[1].revents & POLLIN)) {
            if (changed.empty()) first = Clock::now();
            Read(changed);
            news = Clock::now();
        }
    }
    // A folder listed deep covers everything below it.
    std::vector<Change> changes;
    // Example: with "lib/a" deep, "lib/a/b" in either form is dropped while "lib/a" itself stays;
    // the order of the result follows the map, not the events.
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
    // Makes stop_ readable, which the poll in a running or later Wait sees.
    const uint64_t one = 1;
    if (write(stop_, &one, sizeof one) < 0) tell_("tamboro-catalogue: cannot stop");
}

}  // namespace catalogue
