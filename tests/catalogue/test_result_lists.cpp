// The result list filled from keyword searches and chart lists, on the real window offscreen and
// a loopback catalogue: rows, numbering, listedCount, and the couplings with the search box and
// the keyword box.

#include <QtTest>
#include <memory>
#include <string>

#include "catalogue/requests.h"
#include "catalogue/text.h"
#include "support/app_harness.h"
#include "support/chart_menu.h"
#include "support/qtest_strings.h"
#include "support/result_rows.h"

namespace {

// Every case where nothing gets listed expects listedCount to still read 77. A row with 77 in the
// data table therefore means the load listed nothing.
constexpr int kEarlierCount = 77;  // listedCount before each load, to see whether it changed

// This is the raw target of a chart list request, as the loopback fixture records it. Cases
// compare it with fixture.targets() in order of arrival.
std::string ChartTarget(const std::string& id) {
    return "/x?op=22&listid=" + id;
}
// The raw target of a search, as it arrives on the wire.
std::string SearchTarget(const std::string& keyword) {
    // Drops the first eight characters of WireAddress's result, so the string compares equal to
    // what fixture.targets() records for a search.
    return WireAddress(SearchUrl("h", keyword)).substr(8);
}

}  // namespace

// Every case shares one harness and one shown window. init resets the state each case reads, so no
// case depends on the one before it.
class ResultListsTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() {
        h_ = std::make_unique<AppHarness>();
        h_->window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&h_->window()));
    }
    void init() {
        // failedRequestEmptiesTheList points the host at a closed port, so each case points it
        // back at the fixture first.
        h_->app->platform.endpoints.host = h_->fixture.host();
        h_->window().播放列表框->deleteAllRows();
        h_->window().搜索框->clear();
        h_->window().关键字框->clear();
        // Planting the sentinel here means a load that lists nothing leaves 77 behind.
        h_->state().listedCount = kEarlierCount;
        h_->dialogs.messages.clear();
        // Forgets earlier requests, so each case compares only the targets it caused.
        h_->fixture.clearTargets();
    }
    void cleanupTestCase() { h_.reset(); }

    // Both loaders cut the response the same way: one row per "<name>", numbered from 1.
    void fillFromResponse_data() {
        QTest::addColumn<std::string>("response");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<int>("listedCount");
        // Trace: after the first <name> the piece is "A$$B</name>x", which is cut at </name> to
        // "A$$B", giving title A and singer B, so "1|B|A". The second piece, "C$$", has an empty
        // singer and shows Orvanta. That makes two rows and listedCount 2.
        QTest::newRow("two entries, text around them")
            << std::string("head<name>A$$B</name>x<name>C$$</name>tail")
            << QStringList{"1|B|A", "2|Orvanta|C"} << 2;
        QTest::newRow("third field not shown")
            << std::string("<name>A$$B$$C</name>") << QStringList{"1|B|A"} << 1;
        QTest::newRow("empty second field, more fields")
            << std::string("<name>Lan Yue$$$$</name>") << QStringList{"1|Orvanta|Lan Yue"} << 1;
        // Without an end marker, an entry runs until the next <name> or the end of the response.
        QTest::newRow("no </name>: up to the next <name> or the end")
            << std::string("<name>A$$B<name>C$$D") << QStringList{"1|B|A", "2|D|C"} << 2;
        QTest::newRow("Chinese entry")
            << std::string("<name>兰月$$莫琪</name>") << QStringList{"1|莫琪|兰月"} << 1;
        // No rows are added and listedCount keeps its earlier 77.
        QTest::newRow("empty response") << std::string() << QStringList{} << kEarlierCount;
        QTest::newRow("no <name> at all")
            << std::string("no entries here") << QStringList{} << kEarlierCount;
        // The markers match only in lower case.
        QTest::newRow("capital markers are not cut at")
            << std::string("<NAME>A$$B</NAME>") << QStringList{} << kEarlierCount;
        QTest::newRow("capital end marker stays in the singer")
            << std::string("<name>A$$B</NAME>x") << QStringList{"1|B</NAME>x|A"} << 1;
        // Entries with fewer than two fields still give a row, and the loader goes on.
        QTest::newRow("no $$") << std::string("<name>Solo</name><name>A$$B</name>")
                               << QStringList{"1|Orvanta|Solo", "2|B|A"} << 2;
        QTest::newRow("empty entry text") << std::string("<name></name><name>A$$B</name>")
                                          << QStringList{"1|Orvanta|", "2|B|A"} << 2;
        // An empty piece still counts as an entry and adds a numbered row.
        QTest::newRow("empty piece between two <name>")
            << std::string("<name><name>A$$B") << QStringList{"1|Orvanta|", "2|B|A"} << 2;
        QTest::newRow("<name> at the very end")
            << std::string("x<name>") << QStringList{"1|Orvanta|"} << 1;
        // The title cell stays empty while the singer is shown.
        QTest::newRow("empty title") << std::string("<name>$$B</name>") << QStringList{"1|B|"} << 1;
    }
    // Runs the same response through both loaders, the chart list first and then the search. Each
    // must give identical rows and count.
    void fillFromResponse() {
        QFETCH(std::string, response);
        QFETCH(QStringList, rows);
        QFETCH(int, listedCount);
        MainWindow& w = h_->window();
        h_->fixture.setResponse(ChartTarget("5"), response);
        h_->fixture.setResponse(SearchTarget("q"), response);

        // -5 marks lastRowIndex as untouched. A load with rows sets it to the last row's index,
        // for example 1 for two rows.
        h_->state().lastRowIndex = -5;
        h_->app->lists.LoadChartList("5");
        QVERIFY(h_->drain());
        QCOMPARE(ShownRows(*w.播放列表框), rows);
        QCOMPARE(h_->state().listedCount, listedCount);
        QCOMPARE(h_->state().lastRowIndex, rows.isEmpty() ? -5 : int(rows.size()) - 1);

        // The chart load has just set listedCount, so it is reset for the search to be checked on
        // its own.
        h_->state().listedCount = kEarlierCount;
        w.搜索框->setText("q");
        // A click on 搜索透明标签 is what starts the search.
        QTest::mouseClick(w.搜索透明标签, Qt::LeftButton);
        QVERIFY(h_->drain());
        QCOMPARE(ShownRows(*w.播放列表框), rows);
        QCOMPARE(h_->state().listedCount, listedCount);
        // The search also keeps the response split at every "<name>" in resultEntries, compared
        // with SplitText on the same marker.
        QCOMPARE(h_->state().resultEntries, SplitText(response, "<name>"));
        // Each loader sent exactly one request, chart first.
        QCOMPARE(h_->fixture.targets(),
                 (std::vector<std::string>{ChartTarget("5"), SearchTarget("q")}));
    }

    // Bytes that are not text and entries of any size: the row is kept as sent.
    void binaryAndLargeEntries() {
        MainWindow& w = h_->window();
        // Five bytes including a NUL, so the length is given explicitly; building from a char
        // pointer alone would stop at the NUL.
        const std::string binary("\x00\xff\x80<\x01", 5);
        h_->fixture.setResponse(ChartTarget("6"),
                                "<name>" + binary + "$$" + binary + "</name><name>A$$B</name>");
        h_->app->lists.LoadChartList("6");
        QVERIFY(h_->drain());
        // The title holds a '<', yet the entry is not cut there, because only "<name>" and
        // "</name>" split it.
        QCOMPARE(w.播放列表框->rowCount(), 2);
        // Column 2 holds the first field (the title) and column 1 the second (the singer).
        QCOMPARE(w.播放列表框->cellText(0, 2), binary);
        QCOMPARE(w.播放列表框->cellText(0, 1), binary);
        QCOMPARE(w.播放列表框->cellText(1, 2), std::string("A"));
        QCOMPARE(h_->state().listedCount, 2);
        // The loader's scratch fields keep the values of the last row added.
        QCOMPARE(h_->state().listCursor, 2);
        QCOMPARE(h_->state().lastRowIndex, 1);
        // entryFields holds the last entry's fields as split at "$$".
        QCOMPARE(h_->state().entryFields, (std::vector<std::string>{"A", "B"}));

        // Just under the 8 MiB cap: one huge title, then an ordinary entry.
        const std::string huge(8 * 1024 * 1024 - 100, 't');
        // The title is 8388508 bytes. With the markers, "$$S" and the second entry, the response
        // stays under 8388608 bytes.
        h_->fixture.setResponse(ChartTarget("7"), "<name>" + huge + "$$S</name><name>A$$B</name>");
        h_->app->lists.LoadChartList("7");
        QVERIFY(h_->drain());
        QCOMPARE(w.播放列表框->rowCount(), 2);
        QCOMPARE(w.播放列表框->cellText(0, 2).size(), huge.size());
        QCOMPARE(w.播放列表框->cellText(1, 1), std::string("B"));

        // Over the cap: nothing is listed, as for any failed request.
        h_->state().listedCount = kEarlierCount;
        // The response is 17 + 8388608 bytes, over the cap, so even the valid first entry is not
        // listed.
        h_->fixture.setResponse(ChartTarget("8"),
                                "<name>A$$B</name>" + std::string(8 * 1024 * 1024, 'x'));
        h_->app->lists.LoadChartList("8");
        QVERIFY(h_->drain());
        // The two rows left by load "7" are gone, so a refused response empties the list.
        QCOMPARE(w.播放列表框->rowCount(), 0);
        QCOMPARE(h_->state().listedCount, kEarlierCount);
    }

    // init cleared the search box, so the click below finds it empty.
    void emptySearchTextIsRefused() {
        MainWindow& w = h_->window();
        h_->fixture.setResponse(ChartTarget("5"), "<name>A$$B</name><name>C$$D</name>");
        h_->app->lists.LoadChartList("5");
        QVERIFY(h_->drain());
        // Only requests made by the click would show from here on.
        h_->fixture.clearTargets();

        QTest::mouseClick(w.搜索透明标签, Qt::LeftButton);
        QVERIFY(h_->drain());
        QCOMPARE(h_->dialogs.messages.size(), size_t(1));
        QCOMPARE(h_->dialogs.messages[0].text, std::string("搜索内容不能为空."));
        QCOMPARE(h_->dialogs.messages[0].title, std::string("错误"));
        QCOMPARE(h_->dialogs.messages[0].icon, Dialogs::NoIcon);
        // The refused search leaves the chart rows and their count untouched.
        QCOMPARE(ShownRows(*w.播放列表框), (QStringList{"1|B|A", "2|D|C"}));
        QCOMPARE(h_->state().listedCount, 2);
        QVERIFY(h_->fixture.targets().empty());
    }

    // The search text goes out as typed: untrimmed, one space included.
    void searchSendsTheTextAsTyped_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::string>("target");
        // Spaces become %20 while '&' and '-' stay as typed.
        const std::string p = "/x?op=7&mode=1&count=1&title=";
        QTest::newRow("one space") << QStringLiteral(" ") << p + "%20";
        QTest::newRow("space and &") << QStringLiteral("a b&c") << p + "a%20b&c";
        QTest::newRow("surrounding spaces") << QStringLiteral(" x ") << p + "%20x%20";
        // The UTF-8 bytes of each character are percent-encoded, three per character.
        QTest::newRow("Chinese") << QStringLiteral("兰月") << p + "%E5%85%B0%E6%9C%88";
        QTest::newRow("title - singer")
            << QStringLiteral("Lan Yue - Mo Qi") << p + "Lan%20Yue%20-%20Mo%20Qi";
    }
    void searchSendsTheTextAsTyped() {
        QFETCH(QString, text);
        QFETCH(std::string, target);
        MainWindow& w = h_->window();
        h_->fixture.setResponse(target, "<name>Hit$$Who</name>");
        w.搜索框->setText(text);
        QTest::mouseClick(w.搜索透明标签, Qt::LeftButton);
        QVERIFY(h_->drain());
        // The fixture saw exactly this target, so the text was neither trimmed nor encoded
        // differently.
        QCOMPARE(h_->fixture.targets(), std::vector<std::string>{target});
        QCOMPARE(ShownRows(*w.播放列表框), QStringList{"1|Who|Hit"});
        QVERIFY(h_->dialogs.messages.empty());
    }

    // A request that fails empties the list silently and leaves listedCount alone.
    void failedRequestEmptiesTheList() {
        MainWindow& w = h_->window();
        h_->fixture.setResponse(ChartTarget("5"), "<name>A$$B</name><name>C$$D</name>");
        h_->app->lists.LoadChartList("5");
        QVERIFY(h_->drain());
        QCOMPARE(h_->state().listedCount, 2);

        // Nothing listens on a closed loopback port, so both the search and the next chart load
        // fail.
        h_->app->platform.endpoints.host = "127.0.0.1:" + std::to_string(ClosedLoopbackPort());
        w.搜索框->setText("abc");
        QTest::mouseClick(w.搜索透明标签, Qt::LeftButton);
        QVERIFY(h_->drain());
        // The two rows shown before are dropped even though the request failed.
        QCOMPARE(w.播放列表框->rowCount(), 0);
        QCOMPARE(h_->state().listedCount, 2);

        // The chart load goes to the same dead host and fails the same way.
        h_->app->lists.LoadChartList("5");
        QVERIFY(h_->drain());
        QCOMPARE(w.播放列表框->rowCount(), 0);
        QCOMPARE(h_->state().listedCount, 2);
        // Neither failure raises a message.
        QVERIFY(h_->dialogs.messages.empty());
    }

    // Selecting a row with the mouse puts "title - singer" into the search box, and searches
    // nothing by itself.
    void selectedRowGoesToTheSearchBox_data() {
        QTest::addColumn<std::string>("entry");
        QTest::addColumn<QString>("searchText");
        QTest::newRow("title - singer")
            << std::string("Lan Yue$$Mo Qi") << QStringLiteral("Lan Yue - Mo Qi");
        // An empty singer is shown as Orvanta, and that text is what gets copied.
        QTest::newRow("no singer")
            << std::string("Lan Yue$$") << QStringLiteral("Lan Yue - Orvanta");
        // With a one-byte singer the box keeps "before".
        QTest::newRow("one-byte singer: nothing")
            << std::string("Lan Yue$$X") << QStringLiteral("before");
        QTest::newRow("two-byte singer") << std::string("T$$XY") << QStringLiteral("T - XY");
        // "莫" is one character but three UTF-8 bytes, so it is copied.
        QTest::newRow("Chinese") << std::string("兰月$$莫") << QStringLiteral("兰月 - 莫");
        QTest::newRow("empty title") << std::string("$$Mo") << QStringLiteral(" - Mo");
    }
    void selectedRowGoesToTheSearchBox() {
        QFETCH(std::string, entry);
        QFETCH(QString, searchText);
        MainWindow& w = h_->window();
        // The entry under test has no end marker and so runs to the end of the response, becoming
        // the second row.
        h_->fixture.setResponse(ChartTarget("5"), "<name>First$$Row</name><name>" + entry);
        h_->app->lists.LoadChartList("5");
        QVERIFY(h_->drain());
        h_->fixture.clearTargets();
        w.搜索框->setText("before");

        ResultList& list = *w.播放列表框;
        // Aims the click at row 1, the entry under test, in its singer column.
        const QRect second = list.visualRect(list.model()->index(1, 1));
        QVERIFY(second.isValid());
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, second.center());
        QCOMPARE(list.selectedRow(), 1);
        QCOMPARE(w.搜索框->text(), searchText);
        // Selecting a row sends no request.
        QVERIFY(h_->fixture.targets().empty());
    }

    // Picking a keyword copies it into the search box; longer than one byte, it is searched.
    void pickedKeyword_data() {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<bool>("searched");
        QTest::newRow("one byte: no search") << QStringLiteral("x") << false;
        // The rule counts UTF-8 bytes, not characters: "莫" is three bytes and is searched.
        QTest::newRow("one Chinese character") << QStringLiteral("莫") << true;
        QTest::newRow("two bytes") << QStringLiteral("ab") << true;
        QTest::newRow("one space: no search") << QStringLiteral(" ") << false;
        // An empty item neither searches nor warns.
        QTest::newRow("empty item: no search, no message") << QString() << false;
    }
    void pickedKeyword() {
        QFETCH(QString, keyword);
        QFETCH(bool, searched);
        MainWindow& w = h_->window();
        // The target is built from the keyword's UTF-8 bytes, as the search sends them.
        const std::string target = SearchTarget(keyword.toStdString());
        h_->fixture.setResponse(target, "<name>Hit$$Who</name>");
        w.搜索框->setText("before");
        QComboBox& box = *w.关键字框;
        box.addItems({"lead", keyword});
        // Starting on "lead" makes the Down key land on the keyword.
        box.setCurrentIndex(0);

        // The user steps to the next item with the keyboard.
        QTest::keyClick(&box, Qt::Key_Down);
        QVERIFY(h_->drain());
        QCOMPARE(box.currentIndex(), 1);
        QCOMPARE(w.搜索框->text(), keyword);
        QCOMPARE(h_->fixture.targets(),
                 searched ? std::vector<std::string>{target} : std::vector<std::string>{});
        // Without a search the list stays as init left it, empty.
        QCOMPARE(w.播放列表框->rowCount(), searched ? 1 : 0);
        QVERIFY(h_->dialogs.messages.empty());
    }

    // Each chart item of the list menu asks for its own list.
    void chartMenuItems_data() {
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<std::string>("listId");
        int item = 0;
        // Rows follow the order of kExpectedCharts, so item is each chart's position.
        for (const auto& [caption, id] : kExpectedCharts) {
            QTest::newRow(caption) << item++ << QString::fromUtf8(caption) << std::string(id);
        }
    }
    void chartMenuItems() {
        QFETCH(int, item);
        QFETCH(QString, caption);
        QFETCH(std::string, listId);
        MainWindow& w = h_->window();
        // 榜单项 is indexed in the same order as kExpectedCharts.
        MenuItem& menuItem = *w.榜单项[static_cast<size_t>(item)];
        QCOMPARE(menuItem.action()->text(), caption);
        QVERIFY(!menuItem.disabled());
        QVERIFY(menuItem.visible());
        QVERIFY(w.榜单家族->actions().contains(menuItem.action()));
        // The action also sits at the same position within 榜单家族.
        QCOMPARE(w.榜单家族->actions().indexOf(menuItem.action()), item);

        h_->fixture.setResponse(ChartTarget(listId), "<name>Chart " + listId + "$$S</name>");
        // Choosing the item must request only its own list id.
        menuItem.choose();
        QVERIFY(h_->drain());
        QCOMPARE(h_->fixture.targets(), std::vector<std::string>{ChartTarget(listId)});
        QCOMPARE(ShownRows(*w.播放列表框),
                 QStringList{QString::fromStdString("1|S|Chart " + listId)});
    }

  private:
    // Owned for the whole run and released in cleanupTestCase.
    std::unique_ptr<AppHarness> h_;
};

QTEST_MAIN(ResultListsTest)
#include "test_result_lists.moc"
