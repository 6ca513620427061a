// CPU time and peak memory of the program playing a 60-second (or SECONDS) 128 kbit/s MP3 from a
// loopback server to its end (real window offscreen, real libmpv player with the null audio
// output), against the mpv player itself playing the same address. Each side runs as a child
// process of its own, so that the figures hold that side alone. Run by hand in a Release build:
//   playback_cpu [SECONDS]          (needs sox and mpv on PATH)

#include <fcntl.h>
#include <httplib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "app/tamboro_app.h"
#include "catalogue/http_client.h"
#include "catalogue/lazy_secret_store.h"
#include "download/curl_transfer_engine.h"
#include "playback/mpv_player.h"
#include "playback/settings_store.h"
#include "sound/mixer.h"
#include "state/random_source.h"
#include "ui/qt_dialogs.h"
#include "ui/qt_server_dialogs.h"
#include "views/url_opener.h"

namespace {

// Stands in for the system mixer, so that no sound server is needed and no message box waits.
class NullMixer : public Mixer {
  public:
    bool OpenMixer(int) override { return true; }
    void SetMixerVolume(long long, long long) override {}
    void SetMixerMute(bool) override {}
    void FinishMixer(int) override {}
};

struct Usage {
    double cpuSeconds = 0;
    long maxRssKb = 0;
};

Usage FromRusage(const rusage& r) {
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return {seconds(r.ru_utime) + seconds(r.ru_stime), r.ru_maxrss};
}

// The program side: plays the catalogue's only song to its end, then prints its own usage.
int RunProgram(int argc, char** argv, const std::string& host) {
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    MpvPlayer player("null");
    CurlHttpClient http;
    NullMixer mixer;
    QtDialogs dialogs;
    DesktopUrlOpener opener;
    ClockSeededRandom random;
    IniSettingsStore settings;
    LazySecretStore secrets(LazySecretStore::ProgramModulePath());
    QtServerDialogs serverDialogs;
    TamboroApp tamboro(Platform{player, http, mixer, dialogs, opener, random, settings,
                                [] { return std::make_unique<CurlTransferEngine>(); },
                                CatalogueEndpoints{host, "http://" + host + "/mp3.htm"},
                                [] { return false; }, [] { QApplication::quit(); }, secrets,
                                serverDialogs});
    tamboro.OnMainWindowCreated();
    tamboro.window.show();
    // The start-up lists fill the list when they answer: the row below goes after them.
    while (tamboro.requests.inFlight() > 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

    ResultList& list = *tamboro.window.播放列表框;
    const int row = list.insertRow();
    list.setCellText(row, 0, "1");
    list.setCellText(row, 1, "Bench");
    list.setCellText(row, 2, "Tone");
    list.setSelectedRow(row);

    bool ended = false, failed = false;
    QObject::connect(&player, &MediaPlayer::PlayStateChange, &app, [&](int state) {
        if (state == MediaEnded) ended = true;
        if (state == Ready) failed = true;
        if ((state == Stopped && ended) || failed) QApplication::quit();
    });
    long rssBeforePlayKb = 0;
    QTimer::singleShot(0, [&] {
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        rssBeforePlayKb = before.ru_maxrss;
        emit list.rowDoubleClicked();
    });
    // A run that never ends is a failure, not a figure.
    QTimer::singleShot(180000, &app, [&] {
        failed = true;
        QApplication::quit();
    });
    app.exec();

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const Usage u = FromRusage(usage);
    std::printf("%.3f %ld %d %ld\n", u.cpuSeconds, u.maxRssKb, ended && !failed ? 1 : 0,
                rssBeforePlayKb);
    std::fflush(stdout);
    return ended && !failed ? 0 : 1;
}

// Runs a command to its end with its output discarded (or captured), and returns its usage.
Usage RunChild(const std::vector<std::string>& args, std::string* output = nullptr,
               int* status = nullptr) {
    int pipeFds[2] = {-1, -1};
    if (output && pipe(pipeFds) != 0) std::exit(2);
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(output ? pipeFds[1] : devNull, STDOUT_FILENO);
        dup2(devNull, STDERR_FILENO);
        if (output) close(pipeFds[0]);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    if (output) {
        close(pipeFds[1]);
        char buffer[256];
        ssize_t n;
        while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) output->append(buffer, n);
        close(pipeFds[0]);
    }
    int st = 0;
    rusage usage{};
    wait4(pid, &st, 0, &usage);
    if (status) *status = st;
    return FromRusage(usage);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[1]) == "--program") return RunProgram(argc, argv, argv[2]);

    const std::string seconds = argc > 1 ? argv[1] : "60";
    QTemporaryDir dir;
    const std::string mp3 = dir.filePath("tone.mp3").toStdString();
    int status = 0;
    RunChild(
        {"sox", "-n", "-r", "44100", "-c", "2", "-C", "128", mp3, "synth", seconds, "sine", "440"},
        nullptr, &status);
    std::ifstream in(mp3, std::ios::binary);
    const std::string body((std::istreambuf_iterator<char>(in)), {});
    if (status != 0 || body.empty()) {
        std::fprintf(stderr, "sox could not make the MP3\n");
        return 1;
    }

    httplib::Server server;
    const int port = server.bind_to_any_port("127.0.0.1");
    const std::string host = "127.0.0.1:" + std::to_string(port);
    const std::string songUrl = "http://" + host + "/m/song.mp3";
    server.Get("/m/song.mp3", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(body, "audio/mpeg");
    });
    server.Get("/x", [&](const httplib::Request& req, httplib::Response& res) {
        if (req.get_param_value("op") == "12")
            res.set_content("<encode>http://" + host + "/m/tok</encode><decode>song.mp3</decode>",
                            "text/plain");
        else
            res.status = 404;
    });
    std::thread serverThread([&] { server.listen_after_bind(); });

    std::string report;
    const Usage program = RunChild({argv[0], "--program", host}, &report, &status);
    double selfCpu = 0;
    long selfRss = 0;
    int played = 0;
    long rssBeforePlay = 0;
    std::sscanf(report.c_str(), "%lf %ld %d %ld", &selfCpu, &selfRss, &played, &rssBeforePlay);
    const Usage mpv =
        RunChild({"mpv", "--no-config", "--no-video", "--ao=null", songUrl}, nullptr, nullptr);
    server.stop();
    serverThread.join();

    std::printf("MP3: %zu bytes, %s s at 128 kbit/s, served from %s\n", body.size(),
                seconds.c_str(), host.c_str());
    std::printf("program  (own getrusage): CPU %.3f s, peak RSS %.1f MB, played to end: %s\n",
                selfCpu, selfRss / 1024.0, played ? "yes" : "no");
    std::printf("program  peak RSS with the window up, before playing: %.1f MB\n",
                rssBeforePlay / 1024.0);
    std::printf("program  (wait4):         CPU %.3f s, peak RSS %.1f MB\n", program.cpuSeconds,
                program.maxRssKb / 1024.0);
    std::printf("mpv      (wait4):         CPU %.3f s, peak RSS %.1f MB\n", mpv.cpuSeconds,
                mpv.maxRssKb / 1024.0);
    std::printf("CPU ratio program/mpv: %.2f (aim <= 1.2); program RSS aim < 80 MB\n",
                mpv.cpuSeconds > 0 ? program.cpuSeconds / mpv.cpuSeconds : 0.0);
    return played ? 0 : 1;
}
