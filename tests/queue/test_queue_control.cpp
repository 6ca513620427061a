// The play queue in the program: rows queued and unqueued, the next and previous song through
// the queue and the history, playlists opened beside songs, the queue window's keys, and a kept
// session whose files are gone. The program offscreen with a fake player; songs are real files.

#include <QShortcut>
#include <QTemporaryDir>
#include <QtTest>

#include "queue/queue_window.h"
#include "support/app_harness.h"
#include "support/audio_files.h"
#include "support/files.h"
#include "support/notification_service.h"

namespace {

constexpr int kTimeoutMs = 20000;

QStringList Titles(const PlayQueue& queue) {
    QStringList titles;
    for (const QueuedSong& song : queue.songs()) titles << QString::fromStdString(song.song.title);
    return titles;
}

}  // namespace

class TestQueueControl : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void nextAndPreviousGoThroughQueueAndHistory();
    void playlistsOpenedJoinTheQueue();
    void queueWindowKeys();
    void sessionSongsGoneAreToldAndDropped();
    void endedBeforeStartUpKeepsTheSession();
    void keptSongIsCuedWhereItWas();

  private:
    std::string Song(const std::string& name) {
        const std::string path = dir_->filePath(QString::fromStdString(name)).toStdString();
        WriteFile(std::filesystem::path(path), MakeSineWav(0.1));
        return path;
    }
    // The files as rows; the first plays.
    void AddRows(AppHarness& h, const std::vector<std::string>& paths) {
        h.app->transport.AddLocalFiles(paths);
        QTRY_COMPARE_WITH_TIMEOUT(h.window().播放列表框->rowCount(), int(paths.size()), kTimeoutMs);
        h.player.report(Playing);
    }
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestQueueControl::init() {
    dir_ = std::make_unique<QTemporaryDir>();
}

// Q (here its menu item) queues the chosen row and unqueues it again; next plays the queue in
// order, then the list's next row; previous walks back through the songs heard, and after the
// first seconds restarts the song instead.
void TestQueueControl::nextAndPreviousGoThroughQueueAndHistory() {
    AppHarness h;
    MainWindow& w = h.window();
    const std::vector<std::string> songs = {Song("aa.wav"), Song("bb.wav"), Song("cc.wav"),
                                            Song("dd.wav")};
    AddRows(h, songs);
    PlayQueue& queue = h.app->queueControl.queue();
    for (int row : {2, 3, 3, 3}) {
        w.播放列表框->setSelectedRow(row);
        emit w.加入队列项->chosen();
    }
    QCOMPARE(Titles(queue), QStringList({"cc", "dd"}));
    w.播放列表框->setSelectedRow(0);
    h.player.positionSeconds = 1;

    const auto played = [&h] { return QString::fromStdString(h.player.url); };
    const QString a = QString::fromStdString(songs[0]), b = QString::fromStdString(songs[1]),
                  c = QString::fromStdString(songs[2]), d = QString::fromStdString(songs[3]);
    QCOMPARE(played(), a);
    emit w.下一首项->chosen();
    QCOMPARE(played(), c);
    QCOMPARE(Titles(queue), QStringList{"dd"});
    emit w.下一首键->activated();
    QCOMPARE(played(), d);
    QVERIFY(queue.songs().empty());
    emit w.下一首项->chosen();
    QCOMPARE(played(), b);
    for (const QString& before : {d, c, a}) {
        emit w.上一首键->activated();
        QCOMPARE(played(), before);
    }
    h.player.positionSeconds = 10;
    h.player.lengthSeconds = 60;
    emit w.上一首项->chosen();
    QCOMPARE(played(), a);
    QCOMPARE(h.player.seeks, std::vector<double>{0});
}

// Files and playlists chosen together while a song plays: the file becomes a row, the playlist's
// songs join the queue, and the entries it names that are not there are told in one notice.
void TestQueueControl::playlistsOpenedJoinTheQueue() {
    NotificationService notices;
    QVERIFY(notices.Register());
    AppHarness h;
    const std::string row = Song("row.wav");
    Song("one.wav");
    Song("two.wav");
    const std::string playlist = dir_->filePath("mix.m3u8").toStdString();
    WriteFile(std::filesystem::path(playlist), "one.wav\ngone.wav\ntwo.wav\n/dev/null\n");
    h.player.report(Playing);
    h.dialogs.answers.push_back({true, playlist, {row}});
    h.app->transport.OpenLocalFile();
    QTRY_COMPARE_WITH_TIMEOUT(h.window().播放列表框->rowCount(), 1, kTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(Titles(h.app->queueControl.queue()), QStringList({"one", "two"}),
                              kTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(notices.toldExactly("未加入播放队列", 1), kTimeoutMs);
    const QString body = notices.lastBody("未加入播放队列");
    QVERIFY2(body.contains("2 项") && body.contains("gone.wav:找不到文件") &&
                 body.contains("/dev/null:不允许的位置"),
             qPrintable(body));
}

// In the window: Enter plays the chosen song (it leaves the queue), Delete removes one.
void TestQueueControl::queueWindowKeys() {
    AppHarness h;
    QueueControl& control = h.app->queueControl;
    control.Enqueue({Song("aa.wav"), Song("bb.wav"), Song("cc.wav")});
    QTRY_COMPARE_WITH_TIMEOUT(control.queue().size(), 3, kTimeoutMs);
    emit h.window().队列键->activated();
    QueueTable* table = control.queueWindow().table();
    QVERIFY(control.queueWindow().isVisible());
    QCOMPARE(table->currentRowOrNone(), 0);
    table->setCurrentIndex(control.queue().index(1, PlayQueue::kTitle));
    QTest::keyClick(table, Qt::Key_Delete);
    QCOMPARE(Titles(control.queue()), QStringList({"aa", "cc"}));
    table->setCurrentIndex(control.queue().index(1, PlayQueue::kTitle));
    QTest::keyClick(table, Qt::Key_Return);
    QCOMPARE(QString::fromStdString(h.player.url), dir_->filePath("cc.wav"));
    QCOMPARE(Titles(control.queue()), QStringList{"aa"});
    emit table->moveRequested(0, 0);
    QCOMPARE(Titles(control.queue()), QStringList{"aa"});
}

// A kept session naming files since deleted: they are told once and left out, and the session
// is written again without them.
void TestQueueControl::sessionSongsGoneAreToldAndDropped() {
    NotificationService notices;
    QVERIFY(notices.Register());
    AppHarness h;
    QueueControl& control = h.app->queueControl;
    const std::string kept = Song("kept.wav"), gone = Song("gone.wav"), last = Song("last.wav");
    const auto file = [](const std::string& path) {
        return QueuedSong{SongRef{{}, TitleFromPath(path), {}, {}, -1, -1, path}, "本地文件"};
    };
    QCOMPARE(control.store().Save({{file(gone), file(kept)}, file(last), 5}), std::string());
    std::filesystem::remove(gone);
    std::filesystem::remove(last);
    control.Resume(true);
    QTRY_COMPARE_WITH_TIMEOUT(Titles(control.queue()), QStringList{"kept"}, kTimeoutMs);
    QVERIFY(h.player.urls.empty());
    QTRY_VERIFY_WITH_TIMEOUT(notices.toldExactly("未加入播放队列", 1), kTimeoutMs);
    QVERIFY(notices.lastBody("未加入播放队列").contains("2 项"));
    QTRY_COMPARE_WITH_TIMEOUT(control.store().Load()->queue.size(), size_t(1), kTimeoutMs);
    QVERIFY(!control.store().Load()->song);
}

// A program ended before its start-up read the kept session back leaves that session as it was,
// not an empty one in its place.
void TestQueueControl::endedBeforeStartUpKeepsTheSession() {
    AppHarness h;
    const std::string kept = Song("kept.wav");
    const QueuedSong song{SongRef{{}, "kept", {}, {}, -1, -1, kept}, "本地文件"};
    QCOMPARE(h.app->queueControl.store().Save({{song}, song, 7}), std::string());
    h.app->RunCleanup();
    const std::optional<KeptSession> after = h.app->queueControl.store().Load();
    QVERIFY(after);
    QCOMPARE(after->queue.size(), size_t(1));
    QVERIFY(after->song);
    QCOMPARE(after->position, 7.0);
}

// The kept song is handed to the player paused at its position, with the length the session
// knows, so that a player holding it unopened can show both.
void TestQueueControl::keptSongIsCuedWhereItWas() {
    AppHarness h;
    QueueControl& control = h.app->queueControl;
    const std::string last = Song("last.wav");
    const QueuedSong kept{SongRef{{}, "last", {}, {}, -1, 61, last}, "本地文件"};
    QCOMPARE(control.store().Save({{}, kept, 42}), std::string());
    control.Resume(true);
    QTRY_COMPARE_WITH_TIMEOUT(h.player.urls, std::vector<std::string>{last}, kTimeoutMs);
    QCOMPARE(h.player.cued, (std::pair<double, double>{42, 61}));
    QCOMPARE(h.state().nowPlayingTitle, std::string("last"));
}

QTEST_MAIN(TestQueueControl)
#include "test_queue_control.moc"
