// A play whose song location is still on its way never overrides what the user did after it:
// every command that starts, stops or replaces what plays drops it, whether the play came from a
// double-click or from continuous play's advance. The real program, offscreen, on a loopback
// catalogue that answers the waiting location late.

#include <QtTest>

#include "app/mpris_service.h"
#include "support/app_harness.h"
#include "support/audio_files.h"
#include "support/files.h"
#include "support/location_requests.h"
#include "support/result_rows.h"

using namespace std::chrono_literals;

namespace {

// A file of the user's, there for the whole run.
const QString& LocalSong() {
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString song = dir.filePath("local.wav");
        WriteFile(song, MakeSineWav(0.1));
        return song;
    }();
    return path;
}

QStringList Strings(const std::vector<std::string>& texts) {
    QStringList out;
    for (const std::string& text : texts) out << QString::fromStdString(text);
    return out;
}

}  // namespace

class TestUserCommandWins : public QObject {
    Q_OBJECT
  private slots:
    void laterCommandWins_data();
    void laterCommandWins();
};

void TestUserCommandWins::laterCommandWins_data() {
    QTest::addColumn<bool>("fromAdvance");  // the waiting play: continuous play's, or a row's
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("played");  // every address the player is given
    const QStringList none;
    const QStringList local{LocalSong()};
    for (const bool fromAdvance : {false, true}) {
        const auto row = [fromAdvance](const char* command, const QStringList& played) {
            QTest::addRow("%s, %s", fromAdvance ? "continuous play" : "double-click", command)
                << fromAdvance << QString(command) << played;
        };
        row("stop button", none);
        row("play/pause button", none);
        row("open a file", local);
        row("command line or hand-over", local);
        row("another double-click", QStringList{"/m/3/next.mp3"});
        row("MPRIS Play", none);
        row("MPRIS Stop", none);
        row("MPRIS OpenUri", local);
        row("MPRIS Next", QStringList{"/m/3/next.mp3"});
        row("MPRIS Previous", QStringList{"/m/1/first.mp3"});
    }
}

void TestUserCommandWins::laterCommandWins() {
    QFETCH(bool, fromAdvance);
    QFETCH(QString, command);
    QFETCH(QStringList, played);
    AppHarness h;
    MainWindow& w = h.window();
    ResultList& list = *w.播放列表框;
    AddResultRow(list, "A", "First");
    AddResultRow(list, "A", "Slow");
    AddResultRow(list, "B", "Next");
    h.fixture.setResponse(LocationTarget("First$$A"), LocationAnswer("/m/1/f", "first.mp3"));
    h.fixture.setDelayedResponse(LocationTarget("Slow$$A"), LocationAnswer("/m/2/s", "slow.mp3"),
                                 300ms);
    h.fixture.setResponse(LocationTarget("Next$$B"), LocationAnswer("/m/3/n", "next.mp3"));
    // Something is loaded and paused, so that every command has something to act on.
    h.state().playerControls = ObtainControls(h.player);
    h.player.url = "/m/old.mp3";
    h.player.state = Paused;
    h.state().nowPlayingTitle = "old";
    MprisService mpris(*h.app);

    if (fromAdvance) {
        w.开启连播->setChecked(true);
        list.setSelectedRow(0);
        emit w.MP3切换时钟->tick();
    } else {
        list.setSelectedRow(1);
        emit list.rowDoubleClicked();
    }
    QVERIFY(QTest::qWaitFor([&] { return !LocationRequests(h.fixture).empty(); }));
    QCOMPARE(list.selectedRow(), 1);

    // Files given while a song is loaded, paused included, only join the list; a stopped player
    // plays the first, which then replaces the play still on its way.
    if (command == "open a file" || command == "command line or hand-over" ||
        command == "MPRIS OpenUri")
        h.player.state = Stopped;
    if (command == "stop button") w.停止图形按钮->click();
    if (command == "play/pause button") w.暂停图形按钮->click();
    if (command == "open a file") {
        h.dialogs.answers.push_back({true, LocalSong().toStdString()});
        w.打开图形按钮->click();
    }
    if (command == "command line or hand-over")
        h.app->PlayGivenAddresses({QUrl::fromLocalFile(LocalSong()).toString()});
    if (command == "another double-click") {
        list.setSelectedRow(2);
        emit list.rowDoubleClicked();
    }
    if (command == "MPRIS Play") mpris.Play();
    if (command == "MPRIS Stop") mpris.Stop();
    if (command == "MPRIS OpenUri")
        QVERIFY(mpris.OpenUri(QUrl::fromLocalFile(LocalSong()).toString()));
    if (command == "MPRIS Next") mpris.Next();
    if (command == "MPRIS Previous") mpris.Previous();

    QVERIFY(h.drain());
    // The late answer comes and is not applied.
    QVERIFY(QTest::qWaitFor([&] { return h.fixture.delayedAnswers() > 0; }));
    QCoreApplication::processEvents();
    QCOMPARE(Strings(h.player.urls), played);
    QVERIFY(h.state().nowPlayingTitle != "A - Slow");
}

QTEST_MAIN(TestUserCommandWins)
#include "test_user_command_wins.moc"
