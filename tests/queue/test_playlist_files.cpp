// Playlists on real files: each format written and read back (relative and absolute paths,
// Chinese names, a catalogue's songs), playlists written by hand in other players' shapes, the
// entries refused, the bounds, and the write that replaces a playlist whole.

#include <sys/stat.h>

#include <QTemporaryDir>
#include <QtTest>
#include <filesystem>

#include "queue/playlist_files.h"
#include "support/files.h"

namespace {

// Builds a local-file entry with an empty id and the given path, title, singer and length.
QueuedSong File(const std::string& path, const std::string& singer, const std::string& title,
                double length) {
    return {SongRef{{}, title, singer, "wav", -1, length, path}, "本地文件"};
}

// Keeps the read order, so comparisons also check that entries are ordered.
QStringList Paths(const PlaylistRead& read) {
    QStringList paths;
    for (const QueuedSong& song : read.songs) paths << QString::fromStdString(song.song.path);
    return paths;
}

}  // namespace

class TestPlaylistFiles : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void roundTrip_data();
    void roundTrip();
    void readsOtherPlayersShapes_data();
    void readsOtherPlayersShapes();
    void refusesEntries_data();
    void refusesEntries();
    void refusesOversizedPlaylist();
    void replacesWholeOrNotAtAll();

  private:
    std::unique_ptr<QTemporaryDir> dir_, elsewhere_;
    // Creates any parent folders and writes a regular file containing "RIFF", so that entries
    // naming it pass the existence checks.
    std::string Song(const QString& relative) {
        const std::string path = dir_->filePath(relative).toStdString();
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        WriteFile(std::filesystem::path(path), "RIFF");
        return path;
    }
};

// Runs before each test function, so each test gets empty folders. elsewhere_ gives a path outside
// the playlist's folder.
void TestPlaylistFiles::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    elsewhere_ = std::make_unique<QTemporaryDir>();
}

// keepsCatalogueSongs marks the format that keeps a song with no path. M3U8 leaves it out and
// counts it in leftOut.
void TestPlaylistFiles::roundTrip_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("keepsCatalogueSongs");
    QTest::newRow("m3u8") << "list.m3u8" << false;
    QTest::newRow("xspf") << "list.xspf" << true;
    QTest::newRow("m3u8, Chinese name") << "我的歌单.m3u8" << false;
    QTest::newRow("xspf, Chinese name") << "我的歌单.xspf" << true;
}

// Songs beside the playlist, in a folder below it, outside it and from a catalogue come back as
// they went; in M3U8 those beside or below are written relative, the others absolute.
void TestPlaylistFiles::roundTrip() {
    QFETCH(QString, name);
    QFETCH(bool, keepsCatalogueSongs);
    // The name contains a space, "&", "<" and ">", so it must survive both the plain-text form and
    // the XML escaping.
    const std::string outside = elsewhere_->filePath("外面 & <b>.wav").toStdString();
    WriteFile(std::filesystem::path(outside), "RIFF");
    const std::vector<QueuedSong> songs = {
        File(Song("a.wav"), "歌手", "第一首", 61),
        File(Song("子目录/第二首 #2.wav"), "", "第二首 #2", -1),
        File(outside, "Singer, Two", "Title, with comma", 3723.4),
        {SongRef{"so-42", "月亮代表我的心", "邓丽君", "mp3", 100, 200, {}}, "曲库:music.example"},
        {SongRef{{}, "stream", {}, {}, -1, -1, "https://radio.example/live?a=1&b=2"}, "网络地址"},
    };
    const std::string path = dir_->filePath(name).toStdString();
    const PlaylistWritten written = WritePlaylist(path, songs);
    QCOMPARE(written.failure, std::string());
    // Of the five songs only the catalogue one has an empty path, so M3U8 leaves out exactly 1.
    // The radio address is kept as a path.
    QCOMPARE(written.leftOut, keepsCatalogueSongs ? 0 : 1);

    const PlaylistRead read = ReadPlaylist(path);
    QCOMPARE(read.failure, std::string());
    QVERIFY(read.refused.empty());
    QCOMPARE(read.songs.size(), songs.size() - written.leftOut);
    size_t at = 0;
    for (const QueuedSong& song : songs) {
        // Skips the song the format dropped, so at stays aligned with read.songs.
        if (song.song.path.empty() && !keepsCatalogueSongs) continue;
        const SongRef& back = read.songs[at++].song;
        QCOMPARE(back.path, song.song.path);
        QCOMPARE(back.title, song.song.title);
        QCOMPARE(back.singer, song.song.singer);
        QCOMPARE(back.id, song.song.id);
        // Lengths are compared rounded: 3723.4 is written as 3723 in EXTINF.
        QCOMPARE(std::lround(back.length), std::lround(song.song.length));
    }
    // The catalogue song is the fourth entry and keeps its origin only where kept.
    if (keepsCatalogueSongs) QCOMPARE(read.songs[3].origin, std::string("曲库:music.example"));
    if (!name.endsWith(".m3u8")) return;
    const QString text = QString::fromStdString(ReadFile(path));
    // A song beside the playlist is written as a bare name under an EXTINF line of its length and
    // "singer - title". The one in a subfolder is written relative, and the one elsewhere is
    // written absolute.
    QVERIFY2(text.startsWith("#EXTM3U\n#EXTINF:61,歌手 - 第一首\na.wav\n"), qPrintable(text));
    QVERIFY(text.contains("\n子目录/第二首 #2.wav\n"));
    QVERIFY(text.contains("#EXTINF:3723,Singer, Two - Title, with comma\n" +
                          QString::fromStdString(outside) + "\n"));
}

void TestPlaylistFiles::readsOtherPlayersShapes_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("entries");  // relative to the folder, or addresses
    QTest::addColumn<QStringList>("titles");
    // This row exercises several rules. A BOM and CRLF are accepted, and backslashes become "/".
    // Attributes before the comma are ignored, and comments and EXTVLCOPT are skipped. "A - B"
    // gives the title "B", and an entry without EXTINF is titled from its file name, e.g. "a.wav"
    // gives "a".
    QTest::newRow("m3u from another system: BOM, CRLF, backslashes, attributes")
        << "old.m3u"
        << QByteArray(
               "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:-1 tvg-id=\"x\",Radio\r\n"
               "http://radio.example/stream\r\n\r\n# a comment\r\n"
               "#EXTINF:200,A - B\r\n子目录\\歌.wav\r\n#EXTVLCOPT:foo\r\na.wav\r\n")
        << QStringList{"http://radio.example/stream", "子目录/歌.wav", "a.wav"}
        << QStringList{"Radio", "B", "a"};
    QTest::newRow("m3u of file addresses, percent-encoded")
        << "uris.m3u"
        << QByteArray("file://DIR/%E5%AD%90%E7%9B%AE%E5%BD%95/%E6%AD%8C.wav\nfile://DIR/a.wav\n")
        << QStringList{"子目录/歌.wav", "a.wav"} << QStringList{"歌", "a"};
    // File2 comes before File1 in the text, but the entries are read in number order, First then
    // Second.
    QTest::newRow("pls with keys in any case and order")
        << "radio.pls"
        << QByteArray(
               "[playlist]\nNumberOfEntries=2\ntitle2=Second\nFile2=a.wav\n"
               "File1=子目录/歌.wav\nTitle1=First\nLength1=-1\nVersion=2\n")
        << QStringList{"子目录/歌.wav", "a.wav"} << QStringList{"First", "Second"};
    // A percent-encoded relative location resolves against the playlist's folder, and the
    // extension element is ignored.
    QTest::newRow("xspf with extensions and relative locations")
        << "other.xspf"
        << QByteArray(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\">"
               "<title>Mix</title><trackList>"
               "<track><location>%E5%AD%90%E7%9B%AE%E5%BD%95/%E6%AD%8C.wav</location>"
               "<title>歌</title><creator>某人</creator><duration>1000</duration>"
               "<extension application=\"http://example.org\"><x>1</x></extension>"
               "</track><track><location>file://DIR/a.wav</location></track>"
               "</trackList></playlist>")
        << QStringList{"子目录/歌.wav", "a.wav"} << QStringList{"歌", "a"};
}

void TestPlaylistFiles::readsOtherPlayersShapes() {
    QFETCH(QString, name);
    QFETCH(QByteArray, text);
    QFETCH(QStringList, entries);
    QFETCH(QStringList, titles);
    // The files exist, so every entry is accepted and read.refused stays empty.
    Song("a.wav");
    Song("子目录/歌.wav");
    const std::string path = dir_->filePath(name).toStdString();
    WriteFile(std::filesystem::path(path),
              text.replace("DIR", QUrl::toPercentEncoding(dir_->path(), "/")).toStdString());
    const PlaylistRead read = ReadPlaylist(path);
    QCOMPARE(read.failure, std::string());
    QVERIFY(read.refused.empty());
    QStringList expected;
    for (const QString& entry : entries)
        expected << (entry.startsWith("http") ? entry : dir_->filePath(entry));
    QCOMPARE(Paths(read), expected);
    QStringList shown;
    for (const QueuedSong& song : read.songs) shown << QString::fromStdString(song.song.title);
    QCOMPARE(shown, titles);
}

void TestPlaylistFiles::refusesEntries_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("why");
    QTest::newRow("missing") << "gone.wav"
                             << "找不到文件";
    QTest::newRow("under /proc") << "/proc/self/status"
                                 << "不允许的位置";
    QTest::newRow("a device") << "/dev/zero"
                              << "不允许的位置";
    // The link's own name is harmless, so this row shows that the link's target is what gets
    // checked.
    QTest::newRow("a link into /proc") << "link.wav"
                                       << "不允许的位置";
    QTest::newRow("a FIFO") << "fifo.wav"
                            << "不是普通文件";
    QTest::newRow("a folder") << "子目录"
                              << "不是普通文件";
    QTest::newRow("another scheme") << "smb://host/a.wav"
                                    << "不支持的地址";
}

// Each refused entry is named with why; the good ones around it are still read.
void TestPlaylistFiles::refusesEntries() {
    QFETCH(QString, entry);
    QFETCH(QString, why);
    const std::string good = Song("a.wav");
    Song("子目录/b.wav");
    // The FIFO and the link are made for every row; only the row naming one of them refers to it.
    QVERIFY(mkfifo(dir_->filePath("fifo.wav").toLocal8Bit(), 0600) == 0);
    std::filesystem::create_symlink("/proc/self/environ", dir_->filePath("link.wav").toStdString());
    const std::string path = dir_->filePath("list.m3u8").toStdString();
    // The refused entry sits between two copies of one good entry. Both copies are read, so
    // duplicates are kept.
    WriteFile(std::filesystem::path(path), "a.wav\n" + entry.toStdString() + "\na.wav\n");
    const PlaylistRead read = ReadPlaylist(path);
    QCOMPARE(Paths(read),
             QStringList({QString::fromStdString(good), QString::fromStdString(good)}));
    QCOMPARE(read.refused.size(), size_t(1));
    // Only the end is compared, since a relative entry may be reported joined to the folder.
    QVERIFY2(QString::fromStdString(read.refused[0].first).endsWith(entry),
             read.refused[0].first.c_str());
    QCOMPARE(QString::fromStdString(read.refused[0].second), why);
}

void TestPlaylistFiles::refusesOversizedPlaylist() {
    const std::string path = dir_->filePath("huge.m3u").toStdString();
    // 17 << 20 is 17,825,792 bytes of "#", all comment characters, so the refusal comes from the
    // size and not from the contents.
    WriteFile(std::filesystem::path(path), std::string(17 << 20, '#'));
    const PlaylistRead read = ReadPlaylist(path);
    QVERIFY(!read.failure.empty());
    QVERIFY(read.songs.empty());
    QVERIFY(!ReadPlaylist("/proc/self/mounts.m3u").failure.empty());
}

// A playlist saved over an older one replaces it whole and leaves nothing beside it; one that
// cannot be written says why and leaves nothing behind.
void TestPlaylistFiles::replacesWholeOrNotAtAll() {
    const std::string path = dir_->filePath("list.m3u8").toStdString();
    WriteFile(std::filesystem::path(path), "old\n");
    // Overwrites a file containing "old\n", and then expects exactly the new contents.
    QCOMPARE(WritePlaylist(path, {File(Song("a.wav"), "", "a", 1)}).failure, std::string());
    QCOMPARE(ReadFile(path), std::string("#EXTM3U\n#EXTINF:1,a\na.wav\n"));
    // Only these two names remain, so the write leaves no other file beside the playlist.
    QCOMPARE(Entries(dir_->path()), QStringList({"a.wav", "list.m3u8"}));

    // a.wav is a regular file, so a path below it cannot be created. The write must fail and leave
    // the folder unchanged.
    QVERIFY(!WritePlaylist(dir_->filePath("a.wav/list.m3u8").toStdString(), {}).failure.empty());
    QCOMPARE(Entries(dir_->path()), QStringList({"a.wav", "list.m3u8"}));
}

QTEST_GUILESS_MAIN(TestPlaylistFiles)
#include "test_playlist_files.moc"
