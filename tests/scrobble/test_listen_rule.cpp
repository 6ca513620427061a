// When a play counts as a listen: played time, not wall time or position.

#include <QtTest>

#include "scrobble/listen_rule.h"
#include "support/fakes.h"

namespace {
using std::chrono::seconds;
}

class TestListenRule : public QObject {
    Q_OBJECT
  private slots:
    void listensFollowHeardTime_data();
    void listensFollowHeardTime();
    void aListenCarriesTheSongAndItsStart();
};

// Together the rows trace the rule. The song needs a singer and a length of at least 30 s. It
// counts after half its length or 240 s of playing time, whichever comes first, and 240 s when the
// length is unknown.
void TestListenRule::listensFollowHeardTime_data() {
    QTest::addColumn<double>("length");
    QTest::addColumn<QString>("artist");
    // Steps: a state letter (T Transitioning, P Playing, Z Paused, B Buffering, S Stopped), then
    // the seconds that pass in it.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("nowPlaying");
    QTest::addColumn<int>("listens");

    QTest::newRow("half of the song") << 180.0 << "歌手"
                                      << "T0 P90" << 1 << 1;
    QTest::newRow("a second short of half") << 180.0 << "歌手"
                                            << "T0 P89 S0" << 1 << 0;
    // Half of 1200 s would be 600 s, so the 240 s limit applies first.
    QTest::newRow("four minutes of a long song") << 1200.0 << "歌手"
                                                 << "T0 P240" << 1 << 1;
    // Only the Playing seconds add up: 60 + 29 = 89, one short of the 90 needed.
    QTest::newRow("pauses do not count") << 180.0 << "歌手"
                                         << "T0 P60 Z600 P29 S0" << 1 << 0;
    QTest::newRow("playing again after a pause") << 180.0 << "歌手"
                                                 << "T0 P60 Z600 P30" << 1 << 1;
    // Buffering time is skipped as well: 50 + 39 = 89 < 90.
    QTest::newRow("buffering does not count") << 180.0 << "歌手"
                                              << "T0 P50 B300 P39 S0" << 1 << 0;
    // A song shorter than 30 s gets neither a now-playing notice nor a listen.
    QTest::newRow("under 30 s: nothing") << 29.0 << "歌手"
                                         << "T0 P29 S0" << 0 << 0;
    QTest::newRow("30 s counts at 15") << 30.0 << "歌手"
                                       << "T0 P15" << 1 << 1;
    // With no length the limit is 240 s. The 239 s and 1 s on either side of the buffering step
    // add up to exactly 240.
    QTest::newRow("no length: four minutes") << -1.0 << "歌手"
                                             << "T0 P239 B0 P1" << 1 << 1;
    QTest::newRow("no length, less") << -1.0 << "歌手"
                                     << "T0 P239 S0" << 1 << 0;
    QTest::newRow("no singer: nothing") << 180.0 << ""
                                        << "T0 P180" << 0 << 0;
    // Playing again after a stop starts a new play, which gets its own notice and its own listen.
    QTest::newRow("a replay after a stop is another listen") << 180.0 << "歌手"
                                                             << "T0 P90 S0 P90" << 2 << 2;
    // Each Transitioning step restarts the count, so two 60 s stretches never reach 90, though
    // each load is announced.
    QTest::newRow("heard time starts again at each load") << 180.0 << "歌手"
                                                          << "T0 P60 T0 P60 S0" << 2 << 0;
    // The count passes 90 once, and the extra second after the pause adds no second listen.
    QTest::newRow("once a play, however long") << 180.0 << "歌手"
                                               << "T0 P179 Z0 P1" << 1 << 1;
}

void TestListenRule::listensFollowHeardTime() {
    QFETCH(double, length);
    QFETCH(QString, artist);
    QFETCH(QString, steps);
    QFETCH(int, nowPlaying);
    QFETCH(int, listens);

    FakePlayer player;
    std::chrono::steady_clock::time_point now{};
    // The steady clock is the test's variable, moved by hand; the wall clock stays fixed.
    ScrobbleClock clock{[&now] { return now; }, [] { return int64_t{1700000000}; }};
    ListenRule rule(
        player,
        [&] {
            return TrackInfo{"歌", artist.toStdString(), "", length, ""};
        },
        clock);
    int toldNow = 0, heard = 0;
    rule.onNowPlaying = [&](const Listen&) { ++toldNow; };
    rule.onListened = [&](const Listen&) { ++heard; };
    // Every state the fake player reports reaches the rule through this connection.
    QObject::connect(&player, &MediaPlayer::PlayStateChange, [&] { rule.OnPlayStateChange(); });
    const std::map<QChar, int> states{
        {'T', Transitioning}, {'P', Playing}, {'Z', Paused}, {'B', Buffering}, {'S', Stopped}};
    // Each step sets its state, then moves the clock one second at a time and calls Check on each
    // tick. A "0" step only changes state.
    for (const QString& step : steps.split(' ')) {
        player.report(states.at(step[0]));
        // The window's one-second clock ticks while it plays.
        for (int s = 0; s < step.mid(1).toInt(); ++s) {
            now += seconds(1);
            rule.Check();
        }
    }
    QCOMPARE(toldNow, nowPlaying);
    QCOMPARE(heard, listens);
}

// After 101 s of a 200.4 s song (more than its half, 100.2 s), one listen is reported. Its length
// is 200 in whole seconds, and its time is the wall clock at the start of play, not at the later
// Check.
void TestListenRule::aListenCarriesTheSongAndItsStart() {
    FakePlayer player;
    std::chrono::steady_clock::time_point now{};
    int64_t unix = 1700000000;
    ListenRule rule(player,
                    [] {
                        return TrackInfo{"月亮", "歌手", "专辑", 200.4, ""};
                    },
                    {[&now] { return now; }, [&unix] { return unix; }});
    std::vector<Listen> told;
    rule.onListened = [&](const Listen& listen) { told.push_back(listen); };
    player.report(Playing);
    // Nothing is connected in this test, so the state change is passed to the rule by hand.
    rule.OnPlayStateChange();
    now += seconds(101);
    unix += 101;
    rule.Check();
    QCOMPARE(told.size(), size_t(1));
    QCOMPARE(told[0], (Listen{"歌手", "月亮", "专辑", 200, 1700000000}));
}

QTEST_GUILESS_MAIN(TestListenRule)
#include "test_listen_rule.moc"
