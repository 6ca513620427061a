// The byte-level text operations responses are parsed with, and the request addresses.

#include <QtTest>
#include <random>
#include <string>
#include <vector>

#include "catalogue/requests.h"
#include "catalogue/text.h"
#include "support/qtest_strings.h"

using Pieces = std::vector<std::string>;
// Registering Pieces lets it serve as a data column for QTest::addColumn and QFETCH.
Q_DECLARE_METATYPE(Pieces)

// Failure messages show byte texts with non-printable bytes escaped.
namespace QTest {
// With this specialization, a failing QCOMPARE of two Pieces prints each piece through the
// std::string overload, separated by spaces inside brackets.
template <>
inline char* toString(const Pieces& pieces) {
    QByteArray out = "[";
    for (const std::string& piece : pieces) {
        // Each toString result is a new[] buffer owned by the caller, so it is freed with delete[]
        // once it has been appended.
        char* one = toString(piece);
        out += one;
        out += ' ';
        delete[] one;
    }
    // qstrdup returns a new[] copy, which QTest frees after printing.
    return qstrdup(out + "]");
}
}  // namespace QTest

namespace {
// Taking an explicit size keeps embedded NUL bytes. Bytes("a\0\xff$$\0", 6) holds all six bytes,
// while a plain C-string construction would stop after "a".
std::string Bytes(const char* data, size_t size) {
    return std::string(data, size);
}
}  // namespace

class CatalogueTextTest : public QObject {
    Q_OBJECT
  private slots:
    // SplitText cuts at each exact occurrence, scanning left to right. n delimiters give n+1
    // pieces, except that empty text gives none at all.
    void splitText_data() {
        QTest::addColumn<std::string>("text");
        QTest::addColumn<std::string>("delimiter");
        QTest::addColumn<Pieces>("pieces");
        QTest::newRow("delimiter at the end gives an empty last piece")
            << std::string("a$$b$$") << std::string("$$") << Pieces{"a", "b", ""};
        QTest::newRow("empty text gives no pieces")
            << std::string() << std::string("$$") << Pieces{};
        QTest::newRow("no delimiter: the whole text")
            << std::string("ab") << std::string("$$") << Pieces{"ab"};
        QTest::newRow("delimiter alone")
            << std::string("$$") << std::string("$$") << Pieces{"", ""};
        // In "a$$$b" the first "$$" found is at 1, and the scan resumes after it at 3, which
        // leaves "$b" as the second piece.
        QTest::newRow("occurrences do not overlap")
            << std::string("a$$$b") << std::string("$$") << Pieces{"a", "$b"};
        QTest::newRow("empty piece between two delimiters")
            << std::string("a$$$$b") << std::string("$$") << Pieces{"a", "", "b"};
        // The text before the first "<name>" becomes the first piece, so the entries of a list
        // response start at the second piece.
        QTest::newRow("list response at <name>")
            << std::string("head<name>A</name><name>B") << std::string("<name>")
            << Pieces{"head", "A</name>", "B"};
        QTest::newRow("cutting is case-exact")
            << std::string("head<NAME>A") << std::string("<name>") << Pieces{"head<NAME>A"};
        QTest::newRow("NUL and high bytes are ordinary bytes")
            << Bytes("a\0\xff$$\0", 6) << std::string("$$")
            << Pieces{Bytes("a\0\xff", 3), Bytes("\0", 1)};
        // The same split serves the lyrics directory, where the parts of id / 100 are cut at '.'.
        QTest::newRow("id / 100 at '.'")
            << std::string("3.45") << std::string(".") << Pieces{"3", "45"};
    }
    void splitText() {
        QFETCH(std::string, text);
        QFETCH(std::string, delimiter);
        QFETCH(Pieces, pieces);
        QCOMPARE(SplitText(text, delimiter), pieces);
    }

    // TextBetween finds both markers with ASCII case folding and returns the content between them
    // byte for byte. It returns empty when either marker is missing.
    void textBetween_data() {
        QTest::addColumn<std::string>("text");
        QTest::addColumn<std::string>("start");
        QTest::addColumn<std::string>("end");
        QTest::addColumn<std::string>("between");
        const std::string name = "<name>", endName = "</name>", x = "<x>", endX = "</x>";
        QTest::newRow("markers in any case, content unchanged")
            << std::string("ab<Name>Qi$$Lu</NAME>zz") << name << endName << std::string("Qi$$Lu");
        QTest::newRow("first occurrence only")
            << std::string("<x>1</x><x>2</x>") << x << endX << std::string("1");
        QTest::newRow("no end marker") << std::string("<x>1") << x << endX << std::string();
        QTest::newRow("no markers") << std::string("no markers") << x << endX << std::string();
        QTest::newRow("nothing between") << std::string("<x></x>") << x << endX << std::string();
        QTest::newRow("end marker only before the start")
            << std::string("</x>a<x>b") << x << endX << std::string();
        // The search for "</x>" starts where "<x>" ends, so the "</x>" at 0 is skipped and "b" is
        // found.
        QTest::newRow("end searched after the start marker")
            << std::string("</x>a<x>b</x>") << x << endX << std::string("b");
        // "<a" ends at 2, and "ab>" occurs only at 1, before that point, so no end marker follows
        // the start and the result is empty.
        QTest::newRow("end may not overlap the start marker")
            << std::string("<ab>") << std::string("<a") << std::string("ab>") << std::string();
        QTest::newRow("capital markers, mixed-case content")
            << std::string("<ENCODE>/M/Qx9k.WMA</ENCODE>") << std::string("<encode>")
            << std::string("</encode>") << std::string("/M/Qx9k.WMA");
        // Only A-Z fold: '[' and '{' (and '@' and '`') differ by the same bit as A and a.
        QTest::newRow("'[' is not '{'")
            << std::string("{a}[b]") << std::string("[") << std::string("]") << std::string("b");
        // '@' and '`' differ by 32 just as 'A' and 'a' do. Because only A–Z fold, the backquotes
        // do not match and "b" comes from between the two '@'.
        QTest::newRow("'@' is not '`'")
            << std::string("`a`@b@") << std::string("@") << std::string("@") << std::string("b");
        // In UTF-8, É is C3 89 and é is C3 A9, and neither byte lies in A–Z, so the markers do not
        // match.
        QTest::newRow("non-Latin capitals are not folded")
            << std::string("<É>a</É>") << std::string("<é>") << std::string("</é>")
            << std::string();
        QTest::newRow("Chinese content")
            << std::string("<name>兰月</name>") << name << endName << std::string("兰月");
        QTest::newRow("NUL bytes inside")
            << Bytes("<x>a\0b</x>", 10) << x << endX << Bytes("a\0b", 3);
        // The start marker ends at the last byte, which leaves no room for an end marker.
        QTest::newRow("start marker at the very end")
            << std::string("abc<x>") << x << endX << std::string();
    }
    void textBetween() {
        QFETCH(std::string, text);
        QFETCH(std::string, start);
        QFETCH(std::string, end);
        QFETCH(std::string, between);
        QCOMPARE(TextBetween(text, start, end), between);
    }

    // FindFolded returns the offset of the first match with A–Z folded, or npos when there is
    // none.
    void findFolded_data() {
        QTest::addColumn<std::string>("haystack");
        QTest::addColumn<std::string>("needle");
        QTest::addColumn<qsizetype>("position");
        // npos is converted to the signed column type, and the slot converts the result the same
        // way, so the two compare equal.
        const auto none = static_cast<qsizetype>(std::string::npos);
        QTest::newRow("capital needle") << std::string("abc") << std::string("B") << qsizetype(1);
        QTest::newRow("capital text") << std::string("ABC") << std::string("c") << qsizetype(2);
        // The candidate at 0 fails on its third byte ('a' against 'b'). The search must resume at
        // 1 rather than skip past, which gives 1.
        QTest::newRow("partial match first")
            << std::string("aaab") << std::string("AAB") << qsizetype(1);
        QTest::newRow("at the start")
            << std::string("<NAME>x") << std::string("<name>") << qsizetype(0);
        QTest::newRow("at the very end")
            << std::string("xx</NAME>") << std::string("</name>") << qsizetype(2);
        // The 'a' at 0 fails on 'X', so the match comes from the upper-case 'A' at 3.
        QTest::newRow("candidates of both cases interleave")
            << std::string("aXbAb") << std::string("ab") << qsizetype(3);
        QTest::newRow("many upper-case candidates first")
            << std::string("AAAAab") << std::string("ab") << qsizetype(4);
        QTest::newRow("capital first byte in the needle")
            << std::string("xxaB") << std::string("Ab") << qsizetype(2);
        // The 'a' at 3 has no byte after it, so it cannot start a two-byte match.
        QTest::newRow("candidate too near the end")
            << std::string("xxxa") << std::string("ab") << none;
        QTest::newRow("needle longer") << std::string("ab") << std::string("abc") << none;
        QTest::newRow("empty text") << std::string() << std::string("a") << none;
        QTest::newRow("'[' vs '{'") << std::string("x{") << std::string("[") << none;
        // Bytes above 0x7F are compared exactly: C3 89 is not C3 A9, so the match is at 2.
        QTest::newRow("high bytes exact")
            << std::string("\xc3\x89\xc3\xa9") << std::string("\xc3\xa9") << qsizetype(2);
    }
    void findFolded() {
        QFETCH(std::string, haystack);
        QFETCH(std::string, needle);
        QFETCH(qsizetype, position);
        QCOMPARE(static_cast<qsizetype>(FindFolded(haystack, needle)), position);
    }

    // The skipping search against a plain one, on short texts over an alphabet of near misses
    // (both cases, '[' and '{'), where skip tables go wrong.
    void findFoldedAgreesWithAPlainSearch() {
        // This folds A–Z by adding 32 and nothing else, so std::string::find on folded copies
        // gives the expected answer.
        const auto fold = [](std::string s) {
            for (char& c : s)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
            return s;
        };
        const std::string alphabet = "aAbB[{<>";
        // A fixed seed makes every run try the same 20000 pairs, so a failure can be repeated.
        std::mt19937 engine(7);
        const auto word = [&](int maxLength) {
            // Lengths run from 0 to maxLength inclusive, so empty needles occur. std::string::find
            // then returns 0, and FindFolded must return 0 as well.
            std::string s(std::uniform_int_distribution<int>(0, maxLength)(engine), ' ');
            for (char& c : s) c = alphabet[engine() % alphabet.size()];
            return s;
        };
        for (int round = 0; round < 20000; ++round) {
            const std::string haystack = word(24), needle = word(5);
            const size_t expected = fold(haystack).find(fold(needle));
            // The failure message names the haystack and needle that disagreed.
            QVERIFY2(FindFolded(haystack, needle) == expected,
                     qPrintable(QString::fromStdString(haystack + " / " + needle)));
        }
    }

    void replaceAll_data() {
        QTest::addColumn<std::string>("text");
        QTest::addColumn<std::string>("from");
        QTest::addColumn<std::string>("to");
        QTest::addColumn<std::string>("result");
        QTest::newRow("song query to a file name")
            << std::string("Lan Yue$$Mo Qi") << std::string("$$") << std::string(" - ")
            << std::string("Lan Yue - Mo Qi");
        QTest::newRow("left to right, no overlap")
            << std::string("a$$$b") << std::string("$$") << std::string("-") << std::string("a-$b");
        // The replacement is not searched again, so each 'a' becomes "aa" once and the result is
        // "aaaa" rather than an endless loop.
        QTest::newRow("replacement not searched again")
            << std::string("aa") << std::string("a") << std::string("aa") << std::string("aaaa");
        QTest::newRow("empty text")
            << std::string() << std::string("$$") << std::string("-") << std::string();
        // An empty pattern leaves the text as it is instead of inserting at every position.
        QTest::newRow("empty pattern leaves the text")
            << std::string("abc") << std::string() << std::string("x") << std::string("abc");
        QTest::newRow("case-exact")
            << std::string("A$$a") << std::string("a") << std::string("b") << std::string("A$$b");
    }
    void replaceAll() {
        QFETCH(std::string, text);
        QFETCH(std::string, from);
        QFETCH(std::string, to);
        QFETCH(std::string, result);
        QCOMPARE(ReplaceAll(text, from, to), result);
    }

    // Arguments go in exactly as given: no escaping, no trimming.
    void requestBuilders_data() {
        // The addresses are built inside the data function, and the test slot only compares them.
        QTest::addColumn<std::string>("address");
        QTest::addColumn<std::string>("expected");
        const std::string h = "HOST";
        QTest::newRow("chart list")
            << ChartListUrl(h, "103") << std::string("http://HOST/x?op=22&listid=103");
        QTest::newRow("search, unescaped")
            << SearchUrl(h, "a b&c")
            << std::string("http://HOST/x?op=7&mode=1&count=1&title=a b&c");
        QTest::newRow("search, untrimmed")
            << SearchUrl(h, " x ") << std::string("http://HOST/x?op=7&mode=1&count=1&title= x ");
        QTest::newRow("search, Chinese and $")
            << SearchUrl(h, "兰月$%#")
            << std::string("http://HOST/x?op=7&mode=1&count=1&title=兰月$%#");
        QTest::newRow("search, empty")
            << SearchUrl(h, "") << std::string("http://HOST/x?op=7&mode=1&count=1&title=");
        // SongLocationUrl appends "$$$$" to the query as given. With no singer, "Lan Yue$$"
        // becomes "Lan Yue" followed by six '$'.
        QTest::newRow("song location")
            << SongLocationUrl(h, "Lan Yue$$Mo Qi")
            << std::string(
                   "http://HOST/x?op=12&count=1&mtype=2&title=Lan Yue$$Mo Qi$$$$&listenreelect=0");
        QTest::newRow("song location, no singer")
            << SongLocationUrl(h, "Lan Yue$$")
            << std::string(
                   "http://HOST/x?op=12&count=1&mtype=2&title=Lan Yue$$$$$$&listenreelect=0");
        // The host goes in verbatim, port included.
        QTest::newRow("host with port") << ChartListUrl("127.0.0.1:8765", "5")
                                        << std::string("http://127.0.0.1:8765/x?op=22&listid=5");
    }
    void requestBuilders() {
        QFETCH(std::string, address);
        QFETCH(std::string, expected);
        QCOMPARE(address, expected);
    }

    // The directory is the whole part of id / 100, written without a fraction for whole numbers.
    void lyricsAddress_data() {
        // The parts are the whole and fractional digits of id / 100, with trailing fractional
        // zeros dropped. For example, 345 gives 3 and 45, 110 gives 1 and 1, 100 gives 1 alone,
        // and 7 gives 0 and 07.
        QTest::addColumn<std::string>("id");
        QTest::addColumn<Pieces>("parts");
        QTest::addColumn<std::string>("url");
        QTest::newRow("345") << std::string("345") << Pieces{"3", "45"}
                             << std::string("http://HOST/bdlrc/3/345.lrc");
        QTest::newRow("45") << std::string("45") << Pieces{"0", "45"}
                            << std::string("http://HOST/bdlrc/0/45.lrc");
        QTest::newRow("100") << std::string("100") << Pieces{"1"}
                             << std::string("http://HOST/bdlrc/1/100.lrc");
        QTest::newRow("700") << std::string("700") << Pieces{"7"}
                             << std::string("http://HOST/bdlrc/7/700.lrc");
        QTest::newRow("7") << std::string("7") << Pieces{"0", "07"}
                           << std::string("http://HOST/bdlrc/0/7.lrc");
        QTest::newRow("110: trailing zero dropped")
            << std::string("110") << Pieces{"1", "1"} << std::string("http://HOST/bdlrc/1/110.lrc");
        QTest::newRow("987") << std::string("987") << Pieces{"9", "87"}
                             << std::string("http://HOST/bdlrc/9/987.lrc");
        QTest::newRow("900") << std::string("900") << Pieces{"9"}
                             << std::string("http://HOST/bdlrc/9/900.lrc");
        QTest::newRow("1005") << std::string("1005") << Pieces{"10", "05"}
                              << std::string("http://HOST/bdlrc/10/1005.lrc");
        QTest::newRow("0") << std::string("0") << Pieces{"0"}
                           << std::string("http://HOST/bdlrc/0/0.lrc");
        // The parts come from the value 7, while the file name keeps "007" as given.
        QTest::newRow("leading zeros: the id as given")
            << std::string("007") << Pieces{"0", "07"}
            << std::string("http://HOST/bdlrc/0/007.lrc");
        // An 18-digit id still splits exactly, into its first 16 digits and its last two.
        QTest::newRow("18 digits, exact")
            << std::string("123456789012345678") << Pieces{"1234567890123456", "78"}
            << std::string("http://HOST/bdlrc/1234567890123456/123456789012345678.lrc");
        // Not plain decimal: no address (and no parts asked for).
        for (const char* id : {"", "-5", "+5", "12a", " 12", "12 ", "1.5", "0x10", "１２",
                               "999999999999999999999999", "1e3"}) {
            // Each rejected id gets its own row, named after the id, with no parts and an empty
            // address.
            QTest::newRow(qPrintable(QStringLiteral("not decimal '%1'").arg(id)))
                << std::string(id) << Pieces{} << std::string();
        }
    }
    void lyricsAddress() {
        QFETCH(std::string, id);
        QFETCH(Pieces, parts);
        QFETCH(std::string, url);
        QCOMPARE(LyricsFileUrl("HOST", id), url);
        // IsPlainDecimal has to agree with whether an address was built. The parts are checked
        // only for ids that have one.
        QCOMPARE(IsPlainDecimal(id), !url.empty());
        if (!url.empty()) QCOMPARE(LyricsDirectoryParts(id), parts);
    }
};

// No window is needed, so the GUI-less main runs the tests.
QTEST_GUILESS_MAIN(CatalogueTextTest)
#include "test_catalogue_text.moc"
