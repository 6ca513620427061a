// 曲库 at scale: the window opening on its first page, scrolling from the top to the bottom, a
// filter keystroke answered, and the memory of the client and of the service, over an index of
// generated songs served by the catalogue service in a process of its own.
//
//     library_window [--smoke] [SONGS...]          (default 100000)
//     library_window --shot FILE.png                (the README's picture of 曲库)
//
// Each size starts `library_window --serve SONGS` (the service over SONGS generated songs,
// answering only this run's token) and drives the window offscreen against it through the real
// HTTP client. --smoke: 2,000 songs and a short scroll, so that the test command sees the bench
// still working; its figures mean nothing. Run on a Release build without sanitizers.
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/http_client.h"
#include "catalogue/service_browsing.h"
#include "playback/settings_store.h"
#include "server/live_server.h"
#include "state/origin_access_book.h"
#include "views/library_window.h"

namespace {

constexpr char kToken[] = "bench-token";
const char* const kWords[] = {"River", "Lantern", "Morning", "Copper", "Velvet",  "Harbour",
                              "Echo",  "Meadow",  "Signal",  "Winter", "月亮",    "星空",
                              "海洋",  "春风",    "故乡",    "远方",   "Orchard", "Paper"};
constexpr size_t kWordCount = std::size(kWords);

// 50 songs a singer, 10 an album, as the service's library benchmark makes them.
std::vector<catalogue::SongRecord> Records(int songs) {
    std::vector<catalogue::SongRecord> records;
    records.reserve(songs);
    for (int i = 0; i < songs; ++i) {
        catalogue::SongRecord r;
        const int singer = i / 50, album = (i / 10) % 5, track = i % 10 + 1;
        r.title = std::string(kWords[i % kWordCount]) + " " + kWords[(i / 7) % kWordCount] + " " +
                  std::to_string(i);
        r.singer = std::string(kWords[singer % kWordCount]) + " Band " + std::to_string(singer);
        r.album = "Album " + std::to_string(singer) + "-" + std::to_string(album);
        r.track = track;
        r.year = 1960 + i % 65;
        r.length = 120 + i % 240;
        r.genre = i % 3 ? "Rock" : "民谣";
        r.file = "/music/" + std::to_string(singer) + "/" + std::to_string(album) + "/" +
                 std::to_string(track) + ".mp3";
        records.push_back(std::move(r));
    }
    return records;
}

double RssMb(qint64 pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024;
    return 0;
}

// The service: prints its port, then serves until its input closes.
int Serve(int songs) {
    LiveServer server(std::make_shared<catalogue::Catalogue>(Records(songs)), "/music", kToken);
    std::printf("%d\n", server.port());
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}

double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// One pass of the event loop: how long it held the thread, and how much of that the thread ran
// (on a busy machine the rest is time the thread waited for a core).
struct Pass {
    QElapsedTimer wall;
    double cpuStart = ThreadCpuMs();
    Pass() { wall.start(); }
    double ms() const { return wall.nsecsElapsed() / 1e6; }
    double cpuMs() const { return ThreadCpuMs() - cpuStart; }
};

struct Waits {
    double worst = 0;     // the longest the event loop was held, ms
    double worstCpu = 0;  // the most the UI thread ran in one pass, ms
    int over = 0;         // passes longer than a frame (16 ms)
    int overCpu = 0;      // passes that ran longer than a frame
    void Note(const Pass& pass) {
        const double ms = pass.ms(), cpu = pass.cpuMs();
        worst = std::max(worst, ms);
        worstCpu = std::max(worstCpu, cpu);
        if (ms > 16) ++over;
        if (cpu > 16) ++overCpu;
    }
    // Runs the event loop until `done`, noting the longest single pass.
    bool Until(const std::function<bool()>& done, int timeoutMs = 30000) {
        QElapsedTimer total;
        total.start();
        while (!done()) {
            if (total.elapsed() > timeoutMs) return false;
            const Pass pass;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            Note(pass);
            // Nothing came: the core goes to the service and the transfers meanwhile.
            if (pass.ms() < 0.1) QThread::usleep(200);
        }
        return true;
    }
};

bool VisibleRowsIn(LibraryWindow& w) {
    QTableView* view = w.songView();
    const int top = view->rowAt(0);
    const int bottom = view->rowAt(view->viewport()->height() - 1);
    if (top < 0) return true;
    for (int row = top; row <= (bottom < 0 ? top : bottom); ++row)
        if (w.songs().RowAt(row) == nullptr) {
            w.songs().index(row, 1).data();  // a view asks for its rows when it paints them
            return false;
        }
    return true;
}

// The service's browsing, noting when the first page of songs of each list came back: from the
// keystroke to then is the service's share (and the transfer's), from then to the rows shown the
// client's.
class Timed : public LibraryBrowsing {
  public:
    explicit Timed(LibraryBrowsing& inner) : inner_(inner) {}
    Ticket Singers(const Query& query, int offset, int limit,
                   std::function<void(Page<Singer>)> done) override {
        return inner_.Singers(query, offset, limit, std::move(done));
    }
    Ticket Albums(const Query& query, int offset, int limit,
                  std::function<void(Page<Album>)> done) override {
        return inner_.Albums(query, offset, limit, std::move(done));
    }
    Ticket Songs(const Query& query, int offset, int limit,
                 std::function<void(Page<Song>)> done) override {
        return inner_.Songs(query, offset, limit,
                            [this, offset, done = std::move(done)](Page<Song> page) {
                                if (offset == 0) firstSongs.start();
                                done(std::move(page));
                            });
    }
    Ticket Cover(const std::string& cover, std::function<void(std::string)> done) override {
        return inner_.Cover(cover, std::move(done));
    }
    void Cancel(Ticket ticket) override { inner_.Cancel(ticket); }
    int maxPage() const override { return inner_.maxPage(); }

    QElapsedTimer firstSongs;

  private:
    LibraryBrowsing& inner_;
};

// The service over `songs` generated songs in a process of its own, browsed through the real
// HTTP client, with settings and caches in a folder of their own.
struct Browsed {
    QProcess service;
    QTemporaryDir config;
    OriginAccessBook access;
    std::string host;
    std::unique_ptr<CurlHttpClient> http;
    CatalogueEndpoints endpoints;
    std::unique_ptr<ServiceBrowsing> serviceBrowsing;
    std::unique_ptr<Timed> browsing;
    std::unique_ptr<IniSettingsStore> settings;

    bool Start(const QString& self, int songs) {
        service.start(self, {"--serve", QString::number(songs)});
        if (!service.waitForReadyRead(600000)) {
            std::fprintf(stderr, "the service did not start\n");
            return false;
        }
        host = "127.0.0.1:" + service.readLine().trimmed().toStdString();
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        qputenv("XDG_CACHE_HOME", config.path().toUtf8());
        access.Grant({"http://" + host, kToken, ""});
        http = std::make_unique<CurlHttpClient>(HttpLimits{}, &access);
        endpoints = {host, ""};
        serviceBrowsing = std::make_unique<ServiceBrowsing>(*http, endpoints);
        browsing = std::make_unique<Timed>(*serviceBrowsing);
        settings = std::make_unique<IniSettingsStore>();
        return true;
    }
    ~Browsed() {
        browsing.reset();
        serviceBrowsing.reset();
        service.closeWriteChannel();
        service.waitForFinished(10000);
    }
};

int Measure(const QString& self, int songs, bool smoke) {
    Browsed b;
    if (!b.Start(self, songs)) return 1;
    QProcess& service = b.service;
    const double serviceIdle = RssMb(service.processId());
    Timed& browsing = *b.browsing;
    IniSettingsStore& settings = *b.settings;
    const double clientBefore = RssMb(QCoreApplication::applicationPid());

    // Open: from the command to the first page painted.
    QElapsedTimer clock;
    clock.start();
    LibraryWindow window(settings);
    window.SetBrowsing(&browsing);
    window.Open();
    Waits open;
    if (!open.Until([&] { return window.songs().total() > 0 && VisibleRowsIn(window); })) return 1;
    window.songView()->viewport()->repaint();
    const double openMs = clock.nsecsElapsed() / 1e6;
    const double openClientMs = browsing.firstSongs.nsecsElapsed() / 1e6;

    // Scroll: the scroll bar moved a screen at a time (or in even jumps on a big list), every
    // screen's rows waited for.
    QScrollBar* bar = window.songView()->verticalScrollBar();
    open.Until([&] { return bar->maximum() > 0; });
    const int steps = smoke ? 20 : std::min(3000, bar->maximum() / std::max(1, bar->pageStep()));
    Waits scroll;
    clock.restart();
    for (int step = 1; step <= steps; ++step) {
        const Pass pass;
        bar->setValue(static_cast<int>(static_cast<int64_t>(bar->maximum()) * step / steps));
        QCoreApplication::processEvents();
        scroll.Note(pass);
        if (!scroll.Until([&] { return VisibleRowsIn(window); })) return 1;
    }
    const double scrollSeconds = clock.nsecsElapsed() / 1e9;
    const double clientScrolled = RssMb(QCoreApplication::applicationPid());

    // Filter: each keystroke from the key to the narrowed table shown.
    std::vector<double> keys, clientShares;
    Waits filter;
    for (const QChar key : QString("river 1")) {
        QSignalSpy reloaded(&window.songs(), &PagedRows::reloaded);
        clock.restart();
        window.filterBox()->insert(key);
        if (!filter.Until([&] { return reloaded.size() > 0 && VisibleRowsIn(window); })) return 1;
        const Pass paint;
        window.songView()->viewport()->repaint();
        filter.Note(paint);
        keys.push_back(clock.nsecsElapsed() / 1e6);
        clientShares.push_back(browsing.firstSongs.nsecsElapsed() / 1e6);
    }
    std::sort(keys.begin(), keys.end());
    std::sort(clientShares.begin(), clientShares.end());
    const double clientAfter = RssMb(QCoreApplication::applicationPid());
    const double serviceAfter = RssMb(service.processId());

    std::printf("%d songs\n", songs);
    std::printf(
        "  open, first page shown:     %.1f ms (UI block %.1f ms, %.1f ms on CPU); the client's "
        "share after the songs came: %.1f ms\n",
        openMs, open.worst, open.worstCpu, openClientMs);
    std::printf(
        "  scroll top to bottom:       %d steps in %.1f s, longest UI block %.1f ms, %d over 16 "
        "ms; on CPU at most %.1f ms, %d over 16 ms\n",
        steps, scrollSeconds, scroll.worst, scroll.over, scroll.worstCpu, scroll.overCpu);
    std::printf(
        "  filter keystroke:           median %.1f ms, worst %.1f ms (UI block %.1f ms, %.1f ms "
        "on CPU); the client's share after the songs came: median %.1f ms, worst %.1f ms\n",
        keys[keys.size() / 2], keys.back(), filter.worst, filter.worstCpu,
        clientShares[clientShares.size() / 2], clientShares.back());
    std::printf("  client memory:              +%.1f MB after scrolling, +%.1f MB at the end\n",
                clientScrolled - clientBefore, clientAfter - clientBefore);
    std::printf("  service memory:             %.1f MB serving, %.1f MB after browsing\n",
                serviceIdle, serviceAfter);
    std::fflush(stdout);
    return 0;
}

// 曲库 filled from a small generated library, a singer and an album chosen, as a picture.
int Shot(const QString& self, const QString& file) {
    Browsed b;
    if (!b.Start(self, 2000)) return 1;
    LibraryWindow window(*b.settings);
    window.resize(1100, 560);
    window.SetBrowsing(b.browsing.get());
    window.Open();
    Waits wait;
    // Chooses the row of `view` once it is in, then waits for `next` to reload on it.
    const auto choose = [&](QListView* view, PagedRows& rows, int row, PagedRows& next) {
        if (!wait.Until([&] { return rows.RowAt(row) != nullptr; })) return false;
        QSignalSpy reloaded(&next, &PagedRows::reloaded);
        view->setCurrentIndex(rows.index(row, 0));
        return wait.Until([&] { return reloaded.size() > 0; });
    };
    if (!choose(window.singerView(), window.singers(), 3, window.albums()) ||
        !choose(window.albumView(), window.albums(), 2, window.songs()) ||
        !wait.Until([&] { return window.songs().total() == 10 && VisibleRowsIn(window); }))
        return 1;
    window.songView()->selectRow(3);
    // The covers: placeholders while they would be fetched, the same in every picture.
    QTest::qWait(300);
    return window.grab().save(file) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--serve") return Serve(std::stoi(argv[2]));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args.front() == "--shot")
        return Shot(QCoreApplication::applicationFilePath(), QString::fromStdString(args.back()));
    const bool smoke = !args.empty() && args.front() == "--smoke";
    if (smoke) args.erase(args.begin());
    std::vector<int> sizes;
    for (const auto& a : args) sizes.push_back(std::stoi(a));
    if (sizes.empty()) sizes = {smoke ? 2000 : 100000};
    for (const int songs : sizes)
        if (const int failed = Measure(QCoreApplication::applicationFilePath(), songs, smoke))
            return failed;
    return 0;
}
