// tamboro-catalogue: the catalogue service for Tamboro, over a folder of the user's music.
#include <httplib.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "catalogue.h"
#include "charts.h"
#include "http_server.h"
#include "index_store.h"
#include "library_keeper.h"
#include "scan.h"
#include "service.h"
#include "text.h"

namespace {

constexpr const char* kUsage =
    "usage: tamboro-catalogue --library DIR [--listen HOST:PORT] [--token-file FILE]\n"
    "                         [--token-fd N] [--database FILE]\n"
    "       tamboro-catalogue --tag FILE TITLE ARTIST GENRE YEAR [ALBUM TRACK]\n"
    "Serves the songs under DIR on HOST:PORT (default 127.0.0.1:8765; port 0 picks a free one).\n"
    "--token-file: every request must carry 'Authorization: Bearer SECRET', SECRET being the\n"
    "first line of FILE; --token-fd: the same, read from the inherited descriptor N (a pipe),\n"
    "which leaves no file behind. --database: where the index is kept (default: one file per "
    "folder in\n"
    "$XDG_CACHE_HOME/tamboro). --tag writes the tags of one audio file and exits.\n";

// Lines on the standard output, whole and at once, from any thread.
void Say(const std::string& line) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::cout << line << std::endl;
}

std::string FirstLine(std::string text) {
    text.resize(std::min(text.find('\n'), text.size()));
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return text;
}

// The secret on the first line of `file`; empty when there is none.
std::string ReadSecret(const std::string& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return FirstLine(line);
}

// The secret on the first line read from the inherited descriptor `fd`, which is closed.
std::string ReadSecretFrom(const std::string& fdText) {
    uint32_t fd = 0;
    if (!ParseDecimal(fdText, fd)) return {};
    constexpr size_t kMaxSecretBytes = 4096;
    std::string text;
    char buffer[256];
    ssize_t got = 0;
    while (text.find('\n') == std::string::npos && text.size() < kMaxSecretBytes &&
           ((got = ::read(static_cast<int>(fd), buffer, sizeof buffer)) > 0 ||
            (got < 0 && errno == EINTR))) {
        if (got > 0) text.append(buffer, static_cast<size_t>(got));
    }
    ::close(static_cast<int>(fd));
    return FirstLine(std::move(text));
}

bool SplitListen(const std::string& text, std::string& host, int& port) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos) return false;
    host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    uint32_t p;
    if (host.empty() || !ParseDecimal(text.substr(colon + 1), p) || p > 65535) {
        return false;
    }
    port = static_cast<int>(p);
    return true;
}

int Tag(int argc, char** argv) {
    uint32_t year = 0, track = 0;
    if ((argc != 7 && argc != 9) || (argv[6][0] != '\0' && !ParseDecimal(argv[6], year)) ||
        (argc == 9 && argv[8][0] != '\0' && !ParseDecimal(argv[8], track))) {
        std::cerr << kUsage;
        return 2;
    }
    if (!catalogue::WriteTags(argv[2], argv[3], argv[4], argv[5], year, argc == 9 ? argv[7] : "",
                              track)) {
        std::cerr << "tamboro-catalogue: cannot write the tags of " << argv[2] << "\n";
        return 1;
    }
    return 0;
}

// Waits for a stop signal on a thread of its own and stops the server, then gives the rest of
// the process kExitWithin to end in order: a tag read that does not end must not keep a stopped
// service (and the index's lock) alive. The index is written in transactions, so an abrupt end
// loses no more than the changes under way.
class Stopper {
  public:
    static constexpr auto kExitWithin = std::chrono::milliseconds(500);

    Stopper(catalogue::HttpServer& server, sigset_t signals)
        : thread_([this, &server, signals] {
              int signal = 0;
              sigwait(&signals, &signal);
              server.Stop();
              std::unique_lock lock(mutex_);
              if (!done_.wait_for(lock, kExitWithin, [this] { return finished_; })) {
                  std::cout.flush();
                  _exit(0);
              }
          }) {}

    // The process has ended its work: the thread ends too, whether a signal came or not.
    void Finished() {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        done_.notify_one();
        pthread_kill(thread_.native_handle(), SIGTERM);
        thread_.join();
    }

  private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::string(argv[1]) == "--tag") return Tag(argc, argv);

    std::string library, listen = "127.0.0.1:8765", tokenFile, tokenFd, database;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--library" && i + 1 < argc) {
            library = argv[++i];
        } else if (arg == "--listen" && i + 1 < argc) {
            listen = argv[++i];
        } else if (arg == "--token-file" && i + 1 < argc) {
            tokenFile = argv[++i];
        } else if (arg == "--token-fd" && i + 1 < argc) {
            tokenFd = argv[++i];
        } else if (arg == "--database" && i + 1 < argc) {
            database = argv[++i];
        } else {
            std::cerr << kUsage;
            return arg == "--help" || arg == "-h" ? 0 : 2;
        }
    }
    std::string host;
    int port = 0;
    if (library.empty() || !SplitListen(listen, host, port)) {
        std::cerr << kUsage;
        return 2;
    }
    std::error_code ec;
    const std::string realLibrary = std::filesystem::canonical(library, ec).string();
    if (ec || !std::filesystem::is_directory(realLibrary, ec)) {
        std::cerr << "tamboro-catalogue: the music folder " << library
                  << " does not exist or is not a folder\n";
        return 2;
    }
    std::string secret;
    if (!tokenFile.empty() && (secret = ReadSecret(tokenFile)).empty()) {
        std::cerr << "tamboro-catalogue: " << tokenFile << " holds no secret on its first line\n";
        return 2;
    }
    if (!tokenFd.empty() && (secret = ReadSecretFrom(tokenFd)).empty()) {
        std::cerr << "tamboro-catalogue: descriptor " << tokenFd
                  << " gave no secret on its first line\n";
        return 2;
    }
    if (database.empty()) database = catalogue::DefaultIndexFile(realLibrary);

    catalogue::ChartTable charts = catalogue::BuiltinCharts();
    const auto chartsFile = std::filesystem::path(library) / "charts.tsv";
    if (std::filesystem::is_regular_file(chartsFile, ec)) {
        std::ifstream in(chartsFile, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::string error;
        if (!catalogue::ParseChartTable(text.str(), charts, error)) {
            std::cerr << "tamboro-catalogue: " << chartsFile.string() << ": " << error << "\n";
            return 2;
        }
    }

    // From here on the stop signals wait for one thread, which starts as soon as there is a server
    // to stop: a stop asked for at any moment of the start is kept until then, never lost.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // Each idle kept-alive connection holds a descriptor: allow as many as the system lets.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }

    catalogue::HttpServer server;
    port = server.Bind(host, port);
    if (port < 0) {
        const int error = errno;
        std::cerr << "tamboro-catalogue: cannot listen on " << listen << ": "
                  << (error == EADDRINUSE ? "the port is in use by another program"
                                          : std::strerror(error))
                  << "\n";
        return 1;
    }
    Stopper stopper(server, stopSignals);
    const bool v6 = host.find(':') != std::string::npos;
    const std::string own = (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
    Say("listening " + own);
    // Until the index is ready, requests are answered from an empty one.
    catalogue::CatalogueService service(
        std::make_shared<const catalogue::Catalogue>(std::vector<catalogue::SongRecord>{}, charts),
        own, realLibrary);
    if (!secret.empty()) service.RequireToken(secret);
    catalogue::Mount(server, service);
    catalogue::KeeperEvents events;
    events.progress = [](size_t scanned, size_t found) {
        Say("progress " + std::to_string(scanned) + " " + std::to_string(found));
    };
    events.ready = [&](size_t songs) {
        Say("ready " + std::to_string(songs));
        Say("tamboro-catalogue: " + std::to_string(songs) + " songs from " + library +
            "; listening on http://" + own + "/");
    };
    events.publish = [&service](std::shared_ptr<const catalogue::Catalogue> index) {
        service.Publish(std::move(index));
    };
    events.notice = Say;
    events.outside = [](const std::string& file) {
        std::cerr << "tamboro-catalogue: skipped " << file
                  << ": it leads outside the library folder\n";
    };
    auto keeper = std::make_unique<catalogue::LibraryKeeper>(realLibrary, database,
                                                             std::move(charts), std::move(events));

    const bool ok = server.listen_after_bind();
    if (!ok) std::cerr << "tamboro-catalogue: the server stopped with an error\n";
    keeper.reset();
    stopper.Finished();
    return ok ? 0 : 1;
}
