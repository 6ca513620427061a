/*
 * Checks the command line and single-instance handover three ways. ReadCommandLine is checked
 * in-process against tables of arguments and an environment value. SingleInstance is driven
 * directly over its local socket. The built program is started as a child process to check its
 * version output, the handover of files from a second start to a running one over the session bus,
 * and its ending on SIGTERM. Each started program gets its environment from ProgramEnvironment,
 * and the bus cases read the running program through its MPRIS properties and a fake notification
 * service.
 */
#include <signal.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app/command_line.h"
#include "app/mpris_service.h"
#include "app/single_instance.h"
#include "support/audio_files.h"
#include "support/files.h"
#include "support/http_fixture.h"
#include "support/notification_service.h"

namespace {

// Milliseconds, shared by the QTRY waits, waitForFinished and the blocking bus call below.
constexpr int kTimeout = 20000;

// The environment of a started program: offscreen, the tests' sound server, a catalogue nobody
// answers, and its own temporary folder, where the single-instance socket lives apart from the
// user's.
QProcessEnvironment ProgramEnvironment() {
    // Static, so the folder outlives each call and every program started by this test process
    // shares it; it is removed only when the test process ends.
    static QTemporaryDir temporary;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TMPDIR", temporary.path());
    // Each program starts without a kept session.
    static int programs = 0;
    // The pre-increment numbers the folders state1, state2, and so on, one per call, even while
    // two programs run together as in secondStartPlaysInFirst.
    env.insert("XDG_STATE_HOME", temporary.path() + "/state" + QString::number(++programs));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // A host:port value on the loopback address, the form readsArguments accepts from the
    // environment; the port is the one ClosedLoopbackPort gives.
    env.insert("TAMBORO_CATALOGUE",
               QString::fromStdString("127.0.0.1:" + std::to_string(ClosedLoopbackPort())));
    return env;
}

}  // namespace

// Each slot with a _data twin is table-driven: QtTest runs it once per newRow, and QFETCH reads
// the columns by name.
class TestCommandLine : public QObject {
    Q_OBJECT

  private slots:
    void readsArguments_data();
    void readsArguments();
    void choosesASubsonicServer_data();
    void choosesASubsonicServer();
    void libraryForThisRun_data();
    void libraryForThisRun();
    void handsOverThroughSocket();
    void socketPerLoginSession_data();
    void socketPerLoginSession();
    void printsVersion();
    void secondStartPlaysInFirst();
    void endsOnSignalWithHugeFilesGiven();
};

void TestCommandLine::readsArguments_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("environment");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("keywords");
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<bool>("error");

    // With neither option nor environment naming one, the build's catalogue host and keywords
    // address are expected, as the first row shows.
    const QString built = TAMBORO_CATALOGUE_HOST;
    const QString cwd = QDir::currentPath();
    QTest::newRow("nothing") << QStringList{} << "" << built << TAMBORO_KEYWORDS_URL
                             << QStringList{} << false;
    QTest::newRow("option") << QStringList{"--catalogue", "127.0.0.1:9000"} << ""
                            << "127.0.0.1:9000"
                            << "http://127.0.0.1:9000/mp3.htm" << QStringList{} << false;
    QTest::newRow("environment") << QStringList{} << "example.org:81"
                                 << "example.org:81"
                                 << "http://example.org:81/mp3.htm" << QStringList{} << false;
    // Both given: the option wins, so localhost:7 and its mp3.htm address are read, not the
    // environment's example.org:81.
    QTest::newRow("option before environment")
        << QStringList{"--catalogue=localhost:7"} << "example.org:81"
        << "localhost:7"
        << "http://localhost:7/mp3.htm" << QStringList{} << false;
    // A URL where host:port is expected is refused; the remaining columns are never read, as
    // readsArguments returns right after the error check.
    QTest::newRow("not host and port") << QStringList{"--catalogue", "http://x/"} << ""
                                       << ""
                                       << "" << QStringList{} << true;
    // A relative name is resolved against the current folder and turned into a file URL, spaces
    // are percent-encoded (a b becomes a%20b), and an https address passes through unchanged; the
    // order given is kept.
    QTest::newRow("files and addresses")
        << QStringList{"song.mp3", "/music/a b.flac", "https://example.org/x.mp3"} << "" << built
        << TAMBORO_KEYWORDS_URL
        << QStringList{QUrl::fromLocalFile(cwd + "/song.mp3").toString(QUrl::FullyEncoded),
                       "file:///music/a%20b.flac", "https://example.org/x.mp3"}
        << false;
    // An ftp address is refused, with the other columns unused.
    QTest::newRow("other scheme") << QStringList{"ftp://example.org/x.mp3"} << ""
                                  << ""
                                  << "" << QStringList{} << true;
}

void TestCommandLine::readsArguments() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, environment);
    QFETCH(QString, host);
    QFETCH(QString, keywords);
    QFETCH(QStringList, addresses);
    QFETCH(bool, error);

    // The program name is put first as argv[0]; the second argument plays the part of the
    // environment's catalogue value.
    const CommandLine line = ReadCommandLine(QStringList{"tamboro"} + arguments, environment);
    // An error means a non-empty error text; on error the parsed fields are not compared.
    QCOMPARE(!line.error.isEmpty(), error);
    if (error) return;
    QCOMPARE(QString::fromStdString(line.endpoints.host), host);
    QCOMPARE(QString::fromStdString(line.endpoints.keywordsUrl), keywords);
    QCOMPARE(line.addresses, addresses);
}

void TestCommandLine::choosesASubsonicServer_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("environment");
    QTest::addColumn<QString>("address");  // empty: refused
    QTest::addColumn<QString>("user");
    QTest::newRow("option") << QStringList{"--catalogue",
                                           "subsonic+https://me@music.example:4533/s"}
                            << ""
                            << "https://music.example:4533/s"
                            << "me";
    QTest::newRow("environment") << QStringList{} << "subsonic+http://me@127.0.0.1:4040"
                                 << "http://127.0.0.1:4040"
                                 << "me";
    // A password inside the address is refused, as is an address without a user in the next row;
    // an empty address column marks both.
    QTest::newRow("password given") << QStringList{"--catalogue=subsonic+http://me:hunter2@h"} << ""
                                    << ""
                                    << "";
    QTest::newRow("no user") << QStringList{} << "subsonic+http://h:1"
                             << ""
                             << "";
}

void TestCommandLine::choosesASubsonicServer() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, environment);
    QFETCH(QString, address);
    QFETCH(QString, user);
    const CommandLine line = ReadCommandLine(QStringList{"tamboro"} + arguments, environment);
    // An error text exactly when the row expects refusal.
    QCOMPARE(line.error.isEmpty(), !address.isEmpty());
    // The text is not repeated: it may hold a password.
    QVERIFY(!line.error.contains("hunter2"));
    if (address.isEmpty()) return;
    // An accepted server row always yields a subsonic value, compared field by field below.
    QVERIFY(line.subsonic.has_value());
    QCOMPARE(QString::fromStdString(line.subsonic->address), address);
    QCOMPARE(QString::fromStdString(line.subsonic->user), user);
    // The catalogue service's address stays the build's.
    QCOMPARE(QString::fromStdString(line.endpoints.host), QString(TAMBORO_CATALOGUE_HOST));
}

// --library names the folder for this run: it wins over the environment's catalogue, and
// together with --catalogue the two are refused.
void TestCommandLine::libraryForThisRun_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("environment");
    // False in every accepted row: --library does not count as choosing a catalogue, even when the
    // environment names one.
    QTest::addColumn<bool>("catalogueChosen");
    QTest::addColumn<bool>("error");
    QTest::newRow("alone") << QStringList{"--library", "/音乐"} << "" << false << false;
    QTest::newRow("over the environment")
        << QStringList{"--library=/音乐"} << "example.org:81" << false << false;
    QTest::newRow("over a server in the environment")
        << QStringList{"--library", "/音乐"} << "subsonic+https://me@music.example" << false
        << false;
    // The two options together are an error, whichever the environment holds.
    QTest::newRow("with --catalogue")
        << QStringList{"--library", "/音乐", "--catalogue", "127.0.0.1:9000"} << "" << false
        << true;
}

void TestCommandLine::libraryForThisRun() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, environment);
    QFETCH(bool, catalogueChosen);
    QFETCH(bool, error);
    const CommandLine line = ReadCommandLine(QStringList{"tamboro"} + arguments, environment);
    QCOMPARE(!line.error.isEmpty(), error);
    if (error) return;
    // Both spellings, separate and with =, give the same folder, its non-ASCII name kept as given.
    QCOMPARE(line.library, QString("/音乐"));
    QCOMPARE(line.catalogueChosen, catalogueChosen);
    // A server named in the environment is dropped for this run, and the catalogue host stays the
    // build's.
    QVERIFY(!line.subsonic);
    QCOMPARE(QString::fromStdString(line.endpoints.host), QString(TAMBORO_CATALOGUE_HOST));
}

// Without the bus name the later start reaches the running one through the local socket.
void TestCommandLine::handsOverThroughSocket() {
    // The process id keeps this socket name apart from other test runs going on at the same time.
    const QString name = QString("tamboro-test-%1").arg(QCoreApplication::applicationPid());
    SingleInstance later(name);
    // HandOver reports false when nothing listens on the name.
    QVERIFY(!later.HandOver({"file:///a.mp3"}));  // nobody runs yet

    SingleInstance running(name);
    // Listen must succeed before a later HandOver can reach this instance.
    QVERIFY(running.Listen());
    // Records each handedOver emission; its first argument is the list of addresses.
    QSignalSpy handed(&running, &SingleInstance::handedOver);
    QVERIFY(later.HandOver({"file:///a.mp3", "http://example.org/b.mp3"}));
    // The running side emits from its event loop after reading the socket, so the count is waited
    // for rather than read at once.
    QTRY_COMPARE_WITH_TIMEOUT(handed.count(), 1, kTimeout);
    QCOMPARE(handed[0][0].toStringList(),
             (QStringList{"file:///a.mp3", "http://example.org/b.mp3"}));
    // An empty list is still handed over and signalled, so a start with no files also reaches the
    // running one.
    QVERIFY(later.HandOver({}));
    QTRY_COMPARE_WITH_TIMEOUT(handed.count(), 2, kTimeout);
    QCOMPARE(handed[1][0].toStringList(), QStringList{});
}

// Each login session has its own runtime folder, and the socket lies there: a later start in
// another session does not reach the running one. Without a runtime folder, the temporary
// folder holds it.
void TestCommandLine::socketPerLoginSession_data() {
    QTest::addColumn<QString>("running");  // the runtime folder of each; empty: none
    QTest::addColumn<QString>("later");
    QTest::addColumn<bool>("reached");
    QTest::newRow("same session") << "a"
                                  << "a" << true;
    QTest::newRow("another session") << "a"
                                     << "b" << false;
    QTest::newRow("no runtime folder") << ""
                                       << "" << true;
    QTest::newRow("a session and none") << "a"
                                        << "" << false;
}

void TestCommandLine::socketPerLoginSession() {
    QFETCH(QString, running);
    QFETCH(QString, later);
    QFETCH(bool, reached);
    QTemporaryDir dir;
    // Fresh folders per row: a and b stand for two sessions' runtime folders, tmp for the
    // temporary folder.
    for (const char* folder : {"a", "b", "tmp"}) QVERIFY(QDir(dir.path()).mkdir(folder));
    // Saved so the environment is restored before the comparison; QCOMPARE returns on failure and
    // would otherwise leave the variables changed for later tests.
    const QByteArray oldTmp = qgetenv("TMPDIR"), oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", dir.filePath("tmp").toUtf8());
    const auto inSession = [&dir](const QString& runtime) {
        if (runtime.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", dir.filePath(runtime).toUtf8());
    };
    // The environment is switched between the listening side and the handing side, so each
    // resolves its own socket folder as two sessions would.
    inSession(running);
    SingleInstance first;
    QVERIFY(first.Listen());
    inSession(later);
    // A temporary instance hands over an empty list; only whether it reached the listener matters.
    const bool handedOver = SingleInstance().HandOver({});
    qputenv("TMPDIR", oldTmp);
    qputenv("XDG_RUNTIME_DIR", oldRuntime);
    QCOMPARE(handedOver, reached);
}

void TestCommandLine::printsVersion() {
    QProcess program;
    program.setProcessEnvironment(ProgramEnvironment());
    program.start(TAMBORO_BINARY, {"--version"});
    QVERIFY(program.waitForFinished(kTimeout));
    QCOMPARE(program.exitCode(), 0);
    // Trimmed of its line end, the output must be exactly the program name, a space and the
    // build's version.
    QCOMPARE(program.readAllStandardOutput().trimmed(), QByteArray("tamboro " TAMBORO_VERSION));
}

// The first program holds the bus name; a second start with two files hands them over and ends;
// the first program plays the first file and lists the second after it, as the next song. The
// second's name is not UTF-8 (Latin-1 "café"): it is found under its own bytes. Two missing
// files given with them are named in one notice.
void TestCommandLine::secondStartPlaysInFirst() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Fails at once with a hint instead of timing out later on bus calls.
    QVERIFY2(bus.isConnected(), "no session bus: run through scripts/test.sh");
    NotificationService notices;
    // Receives the notices the program sends, so they can be counted and their bodies read.
    QVERIFY(notices.Register());
    QTemporaryDir dir;
    const QString song = dir.filePath("song.wav");
    // A 30-second sine, so playback is still going when the checks below run.
    WriteFile(song.toStdString(), MakeSineWav(30.0));
    // Built from bytes: the folder's encoded name plus a file name holding a byte that is not
    // valid UTF-8, so the file is created under exactly those bytes.
    const QByteArray next = QFile::encodeName(dir.path()) + "/caf\xe9.wav";
    WriteFile(std::filesystem::path(next.toStdString()), MakeSineWav(30.0));

    QProcess first;
    first.setProcessEnvironment(ProgramEnvironment());
    first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Given no files: this instance only takes the bus name, and the wait below uses that name as
    // the sign it is ready.
    first.start(TAMBORO_BINARY, {});
    QTRY_VERIFY_WITH_TIMEOUT(bus.interface()->isServiceRegistered(MprisService::kServiceName),
                             kTimeout);

    // The shell passes the name's bytes; QProcess would pass its arguments as text.
    QProcess second;
    second.setProcessEnvironment(ProgramEnvironment());
    // $0 is the binary and $1 the song path; printf turns the octal escape in $2 into the raw
    // byte, and the two missing names follow as relative paths.
    second.start("sh", {"-c", "exec \"$0\" \"$1\" \"$(printf \"$2\")\" gone1.mp3 gone2.mp3",
                        TAMBORO_BINARY, song, dir.path() + "/caf\\351.wav"});
    // The second start must end on its own, with status 0, once it has handed its files over.
    QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, kTimeout);
    QCOMPARE(second.exitCode(), 0);

    // Reads one property of the player interface through org.freedesktop.DBus.Properties.Get,
    // unwrapping the QDBusVariant in the reply.
    auto get = [&bus](const QString& name) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(MprisService::kServiceName, MprisService::kObjectPath,
                                           "org.freedesktop.DBus.Properties", "Get");
        call << "org.mpris.MediaPlayer2.Player" << name;
        return bus.call(call).arguments().value(0).value<QDBusVariant>().variant();
    };
    // The current track's address, from the xesam:url entry of Metadata.
    const auto playing = [&get] {
        return qdbus_cast<QVariantMap>(get("Metadata")).value("xesam:url").toString();
    };
    const auto call = [&bus](const QString& interface, const QString& method) {
        bus.call(QDBusMessage::createMethodCall(MprisService::kServiceName,
                                                MprisService::kObjectPath, interface, method));
    };
    QTRY_COMPARE_WITH_TIMEOUT(get("PlaybackStatus").toString(), QString("Playing"), kTimeout);
    // The first file given is the one playing, not the second.
    QCOMPARE(playing(), QUrl::fromLocalFile(song).toString());
    // One notice covers both missing files: its body counts them and names each with its reason.
    QVERIFY(notices.toldExactly("未添加", 1));
    const QString body = notices.lastBody("未添加");
    QVERIFY2(body.contains("2 个") && body.contains("/gone1.mp3:文件不存在") &&
                 body.contains("/gone2.mp3:文件不存在"),
             qPrintable(body));
    // Next moves to the second file, which was queued after the first.
    call("org.mpris.MediaPlayer2.Player", "Next");
    // The title shows the invalid byte as U+FFFD, while the file itself was still found and
    // played.
    QTRY_COMPARE_WITH_TIMEOUT(qdbus_cast<QVariantMap>(get("Metadata")).value("xesam:title"),
                              QVariant(QString("caf\uFFFD")), kTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(get("PlaybackStatus").toString(), QString("Playing"), kTimeout);
    // The non-UTF-8 name did not fail to play: no notice of that kind was sent.
    QCOMPARE(notices.count("无法播放"), 0);

    // Quit through the bus must end the first program normally with status 0.
    call("org.mpris.MediaPlayer2", "Quit");
    QVERIFY(first.waitForFinished(kTimeout));
    QCOMPARE(first.exitStatus(), QProcess::NormalExit);
    QCOMPARE(first.exitCode(), 0);
    // QTemporaryDir would not find it under its name.
    std::filesystem::remove(next.toStdString());
}

// Files named as songs that are 4 GB of nothing, one of them behind a tag header: the program
// neither reads them to their end nor stops answering, and a SIGTERM ends it.
void TestCommandLine::endsOnSignalWithHugeFilesGiven() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    QVERIFY2(bus.isConnected(), "no session bus: run through scripts/test.sh");
    QTemporaryDir dir;
    QStringList files;
    // Two files: one starting empty, one starting with a 10-byte ID3 header from the literal.
    for (const QByteArray& head : {QByteArray(), QByteArray("ID3\x03\0\0\0\0\0\0", 10)}) {
        // files.size() numbers them huge0.mp3 and huge1.mp3.
        QFile file(dir.filePath(QString("huge%1.mp3").arg(files.size())));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(head) == head.size());
        // 4 << 30 bytes, which is 4 GiB; the extended part reads as zero bytes.
        QVERIFY(file.resize(qint64(4) << 30));
        files << file.fileName();
    }
    QProcess program;
    program.setProcessEnvironment(ProgramEnvironment());
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(TAMBORO_BINARY, files);
    QTRY_VERIFY_WITH_TIMEOUT(bus.interface()->isServiceRegistered(MprisService::kServiceName),
                             kTimeout);
    // The files are given once the name is held; the program still answers the bus after.
    QDBusMessage call =
        QDBusMessage::createMethodCall(MprisService::kServiceName, MprisService::kObjectPath,
                                       "org.freedesktop.DBus.Properties", "Get");
    call << "org.mpris.MediaPlayer2.Player"
         << "PlaybackStatus";
    // A blocking call with its own timeout: getting a reply rather than an error shows the program
    // still runs its event loop with the huge files given.
    QCOMPARE(bus.call(call, QDBus::Block, kTimeout).type(), QDBusMessage::ReplyMessage);

    // The signal is sent directly; the program must then end normally with status 0 rather than
    // being killed by it.
    QCOMPARE(kill(pid_t(program.processId()), SIGTERM), 0);
    QVERIFY(program.waitForFinished(kTimeout));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

QTEST_MAIN(TestCommandLine)
#include "test_command_line.moc"
