// The pieces of the file name offered for a download: the extension taken from the source address
// and the clean-up of names built from catalogue text.

#include <QtTest>
#include <string>

#include "download/download_names.h"
#include "support/qtest_strings.h"

// Data-driven Qt tests for OfferedExtension and SafeFileName. Each _data slot fills a table of
// named rows through a small row lambda. The matching slot then receives one row per run through
// QFETCH and compares the function's result with the expected column.
class TestDownloadNames : public QObject {
    Q_OBJECT
  private slots:
    void offeredExtension_data() {
        QTest::addColumn<std::string>("source");
        QTest::addColumn<std::string>("extension");
        auto row = [](const char* name, std::string source, std::string extension) {
            QTest::newRow(name) << source << extension;
        };
        row("mp3", "http://media.test/m/song.mp3", "mp3");
        row("query after the extension", "http://media.test/m/song.mp3?id=7", "mp3");
        row("long extension cut to three bytes", "http://media.test/m/song.mpga", "mpg");
        row("flac offered whole", "http://media.test/m/song.flac", "flac");
        row("opus offered whole", "http://media.test/m/song.opus", "opus");
        row("mpeg offered whole", "http://media.test/m/song.mpeg", "mpeg");
        row("aiff offered whole", "http://media.test/m/song.aiff", "aiff");
        row("webm offered whole", "http://media.test/m/song.webm", "webm");
        row("known long extension in capitals", "http://media.test/m/SONG.FLAC", "FLAC");
        row("known long extension before a query", "http://media.test/m/s.flac?id=7", "flac");
        row("longer word starting like one is cut", "http://media.test/m/song.flacx", "fla");
        row("short extension kept whole", "http://media.test/m/song.rm", "rm");
        row("wma", "http://media.test/m/Y.wma", "wma");
        // The last dot may fall in the host, so ".test/m/song" yields "tes".
        row("last dot in the host name", "http://media.test/m/song", "tes");
        row("last dot in a short host", "http://a.b/song", "b/s");
        row("no dot at all", "http://localhost/song", "htt");
        row("no dot, shorter than three bytes", "ab", "ab");
        row("dot at the very end", "http://media.test/m/song.", "");
        row("empty address", "", "");
        row("only a dot", ".", "");
        // Length is counted in bytes: the three bytes kept here form one UTF-8 character, and the
        // next row keeps a split one.
        row("counted in bytes, not characters", "/s.\xE6\xAD\x8C\xE6\x9B\xB2", "\xE6\xAD\x8C");
        row("a character cut in half", "/s.a\xE6\xAD\x8C", "a\xE6\xAD");
    }
    void offeredExtension() {
        QFETCH(std::string, source);
        QFETCH(std::string, extension);
        QCOMPARE(OfferedExtension(source), extension);
    }

    // Slashes, backslashes and control bytes up to DEL become underscores. Other text, including
    // non-ASCII, stays as it is, and a name made only of dots becomes one underscore.
    void safeFileName_data() {
        QTest::addColumn<std::string>("name");
        QTest::addColumn<std::string>("safe");
        auto row = [](const char* name, std::string raw, std::string safe) {
            QTest::newRow(name) << raw << safe;
        };
        row("plain name unchanged", "Y - X.wma", "Y - X.wma");
        row("Chinese unchanged", "兰月 - 莫琪.mp3", "兰月 - 莫琪.mp3");
        row("slash", "AC/DC - Back.mp3", "AC_DC - Back.mp3");
        row("path climbing out of the folder", "../../etc/passwd - .mp3",
            ".._.._etc_passwd - .mp3");
        row("backslash", "a\\b.mp3", "a_b.mp3");
        // The explicit length of 7 keeps the embedded NUL, which a plain literal would end at.
        row("NUL", std::string("a\0b.mp3", 7), "a_b.mp3");
        // The literal is split so the hex escape stops after 1B instead of taking the following
        // "d" as a digit.
        row("tab, newline, escape and DEL",
            "a\tb\nc\x1B"
            "d\x7F.mp3",
            "a_b_c_d_.mp3");
        row("only dots", "..", "_");
        row("one dot", ".", "_");
        row("three dots", "...", "_");
        row("dots with a leading space are a name", " ..", " ..");
        row("hidden-looking name kept", ".mp3", ".mp3");
        row("empty stays empty", "", "");
    }
    void safeFileName() {
        QFETCH(std::string, name);
        QFETCH(std::string, safe);
        QCOMPARE(SafeFileName(name), safe);
    }
};

QTEST_GUILESS_MAIN(TestDownloadNames)
#include "test_download_names.moc"
