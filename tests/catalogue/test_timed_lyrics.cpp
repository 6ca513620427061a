// The one reader of timed lyrics (LRC), whatever source the text came from: hostile stamps read
// as text, caps on lines, offsets, header lines, CRLF, several stamps on a line.
#include <QtTest>
#include <cmath>
#include <limits>
#include <string>

#include "catalogue/timed_lyrics.h"
#include "support/qtest_strings.h"

namespace {

// Each line as "seconds|text".
QStringList Shown(const TimedLyrics& lyrics) {
    // Shown prints each start with three decimals, so a row catches an error of a single
    // millisecond; a line starting at 62.25 s with text "e" prints as "62.250|e".
    QStringList out;
    for (const TimedLine& line : lyrics.lines)
        out << QString("%1|%2").arg(line.start, 0, 'f', 3).arg(QString::fromStdString(line.text));
    return out;
}

// Repeat builds the long inputs for the caps; Repeat("x\n", 3) gives "x\nx\nx\n".
std::string Repeat(const std::string& piece, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

}  // namespace

class TestTimedLyrics : public QObject {
    Q_OBJECT
  private slots:
    void reads_data();
    void reads();
    void stamps_data();
    void stamps();
};

// Each row gives the raw text, whether the reader should mark it as timed, and the lines as Shown
// prints them, in the order the reader must return them.
void TestTimedLyrics::reads_data() {
    QTest::addColumn<std::string>("text");
    QTest::addColumn<bool>("timed");
    QTest::addColumn<QStringList>("lines");
    // Empty or blank-only text gives no lines and is not timed. Untimed lines all start at zero,
    // and the untimed row expects leading and trailing blank lines dropped but an inside blank
    // kept.
    QTest::newRow("empty") << std::string() << false << QStringList{};
    QTest::newRow("blank lines only") << std::string("\n\r\n\n") << false << QStringList{};
    QTest::newRow("untimed keeps verse breaks")
        << std::string("\n一群嗜血的蚂蚁\n\n被腐肉所吸引\n\n") << false
        << QStringList{"0.000|一群嗜血的蚂蚁", "0.000|", "0.000|被腐肉所吸引"};
    // A fraction of one, two or three digits reads as tenths, hundredths or thousandths, and a
    // third colon field reads like a fraction: "[1:02:25]" is 1 min + 2 s + 0.25 = 62.250. Lines
    // come back sorted by start, with ties (b, c, d at 5.5) in input order.
    QTest::newRow("stamp forms") << std::string(
                                        "[00:05]a\n[0:05.5]b\n[00:05.50]c\n"
                                        "[00:05.500]d\n[1:02:25]e\n[00:05.007]f")
                                 << true << QStringList{"5.000|a", "5.007|f", "5.500|b",
                                                        "5.500|c", "5.500|d", "62.250|e"};
    QTest::newRow("CRLF") << std::string("[00:01.00]a\r\n[00:02.00]b\r\n") << true
                          << QStringList{"1.000|a", "2.000|b"};
    // Each stamp gives its own copy of the line's text, so "chorus" appears both at 1 s and at 10
    // s.
    QTest::newRow("several stamps on one line")
        << std::string("[00:10.00][00:01.00]chorus\n[00:05.00]verse") << true
        << QStringList{"1.000|chorus", "5.000|verse", "10.000|chorus"};
    // In timed text, an unstamped line takes the start of the line before it ("b" at 3 s), and an
    // unstamped blank line is dropped.
    QTest::newRow("unstamped line follows the line before")
        << std::string("[00:03.00]a\nb\n\n[00:01.00]c") << true
        << QStringList{"1.000|c", "3.000|a", "3.000|b"};
    QTest::newRow("stamped blank line kept")
        << std::string("[00:01.00]a\n[00:02.00]\n") << true << QStringList{"1.000|a", "2.000|"};
    // Header tags, in either case and with spaces in the value, are taken out of the shown lines;
    // the stamped line still makes the text timed.
    QTest::newRow("headers read, not shown")
        << std::string(
               "[ti:晴天]\n[ar:周杰伦]\n[al:叶惠美]\n[by:Lrc]\n[AU:x]\n[length: 04:29]\n"
               "[00:01.00]故事的小黄花")
        << true << QStringList{"1.000|故事的小黄花"};
    QTest::newRow("not a header") << std::string("[Chorus:]\n[00:01.00]a") << true
                                  << QStringList{"0.000|[Chorus:]", "1.000|a"};
    // The offset is in milliseconds, and a positive one moves starts earlier. Starts clamp at
    // zero: 0.20 − 0.5 gives 0.000. A negative offset applies even when it comes after the lines
    // and has spaces around it: 1.00 + 0.25 = 1.250.
    QTest::newRow("positive offset shows sooner")
        << std::string("[offset:+500]\n[00:01.00]a\n[00:00.20]b") << true
        << QStringList{"0.000|b", "0.500|a"};
    QTest::newRow("negative offset, after the lines")
        << std::string("[00:01.00]a\n[offset: -250 ]") << true << QStringList{"1.250|a"};
    // An offset out of range, or one followed by other characters, is ignored rather than failing
    // the read.
    QTest::newRow("offset out of range left out")
        << std::string("[offset:99999999]\n[offset:5x]\n[00:01.00]a") << true
        << QStringList{"1.000|a"};
    // A UTF-8 byte order mark before the first stamp must not turn that stamp into text.
    QTest::newRow("byte order mark")
        << std::string("\xEF\xBB\xBF[00:01.00]a") << true << QStringList{"1.000|a"};
    // Minutes too big for any integer, or for int, leave the stamp as text, and with no valid
    // stamp the result is untimed. The most the reader takes is 99999:59.99, which is 5999999.99
    // s.
    QTest::newRow("minutes beyond any number") << std::string("[99999999999:00.00]x") << false
                                               << QStringList{"0.000|[99999999999:00.00]x"};
    QTest::newRow("minutes beyond int")
        << std::string("[40000000:00]y") << false << QStringList{"0.000|[40000000:00]y"};
    QTest::newRow("most minutes") << std::string("[99999:59.99]end") << true
                                  << QStringList{"5999999.990|end"};
    // Each of these breaks one rule: seconds above 59, four fraction digits, an empty fraction,
    // negative minutes, no closing bracket, no minutes, a space inside, or a full-width digit.
    QTest::newRow("malformed stamps are text")
        << std::string(
               "[00:61.00]a\n[00:05.1234]b\n[00:05.]c\n[-1:00]d\n[00:05\n[:05]e\n"
               "[00:5.00 ]f\n[00:１0]g")
        << false << QStringList{"0.000|[00:61.00]a", "0.000|[00:05.1234]b", "0.000|[00:05.]c",
                                "0.000|[-1:00]d",    "0.000|[00:05",        "0.000|[:05]e",
                                "0.000|[00:5.00 ]f", "0.000|[00:１0]g"};
    // A stamp that cannot be read is kept as text among timed lines, and it takes the previous
    // line's start.
    QTest::newRow("a hostile stamp among good ones")
        << std::string("[00:01.00]a\n[99999999999:00.00]x") << true
        << QStringList{"1.000|a", "1.000|[99999999999:00.00]x"};
    // Lines are cut to 1000 bytes. With three-byte characters, 1000 / 3 leaves 333 whole
    // characters (999 bytes), so no character is split.
    QTest::newRow("long timed line cut") << "[00:01.00]" + std::string(30000, 'a') << true
                                         << QStringList{"1.000|" + QString(1000, 'a')};
    QTest::newRow("long line cut before a whole character")
        << "[00:01.00]" + Repeat("歌", 400) << true
        << QStringList{"1.000|" + QString::fromStdString(Repeat("歌", 333))};
    QStringList many;
    for (size_t i = 0; i < kMaxLyricsLines; ++i) many << "0.000|x";
    // Lines past kMaxLyricsLines are dropped, not merged into the last kept line.
    QTest::newRow("lines after the cap left out")
        << Repeat("x\n", kMaxLyricsLines + 10) << false << many;
    // Text past kMaxLyricsBytes is never read. The single line of spaces is cut to
    // kMaxLyricsLineBytes, and the late stamped line is not reached, so the result stays untimed.
    QTest::newRow("text after the cap left unread")
        << std::string(kMaxLyricsBytes, ' ') + "\n[00:01.00]late" << false
        << QStringList{"0.000|" + QString(static_cast<qsizetype>(kMaxLyricsLineBytes), ' ')};
}

void TestTimedLyrics::reads() {
    QFETCH(std::string, text);
    QFETCH(bool, timed);
    QFETCH(QStringList, lines);
    const TimedLyrics lyrics = ReadTimedLyrics(text);
    QCOMPARE(lyrics.timed, timed);
    QCOMPARE(Shown(lyrics), lines);
}

// A start from a server becomes a stamp that reads back as that start, to the hundredth; a
// start no stamp can hold gives none.
void TestTimedLyrics::stamps_data() {
    QTest::addColumn<double>("ms");
    QTest::addColumn<std::string>("stamp");
    // Hundredths are truncated, not rounded: 61009 ms is 61.009 s, which gives "[01:01.00]".
    // 3723450 ms is 62 min 3.45 s. Anything past 99999:59.99, negative, infinite or NaN gives no
    // stamp.
    QTest::newRow("zero") << 0.0 << std::string("[00:00.00]");
    QTest::newRow("hundredths") << 12500.0 << std::string("[00:12.50]");
    QTest::newRow("below a hundredth dropped") << 61009.0 << std::string("[01:01.00]");
    QTest::newRow("an hour") << 3723450.0 << std::string("[62:03.45]");
    QTest::newRow("most") << 5999999999.0 << std::string("[99999:59.99]");
    QTest::newRow("beyond") << 6000000000.0 << std::string();
    QTest::newRow("1e17") << 1e17 << std::string();
    QTest::newRow("negative") << -1.0 << std::string();
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << std::string();
    QTest::newRow("not a number") << std::nan("") << std::string();
}

void TestTimedLyrics::stamps() {
    QFETCH(double, ms);
    QFETCH(std::string, stamp);
    // value_or("") turns "no stamp" into the empty string that the rows use for it.
    QCOMPARE(LyricsStamp(ms).value_or(""), stamp);
    if (stamp.empty()) return;
    // Each stamp that is made is read back, and its start must be within 10 ms of the input, the
    // most that truncating to hundredths loses: 61009 reads back as 61000.
    const TimedLyrics lyrics = ReadTimedLyrics(stamp + "x");
    QVERIFY(lyrics.timed);
    QCOMPARE(lyrics.lines.size(), size_t(1));
    QVERIFY(std::abs(lyrics.lines[0].start * 1000 - ms) < 10);
}

QTEST_APPLESS_MAIN(TestTimedLyrics)
#include "test_timed_lyrics.moc"
