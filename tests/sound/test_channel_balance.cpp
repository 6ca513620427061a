// The channel items of the main menu: the balance each writes and the check marks, and what a real
// libmpv then plays into a PulseAudio null sink, recorded from the sink's monitor.

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>
#include <optional>

#include "playback/mpv_player.h"
#include "support/app_harness.h"
#include "support/audio_files.h"
#include "support/files.h"
#include "support/pulse_probe.h"
#include "support/sink_recording.h"

// Skips the current test when PULSE_SERVER is empty. Wrapping it in do/while(false) makes the
// macro a single statement, so it also works after an if with no braces.
#define SKIP_WITHOUT_SERVER()                                                               \
    do {                                                                                    \
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))                                    \
            QSKIP(                                                                          \
                "PULSE_SERVER is not set: run through scripts/test.sh, or eval the output " \
                "of scripts/pulse-for-tests.sh first");                                     \
    } while (false)

namespace {

constexpr int kRate = kSinkRecordingRate;
constexpr int kWaitMs = kSinkWaitMs;

// Maps the menu names used in the data rows to the window's items. Any other name gives nullptr.
MenuItem* Item(MainWindow& w, const QString& name) {
    if (name == "立体声") return w.立体声;
    if (name == "左声道") return w.左声道;
    if (name == "右声道") return w.右声道;
    return nullptr;
}

// Lists the objectName of every checked item in 立体声, 左声道, 右声道 order. The tests compare this with
// item names, so each objectName must equal its name, and a single mark gives a single name.
QString Checked(MainWindow& w) {
    QStringList marks;
    for (MenuItem* item : {w.立体声, w.左声道, w.右声道})
        if (item->checked()) marks << item->action()->objectName();
    return marks.join(',');
}

struct Levels {
    double left = 0, right = 0;  // RMS of each channel, in s16 units
};

// The RMS of each channel of a recording of the sink's monitor.
Levels LevelsOf(const std::vector<int16_t>& samples) {
    double sumLeft = 0, sumRight = 0;
    // Samples alternate left, right, left, right; a trailing odd sample is ignored.
    const size_t frames = samples.size() / 2;
    for (size_t i = 0; i < frames; ++i) {
        // The sums are kept in double because a loud tone adds about 8500² = 72,250,000 per frame,
        // which would overflow an int within a few dozen frames.
        sumLeft += double(samples[2 * i]) * samples[2 * i];
        sumRight += double(samples[2 * i + 1]) * samples[2 * i + 1];
    }
    return Levels{std::sqrt(sumLeft / frames), std::sqrt(sumRight / frames)};
}

// Loud: the test tone (RMS about 8500 at 100 %) is clearly there. Silent: nothing but rounding.
bool Loud(double rms) {
    // 3000 is roughly a third of the tone's 8500, so a quieter but present tone still counts as
    // loud.
    return rms > 3000;
}
bool Silent(double rms) {
    return rms < 30;
}

// Any other expected text, in practice "both", falls through to the two-channel check.
bool Matches(const Levels& l, const QString& expected) {
    if (expected == "left") return Loud(l.left) && Silent(l.right);
    if (expected == "right") return Silent(l.left) && Loud(l.right);
    // Both: the same tone in both channels, within a few percent.
    return Loud(l.left) && Loud(l.right) && std::abs(l.left - l.right) < 0.05 * l.left;
}

// Prints one decimal place, for example "left RMS 8497.3, right RMS 12.0".
QString Describe(const std::optional<Levels>& l) {
    if (!l) return "no recording";
    return QString("left RMS %1, right RMS %2").arg(l->left, 0, 'f', 1).arg(l->right, 0, 'f', 1);
}

}  // namespace

class TestChannelBalance : public QObject {
    Q_OBJECT

  private:
    QString sink_;
    // Made at the first startPlaying and kept until cleanupTestCase.
    std::optional<SinkForRecording> sinkSet_;
    QTemporaryDir dir_;
    // player_ and session_ live across test functions so that the tone keeps playing. session_
    // holds player_.get(), so it must always be reset before player_.
    std::unique_ptr<MpvPlayer> player_;
    std::unique_ptr<AppHarness> session_;

    // The levels once the output is `expected` (a change of balance reaches the sink after the
    // player's buffers); the last ones when it never is.
    std::optional<Levels> awaitOutput(const QString& expected) {
        const auto samples = AwaitSinkSound(sink_, 500, [&expected](const std::vector<int16_t>& s) {
            return Matches(LevelsOf(s), expected);
        });
        if (!samples) return std::nullopt;
        return LevelsOf(*samples);
    }

    // A real libmpv playing a tone, equal in both channels, into the null sink; started once.
    void startPlaying() {
        // Once the tone is playing, later calls change nothing. Each row therefore starts from
        // whatever balance the previous row left.
        if (player_ && player_->playState() == Playing) return;
        session_.reset();
        player_.reset();
        sink_ = qEnvironmentVariable("TAMBORO_TEST_SINK", "tamboro_null");
        if (!sinkSet_) sinkSet_.emplace(sink_);
        // A failure returns only from startPlaying, so callers check currentTestFailed themselves.
        QVERIFY2(sinkSet_->ready(), "the test sink is not on the server");

        QVERIFY(dir_.isValid());
        const QString wav = dir_.filePath("tone.wav");
        // The 60 s, 440 Hz tone is written once and reused whenever the player is rebuilt.
        if (!QFile::exists(wav)) WriteFile(wav.toStdString(), MakeSineWav(60, 440, kRate));
        player_ = std::make_unique<MpvPlayer>("pulse");
        session_ = std::make_unique<AppHarness>(player_.get());
        session_->app->OnMainWindowCreated();
        player_->setURL(wav.toStdString());
        QTRY_COMPARE_WITH_TIMEOUT(player_->playState(), int(Playing), kWaitMs);
    }

  private slots:
    // The marks and the balances written, on the program's own player stand-in.
    void choosingMovesTheMark_data() {
        // These rows run on AppHarness's own player, which records each balance it is given.
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<QList<int>>("balances");
        QTest::addColumn<QString>("checked");
        // 左声道 writes 0, 右声道 writes 100 and 立体声 writes 50. Choosing the checked item writes its
        // balance again.
        QTest::newRow("左声道") << QStringList{"左声道"} << QList<int>{0} << "左声道";
        QTest::newRow("右声道") << QStringList{"右声道"} << QList<int>{100} << "右声道";
        QTest::newRow("立体声 while checked: written again")
            << QStringList{"立体声"} << QList<int>{50} << "立体声";
        QTest::newRow("左声道 twice: written twice, mark stays")
            << QStringList{"左声道", "左声道"} << QList<int>{0, 0} << "左声道";
        QTest::newRow("右声道 then 左声道")
            << QStringList{"右声道", "左声道"} << QList<int>{100, 0} << "左声道";
        QTest::newRow("左声道 then 立体声")
            << QStringList{"左声道", "立体声"} << QList<int>{0, 50} << "立体声";
    }
    void choosingMovesTheMark() {
        QFETCH(QStringList, chosen);
        QFETCH(QList<int>, balances);
        QFETCH(QString, checked);
        AppHarness h;
        h.app->OnMainWindowCreated();
        // A fresh window starts with the mark on 立体声 alone.
        QCOMPARE(Checked(h.window()), QString("立体声"));
        for (const QString& name : chosen) Item(h.window(), name)->choose();
        QCOMPARE(QList<int>(h.player.balances.begin(), h.player.balances.end()), balances);
        QCOMPARE(Checked(h.window()), checked);
    }

    // Before any item is chosen the player is centred, as the mark on 立体声 says.
    void startsWithBothChannels() {
        SKIP_WITHOUT_SERVER();
        startPlaying();
        // startPlaying's failures return only from startPlaying, so this stops the test before it
        // measures anything.
        if (QTest::currentTestFailed()) return;
        const auto levels = awaitOutput("both");
        QVERIFY2(levels && Matches(*levels, "both"), qPrintable(Describe(levels)));
    }

    void itemSetsTheChannelsHeard_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("choose");
        QTest::addColumn<QString>("heard");
        QTest::newRow("立体声 to 左声道") << "立体声"
                                          << "左声道"
                                          << "left";
        QTest::newRow("立体声 to 右声道") << "立体声"
                                          << "右声道"
                                          << "right";
        QTest::newRow("左声道 to 右声道") << "左声道"
                                          << "右声道"
                                          << "right";
        QTest::newRow("右声道 to 左声道") << "右声道"
                                          << "左声道"
                                          << "left";
        QTest::newRow("左声道 to 立体声") << "左声道"
                                          << "立体声"
                                          << "both";
        QTest::newRow("右声道 to 立体声") << "右声道"
                                          << "立体声"
                                          << "both";
        QTest::newRow("左声道 again") << "左声道"
                                      << "左声道"
                                      << "left";
        QTest::newRow("立体声 again") << "立体声"
                                      << "立体声"
                                      << "both";
    }
    void itemSetsTheChannelsHeard() {
        SKIP_WITHOUT_SERVER();
        startPlaying();
        if (QTest::currentTestFailed()) return;
        QFETCH(QString, from);
        QFETCH(QString, choose);
        QFETCH(QString, heard);
        MainWindow& w = session_->window();
        // The output expected after choosing `from`: left, right, or both for 立体声.
        const QString heardBefore = from == "左声道" ? "left" : from == "右声道" ? "right" : "both";

        Item(w, from)->choose();
        // The row first waits until `from` is heard, because the player carries over between rows.
        // The change below is then measured from a known balance.
        auto levels = awaitOutput(heardBefore);
        QVERIFY2(levels && Matches(*levels, heardBefore), qPrintable(Describe(levels)));

        Item(w, choose)->choose();
        QCOMPARE(Checked(w), choose);
        levels = awaitOutput(heard);
        QVERIFY2(levels && Matches(*levels, heard), qPrintable(Describe(levels)));
        // A change of balance must not stop the playback.
        QCOMPARE(player_->playState(), int(Playing));
    }

    void cleanupTestCase() {
        // The harness goes before the player it points to, and the sink is restored last.
        session_.reset();
        player_.reset();
        sinkSet_.reset();
    }
};

QTEST_MAIN(TestChannelBalance)
#include "test_channel_balance.moc"
