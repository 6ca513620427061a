// A local file's lyrics, the .lrc file beside it: read off the window's thread, only from a
// regular file and only up to its first MiB, so that a pipe, a device or a huge file neither
// freezes the window nor fills the memory; the lyrics show in the program's lyrics window.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QListWidget>
#include <QtTest>
#include <csignal>
#include <thread>

#include "catalogue/timed_lyrics.h"
#include "support/app_harness.h"
#include "support/audio_files.h"
#include "support/files.h"
#include "views/lyrics_window.h"

namespace {

constexpr int kTimeoutMs = 20000;
const char kTimed[] = "[ti:夜曲]\n[00:00.10]第一句\n[00:00.20]第二句\n";

enum Beside { RegularFile, LinkToRegularFile, Pipe, LinkToDevZero, Huge, Folder, Nothing };

}  // namespace

class TestLocalLyrics : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void readsOnlyRegularFilesOffTheWindowsThread_data();
    void readsOnlyRegularFilesOffTheWindowsThread();
    void showInTheLyricsWindow();
};

void TestLocalLyrics::initTestCase() {
    // The pipe's writer is let go by a reader that closes at once.
    std::signal(SIGPIPE, SIG_IGN);
}

void TestLocalLyrics::readsOnlyRegularFilesOffTheWindowsThread_data() {
    QTest::addColumn<int>("beside");
    QTest::addColumn<int>("kind");
    QTest::newRow("regular file") << int(RegularFile) << int(LyricsAnswer::ShowText);
    QTest::newRow("link to a regular file")
        << int(LinkToRegularFile) << int(LyricsAnswer::ShowText);
    QTest::newRow("pipe") << int(Pipe) << int(LyricsAnswer::NotFound);
    QTest::newRow("link to /dev/zero") << int(LinkToDevZero) << int(LyricsAnswer::NotFound);
    QTest::newRow("100 MB file") << int(Huge) << int(LyricsAnswer::ShowText);
    QTest::newRow("folder") << int(Folder) << int(LyricsAnswer::NotFound);
    QTest::newRow("none") << int(Nothing) << int(LyricsAnswer::NotFound);
}

void TestLocalLyrics::readsOnlyRegularFilesOffTheWindowsThread() {
    QFETCH(int, beside);
    QFETCH(int, kind);
    QTemporaryDir place;
    const QString song = place.filePath("song.wav");
    WriteFile(song, MakeSineWav(0.2));
    const QString lrc = place.filePath("song.lrc");
    const QByteArray lrcName = QFile::encodeName(lrc);
    std::thread pipeWriter;
    switch (beside) {
        case RegularFile:
            WriteFile(lrc, kTimed);
            break;
        case LinkToRegularFile:
            WriteFile(place.filePath("elsewhere.txt"), kTimed);
            QVERIFY(QFile::link(place.filePath("elsewhere.txt"), lrc));
            break;
        case Pipe:
            QCOMPARE(::mkfifo(lrcName.constData(), 0600), 0);
            // A writer waits at the pipe, so that a reader that opened it would get lyrics.
            pipeWriter = std::thread([lrcName] {
                const int fd = ::open(lrcName.constData(), O_WRONLY | O_CLOEXEC);
                if (fd < 0) return;
                [[maybe_unused]] const ssize_t n = ::write(fd, kTimed, sizeof kTimed - 1);
                ::close(fd);
            });
            break;
        case LinkToDevZero:
            QVERIFY(QFile::link("/dev/zero", lrc));
            break;
        case Huge: {
            WriteFile(lrc, kTimed);
            QFile file(lrc);
            QVERIFY(file.resize(100 * 1024 * 1024));  // sparse: the rest reads as zero bytes
            break;
        }
        case Folder:
            QVERIFY(QDir(place.path()).mkdir("song.lrc"));
            break;
    }
    AppHarness h;
    h.app->transport.AddLocalFiles({song.toStdString()});
    QVERIFY(h.drain());

    std::optional<LyricsAnswer> answer;
    h.app->catalogue.FindLyrics(h.app->catalogue.SongOfRow(0),
                                [&answer](const LyricsAnswer& found) { answer = found; });
    // The file is read elsewhere: the window's thread is back at once, the answer still to come.
    QVERIFY(!answer);
    QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), kTimeoutMs);
    if (pipeWriter.joinable()) {
        ::close(::open(lrcName.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        pipeWriter.join();
    }
    QCOMPARE(int(answer->kind), kind);
    if (kind != LyricsAnswer::ShowText) return;
    QVERIFY(answer->text.size() <= kMaxLyricsBytes);
    QVERIFY(answer->text.rfind("[ti:夜曲]\n[00:00.10]第一句\n[00:00.20]第二句", 0) == 0);
}

// Chosen from the list menu, a file's timed lyrics show in the lyrics window, not the browser.
void TestLocalLyrics::showInTheLyricsWindow() {
    QTemporaryDir place;
    const QString song = place.filePath("song.wav");
    WriteFile(song, MakeSineWav(0.2));
    WriteFile(place.filePath("song.lrc"), kTimed);
    AppHarness h;
    h.app->transport.AddLocalFiles({song.toStdString()});
    QVERIFY(h.drain());
    h.window().播放列表框->setSelectedRow(0);
    h.player.positionSeconds = 0.15;
    emit h.window().歌词项->chosen();
    QTRY_VERIFY_WITH_TIMEOUT(h.app->lyrics.window() && h.app->lyrics.window()->isVisible(),
                             kTimeoutMs);
    QListWidget& lines = *h.app->lyrics.window()->lines();
    QCOMPARE(lines.count(), 2);
    QCOMPARE(lines.item(0)->text(), QString("第一句"));
    QCOMPARE(lines.currentRow(), 0);
    QVERIFY(h.opener.opened.empty());
    QVERIFY(h.dialogs.messages.empty());
}

QTEST_MAIN(TestLocalLyrics)
#include "test_local_lyrics.moc"
