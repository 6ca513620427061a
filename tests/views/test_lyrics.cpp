/*
 * Tests choosing 歌词项 on a selected 播放列表框 row. The app asks the catalogue for the song's location
 * answer and takes a numeric id from between <lrcid> markers. It builds a /bdlrc/ path from that
 * id and fetches the file there. The result is either shown as timed lyrics in a LyricsWindow or
 * its address is handed to the opener. LyricsCase gives each test one AppHarness whose fixture
 * serves canned answers and records every target asked for, while the opener and dialogs record
 * what reached the user. Tests read those records after choose() drains the harness, and several
 * check that four unrelated state fields survive the lookup.
 */
#include <QAccessible>
#include <QApplication>
#include <QListWidget>
#include <QTest>

#include "support/app_harness.h"
#include "support/location_requests.h"
#include "support/notification_service.h"
#include "views/lyrics_window.h"

namespace {

// Exact text of the dialog shown when no usable id comes back; unusableIdIsNotFound compares the
// message text against it, with the title 提示.
const char kNotFound[] = "抱歉,该歌曲歌词未找到!";
// Where the catalogue keeps the lyrics of id 345.
const char kLyricsPath[] = "/bdlrc/3/345.lrc";
// Begins with a newline and even contains a timestamped line, yet webPageOpensInTheBrowser expects
// the opener to get it, so such a line inside a page body does not make the answer lyrics text.
const char kWebPage[] = "\n<!DOCTYPE html>\n<html><body>\n[00:01.00]一\n</body></html>";
// After the offset: 一 at 1 s, 二 at 2.5 s and 8.5 s, 三 at 4.5 s.
const char kTimed[] =
    "[ti:夜曲]\r\n[ar:周杰伦]\r\n[al:十一月的萧邦]\r\n[by:]\r\n[offset:+500]\r\n"
    "[00:01.50]一\r\n[00:03.00][00:09.00]二\r\n[00:05.00]三\r\n";

// Converts to QString so expectations can be written as QString literals and QStringList values.
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

QStringList Qs(const std::vector<std::string>& v) {
    QStringList out;
    for (const auto& s : v) out << Q(s);
    return out;
}

// A list of one song, "Singer" / "Song", selected, whose location answer is `response`.
struct LyricsCase {
    LyricsCase(const std::string& response, const std::string& singer = "Singer",
               const std::string& title = "Song") {
        MainWindow& w = h.window();
        w.播放列表框->insertRow();
        w.播放列表框->setCellText(0, 1, singer);
        w.播放列表框->setCellText(0, 2, title);
        w.播放列表框->setSelectedRow(0);
        // For that one singer value the key is the title plus "$$" with no singer, matching the
        // songQuery checked in rowWithoutSingerIsQueriedByTitle; any other singer is appended
        // after the "$$".
        target = LocationTarget(singer == "Orvanta" ? title + "$$" : title + "$$" + singer);
        h.fixture.setResponse(target, response);
        // Fields the lookup must leave alone.
        h.state().encodedUrl = "enc";
        h.state().decodedName = "dec";
        h.state().encodedName = "name";
        h.state().nowPlayingTitle = "playing";
        // Clears the record of asked targets so a test sees only the requests that choose() makes.
        h.fixture.clearTargets();
    }
    void choose() {
        h.window().歌词项->choose();
        // Waits until the harness has no pending work, failing the test when drain() reports
        // false.
        QVERIFY(h.drain());
    }
    void verifyUntouched() {
        QCOMPARE(Q(h.state().encodedUrl), QString("enc"));
        QCOMPARE(Q(h.state().decodedName), QString("dec"));
        QCOMPARE(Q(h.state().encodedName), QString("name"));
        QCOMPARE(Q(h.state().nowPlayingTitle), QString("playing"));
    }

    AppHarness h;
    std::string target;
};

}  // namespace

class TestLyrics : public QObject {
    Q_OBJECT
  private slots:
    void opensLyricsAddress_data();
    void opensLyricsAddress();
    void zeroIdOpensNothing();
    void unusableIdIsNotFound_data();
    void unusableIdIsNotFound();
    void rowWithoutSingerIsQueriedByTitle();
    void twiceForTheSameRowAsksTwice();
    void noUsableRowDoesNothing_data();
    void noUsableRowDoesNothing();
    void tellsWhenNoProgramOpensIt();
    void timedLyricsShowInTheWindow();
    void highlightFollowsTheSong_data();
    void highlightFollowsTheSong();
    void webPageOpensInTheBrowser();
};

// The directory is the id divided by 100: 1234567 gives 12345 with remainder 67, so
// /bdlrc/12345/1234567.lrc and parts {"12345", "67"}. The remainder is written with two digits (7
// gives "07") and is left out when it is zero (100 and 700 give one part).
void TestLyrics::opensLyricsAddress_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("parts");
    QTest::newRow("345") << "345"
                         << "/bdlrc/3/345.lrc" << QStringList{"3", "45"};
    QTest::newRow("45") << "45"
                        << "/bdlrc/0/45.lrc" << QStringList{"0", "45"};
    QTest::newRow("100") << "100"
                         << "/bdlrc/1/100.lrc" << QStringList{"1"};
    QTest::newRow("700") << "700"
                         << "/bdlrc/7/700.lrc" << QStringList{"7"};
    QTest::newRow("7") << "7"
                       << "/bdlrc/0/7.lrc" << QStringList{"0", "07"};
    QTest::newRow("large") << "1234567"
                           << "/bdlrc/12345/1234567.lrc" << QStringList{"12345", "67"};
}

void TestLyrics::opensLyricsAddress() {
    QFETCH(QString, id);
    QFETCH(QString, path);
    QFETCH(QStringList, parts);
    // Other tags around the markers are ignored; only the text between <lrcid> and </lrcid> is
    // taken as the id.
    LyricsCase c("<x>1</x><lrcid>" + id.toStdString() + "</lrcid><y>");
    c.choose();
    // The fixture turns a path into the full address it serves; both the opener and lyricsUrl must
    // carry that address.
    const QString url = Q(c.h.fixture.url(path.toStdString()));
    QCOMPARE(Qs(c.h.opener.opened), QStringList{url});
    QCOMPARE(Q(c.h.state().lyricsUrl), url);
    QCOMPARE(Q(c.h.state().lyricsId), id);
    QCOMPARE(Qs(c.h.state().lyricsDirParts), parts);
    QVERIFY(c.h.dialogs.messages.empty());
    // The lyrics file is asked for first: it is no lyrics text here, so the browser shows it.
    QCOMPARE(c.h.fixture.targets(), (std::vector<std::string>{c.target, path.toStdString()}));
    c.verifyUntouched();
}

void TestLyrics::zeroIdOpensNothing() {
    LyricsCase c("<lrcid>0</lrcid>");
    c.choose();
    QVERIFY(c.h.opener.opened.empty());
    QVERIFY(c.h.dialogs.messages.empty());
    // An id of 0 is not an error: nothing opens, no dialog appears, and only the location query is
    // made, never the lyrics file.
    QCOMPARE(c.h.fixture.targets().size(), size_t(1));
}

// Each row breaks the rule that the id is plain decimal digits between both markers. Signs,
// exponents, spaces, separators and slashes count as unusable, as do a missing closing marker and
// an empty id.
void TestLyrics::unusableIdIsNotFound_data() {
    QTest::addColumn<QString>("response");
    QTest::newRow("empty response") << "";
    QTest::newRow("no markers") << "<encode>http://a/b</encode>";
    QTest::newRow("closing marker missing") << "<lrcid>345";
    QTest::newRow("empty id") << "<lrcid></lrcid>";
    QTest::newRow("trailing text") << "<lrcid>12 --x</lrcid>";
    QTest::newRow("command separator") << "<lrcid>3;rm</lrcid>";
    QTest::newRow("negative") << "<lrcid>-5</lrcid>";
    QTest::newRow("exponent") << "<lrcid>1e3</lrcid>";
    QTest::newRow("plus sign") << "<lrcid>+5</lrcid>";
    QTest::newRow("leading space") << "<lrcid> 5</lrcid>";
    QTest::newRow("path") << "<lrcid>../5</lrcid>";
}

void TestLyrics::unusableIdIsNotFound() {
    QFETCH(QString, response);
    LyricsCase c(response.toStdString());
    c.choose();
    QVERIFY(c.h.opener.opened.empty());
    // Exactly one dialog, and the opener stays empty, so a bad id ends in a single not-found
    // message.
    QCOMPARE(c.h.dialogs.messages.size(), size_t(1));
    QCOMPARE(Q(c.h.dialogs.messages[0].text), QString(kNotFound));
    QCOMPARE(Q(c.h.dialogs.messages[0].title), QString("提示"));
    c.verifyUntouched();
}

void TestLyrics::rowWithoutSingerIsQueriedByTitle() {
    LyricsCase c("<lrcid>345</lrcid>", "Orvanta", "Song");
    c.choose();
    QCOMPARE(Q(c.h.state().songQuery), QString("Song$$"));
    // The recorded target puts the title followed by six "$" characters in its title parameter,
    // then the lyrics file is fetched as usual.
    QCOMPARE(c.h.fixture.targets(),
             (std::vector<std::string>{"/x?op=12&count=1&mtype=2&title=Song$$$$$$&listenreelect=0",
                                       kLyricsPath}));
    QCOMPARE(c.h.opener.opened.size(), size_t(1));
}

void TestLyrics::twiceForTheSameRowAsksTwice() {
    LyricsCase c("<lrcid>345</lrcid>");
    c.choose();
    c.choose();
    // Nothing is cached: choosing again for the same row repeats both requests and opens the
    // address a second time.
    QCOMPARE(c.h.fixture.targets(),
             (std::vector<std::string>{c.target, kLyricsPath, c.target, kLyricsPath}));
    const std::string url = c.h.fixture.url(kLyricsPath);
    QCOMPARE(c.h.opener.opened, (std::vector<std::string>{url, url}));
}

void TestLyrics::noUsableRowDoesNothing_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("selected");
    // A selected row of -1 means none. Titles of zero and one byte are refused too, while the
    // four-byte "Song" used elsewhere is accepted.
    QTest::newRow("no row selected") << "Song" << -1;
    QTest::newRow("one-byte title") << "S" << 0;
    QTest::newRow("empty title") << "" << 0;
}

void TestLyrics::noUsableRowDoesNothing() {
    QFETCH(QString, title);
    QFETCH(int, selected);
    LyricsCase c("<lrcid>345</lrcid>", "Singer", title.toStdString());
    c.h.window().播放列表框->setSelectedRow(selected);
    c.choose();
    QVERIFY(c.h.fixture.targets().empty());
    QVERIFY(c.h.opener.opened.empty());
    QVERIFY(c.h.dialogs.messages.empty());
    // songQuery stays empty, so the refusal comes before any query is built and before any
    // request.
    QVERIFY(c.h.state().songQuery.empty());
}

// The opener's failure (no browser, say) reaches the user, naming the address.
void TestLyrics::tellsWhenNoProgramOpensIt() {
    NotificationService service;
    // Registers a notification receiver on the session bus; the opener's failure is checked as a
    // notice arriving there.
    QVERIFY2(service.Register(), "no session bus: run through scripts/test.sh");
    LyricsCase c("<lrcid>345</lrcid>");
    // A web page as the lyrics answer sends the address to the opener, whose failure this test
    // then triggers by hand.
    c.h.fixture.setResponse(kLyricsPath, kWebPage);
    c.choose();
    QCOMPARE(c.h.opener.opened.size(), size_t(1));
    c.h.opener.failed("没有可用的浏览器");
    // The notice arrives asynchronously, so its count is polled for up to 5 s.
    QTRY_COMPARE_WITH_TIMEOUT(service.notices.size(), size_t(1), 5000);
    QCOMPARE(service.notices[0].summary, QString("歌词无法打开"));
    // The body is the full address, a full-width colon, then the reason exactly as the opener gave
    // it.
    QCOMPARE(service.notices[0].body,
             Q(c.h.fixture.url(kLyricsPath)) + QString(":没有可用的浏览器"));
}

// The catalogue's lyrics file, an LRC text, shows in the program's window: its header lines are
// not lines of the song. The window takes the keyboard, so that Escape closes it even where no
// window manager hands it over, and assistive tools find the list by name.
void TestLyrics::timedLyricsShowInTheWindow() {
    LyricsCase c("<lrcid>345</lrcid>");
    c.h.fixture.setResponse(kLyricsPath, kTimed);
    c.choose();
    QVERIFY(c.h.opener.opened.empty());
    QVERIFY(c.h.dialogs.messages.empty());
    LyricsWindow* window = c.h.app->lyrics.window();
    QVERIFY(window && window->isVisible());
    QStringList lines;
    for (int i = 0; i < window->lines()->count(); ++i) lines << window->lines()->item(i)->text();
    // 二 appears twice because its line carries two timestamps. Lines follow time order: 一 at 1 s,
    // 二 at 2.5 s, 三 at 4.5 s, 二 again at 8.5 s. The five header tags add no lines.
    QCOMPARE(lines, (QStringList{"一", "二", "三", "二"}));
    QCOMPARE(QAccessible::queryAccessibleInterface(window->lines())->text(QAccessible::Name),
             QString("歌词"));

    // Escape goes to the focused widget only once the lyrics window is active, which is polled for
    // up to 5 s.
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), window, 5000);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!window->isVisible());
}

void TestLyrics::highlightFollowsTheSong_data() {
    QTest::addColumn<QList<double>>("positions");
    QTest::addColumn<QList<int>>("rows");
    // The row is the last line whose offset-adjusted time is at or before the position. 0.5 s
    // comes before 1 s, so no row is current. 2.4 s is still row 0 and 2.5 s is row 1. 300 s stays
    // on the last row.
    QTest::newRow("before the first line") << QList<double>{0.5} << QList<int>{-1};
    QTest::newRow("line by line, offset applied")
        << QList<double>{1.0, 2.4, 2.5, 4.6, 8.5, 300} << QList<int>{0, 0, 1, 2, 3, 3};
    // Seeking from 9 s back to 1.2 s moves the highlight from row 3 back to row 0.
    QTest::newRow("seeking back") << QList<double>{9, 1.2} << QList<int>{3, 0};
}

// The line being sung is the current, selected line, as assistive tools see it too.
void TestLyrics::highlightFollowsTheSong() {
    QFETCH(QList<double>, positions);
    QFETCH(QList<int>, rows);
    LyricsCase c("<lrcid>345</lrcid>");
    c.h.fixture.setResponse(kLyricsPath, kTimed);
    // Each step below sets the position and calls FollowSong directly instead of waiting on
    // playback.
    c.h.player.positionSeconds = 0;
    c.choose();
    LyricsWindow* window = c.h.app->lyrics.window();
    QVERIFY(window);
    QAccessibleTableInterface* table =
        QAccessible::queryAccessibleInterface(window->lines())->tableInterface();
    QVERIFY(table);
    for (qsizetype i = 0; i < positions.size(); ++i) {
        c.h.player.positionSeconds = positions[i];
        window->FollowSong();
        // For a row of -1 currentRow is not checked, but the loop below still requires every row
        // to be unselected, because no row index equals -1.
        if (rows[i] >= 0) QCOMPARE(window->lines()->currentRow(), rows[i]);
        for (int row = 0; row < window->lines()->count(); ++row)
            QCOMPARE(table->cellAt(row, 0)->state().selected, row == rows[i]);
    }
}

// A catalogue whose lyrics address serves a web page still has the browser show it.
void TestLyrics::webPageOpensInTheBrowser() {
    LyricsCase c("<lrcid>345</lrcid>");
    c.h.fixture.setResponse(kLyricsPath, kWebPage);
    c.choose();
    QCOMPARE(Qs(c.h.opener.opened), QStringList{Q(c.h.fixture.url(kLyricsPath))});
    // No lyrics window is created when the answer goes to the browser.
    QVERIFY(!c.h.app->lyrics.window());
}

QTEST_MAIN(TestLyrics)
#include "test_lyrics.moc"
