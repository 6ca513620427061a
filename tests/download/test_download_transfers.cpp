// Songs saved from the main window through the real libcurl transfer engine, from a loopback
// HTTP server into real folders: the saved bytes, what is left behind when a transfer does not
// finish, the progress line while bytes arrive, and the hand-over of the engine's events to the
// user-interface thread.

#include <unistd.h>

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "download/curl_transfer_engine.h"
#include "support/app_harness.h"
#include "support/download_controls.h"
#include "support/files.h"
#include "support/location_requests.h"
#include "support/qtest_strings.h"
#include "support/tmpfs_mount.h"

namespace {

using namespace std::chrono_literals;

constexpr int kEndTimeoutMs = 20000;

// Short limits so that a silent source fails within seconds, yet long enough for a source held
// back on purpose to see a few progress ticks first.
CurlTransferLimits ShortLimits() {
    CurlTransferLimits limits;
    limits.connectTimeout = 2000ms;
    limits.lowSpeedBytesPerSecond = 1;
    limits.lowSpeedTime = 5s;
    limits.closeGrace = 300ms;
    return limits;
}

// The real engine, with a look at its callback: the thread each event is raised on, and a way to
// wait until an end event has been passed to the program.
class ObservedEngine : public TransferEngine {
  public:
    ObservedEngine() : inner_(ShortLimits()) {}

    void StartTask(const TransferTask& task) override {
        TransferTask observed = task;
        observed.eventCallback = [this, forward = task.eventCallback](const TransferEvent& event) {
            forward(event);
            {
                std::lock_guard lock(mutex_);
                threads_.push_back(std::this_thread::get_id());
                if (event.kind == TransferEnded) ++ends_;
            }
            changed_.notify_all();
        };
        inner_.StartTask(observed);
    }
    void StopTask(std::string& stopResult, int mode) override { inner_.StopTask(stopResult, mode); }
    int64_t GetBytesReceived() const override { return inner_.GetBytesReceived(); }
    int64_t GetSpeed() const override { return inner_.GetSpeed(); }
    void DestroyEngine() override { inner_.DestroyEngine(); }

    // Blocks the calling thread, events unprocessed, until the engine has raised an end event.
    bool WaitForEndRaised(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [this] { return ends_ > 0; });
    }
    std::vector<std::thread::id> Threads() const {
        std::lock_guard lock(mutex_);
        return threads_;
    }

  private:
    CurlTransferEngine inner_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::thread::id> threads_;
    int ends_ = 0;
};

// Holds a request in the server until opened, so that the client is connected but has no
// answer yet.
class Gate {
  public:
    void Open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    void Wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return open_; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

}  // namespace

class TestDownloadTransfers : public QObject {
    Q_OBJECT

    std::unique_ptr<AppHarness> h;
    ObservedEngine* engine = nullptr;
    const std::string song_ = RandomBytes(1024 * 1024 + 13, 7);

    MainWindow& w() { return h->window(); }
    std::string caption() { return w().下载提示透明标签->caption(); }
    // Saves the song the player is playing from `path` on the fixture to `target`.
    void DownloadPlaying(const std::string& path, const QString& target) {
        h->player.state = Playing;
        h->player.url = h->fixture.url(path);
        h->state().nowPlayingTitle = "Song";
        h->dialogs.answers.push_back({true, target.toStdString()});
        emit w().下载透明标签->leftButtonDown(5, 5, 0);
        QCOMPARE(h->dialogs.shown.size(), size_t(1));
        QCOMPARE(h->dialogs.shown[0].fileName, std::string("Song.mp3"));
    }

  private slots:
    void init() {
        auto observed = std::make_unique<ObservedEngine>();
        engine = observed.get();
        h = std::make_unique<AppHarness>(nullptr, nullptr, std::move(observed));
        h->fixture.serveBytes("/m/song.mp3", song_, "audio/mpeg");
        h->fixture.route("/m/missing.mp3", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("<html>not found</html>", "text/html");
        });
        const auto song = std::make_shared<std::string>(song_);
        h->fixture.route("/m/cut.mp3", [song](const httplib::Request&, httplib::Response& res) {
            // Announces the whole song and drops the connection halfway.
            res.set_content_provider(song->size(), "audio/mpeg",
                                     [song](size_t offset, size_t length, httplib::DataSink& sink) {
                                         const size_t half = song->size() / 2;
                                         if (offset >= half) return false;
                                         return sink.write(song->data() + offset,
                                                           std::min(length, half - offset));
                                     });
        });
        // About ten seconds of trickle, so that a stop always lands mid-body.
        h->fixture.serveBytes("/m/slow.mp3", song_, "audio/mpeg", 100 * 1024);
    }
    void cleanup() {
        h.reset();
        engine = nullptr;
    }

    // A selected row resolved through the catalogue and saved whole, over an older file or not.
    void completedDownload_data() {
        QTest::addColumn<bool>("existing");
        QTest::newRow("new file") << false;
        QTest::newRow("replaces an older file") << true;
    }
    void completedDownload() {
        QFETCH(bool, existing);
        QTemporaryDir dir;
        const QString target = dir.filePath("Yo - X.mp3");
        if (existing) WriteFile(target, "an older song");
        h->fixture.setResponse(LocationTarget("Yo$$X"),
                               LocationAnswer(h->fixture.url("/m/Qx9k.mp3"), "song.mp3"));
        ResultList& list = *w().播放列表框;
        const int row = list.insertRow();
        list.setCellText(row, 1, "X");
        list.setCellText(row, 2, "Yo");
        list.setSelectedRow(row);
        h->dialogs.answers.push_back({true, target.toStdString()});

        w().下载项->choose();
        QVERIFY(h->drain());

        QCOMPARE(h->dialogs.shown.size(), size_t(1));
        QCOMPARE(h->dialogs.shown[0].fileName, std::string("Yo - X.mp3"));
        QCOMPARE(h->state().downloadSourceUrl, h->fixture.url("/m/song.mp3"));
        QTRY_COMPARE_WITH_TIMEOUT(caption(), std::string("歌曲下载完毕"), kEndTimeoutMs);
        QVERIFY(DownloadIdle(w()));
        QCOMPARE(h->state().downloadTotalBytes, double(song_.size()));
        QVERIFY(ReadFile(target) == song_);
        QCOMPARE(Entries(dir.path()), QStringList{"Yo - X.mp3"});
    }

    // A transfer that does not finish leaves the chosen name as it was and no temporary file.
    void unfinishedDownloadLeavesNothing_data() {
        QTest::addColumn<std::string>("source");
        QTest::addColumn<bool>("stop");
        QTest::addColumn<std::string>("outcome");
        QTest::addColumn<bool>("existing");
        for (const bool existing : {false, true}) {
            const char* suffix = existing ? ", older file kept" : "";
            QTest::addRow("not found%s", suffix) << std::string("/m/missing.mp3") << false
                                                 << std::string("歌曲下载失败") << existing;
            QTest::addRow("connection cut mid-body%s", suffix)
                << std::string("/m/cut.mp3") << false << std::string("歌曲下载失败") << existing;
            QTest::addRow("stopped mid-transfer%s", suffix)
                << std::string("/m/slow.mp3") << true << std::string("下载任务取消") << existing;
        }
    }
    void unfinishedDownloadLeavesNothing() {
        QFETCH(std::string, source);
        QFETCH(bool, stop);
        QFETCH(std::string, outcome);
        QFETCH(bool, existing);
        QTemporaryDir dir;
        const QString target = dir.filePath("Song.mp3");
        if (existing) WriteFile(target, "an older song");
        const QStringList before = Entries(dir.path());

        DownloadPlaying(source, target);
        if (QTest::currentTestFailed()) return;
        QVERIFY(DownloadRunning(w()));
        if (stop) {
            QTRY_VERIFY_WITH_TIMEOUT(engine->GetBytesReceived() > 0, kEndTimeoutMs);
            emit w().停止下载标签->leftButtonDown(5, 5, 0);
        }

        QTRY_COMPARE_WITH_TIMEOUT(caption(), outcome, kEndTimeoutMs);
        QVERIFY(DownloadIdle(w()));
        QCOMPARE(Entries(dir.path()), before);
        if (existing) QCOMPARE(ReadFile(target), std::string("an older song"));
    }

    // Connected but no answer yet: "connecting"; then progress lines as bytes arrive.
    void progressWhileBytesArrive() {
        const auto gate = std::make_shared<Gate>();
        // The server cannot stop while a request waits at the gate.
        const auto openAtExit = qScopeGuard([gate] { gate->Open(); });
        const auto song = std::make_shared<std::string>(song_);
        h->fixture.route("/m/held.mp3", [gate, song](const httplib::Request&,
                                                     httplib::Response& res) {
            gate->Wait();
            res.set_content_provider(song->size(), "audio/mpeg",
                                     [song](size_t offset, size_t length, httplib::DataSink& sink) {
                                         const size_t n = std::min<size_t>(length, 16 * 1024);
                                         std::this_thread::sleep_for(50ms);
                                         return sink.write(song->data() + offset, n);
                                     });
        });
        // Every line the timer writes, read right after it is written.
        std::vector<std::string> lines;
        QObject listening;
        connect(w().下载时钟, &Timer::tick, &listening, [&] { lines.push_back(caption()); });
        QTemporaryDir dir;
        const QString target = dir.filePath("Song.mp3");

        DownloadPlaying("/m/held.mp3", target);
        if (QTest::currentTestFailed()) return;
        const auto asked = [this] {
            for (const std::string& t : h->fixture.targets())
                if (t == "/m/held.mp3") return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(asked(), kEndTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(!lines.empty(), kEndTimeoutMs);
        QCOMPARE(caption(), std::string("正在连接中..."));
        QCOMPARE(h->state().downloadTotalBytes, 0.0);

        gate->Open();
        QTRY_COMPARE_WITH_TIMEOUT(caption(), std::string("歌曲下载完毕"), 60000);
        QVERIFY(ReadFile(target) == song_);

        const QRegularExpression progress("^速度(\\d+)K/s,已完成\\((\\d+)%\\)$");
        int progressLines = 0;
        int lastPercent = -1;
        bool sawSpeed = false;
        for (const std::string& line : lines) {
            if (line == "正在连接中...") {
                QVERIFY2(progressLines == 0, line.c_str());
                continue;
            }
            const auto match = progress.match(QString::fromStdString(line));
            QVERIFY2(match.hasMatch(), line.c_str());
            const int percent = match.captured(2).toInt();
            QVERIFY2(percent >= lastPercent && percent <= 100, line.c_str());
            lastPercent = percent;
            sawSpeed = sawSpeed || match.captured(1).toInt() > 0;
            ++progressLines;
        }
        QVERIFY(progressLines >= 2);
        QVERIFY(sawSpeed);
    }

    // The engine raises its events on its own thread; the controls change on the
    // user-interface thread, and only once it processes the handed-over event.
    void eventsReachTheControlsOnTheUserInterfaceThread() {
        QThread* showThread = nullptr;
        struct ShowWatch : QObject {
            QThread** seen;
            explicit ShowWatch(QThread** s) : seen(s) {}
            bool eventFilter(QObject*, QEvent* event) override {
                if (event->type() == QEvent::ShowToParent) *seen = QThread::currentThread();
                return false;
            }
        } watch(&showThread);
        w().下载透明标签->installEventFilter(&watch);
        QTemporaryDir dir;

        DownloadPlaying("/m/song.mp3", dir.filePath("Song.mp3"));
        if (QTest::currentTestFailed()) return;
        QVERIFY(engine->WaitForEndRaised(std::chrono::milliseconds(kEndTimeoutMs)));
        const auto threads = engine->Threads();
        QVERIFY(!threads.empty());
        for (const std::thread::id id : threads) QVERIFY(id != std::this_thread::get_id());
        // Raised, not yet handled.
        QVERIFY(DownloadRunning(w()));
        QCOMPARE(h->state().downloadTotalBytes, 0.0);
        QVERIFY(showThread == nullptr);

        QTRY_VERIFY_WITH_TIMEOUT(DownloadIdle(w()), kEndTimeoutMs);
        QCOMPARE(caption(), std::string("歌曲下载完毕"));
        QCOMPARE(h->state().downloadTotalBytes, double(song_.size()));
        QCOMPARE(showThread, QThread::currentThread());
        w().下载透明标签->removeEventFilter(&watch);
    }

    // Sources and targets that cannot work end as a failure with nothing half-written.
    void badInputFails_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("source never answers") << "silent source";
        QTest::newRow("target folder missing") << "missing folder";
        QTest::newRow("target folder not writable") << "read-only folder";
        QTest::newRow("disk full") << "full disk";
    }
    void badInputFails() {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        QString folder = dir.path();
        std::unique_ptr<TmpfsMount> mount;
        std::unique_ptr<SilentServer> silent;
        if (kind == "silent source") {
            silent = std::make_unique<SilentServer>();
            WriteFile(dir.filePath("Song.mp3"), "an older song");
        } else if (kind == "missing folder") {
            folder = dir.filePath("gone");
        } else if (kind == "read-only folder") {
            if (geteuid() != 0) {
                WriteFile(dir.filePath("Song.mp3"), "an older song");
                QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
            } else {
                // Permission bits do not stop root; a read-only file system does.
                mount = std::make_unique<TmpfsMount>(folder, "size=64k");
                if (!mount->mounted()) QSKIP("cannot mount a tmpfs here: " + mount->error());
                WriteFile(dir.filePath("Song.mp3"), "an older song");
                QVERIFY(mount->RemountReadOnly());
            }
        } else if (kind == "full disk") {
            mount = std::make_unique<TmpfsMount>(folder, "size=64k");
            if (!mount->mounted()) QSKIP("cannot mount a small tmpfs here: " + mount->error());
            WriteFile(dir.filePath("Song.mp3"), "an older song");
        }
        const QStringList before = Entries(folder);
        const QString target = folder + "/Song.mp3";

        if (silent) {
            h->player.state = Playing;
            h->player.url = "http://" + silent->host() + "/m/song.mp3";
            h->state().nowPlayingTitle = "Song";
            h->dialogs.answers.push_back({true, target.toStdString()});
            emit w().下载透明标签->leftButtonDown(5, 5, 0);
        } else {
            DownloadPlaying("/m/song.mp3", target);
            if (QTest::currentTestFailed()) return;
        }
        QVERIFY(DownloadRunning(w()));

        QTRY_COMPARE_WITH_TIMEOUT(caption(), std::string("歌曲下载失败"), kEndTimeoutMs);
        QVERIFY(DownloadIdle(w()));
        QCOMPARE(Entries(folder), before);
        if (before.contains("Song.mp3")) QCOMPARE(ReadFile(target), std::string("an older song"));
        if (silent) QVERIFY(silent->wasConnected());
        if (kind == "missing folder") QVERIFY(!QFileInfo::exists(folder));
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
};

QTEST_MAIN(TestDownloadTransfers)
#include "test_download_transfers.moc"
