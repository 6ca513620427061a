// Every way out ends the program through the same cleanup: the 关闭 button, the tray's 退出 item,
// the desktop's own close request, SIGTERM, SIGINT and SIGHUP, and a process exit the toolkit
// forces when the display connection breaks. Nothing runs on the released state afterwards.

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

#include "app/exit_paths.h"
#include "queue/queue_window.h"
#include "download/curl_transfer_engine.h"
#include "playback/mpv_player.h"
#include "support/app_harness.h"
#include "support/audio_files.h"
#include "support/download_controls.h"
#include "support/files.h"
#include "support/location_requests.h"

namespace {

constexpr int kTimeoutMs = 20000;

// Queues a way out as the user or the desktop would take it.
void QueueWayOut(MainWindow& w, const QString& way) {
    if (way == "close button")
        QMetaObject::invokeMethod(w.关闭图形按钮, "click", Qt::QueuedConnection);
    else if (way == "tray exit item")
        QMetaObject::invokeMethod(w.退出项->action(), "trigger", Qt::QueuedConnection);
    else
        QMetaObject::invokeMethod(&w, "close", Qt::QueuedConnection);
}

void ExpectEnded(AppHarness& h) {
    QCOMPARE(h.quits, 1);
    QVERIFY(h.app->cleanedUp());
    QVERIFY(!h.window().trayIconInstalled());
    for (Timer* timer : h.window().findChildren<Timer*>())
        QVERIFY2(timer->interval() == 0, qPrintable(timer->objectName()));
}

}  // namespace

class TestExit : public QObject {
    Q_OBJECT
  private slots:
    void exitKeyInEveryWindow_data() {
        QTest::addColumn<QString>("window");
        QTest::newRow("播放队列") << "queue";
        QTest::newRow("曲库") << "library";
        QTest::newRow("均衡器") << "equaliser";
    }

    // Ctrl+Q ends the program from its other windows too, the main window not shown.
    void exitKeyInEveryWindow() {
        QFETCH(QString, window);
        AppHarness h;
        h.app->OnMainWindowCreated();
        QWidget* open = nullptr;
        if (window == "queue") {
            h.app->queueControl.ShowWindow();
            open = &h.app->queueControl.queueWindow();
        } else if (window == "library") {
            h.window().曲库项->choose();
            open = h.app->library.window();
        } else {
            h.window().均衡器项->choose();
            open = h.app->equaliserView.window();
        }
        QVERIFY(open);
        open->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(open));
        QTest::keyClick(open, Qt::Key_Q, Qt::ControlModifier);
        QTRY_COMPARE_WITH_TIMEOUT(h.quits, 1, 5000);
    }

    void wayOut_data() {
        QTest::addColumn<QString>("way");
        QTest::newRow("the 关闭 button") << "close button";
        QTest::newRow("the tray's 退出 item") << "tray exit item";
        QTest::newRow("the desktop's close request") << "desktop close";
    }

    // A way out queued in the same loop pass as a tick of every display timer and a transfer
    // event: the program ends once, and the ticks and the event find nothing to run.
    void wayOut() {
        QFETCH(QString, way);
        AppHarness h;
        h.app->OnMainWindowCreated();
        MainWindow& w = h.window();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        h.player.report(Playing);
        h.player.url = h.fixture.url("/m/song.mp3");
        h.state().nowPlayingTitle = "Song";
        h.dialogs.answers.push_back({true, "/nowhere/Song.mp3"});
        w.下载项->choose();
        QCOMPARE(h.fakeEngine->started.size(), size_t(1));
        const TransferEventCallback transferEvent = h.fakeEngine->started[0].eventCallback;

        QueueWayOut(w, way);
        for (Timer* timer : w.findChildren<Timer*>())
            QMetaObject::invokeMethod(timer, "tick", Qt::QueuedConnection);
        transferEvent(TransferEvent::SizeKnown(1000));
        transferEvent(TransferEvent::Ended(TransferFinished));
        QMetaObject::invokeMethod(w.暂停图形按钮, "click", Qt::QueuedConnection);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();

        ExpectEnded(h);
        // The transfer's events were dropped, and the click reached no handler.
        QCOMPARE(w.下载提示透明标签->caption(), std::string());
        QVERIFY(h.player.calls.empty());
    }

    // Leaving while a song plays through the real player and a download runs through the real
    // engine: the transfer stops and leaves no temporary file, and nothing crashes afterwards.
    void exitWhileSongPlaysAndDownloadRuns() {
        MpvPlayer player("null");
        auto h =
            std::make_unique<AppHarness>(&player, nullptr, std::make_unique<CurlTransferEngine>());
        h->fixture.serveBytes("/m/tone.wav", MakeSineWav(20), "audio/wav");
        h->fixture.serveBytes("/m/slow.mp3", RandomBytes(1024 * 1024, 3), "audio/mpeg", 50 * 1024);
        h->fixture.setResponse(LocationTarget("Yo$$X"),
                               LocationAnswer(h->fixture.url("/m/tok"), "slow.mp3"));
        h->app->OnMainWindowCreated();
        QVERIFY(h->drain());
        MainWindow& w = h->window();
        w.show();
        player.setURL(h->fixture.url("/m/tone.wav"));
        QTRY_COMPARE_WITH_TIMEOUT(player.playState(), int(Playing), kTimeoutMs);

        QTemporaryDir dir;
        ResultList& list = *w.播放列表框;
        const int row = list.insertRow();
        list.setCellText(row, 1, "X");
        list.setCellText(row, 2, "Yo");
        list.setSelectedRow(row);
        h->dialogs.answers.push_back({true, dir.filePath("Yo - X.mp3").toStdString()});
        w.下载项->choose();
        QVERIFY(h->drain());
        QVERIFY(DownloadRunning(w));
        QTRY_VERIFY_WITH_TIMEOUT(h->state().transferEngine->GetBytesReceived() > 0, kTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(w.进度透明标签->caption() != "00:00/00:00", kTimeoutMs);

        w.关闭图形按钮->click();
        ExpectEnded(*h);
        QCOMPARE(Entries(dir.path()), QStringList());
        // The player goes on by itself for a moment; its reports reach no handler.
        player.stop();
        QCoreApplication::processEvents();
        h.reset();
    }

    void signal_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }

    // A signal ends the program through its cleanup, from whatever event loop runs when it
    // comes (here the nested one QTRY runs, as a modal box would).
    void signal() {
        QFETCH(int, signal);
        AppHarness h;
        h.app->OnMainWindowCreated();
        // As for a program started from a terminal, whatever started this test.
        std::signal(signal, SIG_DFL);
        const ExitPaths exitPaths([&h] { h.app->chrome.ExitProgram(); },
                                  [&h] { h.app->RunCleanup(); });
        std::raise(signal);
        QTRY_COMPARE_WITH_TIMEOUT(h.quits, 1, 5000);
        ExpectEnded(h);
    }

    // The toolkit ends the process with exit() when the display connection breaks; the cleanup
    // still runs. Shown in a child process, which exits as the toolkit would make it.
    void cleanupRunsWhenTheProcessExits() {
        int fds[2];
        QCOMPARE(pipe(fds), 0);
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            close(fds[0]);
            // The cleanup then ends the child at once, so that nothing else the parent's memory
            // holds (its leak check included) runs in it.
            const ExitPaths exitPaths([] {},
                                      [fd = fds[1]] {
                                          [[maybe_unused]] const auto n = write(fd, "c", 1);
                                          _exit(0);
                                      });
            std::exit(1);
        }
        close(fds[1]);
        pollfd readable{fds[0], POLLIN, 0};
        QCOMPARE(poll(&readable, 1, kTimeoutMs), 1);
        char byte = 0;
        QCOMPARE(read(fds[0], &byte, 1), ssize_t(1));
        QCOMPARE(byte, 'c');
        close(fds[0]);
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
    }
};

QTEST_MAIN(TestExit)
#include "test_exit.moc"
