// The user's own files as rows of the result list: from the open dialog, the command line, a
// second start, MPRIS and a drop on the window; their tags and numbers, which of them plays,
// the files refused, the list that replaces them, and continuous play into them; files that
// read slowly or are many, and names that are not UTF-8. The real program offscreen on a
// loopback catalogue; the real libmpv where a song must really end.

#include <sys/stat.h>
#include <unistd.h>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QtTest>
#include <chrono>
#include <thread>

#include "app/command_line.h"
#include "app/mpris_service.h"
#include "app/single_instance.h"
#include "playback/mpv_player.h"
#include "support/app_harness.h"
#include "support/audio_files.h"
#include "support/files.h"
#include "support/location_requests.h"
#include "support/notification_service.h"
#include "support/result_rows.h"
#include "support/tagged_audio.h"

namespace {

constexpr int kTimeoutMs = 20000;
constexpr char kNotAdded[] = "未添加";
constexpr qint64 kFourGigabytes = qint64(4) << 30;

// As the real player does, a song given starts loading at once: a file added after it finds
// something playing.
class LoadingPlayer : public FakePlayer {
  public:
    void setURL(const std::string& u) override {
        FakePlayer::setURL(u);
        report(Transitioning);
    }
};

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

QString FileUrl(const QString& path) {
    return QUrl::fromLocalFile(path).toString();
}

std::vector<std::string> Std(const QStringList& texts) {
    std::vector<std::string> out;
    for (const QString& text : texts) out.push_back(text.toStdString());
    return out;
}

// Drags `urls` onto the shown window at `over`'s middle and drops them there, as the window
// system hands a drag to the toolkit: the toolkit finds the control that takes it. False when
// it was refused.
bool DropOn(QWidget& window, QWidget& over, const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    const QPoint at = over.mapTo(&window, over.rect().center());
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.windowHandle(), &enter);
    if (!enter.isAccepted()) {
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(window.windowHandle(), &leave);
        return false;
    }
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.windowHandle(), &drop);
    return drop.isAccepted();
}

}  // namespace

class TestLocalRows : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void init();
    void cleanup();
    void addsFilesAsRows_data();
    void addsFilesAsRows();
    void playsOnlyWhenNothingPlays_data();
    void playsOnlyWhenNothingPlays();
    void addsAFoldersAudioInPathOrder();
    void refusesWhatCannotBeRead();
    void aNewListReplacesTheFiles_data();
    void aNewListReplacesTheFiles();
    void theStartupListsLeaveTheFiles_data();
    void theStartupListsLeaveTheFiles();
    void continuousPlayGoesOnIntoTheFiles();
    void songsPlayedFromTheLibraryBecomeTheList();
    void continuousPlayEndsIntoAFileOnTheRealPlayer();
    void findsLyricsBesideTheFile();
    void oddFilesNeverHoldTheList_data();
    void oddFilesNeverHoldTheList();
    void addsManyFilesWhileTheWindowAnswers();
    void keepsTheBytesOfAName_data();
    void keepsTheBytesOfAName();

  private:
    QTemporaryDir dir_;
    QString tagged_, plain_;
    std::unique_ptr<NotificationService> service_;
};

void TestLocalRows::initTestCase() {
    QVERIFY2(QDBusConnection::sessionBus().isConnected(),
             "no session bus: run through scripts/test.sh, which starts a private one");
    tagged_ = dir_.filePath("tagged.mp3");
    QVERIFY(WriteTaggedAudio(tagged_.toStdString(), 1.0, {"星光小路", "林雨", "夜行", ""}));
    plain_ = dir_.filePath("plain tone.wav");
    WriteFile(plain_, MakeSineWav(1.0));
}

void TestLocalRows::init() {
    service_ = std::make_unique<NotificationService>();
    QVERIFY(service_->Register());
}

void TestLocalRows::cleanup() {
    service_.reset();
}

void TestLocalRows::addsFilesAsRows_data() {
    QTest::addColumn<QString>("way");
    for (const char* way : {"open dialog", "command line", "second start", "MPRIS OpenUri", "drop"})
        QTest::newRow(way) << QString(way);
}

// Numbered on from the catalogue's rows, singer and title from the tags (the file's name where
// there are none); the first plays and the second waits in its row.
void TestLocalRows::addsFilesAsRows() {
    QFETCH(QString, way);
    LoadingPlayer player;
    AppHarness h(&player);
    MainWindow& w = h.window();
    ResultList& list = *w.播放列表框;
    AddResultRow(list, "A", "First");
    AddResultRow(list, "B", "Second");
    h.state().listedCount = 2;
    const QStringList files{tagged_, plain_};

    if (way == "open dialog") {
        h.dialogs.answers.push_back({true, tagged_.toStdString(), {plain_.toStdString()}});
        w.打开图形按钮->click();
        QCOMPARE(h.dialogs.shown.size(), size_t(1));
    } else if (way == "command line") {
        h.app->PlayGivenAddresses({FileUrl(tagged_), FileUrl(plain_)});
    } else if (way == "second start") {
        const QString socket = dir_.filePath("hand-over.socket");
        SingleInstance running(socket);
        QVERIFY(running.Listen());
        QObject::connect(&running, &SingleInstance::handedOver, [&h](const QStringList& addresses) {
            h.app->PlayGivenAddresses(addresses);
        });
        QVERIFY(SingleInstance(socket).HandOver({FileUrl(tagged_), FileUrl(plain_)}));
        QTRY_COMPARE_WITH_TIMEOUT(list.rowCount(), 4, kTimeoutMs);
    } else if (way == "MPRIS OpenUri") {
        MprisService mpris(*h.app);
        for (const QString& file : files) QVERIFY(mpris.OpenUri(FileUrl(file)));
    } else {
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Addresses other than local files are not taken from a drop.
        QVERIFY(!DropOn(w, list, {QUrl("http://example.org/a.mp3")}));
        // Over the search line too, the files are the window's, not text for a search.
        QVERIFY(DropOn(w, *w.搜索框,
                       {QUrl::fromLocalFile(tagged_), QUrl::fromLocalFile(plain_),
                        QUrl("http://example.org/a.mp3")}));
        QVERIFY2(!w.搜索框->text().contains("file:"), qPrintable(w.搜索框->text()));
    }
    QVERIFY(h.drain());

    QCOMPARE(ShownRows(list),
             (QStringList{"1|A|First", "2|B|Second", "3|林雨|星光小路", "4||plain tone"}));
    QCOMPARE(h.state().listedCount, 4);
    QCOMPARE(player.urls, std::vector<std::string>{tagged_.toStdString()});
    QCOMPARE(list.selectedRow(), 2);
    QCOMPARE(Q(h.state().nowPlayingTitle), QString("林雨 - 星光小路"));
    const SongRef second = h.app->catalogue.SongOfRow(3);
    QCOMPARE(Q(second.path), plain_);
    QCOMPARE(Q(second.title), QString("plain tone"));
    QVERIFY(second.singer.empty());
    QVERIFY(h.app->catalogue.SongOfRow(1).path.empty());
    QCOMPARE(service_->count(kNotAdded), 0);
}

void TestLocalRows::playsOnlyWhenNothingPlays_data() {
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("plays");
    QTest::newRow("nothing loaded") << int(Undefined) << true;
    QTest::newRow("stopped") << int(Stopped) << true;
    // A paused song is still the user's: it waits to be resumed.
    QTest::newRow("paused") << int(Paused) << false;
    QTest::newRow("playing") << int(Playing) << false;
    QTest::newRow("buffering") << int(Buffering) << false;
    QTest::newRow("loading") << int(Transitioning) << false;
}

// While a song plays the files are only added: the song, its row and its title stay.
void TestLocalRows::playsOnlyWhenNothingPlays() {
    QFETCH(int, state);
    QFETCH(bool, plays);
    AppHarness h;
    ResultList& list = *h.window().播放列表框;
    AddResultRow(list, "A", "First");
    list.setSelectedRow(0);
    h.player.url = "/m/old.mp3";
    h.player.state = state;
    h.state().nowPlayingTitle = "A - First";

    h.app->transport.AddLocalFiles(Std({plain_, tagged_}));
    QVERIFY(h.drain());

    QCOMPARE(list.rowCount(), 3);
    QCOMPARE(h.player.urls,
             plays ? std::vector<std::string>{plain_.toStdString()} : std::vector<std::string>{});
    QCOMPARE(list.selectedRow(), plays ? 1 : 0);
    QCOMPARE(Q(h.state().nowPlayingTitle), plays ? QString("plain tone") : QString("A - First"));
}

// A folder's audio files, in it and below it, in path order; other files are left out.
void TestLocalRows::addsAFoldersAudioInPathOrder() {
    QTemporaryDir music;
    QVERIFY(QDir(music.path()).mkpath("b/c"));
    for (const char* name : {"b/s2.wav", "a1.wav", "b/c/deep.wav", "c3.WAV"})
        WriteFile(music.filePath(name), MakeSineWav(0.2));
    QCOMPARE(QProcess::execute("sox", {"-n", "-r", "44100", "-c", "2", music.filePath("b/s1.ogg"),
                                       "synth", "0.2", "sine", "440"}),
             0);
    WriteFile(music.filePath("notes.txt"), "not a song");
    WriteFile(music.filePath("b/cover.jpg"), "not a song");
    AppHarness h;

    h.app->transport.AddLocalFiles(Std({music.path(), tagged_}));
    QVERIFY(h.drain());

    QCOMPARE(ShownRows(*h.window().播放列表框),
             (QStringList{"1||a1", "2||deep", "3||s1", "4||s2", "5||c3", "6|林雨|星光小路"}));
    QCOMPARE(Q(h.app->catalogue.SongOfRow(1).path), music.filePath("b/c/deep.wav"));
    QCOMPARE(h.player.urls, std::vector<std::string>{music.filePath("a1.wav").toStdString()});
    QCOMPARE(service_->count(kNotAdded), 0);
}

// Each path refused is named with why, in one notice; the readable file is still added.
void TestLocalRows::refusesWhatCannotBeRead() {
    QTemporaryDir place;
    const QString missing = place.filePath("gone.mp3");
    const QString pipe = place.filePath("a pipe.mp3");
    QCOMPARE(mkfifo(pipe.toLocal8Bit().constData(), 0600), 0);
    const QString emptyFolder = place.filePath("no songs");
    QVERIFY(QDir().mkpath(emptyFolder));
    WriteFile(emptyFolder + "/readme.txt", "not a song");
    QStringList refused{missing, pipe, emptyFolder};
    QStringList reasons{"文件不存在", "不是普通文件", "文件夹中没有音频文件"};
    // The superuser reads every file: the refusal of an unreadable one is seen only without it.
    if (geteuid() != 0) {
        const QString locked = place.filePath("locked.wav");
        WriteFile(locked, MakeSineWav(0.2));
        QVERIFY(QFile::setPermissions(locked, QFileDevice::WriteOwner));
        refused << locked;
        reasons << "无法读取";
    }
    QStringList given = refused.mid(0, 2);
    given << plain_ << refused.mid(2);
    AppHarness h;

    h.app->transport.AddLocalFiles(Std(given));
    QVERIFY(h.drain());

    QCOMPARE(ShownRows(*h.window().播放列表框), QStringList{"1||plain tone"});
    QCOMPARE(h.player.urls, std::vector<std::string>{plain_.toStdString()});
    QVERIFY(service_->toldExactly(kNotAdded, 1));
    const QString body = service_->notices.back().body;
    QVERIFY2(body.contains(QString("%1 个").arg(refused.size())) && !body.contains(plain_),
             qPrintable(body));
    for (qsizetype i = 0; i < refused.size(); ++i)
        QVERIFY2(body.contains(refused[i] + ":" + reasons[i]), qPrintable(body));
}

void TestLocalRows::aNewListReplacesTheFiles_data() {
    QTest::addColumn<QString>("list");
    for (const char* list : {"search", "chart", "刷新"}) QTest::newRow(list) << QString(list);
}

// The catalogue's new rows take the files' places: nothing of the files is left in them.
void TestLocalRows::aNewListReplacesTheFiles() {
    QFETCH(QString, list);
    AppHarness h;
    MainWindow& w = h.window();
    h.fixture.route("/x", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<name>星光$$林雨</name><name>夜行$$</name>", "text/plain");
    });
    h.app->transport.AddLocalFiles(Std({tagged_, plain_}));
    QVERIFY(h.drain());
    QCOMPARE(w.播放列表框->rowCount(), 2);

    if (list == "search") {
        w.搜索框->setText("星光");
        h.app->lists.SearchByKeyword();
    } else if (list == "chart") {
        h.app->lists.LoadChartList("5");
    } else {
        h.app->startupLists.RefreshLists();
    }
    QVERIFY(h.drain());

    const QStringList rows = ShownRows(*w.播放列表框);
    QVERIFY2(rows.size() >= 2 && rows[0] == "1|林雨|星光" && rows[1] == "2|Orvanta|夜行",
             qPrintable(rows.join(", ")));
    for (int row = 0; row < w.播放列表框->rowCount(); ++row)
        QVERIFY(h.app->catalogue.SongOfRow(row).path.empty());
}

void TestLocalRows::theStartupListsLeaveTheFiles_data() {
    QTest::addColumn<bool>("askedFirst");
    QTest::newRow("on their way when the files come") << true;
    QTest::newRow("asked once the files are there") << false;
}

// Files given at start, before the catalogue has answered (or is there at all), are the list:
// the start-up lists neither replace them nor land after them.
void TestLocalRows::theStartupListsLeaveTheFiles() {
    QFETCH(bool, askedFirst);
    AppHarness h;
    MainWindow& w = h.window();
    h.fixture.route("/x", [](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        res.set_content("<name>星光$$林雨</name><name>夜行$$</name>", "text/plain");
    });
    if (!askedFirst) h.app->HoldStartupLists();
    h.app->OnMainWindowCreated();
    h.app->transport.AddLocalFiles(Std({tagged_, plain_}));
    h.app->ReleaseStartupLists();
    QVERIFY(h.drain());
    QTest::qWait(500);
    QVERIFY(h.drain());
    QCOMPARE(w.播放列表框->rowCount(), 2);
    QCOMPARE(Q(h.app->catalogue.SongOfRow(1).path), plain_);
}

// From a catalogue row into the files below it, and random play draws from every row.
void TestLocalRows::continuousPlayGoesOnIntoTheFiles() {
    AppHarness h;
    MainWindow& w = h.window();
    ResultList& list = *w.播放列表框;
    AddResultRow(list, "A", "First");
    h.state().listedCount = 1;
    h.player.state = Playing;
    h.app->transport.AddLocalFiles(Std({plain_, tagged_}));
    QVERIFY(h.drain());
    QVERIFY(h.player.urls.empty());
    w.开启连播->setChecked(true);
    list.setSelectedRow(0);

    emit w.MP3切换时钟->tick();
    QCOMPARE(h.player.urls, std::vector<std::string>{plain_.toStdString()});
    QCOMPARE(w.搜索框->text(), QString("plain tone"));
    emit w.MP3切换时钟->tick();
    QCOMPARE(h.player.url, tagged_.toStdString());
    QCOMPARE(Q(h.state().nowPlayingTitle), QString("林雨 - 星光小路"));
    // Nothing of the files was asked of the catalogue.
    QVERIFY(LocationRequests(h.fixture).empty());

    QCOMPARE(h.state().listedCount, 3);
    w.随即播放->setChecked(true);
    for (int draw = 0; draw < 20; ++draw) emit w.MP3切换时钟->tick();
    QCOMPARE(*std::max_element(h.random.draws.begin(), h.random.draws.end()), 2);
}

// A song played in 曲库 and the songs after it replace the list; continuous play follows them.
void TestLocalRows::songsPlayedFromTheLibraryBecomeTheList() {
    AppHarness h;
    MainWindow& w = h.window();
    ResultList& list = *w.播放列表框;
    AddResultRow(list, "A", "First");
    h.app->library.Open();
    QVERIFY(h.app->library.window()->isVisible());
    const SongRef plain{"1", "plain tone", "", "wav", -1, 1, plain_.toStdString()};
    const SongRef tagged{"2", "星光小路", "林雨", "mp3", -1, 1, tagged_.toStdString()};
    emit h.app->library.window()->playRequested({plain, tagged});
    QCOMPARE(list.rowCount(), 2);
    QCOMPARE(Q(list.cellText(1, 2)), QString("星光小路"));
    QCOMPARE(h.player.url, plain_.toStdString());
    h.player.state = Playing;
    w.开启连播->setChecked(true);
    emit w.MP3切换时钟->tick();
    QCOMPARE(h.player.url, tagged_.toStdString());
    QVERIFY(LocationRequests(h.fixture).empty());
}

// The real player: a file ends and the next file's row plays, then the list's end stops it.
void TestLocalRows::continuousPlayEndsIntoAFileOnTheRealPlayer() {
    MpvPlayer player("null");
    AppHarness h(&player);
    h.app->OnMainWindowCreated();
    QVERIFY(h.drain());
    MainWindow& w = h.window();
    w.开启连播->choose();
    std::vector<std::string> played;
    QObject::connect(&player, &MediaPlayer::PlayStateChange, &player, [&](int state) {
        if (state == Playing) played.push_back(player.URL());
    });
    w.播放列表框->deleteAllRows();

    h.app->PlayGivenAddresses({FileUrl(plain_), FileUrl(tagged_)});
    QVERIFY(h.drain());

    QTRY_VERIFY_WITH_TIMEOUT(w.播放列表框->selectedRow() == -1 && player.playState() == Stopped,
                             kTimeoutMs);
    QCOMPARE(played, (std::vector<std::string>{plain_.toStdString(), tagged_.toStdString()}));
}

// A file's lyrics are the .lrc file beside it; without one the user hears there are none.
void TestLocalRows::findsLyricsBesideTheFile() {
    QTemporaryDir place;
    const QString song = place.filePath("with words.wav");
    WriteFile(song, MakeSineWav(0.2));
    WriteFile(place.filePath("with words.lrc"), "[00:00.10]第一句\n[00:00.20]第二句\n");
    AppHarness h;
    h.player.state = Playing;
    h.app->transport.AddLocalFiles(Std({song, plain_}));
    QVERIFY(h.drain());

    LyricsAnswer answer;
    h.app->catalogue.FindLyrics(h.app->catalogue.SongOfRow(0),
                                [&answer](const LyricsAnswer& found) { answer = found; });
    QTRY_COMPARE_WITH_TIMEOUT(int(answer.kind), int(LyricsAnswer::ShowText), kTimeoutMs);
    QCOMPARE(Q(answer.text), QString("[00:00.10]第一句\n[00:00.20]第二句"));

    h.window().播放列表框->setSelectedRow(1);
    emit h.window().歌词项->chosen();
    QTRY_COMPARE_WITH_TIMEOUT(h.dialogs.messages.size(), size_t(1), kTimeoutMs);
    QCOMPARE(Q(h.dialogs.messages[0].text), QString("抱歉,该歌曲歌词未找到!"));
}

void TestLocalRows::oddFilesNeverHoldTheList_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("why");  // empty: the file is a row
    QTest::newRow("4 GB of nothing named .mp3") << "sparse"
                                                << "";
    QTest::newRow("4 GB of nothing behind a tag header") << "tag header"
                                                         << "";
    QTest::newRow("a pipe named .mp3") << "pipe"
                                       << "不是普通文件";
    QTest::newRow("a device") << "device"
                              << "不是普通文件";
}

// A file named as audio that is not, however large, becomes a row from its name without being
// read to its end; a pipe or a device is never opened for its tags. The readable file given
// with them is added all the same, in one addition.
void TestLocalRows::oddFilesNeverHoldTheList() {
    QFETCH(QString, kind);
    QFETCH(QString, why);
    QTemporaryDir place;
    QString odd = place.filePath("huge.mp3");
    if (kind == "pipe") {
        QCOMPARE(mkfifo(odd.toLocal8Bit().constData(), 0600), 0);
    } else if (kind == "device") {
        odd = "/dev/zero";
    } else {
        QFile file(odd);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // An ID3v2.3 header announcing an empty tag: what follows is searched for audio frames.
        if (kind == "tag header") file.write(QByteArray("ID3\x03\0\0\0\0\0\0", 10));
        QVERIFY(file.resize(kFourGigabytes));
    }
    AppHarness h;

    h.app->transport.AddLocalFiles(Std({odd, plain_}));
    QVERIFY(h.drain());

    const QStringList rows = ShownRows(*h.window().播放列表框);
    if (why.isEmpty()) {
        QCOMPARE(rows, (QStringList{"1||huge", "2||plain tone"}));
        QCOMPARE(h.app->catalogue.SongOfRow(0).size, kFourGigabytes);
        QCOMPARE(service_->count(kNotAdded), 0);
    } else {
        QCOMPARE(rows, QStringList{"1||plain tone"});
        QVERIFY(service_->toldExactly(kNotAdded, 1));
        QVERIFY2(service_->notices.back().body.contains(odd + ":" + why),
                 qPrintable(service_->notices.back().body));
    }
}

// Thousands of files from a folder: the window answers while they are read, the status line
// counts them, and they land in path order, numbered on, the first playing.
void TestLocalRows::addsManyFilesWhileTheWindowAnswers() {
    constexpr int kFiles = 3000;
    QTemporaryDir music;
    const std::string song = MakeSineWav(0.01);
    for (int i = 0; i < kFiles; ++i)
        WriteFile(music.filePath(QString("%1.wav").arg(i, 4, 10, QChar('0'))), song);
    AppHarness h;
    ResultList& list = *h.window().播放列表框;
    TransparentLabel& status = *h.window().下载提示透明标签;
    QStringList counts;
    QObject::connect(list.model(), &QAbstractItemModel::rowsInserted,
                     [&] { counts << Q(status.caption()); });

    h.app->transport.AddLocalFiles(Std({music.path()}));
    int rowsWhenAnswered = -1;
    QMetaObject::invokeMethod(
        &list, [&] { rowsWhenAnswered = list.rowCount(); }, Qt::QueuedConnection);
    QTRY_VERIFY_WITH_TIMEOUT(rowsWhenAnswered >= 0, kTimeoutMs);
    QVERIFY2(rowsWhenAnswered < kFiles, qPrintable(QString::number(rowsWhenAnswered)));
    QVERIFY(h.drain());

    QCOMPARE(list.rowCount(), kFiles);
    QCOMPARE(h.state().listedCount, kFiles);
    QCOMPARE(Q(list.cellText(0, 2)), QString("0000"));
    QCOMPARE(Q(list.cellText(kFiles - 1, 0)), QString::number(kFiles));
    QCOMPARE(Q(list.cellText(kFiles - 1, 2)), QString::number(kFiles - 1));
    QCOMPARE(h.player.urls, std::vector<std::string>{music.filePath("0000.wav").toStdString()});
    static const QRegularExpression count("^添加文件 \\d+/3000$");
    QVERIFY2(!counts.filter(count).isEmpty(), qPrintable(counts.join(", ")));
    QCOMPARE(Q(status.caption()), QString());
}

void TestLocalRows::keepsTheBytesOfAName_data() {
    QTest::addColumn<QString>("way");
    for (const char* way : {"command line", "drop", "MPRIS OpenUri"})
        QTest::newRow(way) << QString(way);
}

// A file whose name is not UTF-8 (Latin-1 "café" here) is found under its own bytes and given to
// the player so; the list shows what the name reads as.
void TestLocalRows::keepsTheBytesOfAName() {
    QFETCH(QString, way);
    QTemporaryDir place;
    const QByteArray folder = QFile::encodeName(place.path());
    const std::string path = (folder + "/caf\xe9 song.wav").toStdString();
    WriteFile(std::filesystem::path(path), MakeSineWav(0.2));
    const QUrl url = QUrl::fromEncoded("file://" + folder + "/caf%E9%20song.wav");
    AppHarness h;
    MainWindow& w = h.window();

    if (way == "command line") {
        const CommandLine line =
            ReadCommandLine(QByteArrayList{"tamboro", QByteArray::fromStdString(path)}, "");
        QVERIFY(line.error.isEmpty());
        h.app->PlayGivenAddresses(line.addresses);
    } else if (way == "drop") {
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(DropOn(w, *w.播放列表框, {url}));
    } else {
        MprisService mpris(*h.app);
        QVERIFY(mpris.OpenUri(url.toString(QUrl::FullyEncoded)));
    }
    QVERIFY(h.drain());

    QCOMPARE(h.player.urls, std::vector<std::string>{path});
    QCOMPARE(ShownRows(*w.播放列表框), QStringList{QString("1||caf\uFFFD song")});
    QCOMPARE(service_->count(kNotAdded), 0);
    // QTemporaryDir would not find it under its name.
    std::filesystem::remove(path);
}

QTEST_MAIN(TestLocalRows)
#include "test_local_rows.moc"
