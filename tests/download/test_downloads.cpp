// Saving a song from the main window with a recording transfer engine: the name offered in the
// save dialog, the task handed to the engine, the start/stop controls, the progress line and the
// outcome of each end event.

#include <QtTest>
#include <memory>
#include <string>
#include <thread>

#include "support/app_harness.h"
#include "support/download_controls.h"
#include "support/location_requests.h"
#include "support/qtest_strings.h"
#include "support/result_rows.h"

namespace {

// Drives a fresh AppHarness in each test. A test selects a result row or sets the fake player's
// state and address, queues save-dialog answers, and presses the start or stop control or emits
// the download timer's tick. It then reads the dialog records, the shared app state, the fake
// engine's started tasks and stops, and the 下载提示透明标签 caption. A row download goes through the
// fixture's /x route, which replies with whatever locationAnswer holds, so each test sets that
// string before pressing start. Size and end events reach the downloads object either directly
// through OnTransferEvent or through the callback stored in a started task.
const std::string kSaveTitlePrefix = "把 ";
const std::string kSaveTitleSuffix = " 下载保存到我的电脑";

// Builds the title the save dialog is expected to carry by putting the offered name between the
// two constants above.
std::string SaveTitle(const std::string& name) {
    return kSaveTitlePrefix + name + kSaveTitleSuffix;
}

}  // namespace

// Each test function and each data row runs against the harness that init creates and cleanup
// destroys, so no dialog answers, engine records or captions carry over between cases.
class TestDownloads : public QObject {
    Q_OBJECT

    std::unique_ptr<AppHarness> h;
    // What the song-location request answers; every title gets the same answer.
    std::string locationAnswer;

    MainWindow& w() { return h->window(); }
    // Current text of the status label, compared against the expected outcome and progress
    // strings.
    std::string caption() { return w().下载提示透明标签->caption(); }

    // A result row as the search fills it, selected.
    void AddSelectedRow(const std::string& singer, const std::string& title) {
        // AddResultRow returns the new row's index, which is selected at once so the start press
        // takes the row path rather than the playing-song path.
        ResultList& list = *w().播放列表框;
        list.setSelectedRow(AddResultRow(list, singer, title));
    }
    void PlaySong(const std::string& title, const std::string& url) {
        // Sets only what the playing-song path reads: the Playing state, the address whose
        // extension names the file, and the display title.
        h->player.state = PlayState::Playing;
        h->player.url = url;
        h->state().nowPlayingTitle = title;
    }
    // The user presses the start label; a listed song is saved once its location has answered.
    void PressStart() {
        // Emitting leftButtonDown at (5, 5) acts as a click; drain then runs the pending work, so
        // a row's location request has its answer before the assertions.
        emit w().下载透明标签->leftButtonDown(5, 5, 0);
        QVERIFY(h->drain());
    }
    // Unlike PressStart, no drain follows, so the stop's effect is checked right after the signal
    // returns.
    void PressStop() { emit w().停止下载标签->leftButtonDown(5, 5, 0); }
    void Tick() { emit w().下载时钟->tick(); }

    // Starts a download of a playing song, confirmed to `path`.
    void StartPlayingSong(const std::string& path = "/music/Song.mp3") {
        PlaySong("Song", "http://media.test/m/song.mp3");
        // Queues a confirmed answer carrying the target path for the next dialog shown.
        h->dialogs.answers.push_back({true, path});
        PressStart();
    }

  private slots:
    void init() {
        h = std::make_unique<AppHarness>();
        // Cleared so a test that sets no answer gets an empty reply, which the not-found cases
        // treat as a missing song address.
        locationAnswer.clear();
        // The lambda reads locationAnswer when each request arrives, so a test may set it at any
        // point after init and before pressing start.
        h->fixture.route("/x", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(locationAnswer, "text/plain");
        });
    }
    void cleanup() { h.reset(); }

    // A selected row is resolved through the catalogue; its title and singer name the file.
    void offeredNameForRow_data() {
        QTest::addColumn<std::string>("singer");
        QTest::addColumn<std::string>("title");
        QTest::addColumn<std::string>("answer");
        QTest::addColumn<std::string>("songQuery");
        QTest::addColumn<std::string>("offered");
        // The query is the title, then $$, then the singer; the offered name is the title, a
        // spaced hyphen, the singer, and the extension of the decoded name. This row expects an
        // empty singer part although AddResultRow is given Orvanta.
        QTest::newRow("no singer shown: title and a bare separator")
            << std::string("Orvanta") << std::string("ABC")
            << LocationAnswer("http://media.test/m/Q.mp3", "abc.mp3") << std::string("ABC$$")
            << std::string("ABC - .mp3");
        QTest::newRow("title before singer") << std::string("X") << std::string("Yo")
                                             << LocationAnswer("http://media.test/m/Q.wma", "y.wma")
                                             << std::string("Yo$$X") << std::string("Yo - X.wma");
        // The extension stops at the query, so y.mp3?id=7 gives .mp3.
        QTest::newRow("extension before a query")
            << std::string("X") << std::string("Yo")
            << LocationAnswer("http://media.test/m/Q.mp3?id=7", "y.mp3?id=7")
            << std::string("Yo$$X") << std::string("Yo - X.mp3");
        QTest::newRow("Chinese title and singer")
            << std::string("莫琪") << std::string("兰月")
            << LocationAnswer("http://media.test/m/Q.mp3", "lanyue.mp3")
            << std::string("兰月$$莫琪") << std::string("兰月 - 莫琪.mp3");
        // 兰 is three bytes in UTF-8 and AB is two, and both pass the length check that a one-byte
        // title fails in nothingStarts.
        QTest::newRow("a three-byte title is long enough")
            << std::string("X") << std::string("兰")
            << LocationAnswer("http://media.test/m/Q.rm", "l.rm") << std::string("兰$$X")
            << std::string("兰 - X.rm");
        QTest::newRow("two-byte title is long enough")
            << std::string("X") << std::string("AB")
            << LocationAnswer("http://media.test/m/Q.mp3", "a.mp3") << std::string("AB$$X")
            << std::string("AB - X.mp3");
        // Slashes and backslashes become underscores in the offered name but stay as given in
        // songQuery.
        QTest::newRow("slashes from the catalogue")
            << std::string("AC/DC") << std::string("Back\\In")
            << LocationAnswer("http://media.test/m/Q.mp3", "b.mp3")
            << std::string("Back\\In$$AC/DC") << std::string("Back_In - AC_DC.mp3");
        // Each slash becomes an underscore, so ../../etc gives .._.._etc, and the singer ..
        // followed by .mp3 gives ...mp3, which leaves no directory part in the name.
        QTest::newRow("a path out of the folder")
            << std::string("..") << std::string("../../etc")
            << LocationAnswer("http://media.test/m/Q.mp3", "b.mp3") << std::string("../../etc$$..")
            << std::string(".._.._etc - ...mp3");
        // The tab and the 0x01 byte each become one underscore.
        QTest::newRow("control characters from the catalogue")
            << std::string("X\x01") << std::string("A\tB")
            << LocationAnswer("http://media.test/m/Q.mp3", "b.mp3") << std::string("A\tB$$X\x01")
            << std::string("A_B - X_.mp3");
    }
    void offeredNameForRow() {
        QFETCH(std::string, singer);
        QFETCH(std::string, title);
        QFETCH(std::string, answer);
        QFETCH(std::string, songQuery);
        QFETCH(std::string, offered);
        locationAnswer = answer;
        // Set beforehand to show that the row path leaves the playing song's title alone.
        h->state().nowPlayingTitle = "unchanged";
        AddSelectedRow(singer, title);

        PressStart();

        QCOMPARE(h->dialogs.shown.size(), size_t(1));
        const CommonDialog& shown = h->dialogs.shown[0];
        QCOMPARE(shown.kind, CommonDialog::Save);
        QCOMPARE(shown.fileName, offered);
        QCOMPARE(shown.title, SaveTitle(offered));
        // The filter text must match exactly, including the order of the four patterns.
        QCOMPARE(shown.filter, std::string("音乐文件(MP3,WMA,WAV,MID) (*.wav *.mid *.mp3 *.wma)"));
        QCOMPARE(h->state().songQuery, songQuery);
        QCOMPARE(h->state().nowPlayingTitle, std::string("unchanged"));
        // Cancelled: nothing starts.
        QCOMPARE(caption(), std::string("下载任务取消"));
        QVERIFY(h->fakeEngine->started.empty());
        QVERIFY(DownloadIdle(w()));
    }

    // With no row selected the playing song is saved under its display title.
    void offeredNameForPlayingSong_data() {
        QTest::addColumn<std::string>("title");
        QTest::addColumn<std::string>("url");
        QTest::addColumn<std::string>("offered");
        // The offered name is the display title plus the address's extension; anything after the
        // extension is dropped.
        QTest::newRow("title and the address's extension")
            << std::string("Lan Yue") << std::string("http://media.test/m/lanyue.mp3")
            << std::string("Lan Yue.mp3");
        QTest::newRow("query after the extension")
            << std::string("S") << std::string("http://media.test/m/s.wma?x=1")
            << std::string("S.wma");
        QTest::newRow("slash in the title")
            << std::string("a/b") << std::string("http://media.test/m/ab.mp3")
            << std::string("a_b.mp3");
        // A title of a single dot, with an address ending in a bare dot, is offered as a lone
        // underscore.
        QTest::newRow("name of dots only")
            << std::string(".") << std::string("/m/song.") << std::string("_");
    }
    void offeredNameForPlayingSong() {
        QFETCH(std::string, title);
        QFETCH(std::string, url);
        QFETCH(std::string, offered);
        PlaySong(title, url);

        PressStart();

        QCOMPARE(h->dialogs.shown.size(), size_t(1));
        QCOMPARE(h->dialogs.shown[0].fileName, offered);
        QCOMPARE(h->dialogs.shown[0].title, SaveTitle(offered));
        // The playing-song path sends no location request, so the fixture records no target.
        QVERIFY(h->fixture.targets().empty());
    }

    // The file receives the song playing when the dialog is confirmed, not the one offered.
    void playerMovesOnWhileTheDialogIsOpen() {
        PlaySong("First", "http://media.test/m/first.mp3");
        h->dialogs.answers.push_back({true, "/music/First.mp3"});
        // onShow runs while the dialog is up; the new address carries spaces that must be trimmed
        // before it becomes the task's source.
        h->dialogs.onShow = [this] { h->player.url = "  http://media.test/m/second.mp3  "; };

        PressStart();

        // The offered name is fixed before the change, while the source is read after
        // confirmation.
        QCOMPARE(h->dialogs.shown.at(0).fileName, std::string("First.mp3"));
        QCOMPARE(h->state().downloadSourceUrl, std::string("http://media.test/m/second.mp3"));
        QCOMPARE(h->fakeEngine->started.size(), size_t(1));
        QCOMPARE(h->fakeEngine->started[0].sourceUrl,
                 std::string("http://media.test/m/second.mp3"));
        QCOMPARE(h->fakeEngine->started[0].targetPath, std::string("/music/First.mp3"));
    }

    // Cases that end before the dialog opens, or with it cancelled.
    void nothingStarts_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<std::string>("caption");  // the status text afterwards
        QTest::addColumn<bool>("dialogShown");
        QTest::addColumn<bool>("notFoundMessage");
        const std::string untouched = "before";
        // One row per listed player state; the row added in setup is deselected, so nothing is
        // selected when start is pressed.
        for (const int state : {0, 1, 2, 6, 9, 10})
            QTest::addRow("no row, player state %d", state)
                << QString("no row, state %1").arg(state) << std::string("请选择一个歌曲下载")
                << false << false;
        // Cases built with untouched expect the caption set before pressing start to stay as it
        // was.
        QTest::newRow("empty title") << "title:" << untouched << false << false;
        QTest::newRow("one-byte title") << "title:A" << untouched << false << false;
        // An empty answer, or one without an address, shows the not-found message box instead of
        // the save dialog.
        QTest::newRow("song not found: empty answer") << "answer:" << untouched << false << true;
        QTest::newRow("song not found: no address in the answer")
            << "answer:<html>none</html>" << untouched << false << true;
        // The title song plus the extension .mp3 gives song.mp3, the same as the address itself,
        // so no dialog opens.
        QTest::newRow("offered name equals the playing address")
            << "playing:song.mp3" << untouched << false << false;
        // Title Yo, singer X and a .wma name give Yo - X.wma, which equals the address the answer
        // resolves to.
        QTest::newRow("offered name equals the row's address")
            << "answer:<encode>Yo - X.wma</encode><decode>Yo - X.wma</decode>" << untouched << false
            << false;
        QTest::newRow("dialog cancelled") << "playing:http://media.test/m/song.mp3"
                                          << std::string("下载任务取消") << true << false;
    }
    void nothingStarts() {
        QFETCH(QString, setup);
        QFETCH(std::string, caption);
        QFETCH(bool, dialogShown);
        QFETCH(bool, notFoundMessage);
        w().下载提示透明标签->setCaption("before");
        // The prefix picks the setup and mid skips it; mid(14) skips the 14 characters of "no row,
        // state " and leaves the state number.
        if (setup.startsWith("no row, state ")) {
            h->player.state = setup.mid(14).toInt();
            h->player.url = "http://media.test/m/song.mp3";
            AddSelectedRow("X", "Yo");
            w().播放列表框->setSelectedRow(-1);
        } else if (setup.startsWith("title:")) {
            PlaySong("Song", "http://media.test/m/song.mp3");
            AddSelectedRow("X", setup.mid(6).toStdString());
        } else if (setup.startsWith("answer:")) {
            locationAnswer = setup.mid(7).toStdString();
            AddSelectedRow("X", "Yo");
        } else if (setup.startsWith("playing:")) {
            PlaySong("song", setup.mid(8).toStdString());
        }

        PressStart();

        QCOMPARE(this->caption(), caption);
        QCOMPARE(!h->dialogs.shown.empty(), dialogShown);
        if (notFoundMessage) {
            QCOMPARE(h->dialogs.messages.size(), size_t(1));
            QCOMPARE(h->dialogs.messages[0].text, std::string("抱歉,该歌曲地址未找到!"));
            QCOMPARE(h->dialogs.messages[0].title, std::string("提示"));
            QCOMPARE(h->dialogs.messages[0].icon, Dialogs::NoIcon);
        } else {
            QVERIFY(h->dialogs.messages.empty());
        }
        // A title that is too short ends before any location request is sent.
        if (setup.startsWith("title:")) QVERIFY(h->fixture.targets().empty());
        QVERIFY(h->fakeEngine->started.empty());
        QVERIFY(DownloadIdle(w()));
    }

    // The task carries fixed tuning values; only the source and the target change between
    // downloads, and the other fields keep their start-up values.
    void taskHandedToTheEngine() {
        // The decoded name replaces the last segment of the encoded address, so Q.mp3 becomes
        // y.mp3 in the source expected below.
        locationAnswer = "<encode>http://media.test/m/Q.mp3</encode><decode>y.mp3</decode>";
        AddSelectedRow("X", "Yo");
        h->dialogs.answers.push_back({true, "/music/Yo - X.mp3"});
        PressStart();
        QCOMPARE(h->fakeEngine->started.size(), size_t(1));
        // Ends the first download so the controls are idle again before the second start.
        h->app->downloads.OnTransferEvent(TransferEvent::Ended(TransferFinished));

        // Deselecting the row sends the second press down the playing-song path, whose address has
        // surrounding spaces that are trimmed.
        w().播放列表框->setSelectedRow(-1);
        PlaySong("Song", " http://media.test/m/song.wma ");
        h->dialogs.answers.push_back({true, "/other/Song.wma"});
        PressStart();
        QCOMPARE(h->fakeEngine->started.size(), size_t(2));
        QCOMPARE(h->state().downloadSourceUrl, std::string("http://media.test/m/song.wma"));

        // A default-constructed task supplies the start-up password that both started tasks are
        // compared with.
        const TransferTask startUp;
        const struct {
            std::string source, target;
        } expected[] = {{"http://media.test/m/y.mp3", "/music/Yo - X.mp3"},
                        {"http://media.test/m/song.wma", "/other/Song.wma"}};
        for (size_t i = 0; i < 2; ++i) {
            const TransferTask& t = h->fakeEngine->started[i];
            // Every field other than sourceUrl and targetPath is checked against the same constant
            // in both tasks, so only those two may differ.
            QCOMPARE(t.field1, 4096);
            QCOMPARE(t.sourceUrl, expected[i].source);
            QCOMPARE(t.targetPath, expected[i].target);
            QCOMPARE(t.loginName, std::string("anonymous"));
            QCOMPARE(t.loginPassword, startUp.loginPassword);
            QCOMPARE(t.loginPassword.size(), size_t(17));
            QCOMPARE(t.field6, 10);
            QCOMPARE(t.field7, 0);
            QCOMPARE(t.field8, 5000);
            QCOMPARE(t.field9, 5001);
            QCOMPARE(t.field10, 10000);
            QCOMPARE(t.field11, 1000);
            QCOMPARE(t.field12, 20480);
            QCOMPARE(t.field13, 1024);
            QCOMPARE(t.field14, 0u);
            QVERIFY(bool(t.eventCallback));
            QCOMPARE(t.field16, std::string());
            QCOMPARE(t.field17, 1);
            QCOMPARE(t.field18, std::string(".exe|.rar|.zip|.gif|.jpg|.mp3|.rm"));
            QCOMPARE(t.field19, std::string());
            QCOMPARE(t.field20, std::string());
        }
    }

    // Start controls give way to stop controls; a stop request changes nothing until the engine
    // reports the end. Both entry points of each command are the same.
    void startAndStopControls_data() {
        // fromMenu picks the popup items 下载项 and 停止下载项 instead of the labels, and both must give
        // the same results.
        QTest::addColumn<bool>("fromMenu");
        QTest::newRow("labels") << false;
        QTest::newRow("popup menu items") << true;
    }
    void startAndStopControls() {
        QFETCH(bool, fromMenu);
        QVERIFY(DownloadIdle(w()));
        PlaySong("Song", "http://media.test/m/song.mp3");
        h->dialogs.answers.push_back({true, "/music/Song.mp3"});
        w().下载提示透明标签->setCaption("earlier text");
        if (fromMenu)
            w().下载项->choose();
        else
            PressStart();
        QVERIFY(h->drain());
        QVERIFY(DownloadRunning(w()));
        QCOMPARE(h->fakeEngine->started.size(), size_t(1));
        // Starting leaves the caption as it was; only the timer or an end event rewrites it.
        QCOMPARE(caption(), std::string("earlier text"));

        if (fromMenu)
            w().停止下载项->choose();
        else
            PressStop();
        // The stop reaches the engine once, with the argument 2, and the controls stay in the
        // running state.
        QCOMPARE(h->fakeEngine->stops, std::vector<int>{2});
        QVERIFY(DownloadRunning(w()));
        QCOMPARE(caption(), std::string("earlier text"));
        QCOMPARE(h->fakeEngine->started.size(), size_t(1));

        // The running timer writes the progress line.
        QTRY_COMPARE_WITH_TIMEOUT(caption(), std::string("正在连接中..."), 5000);
    }

    // The end event's outcome; every other event leaves the controls alone.
    void transferEvents_data() {
        QTest::addColumn<bool>("sizeKnown");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<bool>("ends");
        QTest::addColumn<std::string>("caption");
        // The caption set before the event, which a size event must leave as it is.
        const std::string unchanged = "速度1K/s,已完成(1%)";
        QTest::newRow("finished") << false << 0 << true << std::string("歌曲下载完毕");
        QTest::newRow("stopped") << false << 1 << true << std::string("下载任务取消");
        QTest::newRow("failed") << false << 2 << true << std::string("歌曲下载失败");
        QTest::newRow("total size") << true << 0 << false << unchanged;
    }
    void transferEvents() {
        QFETCH(bool, sizeKnown);
        QFETCH(int, outcome);
        QFETCH(bool, ends);
        QFETCH(std::string, caption);
        StartPlayingSong();
        // Reset so that the only total a later tick can use is the one the event reports.
        h->state().downloadTotalBytes = 0;
        w().下载提示透明标签->setCaption("速度1K/s,已完成(1%)");

        h->app->downloads.OnTransferEvent(
            sizeKnown ? TransferEvent::SizeKnown(777)
                      : TransferEvent::Ended(static_cast<TransferOutcome>(outcome)));

        QCOMPARE(this->caption(), caption);
        QVERIFY(ends ? DownloadIdle(w()) : DownloadRunning(w()));
        if (!ends) {
            // 777 / 2 is 388 in integer division, and 388 of 777 is 49.9 percent, shown as 50.
            h->fakeEngine->received = 777 / 2;
            Tick();
            // The progress line measures against the size the engine told.
            QCOMPARE(this->caption(), sizeKnown ? std::string("速度0K/s,已完成(50%)")
                                                : std::string("正在连接中..."));
        }
    }

    // An end event with no download running writes its outcome and leaves the controls idle.
    void endEventWhileIdle_data() {
        QTest::addColumn<int>("a");
        QTest::addColumn<std::string>("caption");
        QTest::newRow("finished") << 0 << std::string("歌曲下载完毕");
        QTest::newRow("stopped") << 1 << std::string("下载任务取消");
        QTest::newRow("failed") << 2 << std::string("歌曲下载失败");
    }
    void endEventWhileIdle() {
        QFETCH(int, a);
        QFETCH(std::string, caption);
        QVERIFY(DownloadIdle(w()));
        // No start comes before this event, yet the caption still reports its outcome.
        h->app->downloads.OnTransferEvent(TransferEvent::Ended(static_cast<TransferOutcome>(a)));
        QVERIFY(DownloadIdle(w()));
        QCOMPARE(this->caption(), caption);
    }

    // The engine calls back on its own thread: the controls change only once the user-interface
    // thread runs the handed-over event.
    void callbackFromAnotherThreadIsHandedOver() {
        StartPlayingSong();
        // The callback stored in the started task is the engine's way back into the downloads
        // object.
        const TransferEventCallback callback = h->fakeEngine->started.at(0).eventCallback;
        std::thread engineThread([&] {
            callback(TransferEvent::SizeKnown(5000));
            callback(TransferEvent::Ended(TransferFinished));
        });
        // After join both events have been delivered, but neither has changed anything yet: the
        // controls still run and the total is still 0.
        engineThread.join();
        QVERIFY(DownloadRunning(w()));
        QCOMPARE(h->state().downloadTotalBytes, 0.0);

        // QTRY runs the event loop while it waits, which applies the handed-over events in order:
        // first the 5000 total, then the end.
        QTRY_VERIFY_WITH_TIMEOUT(DownloadIdle(w()), 5000);
        QCOMPARE(h->state().downloadTotalBytes, 5000.0);
        QCOMPARE(caption(), std::string("歌曲下载完毕"));
    }

    void progressLine_data() {
        QTest::addColumn<double>("total");
        QTest::addColumn<qint64>("received");
        QTest::addColumn<qint64>("speed");
        QTest::addColumn<std::string>("caption");
        // 420 of 1000 bytes is 42 percent, and 35 × 1024 bytes per second is 35K/s.
        QTest::newRow("worked example")
            << 1000.0 << qint64(420) << qint64(35 * 1024) << std::string("速度35K/s,已完成(42%)");
        // 416 gives 41.6 percent, rounded to 42; 36454 / 1024 is about 35.6, rounded to 36.
        QTest::newRow("rounded to the nearest")
            << 1000.0 << qint64(416) << qint64(36454) << std::string("速度36K/s,已完成(42%)");
        // 414 gives 41.4 percent and 36250 / 1024 gives about 35.4, so both round down.
        QTest::newRow("rounded down")
            << 1000.0 << qint64(414) << qint64(36250) << std::string("速度35K/s,已完成(41%)");
        QTest::newRow("nothing yet")
            << 1000.0 << qint64(0) << qint64(0) << std::string("速度0K/s,已完成(0%)");
        QTest::newRow("complete") << 5000.0 << qint64(5000) << qint64(2048)
                                  << std::string("速度2K/s,已完成(100%)");
        // Counts past 32 bits still divide correctly: 1.5e9 of 3e9 is 50 percent, and 1048576 /
        // 1024 is 1024K/s.
        QTest::newRow("beyond 2 GiB") << 3e9 << qint64(1500000000) << qint64(1024 * 1024)
                                      << std::string("速度1024K/s,已完成(50%)");
        // A total of 0, or one as small as 1e-7, counts as unknown and shows the connecting text
        // whatever has been received.
        QTest::newRow("no total yet")
            << 0.0 << qint64(420) << qint64(35 * 1024) << std::string("正在连接中...");
        QTest::newRow("total within 1e-7 of zero")
            << 1e-7 << qint64(420) << qint64(35 * 1024) << std::string("正在连接中...");
    }
    void progressLine() {
        QFETCH(double, total);
        QFETCH(qint64, received);
        QFETCH(qint64, speed);
        QFETCH(std::string, caption);
        StartPlayingSong();
        // Set directly after the start so the tick measures against this total rather than one
        // from an event.
        h->state().downloadTotalBytes = total;
        h->fakeEngine->received = received;
        h->fakeEngine->speed = speed;
        Tick();
        QCOMPARE(this->caption(), caption);
    }

    // A total reported as 0 counts as unknown; a later download measures against the previous
    // total until it reports its own.
    void totalKeptAcrossDownloads() {
        StartPlayingSong();
        auto& engine = *h->fakeEngine;
        engine.received = 100;
        // A size of 0 leaves the total unknown, so the tick still shows the connecting text.
        h->app->downloads.OnTransferEvent(TransferEvent::SizeKnown(0));
        Tick();
        QCOMPARE(caption(), std::string("正在连接中..."));
        h->app->downloads.OnTransferEvent(TransferEvent::SizeKnown(2000));
        h->app->downloads.OnTransferEvent(TransferEvent::Ended(TransferFinished));
        // The total reported before the end event stays in the shared state after it.
        QCOMPARE(h->state().downloadTotalBytes, 2000.0);

        StartPlayingSong("/music/Again.mp3");
        QCOMPARE(engine.started.size(), size_t(2));
        engine.received = 500;
        Tick();
        // The new download has reported no size, so 500 is measured against the kept 2000, giving
        // 25 percent.
        QCOMPARE(caption(), std::string("速度0K/s,已完成(25%)"));
        h->app->downloads.OnTransferEvent(TransferEvent::SizeKnown(1000));
        Tick();
        // Its own size of 1000 replaces the kept total, so 500 of 1000 is 50 percent.
        QCOMPARE(caption(), std::string("速度0K/s,已完成(50%)"));
    }
};

// Generates main, which runs each private slot with init before it and cleanup after it.
QTEST_MAIN(TestDownloads)
#include "test_downloads.moc"
