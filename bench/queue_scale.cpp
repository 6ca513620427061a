// The play queue at scale: a queue of 10,000 songs (real files) shown in its window, saved and
// read back as M3U8 and XSPF, a song moved in the open window; and the start-up's part of a kept
// session of 1,000 songs against none (reading it back and checking its files on the worker,
// filling the queue on the UI thread): the UI thread's own time, and the time until the queue is
// back. Medians of N rounds, in milliseconds.
//
//   queue_scale [ROUNDS]      (default 7; 1 is the smoke run of the test command)

#include <time.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "queue/play_queue.h"
#include "queue/playlist_files.h"
#include "queue/queue_window.h"
#include "support/app_harness.h"
#include "support/files.h"

namespace {

double ThreadMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// The wall time and, on a busy machine the steadier figure, this thread's own time.
struct Took {
    double wall, cpu;
};

Took Median(int rounds, const std::function<void()>& run,
            const std::function<void()>& before = {}) {
    std::vector<double> walls, cpus;
    for (int i = 0; i < rounds; ++i) {
        if (before) before();
        QElapsedTimer timer;
        timer.start();
        const double cpu = ThreadMs();
        run();
        cpus.push_back(ThreadMs() - cpu);
        walls.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(walls.begin(), walls.end());
    std::sort(cpus.begin(), cpus.end());
    return {walls[walls.size() / 2], cpus[cpus.size() / 2]};
}

void Print(const char* what, Took took) {
    std::printf("queue of 10,000: %-18s %8.2f ms (own CPU time %8.2f ms)\n", what, took.wall,
                took.cpu);
}

std::vector<QueuedSong> Songs(const QTemporaryDir& dir, int count) {
    std::vector<QueuedSong> songs;
    for (int i = 0; i < count; ++i) {
        const std::string path =
            dir.filePath(QString("歌曲 %1.mp3").arg(i, 5, 10, QChar('0'))).toStdString();
        WriteFile(std::filesystem::path(path), "");
        songs.push_back({SongRef{{},
                                 "歌曲 " + std::to_string(i),
                                 "歌手 " + std::to_string(i % 311),
                                 "mp3",
                                 4000000,
                                 180.5 + i % 60,
                                 path},
                         "本地文件"});
    }
    return songs;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    QTemporaryDir dir;
    const std::vector<QueuedSong> songs = Songs(dir, 10000);

    PlayQueue queue;
    queue.Reset(songs);
    const Took open = Median(rounds, [&] {
        QueueWindow window(queue, nullptr);
        window.ShowInFront();
        QCoreApplication::processEvents();
        window.repaint();
    });
    Print("open the window", open);
    for (const char* name : {"queue.m3u8", "queue.xspf"}) {
        const std::string path = dir.filePath(name).toStdString();
        const Took save = Median(rounds, [&] { WritePlaylist(path, queue.songs()); });
        size_t read = 0;
        const Took load = Median(rounds, [&] {
            PlayQueue loaded;
            loaded.Append(ReadPlaylist(path).songs);
            read = loaded.songs().size();
        });
        if (read != songs.size()) {
            std::fprintf(stderr, "queue_scale: %s read back %zu songs\n", name, read);
            return 1;
        }
        Print(("save " + std::string(name)).c_str(), save);
        Print(("load " + std::string(name)).c_str(), load);
    }
    {
        QueueWindow window(queue, nullptr);
        window.ShowInFront();
        QCoreApplication::processEvents();
        int from = 0;
        // The move and the window's repaint it asks for.
        const Took move = Median(std::max(rounds, 101), [&] {
            queue.Move(from, 9999 - from);
            QCoreApplication::processEvents();
            from = (from + 1) % 5000;
        });
        Print("move a song", move);
    }

    // The start-up's part: the same program with and without a kept session; the song kept is
    // loaded into the player only once the window is shown, and is left out here.
    std::unique_ptr<AppHarness> h;
    const auto startUp = [&](size_t kept) {
        std::vector<double> ui, back;
        for (int i = 0; i < rounds; ++i) {
            h.reset();
            h = std::make_unique<AppHarness>();
            QueueControl& control = h->app->queueControl;
            if (kept)
                control.store().Save(
                    {std::vector<QueuedSong>(songs.begin(), songs.begin() + kept), songs[0], 61});
            QElapsedTimer timer;
            timer.start();
            const double before = ThreadMs();
            h->app->ResumeSession(false);
            while (control.Resuming())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            ui.push_back(ThreadMs() - before);
            back.push_back(timer.nsecsElapsed() / 1e6);
            if (control.queue().size() != int(kept)) {
                std::fprintf(stderr, "queue_scale: %d songs resumed\n", control.queue().size());
                std::exit(1);
            }
        }
        std::sort(ui.begin(), ui.end());
        std::sort(back.begin(), back.end());
        return std::pair(ui[ui.size() / 2], back[back.size() / 2]);
    };
    for (const size_t kept : {0, 1000}) {
        const auto [ui, back] = startUp(kept);
        std::printf("start-up, session of %4zu kept: UI thread %8.2f ms, queue back %8.2f ms\n",
                    kept, ui, back);
    }
    h.reset();
    return 0;
}
