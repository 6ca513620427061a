// The folder watcher when the system's inotify limits are reached, through stand-ins for the
// two calls that meet them: what it says, and the listing again that stands in for the watch.
#include <sys/inotify.h>

#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "support/files.h"
#include "watcher.h"

namespace fs = std::filesystem;
using catalogue::FolderWatcher;

namespace {

constexpr auto kRescan = std::chrono::milliseconds(300);
constexpr auto kMostWait = std::chrono::seconds(20);

// The watch limit as the kernel meets it: the first watches are given, then ENOSPC.
int watchesLeft = 0;
int LimitedAddWatch(int fd, const char* path, uint32_t mask) {
    if (watchesLeft-- <= 0) {
        errno = ENOSPC;
        return -1;
    }
    return inotify_add_watch(fd, path, mask);
}

int NoInstanceLeft(int) {
    errno = EMFILE;
    return -1;
}

// Waits until a change covers `folder`; false when none does in time.
bool ChangeCovers(FolderWatcher& watcher, const std::string& folder) {
    const auto until = std::chrono::steady_clock::now() + kMostWait;
    while (std::chrono::steady_clock::now() < until) {
        const auto changes = watcher.Wait(std::chrono::seconds(1));
        if (!changes) return false;
        for (const auto& change : *changes) {
            if (change.folder == folder ||
                (change.deep && folder.rfind(change.folder + "/", 0) == 0)) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

class TestFolderWatcher : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

  private slots:
    void limitsAreNamedAndListedAgain_data() {
        QTest::addColumn<bool>("noInstance");
        QTest::newRow("watch limit") << false;
        QTest::newRow("no inotify instance") << true;
    }
    void limitsAreNamedAndListedAgain() {
        QFETCH(bool, noInstance);
        const std::string root = dir_.path().toStdString() + (noInstance ? "/one" : "/two");
        std::vector<std::string> folders{root};
        for (const char* name : {"/a", "/b", "/c", "/d"}) {
            folders.push_back(root + name);
            fs::create_directories(folders.back());
        }
        watchesLeft = 3;  // the library's parent, the library and "a"
        catalogue::WatchSystem system;
        system.rescanEvery = kRescan;
        if (noInstance) {
            system.init = NoInstanceLeft;
        } else {
            system.addWatch = LimitedAddWatch;
        }
        std::vector<std::string> told;
        FolderWatcher watcher(
            root, [&](const std::string& line) { told.push_back(line); }, system);
        watcher.Add(folders);
        watcher.Add({root + "/d"});  // the same limit is told once
        QCOMPARE(told.size(), size_t(1));
        const QString line = QString::fromStdString(told.front());
        if (noInstance) {
            QVERIFY2(line.contains("fs.inotify.max_user_instances") &&
                         line.contains("the library is not watched"),
                     qPrintable(line));
        } else {
            QVERIFY2(line.contains("fs.inotify.max_user_watches") &&
                         line.contains("3 folders are not watched, the first " +
                                       QString::fromStdString(root) + "/b"),
                     qPrintable(line));
        }
        QVERIFY2(line.contains("listed again every 300 ms"), qPrintable(line));

        // A file added where no watch is is found by the listing again.
        WriteFile(fs::path(root) / "c" / "new.mp3", "x");
        QVERIFY(ChangeCovers(watcher, root + "/c"));
        if (!noInstance) {
            WriteFile(fs::path(root) / "a" / "new.mp3", "x");
            QVERIFY(ChangeCovers(watcher, root + "/a"));
        }
    }
};

QTEST_GUILESS_MAIN(TestFolderWatcher)
#include "test_folder_watcher.moc"
