// Download throughput of CurlTransferEngine against `curl -s -o` on the same loopback file.
// Usage: transfer_throughput [megabytes=200] [folder=/dev/shm]
// The folder should be a tmpfs, so that the disk does not set the pace.
#include <httplib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "download/curl_transfer_engine.h"

namespace {

using Clock = std::chrono::steady_clock;

// Converts a steady-clock span to fractional seconds, the unit every rate below divides by.
double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Returns -1 when stat fails, which never equals the expected size, so a missing output file
// counts as a failed run.
off_t FileSize(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// Runs curl without a shell; returns the wall time and curl's own total time, or {-1, -1}.
std::pair<double, double> TimeCurl(const std::string& url, const std::string& out) {
    // The pipe carries what curl prints for -w, its own time_total in seconds, back from the
    // child's standard output.
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return {-1, -1};
    // The clock starts before fork, so the wall time includes process creation and exec as well as
    // the transfer.
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    // In the child, standard output is moved onto the pipe; if execlp cannot start curl,
    // _exit(127) ends the child without running the parent's exit handlers.
    if (pid == 0) {
        ::dup2(pipeFds[1], 1);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        ::execlp("curl", "curl", "-s", "-o", out.c_str(), "-w", "%{time_total}", url.c_str(),
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    std::string printed;
    char buffer[256];
    ssize_t n;
    // End of file comes only once every write end is closed, which is why the parent closed its
    // own copy first.
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        printed.append(buffer, static_cast<size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    const double wall = Seconds(Clock::now() - start);
    // A failed exec (status 127) or any non-zero curl exit is reported as {-1, -1}.
    if (pid < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {-1, -1};
    return {wall, std::atof(printed.c_str())};
}

// Runs one engine download and blocks until its callback reports TransferEnded; outcome stays -1
// until then.
double TimeEngine(const std::string& url, const std::string& out) {
    std::mutex mutex;
    std::condition_variable ended;
    int outcome = -1;
    CurlTransferEngine engine;
    TransferTask task;
    task.sourceUrl = url;
    task.targetPath = out;
    task.eventCallback = [&](const TransferEvent& event) {
        if (event.kind == TransferEnded) {
            std::lock_guard lock(mutex);
            outcome = event.outcome;
            ended.notify_all();
        }
    };
    const auto start = Clock::now();
    engine.StartTask(task);
    // The lock is taken only after StartTask, so a callback that fires early can still store its
    // outcome, and the predicate sees it without waiting for a notification.
    std::unique_lock lock(mutex);
    ended.wait(lock, [&] { return outcome >= 0; });
    const double seconds = Seconds(Clock::now() - start);
    return outcome == TransferFinished ? seconds : -1;
}

}  // namespace

int main(int argc, char** argv) {
    const size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
    const std::string folder = argc > 2 ? argv[2] : "/dev/shm";
    const size_t size = megabytes * 1024 * 1024;

    // One random megabyte repeated: not compressible, cheap to make.
    std::string body(size, '\0');
    // A fixed seed makes the file's bytes the same on every run.
    std::mt19937 generator(7);
    const size_t block = std::min<size_t>(size, 1024 * 1024);
    for (size_t i = 0; i < block; ++i) body[i] = static_cast<char>(generator());
    // Copies the first block forward, cutting the last copy to what remains: 2.5 MiB gets a full
    // copy at 1 MiB and half a block at 2 MiB.
    for (size_t i = block; i < size; i += block)
        std::copy_n(body.data(), std::min(block, size - i), body.data() + i);

    httplib::Server server;
    server.Get("/file", [&body](const httplib::Request&, httplib::Response& res) {
        // Straight from the shared buffer: no copy of the file per request.
        res.set_content_provider(body.size(), "application/octet-stream",
                                 [&body](size_t offset, size_t length, httplib::DataSink& sink) {
                                     // Hands httplib at most 4 MiB (4,194,304 bytes) per call; the
                                     // body outlives the server, which is stopped before main
                                     // returns.
                                     return sink.write(body.data() + offset,
                                                       std::min<size_t>(length, 4 << 20));
                                 });
    });
    // The system picks a free loopback port, and listening runs on its own thread so main can act
    // as the client.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serverThread([&server] { server.listen_after_bind(); });
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/file";
    const std::string out = folder + "/transfer_throughput.out";

    double curlWall = 1e9, curlOwn = 1e9, engineBest = 1e9;
    for (int round = 0; round < 3; ++round) {
        const auto [wall, own] = TimeCurl(url, out);
        // The size is checked after every run, then the file is deleted so a leftover from one
        // tool cannot pass the other's check.
        if (wall < 0 || FileSize(out) != static_cast<off_t>(size)) {
            std::fprintf(stderr, "curl failed\n");
            return 1;
        }
        ::unlink(out.c_str());
        curlWall = std::min(curlWall, wall);
        curlOwn = std::min(curlOwn, own);

        const double engine = TimeEngine(url, out);
        if (engine < 0 || FileSize(out) != static_cast<off_t>(size)) {
            std::fprintf(stderr, "engine failed\n");
            return 1;
        }
        ::unlink(out.c_str());
        engineBest = std::min(engineBest, engine);
    }
    // Stopping the server makes listen_after_bind return, so the join can finish.
    server.stop();
    serverThread.join();

    const double mb = static_cast<double>(size) / (1024 * 1024);
    std::printf("file: %zu MiB into %s, best of 3\n", megabytes, folder.c_str());
    std::printf("curl -s -o (wall, with process start): %8.1f MiB/s\n", mb / curlWall);
    std::printf("curl -s -o (its own time_total):       %8.1f MiB/s\n", mb / curlOwn);
    std::printf("CurlTransferEngine:                    %8.1f MiB/s\n", mb / engineBest);
    // A ratio above 1 means the engine was faster; curl at 0.5 s against the engine at 0.4 s gives
    // 1.25.
    std::printf("ratio engine / curl wall: %.3f   engine / curl time_total: %.3f\n",
                curlWall / engineBest, curlOwn / engineBest);
    return 0;
}
