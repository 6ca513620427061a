// The session file: what is kept comes back as it was (names that are not UTF-8 included), and a
// damaged or foreign file is set aside without stopping the start.

#include <QTemporaryDir>
#include <QtTest>
#include <filesystem>

#include "queue/session_store.h"
#include "support/files.h"

class TestSessionStore : public QObject {
    Q_OBJECT

  private slots:
    void keepsWhatWasSaved();
    void noFileNoSession();
    void setsAsideDamagedFile_data();
    void setsAsideDamagedFile();
    void stateFolderFromEnvironment();
    void positionKeptBesideTheSession();
};

// Saves a four-song session into a folder two levels deep that does not exist yet, then loads it
// back. Every Save here is expected to return an empty string, and a failure would show as the
// text it returns.
void TestSessionStore::keepsWhatWasSaved() {
    QTemporaryDir dir;
    const SessionStore store(dir.filePath("deep/tamboro"));
    KeptSession session;
    // The entries mix songs with and without an id, a path holding bytes that are not valid UTF-8
    // and a '%', a web address as the path, and an extra trailing member that only the last entry
    // sets. A faithful round trip must keep all of these.
    session.queue = {
        {SongRef{{}, "café", {}, "wav", 10, 1.5, "/m/caf\xe9 %.wav"}, "本地文件"},
        {SongRef{"so-1", "歌", "歌手", "mp3", -1, -1, {}}, "曲库:https://music.example"},
        {SongRef{{}, "live", {}, {}, -1, -1, "https://radio.example/a?b=1"}, "网络地址"},
        {SongRef{{}, "own", "歌手", {}, -1, -1, {}}, "曲库", "/m/own \xff.flac"},
    };
    // The session's song is a copy of the second entry, so the id check after loading shows which
    // song came back.
    session.song = session.queue[1];
    session.position = 83.25;
    QCOMPARE(store.Save(session), std::string());
    // Saving created the nested folders and left only the session file, with nothing beside it.
    QCOMPARE(Entries(dir.filePath("deep/tamboro")), QStringList{"session.json"});
    QString setAside;
    const std::optional<KeptSession> back = store.Load(&setAside);
    QVERIFY(back);
    // An empty out-parameter means Load set nothing aside.
    QVERIFY(setAside.isEmpty());
    QCOMPARE(back->queue.size(), session.queue.size());
    for (size_t i = 0; i < session.queue.size(); ++i) {
        const SongRef &a = back->queue[i].song, &b = session.queue[i].song;
        QCOMPARE(a.path, b.path);
        QCOMPARE(a.id, b.id);
        QCOMPARE(a.title, b.title);
        QCOMPARE(a.singer, b.singer);
        QCOMPARE(a.length, b.length);
        QCOMPARE(back->queue[i].origin, session.queue[i].origin);
        QCOMPARE(back->queue[i].file, session.queue[i].file);
    }
    QVERIFY(back->song);
    QCOMPARE(back->song->song.id, std::string("so-1"));
    QCOMPARE(back->position, 83.25);
}

// With no file, Load gives no session and writes nothing: no session file and no set-aside copy.
void TestSessionStore::noFileNoSession() {
    QTemporaryDir dir;
    QVERIFY(!SessionStore(dir.path()).Load());
    QVERIFY(Entries(dir.path()).isEmpty());
}

// Each row must be refused: truncated JSON, binary bytes, JSON without the expected format field,
// the right format with a higher version, and an entry lacking a title.
void TestSessionStore::setsAsideDamagedFile_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("cut short") << QByteArray(
        R"({"format":"tamboro-session","version":1,"queue":[{"ti)");
    // The explicit length keeps the leading zero byte, which would otherwise end the literal: 3
    // bytes plus the 7 of "garbage" make 10.
    QTest::newRow("not JSON") << QByteArray("\x00\x01\x02garbage", 10);
    QTest::newRow("another program's") << QByteArray(R"({"tracks":[]})");
    QTest::newRow("a later version")
        << QByteArray(R"({"format":"tamboro-session","version":9,"queue":[]})");
    QTest::newRow("a song without a title")
        << QByteArray(R"({"format":"tamboro-session","version":1,"queue":[{"path":"/a"}]})");
}

void TestSessionStore::setsAsideDamagedFile() {
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const SessionStore store(dir.path());
    WriteFile(store.Location(), bytes.toStdString());
    QString setAside;
    QVERIFY(!store.Load(&setAside));
    // A refused file is renamed to the session path plus ".damaged-" and a suffix, and Load
    // reports that new path.
    QVERIFY(setAside.startsWith(store.Location() + ".damaged-"));
    QCOMPARE(ReadFile(setAside), bytes.toStdString());
    QVERIFY(!QFile::exists(store.Location()));
    // The next start finds none and keeps its own.
    QCOMPARE(store.Save({}), std::string());
    QVERIFY(store.Load());
}

void TestSessionStore::stateFolderFromEnvironment() {
    qputenv("XDG_STATE_HOME", "/st");
    // An absolute XDG_STATE_HOME is used as given, and a relative one is ignored in favour of
    // ~/.local/state. The variable stays set for the rest of the process.
    QCOMPARE(SessionStore().Location(), QString("/st/tamboro/session.json"));
    qputenv("XDG_STATE_HOME", "relative");
    QCOMPARE(SessionStore().Location(), QDir::homePath() + "/.local/state/tamboro/session.json");
}

// The position kept while a song plays leaves the session file as it was; it counts only for the
// session's own song, and a later whole session holds its own.
void TestSessionStore::positionKeptBesideTheSession() {
    QTemporaryDir dir;
    const SessionStore store(dir.path());
    const QueuedSong heard{SongRef{"7", "歌", "歌手", {}, -1, 200, {}}, "曲库", "/m/歌.flac"};
    const QueuedSong other{SongRef{{}, "other", {}, {}, -1, -1, "/m/other.ogg"}, "本地文件"};
    // The whole session holds one queued song, `heard` as its song, and position 10.
    QCOMPARE(store.Save({{other}, heard, 10}), std::string());
    const std::string whole = ReadFile(store.Location().toStdString());

    QCOMPARE(store.SavePosition(heard, 42.5), std::string());
    // The file's bytes are unchanged, yet the load below reports 42.5, so the position is kept
    // outside this file and overrides the saved one.
    QCOMPARE(ReadFile(store.Location().toStdString()), whole);
    QCOMPARE(store.Load()->position, 42.5);

    // A position for a song other than the session's is ignored, and Load falls back to the 10 in
    // the file.
    QCOMPARE(store.SavePosition(other, 99), std::string());
    QCOMPARE(store.Load()->position, 10.0);

    QCOMPARE(store.SavePosition(heard, 50), std::string());
    // A whole save after SavePosition wins: its 20 replaces the 50 saved earlier.
    QCOMPARE(store.Save({{}, heard, 20}), std::string());
    QCOMPARE(store.Load()->position, 20.0);
}

QTEST_GUILESS_MAIN(TestSessionStore)
#include "test_session_store.moc"
