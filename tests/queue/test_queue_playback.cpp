// The queue on the real libmpv: a queued song follows the one that ends, prepared ahead without a
// gap, with or without continuous play; and a kept session loads its song paused where it was.

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "playback/mpv_player.h"
#include "support/app_harness.h"
#include "support/audio_files.h"
#include "support/files.h"

namespace {

constexpr int kTimeoutMs = 30000;

}  // namespace

class TestQueuePlayback : public QObject {
    Q_OBJECT

  private slots:
    void queuedSongFollowsWithoutGap_data();
    void queuedSongFollowsWithoutGap();
    void resumesPausedWhereItWas();

  private:
    QTemporaryDir dir_;
    std::string Song(const QString& name, double seconds) {
        const std::string path = dir_.filePath(name).toStdString();
        WriteFile(std::filesystem::path(path), MakeSineWav(seconds));
        return path;
    }
};

void TestQueuePlayback::queuedSongFollowsWithoutGap_data() {
    QTest::addColumn<bool>("continuous");
    QTest::addColumn<QStringList>("heard");
    // Without continuous play the queue still goes on, and the player rests after it.
    QTest::newRow("continuous play off") << false << QStringList{"first", "queued"};
    // With it, the queue comes before the list's next row.
    QTest::newRow("continuous play on") << true << QStringList{"first", "queued", "second"};
}

void TestQueuePlayback::queuedSongFollowsWithoutGap() {
    QFETCH(bool, continuous);
    QFETCH(QStringList, heard);
    MpvPlayer player("null");
    AppHarness h(&player);
    h.app->OnMainWindowCreated();
    QVERIFY(h.drain());
    MainWindow& w = h.window();
    if (continuous) w.开启连播->choose();
    w.播放列表框->deleteAllRows();
    QStringList played;
    QObject::connect(&player, &MediaPlayer::PlayStateChange, &player, [&](int state) {
        if (state == Playing) played << QString::fromStdString(h.state().nowPlayingTitle);
    });
    QSignalSpy gapless(&player, &MediaPlayer::MovedToPrepared);

    h.app->queueControl.Enqueue({Song("queued.wav", 1.0)});
    QTRY_COMPARE_WITH_TIMEOUT(h.app->queueControl.queue().size(), 1, kTimeoutMs);
    h.app->transport.AddLocalFiles({Song("first.wav", 1.0), Song("second.wav", 0.5)});

    QTRY_VERIFY_WITH_TIMEOUT(played.size() == heard.size() && player.playState() == Stopped,
                             kTimeoutMs);
    QCOMPARE(played, heard);
    QCOMPARE(gapless.count(), heard.size() - 1);
    QVERIFY(h.app->queueControl.queue().songs().empty());
}

// A song heard to its 2nd second, the program ended: the next start shows it paused there, and
// play goes on from there.
void TestQueuePlayback::resumesPausedWhereItWas() {
    const std::string song = Song("long.wav", 8);
    QString kept;
    {
        MpvPlayer player("null");
        AppHarness h(&player);
        h.app->OnMainWindowCreated();
        h.app->ResumeSession(true);
        QTRY_VERIFY_WITH_TIMEOUT(!h.app->queueControl.Resuming(), kTimeoutMs);
        h.app->queueControl.Enqueue({Song("later.wav", 1)});
        QTRY_COMPARE_WITH_TIMEOUT(h.app->queueControl.queue().size(), 1, kTimeoutMs);
        h.app->transport.AddLocalFiles({song});
        QTRY_COMPARE_WITH_TIMEOUT(player.playState(), int(Playing), kTimeoutMs);
        QSignalSpy seeked(&player, &MediaPlayer::Seeked);
        QVERIFY(player.seek(2));
        QTRY_COMPARE_WITH_TIMEOUT(seeked.count(), 1, kTimeoutMs);
        player.pause();
        h.app->RunCleanup();
        kept = ReadFile(h.app->queueControl.store().Location()).c_str();
    }
    MpvPlayer player("null");
    AppHarness h(&player);
    h.app->OnMainWindowCreated();
    const QString location = h.app->queueControl.store().Location();
    QVERIFY(QDir().mkpath(QFileInfo(location).path()));
    WriteFile(location, kept.toStdString());
    h.app->ResumeSession(true);
    QTRY_COMPARE_WITH_TIMEOUT(h.app->queueControl.queue().size(), 1, kTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(player.playState(), int(Paused), kTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(player.currentPosition() - 2) < 0.2, kTimeoutMs);
    QCOMPARE(player.URL(), song);
    QCOMPARE(h.state().nowPlayingTitle, std::string("long"));
    h.app->transport.PlayOrPause();
    QTRY_COMPARE_WITH_TIMEOUT(player.playState(), int(Playing), kTimeoutMs);
    QVERIFY(player.currentPosition() >= 1.9);
}

QTEST_MAIN(TestQueuePlayback)
#include "test_queue_playback.moc"
