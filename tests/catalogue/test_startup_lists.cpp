// The two random lists shown at start and on refresh, and the hot-keywords box, on the real
// window offscreen, a loopback catalogue and a seeded random source.

#include <QtTest>
#include <algorithm>
#include <atomic>
#include <memory>
#include <set>
#include <string>

#include "support/app_harness.h"
#include "support/qtest_strings.h"

namespace {

// The target each chart request is recorded under, for comparing draws with requests.
std::string ChartTarget(int id) {
    return "/x?op=22&listid=" + std::to_string(id);
}

// `count` entries "<letter><k>$$<singer>"; -1 stands for a request that fails.
std::string ListResponse(int count, const std::string& letter) {
    // The leading "list F" text is not inside any marker, so the parser has to skip text before
    // the first entry.
    std::string out = "list " + letter;
    // Entry k is "<letter>k$$s". For example, count 2 with "F" gives "F1$$s" and "F2$$s".
    for (int k = 1; k <= count; ++k) out += "<name>" + letter + std::to_string(k) + "$$s</name>";
    return out;
}

// Each row becomes its column 0 and column 2 joined by '|', the same form ExpectedRows builds.
QStringList Rows(const ResultList& list) {
    QStringList rows;
    for (int r = 0; r < list.rowCount(); ++r)
        rows << QString::fromStdString(list.cellText(r, 0) + "|" + list.cellText(r, 2));
    return rows;
}

// The numbering carries on from the first list into the second. For example, (2, 3) gives 1|F1,
// 2|F2, 3|R1, 4|R2, 5|R3.
QStringList ExpectedRows(int first, int second) {
    QStringList rows;
    int number = 0;
    for (int k = 1; k <= first; ++k) rows << QStringLiteral("%1|F%2").arg(++number).arg(k);
    for (int k = 1; k <= second; ++k) rows << QStringLiteral("%1|R%2").arg(++number).arg(k);
    return rows;
}

QStringList Items(const QComboBox& box) {
    QStringList items;
    for (int i = 0; i < box.count(); ++i) items << box.itemText(i);
    return items;
}

}  // namespace

// One AppHarness serves every test except startUpOrder. Its fixture route reads the two atomic
// counts, which each test sets before triggering a load.
class StartupListsTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() {
        h_ = std::make_unique<AppHarness>();
        // Every chart id answers from these counts; a failing list breaks off mid-body, so a
        // client that kept a partial body would show rows.
        h_->fixture.route("/x", [this](const httplib::Request& req, httplib::Response& res) {
            // Ids of 200 and above answer as the first list ("F"); lower ids answer as the second
            // ("R"), matching the ranges checked in listIdsStayInTheirRanges.
            const int id = std::stoi(req.get_param_value("listid"));
            const bool first = id >= 200;
            const int count = first ? firstCount_ : secondCount_;
            if (count >= 0) {
                res.set_content(ListResponse(count, first ? "F" : "R"), "text/plain");
                return;
            }
            // The provider promises 1000 bytes, writes 21 and returns false. The connection breaks
            // with a body shorter than announced.
            res.set_content_provider(1000, "text/plain",
                                     [](size_t, size_t, httplib::DataSink& sink) {
                                         sink.write("<name>Cut$$off</name>", 21);
                                         return false;
                                     });
        });
    }
    void init() {
        // The host is reset before each test because refreshClearsTheDownloadLabel points it at a
        // closed port.
        h_->app->platform.endpoints.host = h_->fixture.host();
        h_->fixture.clearTargets();
    }
    void cleanupTestCase() { h_.reset(); }

    // Over many loads, every id of both ranges is drawn and requested, and nothing outside them.
    void listIdsStayInTheirRanges_data() {
        QTest::addColumn<unsigned>("seed");
        for (unsigned seed : {1u, 2u, 7u, 2024u, 99991u})
            QTest::newRow(qPrintable(QString::number(seed))) << seed;
    }
    void listIdsStayInTheirRanges() {
        QFETCH(unsigned, seed);
        // SeededRandom counts its seedings and records every draw, which the checks below compare
        // with the requests.
        h_->random = SeededRandom(seed);
        // Both lists answer empty, so only the ids drawn and requested matter here.
        firstCount_ = secondCount_ = 0;
        constexpr int kLoads = 150;
        for (int i = 0; i < kLoads; ++i) {
            h_->app->startupLists.LoadStartupLists();
            QVERIFY(h_->drain());
        }

        QCOMPARE(h_->random.seeds, kLoads);  // seeded afresh for every load
        const std::vector<int>& draws = h_->random.draws;
        const std::vector<std::string> targets = h_->fixture.targets();
        // Each load draws twice and requests once per draw, in draw order: even indices are
        // first-list ids and odd indices are second-list ids.
        QCOMPARE(draws.size(), size_t(2 * kLoads));
        QCOMPARE(targets.size(), draws.size());
        std::set<int> firsts, seconds;
        for (size_t i = 0; i < draws.size(); i += 2) {
            QCOMPARE(targets[i], ChartTarget(draws[i]));
            QCOMPARE(targets[i + 1], ChartTarget(draws[i + 1]));
            firsts.insert(draws[i]);
            seconds.insert(draws[i + 1]);
        }
        // 150 loads per seed are expected to hit all 11 first-list ids (200 to 210) and all 4
        // second-list ids (100 to 103), and nothing else.
        QCOMPARE(firsts, (std::set<int>{200, 201, 202, 203, 204, 205, 206, 207, 208, 209, 210}));
        QCOMPARE(seconds, (std::set<int>{100, 101, 102, 103}));
    }

    // Numbers run on from the first list into the second; listedCount counts the second alone
    // and is kept when it adds no row; each list shows at most the 100 rows of a chart of the
    // service, however many it sent. -1: that list's request fails.
    void numberingAndListedCount_data() {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::addColumn<int>("listedCount");
        // Matches the listedCount the test sets before refreshing, so a kept value is
        // distinguishable.
        constexpr int kBefore = 9;
        QTest::newRow("both answer") << 2 << 3 << 3;
        QTest::newRow("20 and 30") << 20 << 30 << 30;
        // Each list is capped at 100 rows, so listedCount is 100, not 20000.
        QTest::newRow("thousands each") << 5000 << 20000 << 100;
        QTest::newRow("first fails") << -1 << 5 << 5;
        QTest::newRow("first has no entries") << 0 << 5 << 5;
        QTest::newRow("second fails") << 4 << -1 << kBefore;
        QTest::newRow("second has no entries") << 4 << 0 << kBefore;
        QTest::newRow("both fail") << -1 << -1 << kBefore;
    }
    void numberingAndListedCount() {
        QFETCH(int, first);
        QFETCH(int, second);
        QFETCH(int, listedCount);
        MainWindow& w = h_->window();
        firstCount_ = first;
        secondCount_ = second;
        // Set to 9 so rows where the second list adds nothing can show that the old value is kept.
        h_->state().listedCount = 9;
        // Rows of an earlier load are removed first.
        w.播放列表框->setCellText(w.播放列表框->insertRow(), 2, "old");

        QTest::mouseClick(w.刷新透明标签, Qt::LeftButton);
        QVERIFY(h_->drain());
        QCOMPARE(Rows(*w.播放列表框),
                 ExpectedRows(std::clamp(first, 0, 100), std::clamp(second, 0, 100)));
        QCOMPARE(h_->state().listedCount, listedCount);
        // A refresh makes only the two list requests; the keywords page is not fetched again.
        QCOMPARE(h_->fixture.targets().size(), size_t(2));
        // A failed list raises no message dialog.
        QVERIFY(h_->dialogs.messages.empty());
    }

    // Refreshing empties the download status label whether or not the lists come.
    void refreshClearsTheDownloadLabel_data() {
        QTest::addColumn<bool>("viaMenu");
        QTest::addColumn<bool>("reachable");
        QTest::newRow("label, lists answer") << false << true;
        QTest::newRow("label, catalogue unreachable") << false << false;
        QTest::newRow("menu, lists answer") << true << true;
        QTest::newRow("menu, catalogue unreachable") << true << false;
    }
    void refreshClearsTheDownloadLabel() {
        QFETCH(bool, viaMenu);
        QFETCH(bool, reachable);
        MainWindow& w = h_->window();
        firstCount_ = 1;
        secondCount_ = 1;
        if (!reachable)
            h_->app->platform.endpoints.host = "127.0.0.1:" + std::to_string(ClosedLoopbackPort());
        w.下载提示透明标签->setCaption("歌曲下载完毕");
        // Two new draws are expected even when the catalogue is unreachable, so the ids are drawn
        // before any request can fail.
        const size_t drawsBefore = h_->random.draws.size();

        if (viaMenu)
            w.刷新项->choose();
        else
            QTest::mouseClick(w.刷新透明标签, Qt::LeftButton);
        QVERIFY(h_->drain());
        QCOMPARE(w.下载提示透明标签->caption(), std::string());
        QCOMPARE(h_->random.draws.size(), drawsBefore + 2);
        // When the catalogue is unreachable the table is left empty, not filled with old rows.
        QCOMPARE(w.播放列表框->rowCount(), reachable ? 2 : 0);
    }

    // Start-up asks for the first list, the second list, then the keywords page; the second list
    // failing leaves listedCount at its initial 0.
    void startUpOrder() {
        // A separate harness gives start-up its own fixture, random source and window, untouched
        // by the shared one.
        AppHarness fresh;
        fresh.fixture.setResponse("/mp3.htm", "<name>Mo</name><data>");
        // Only three-digit ids starting with '2' (the first list) get content. Other ids get no
        // content set, and the test expects that second list to add no rows.
        fresh.fixture.route("/x", [](const httplib::Request& req, httplib::Response& res) {
            if (req.get_param_value("listid").size() == 3 &&
                req.get_param_value("listid")[0] == '2')
                res.set_content(ListResponse(2, "F"), "text/plain");
        });
        fresh.app->OnMainWindowCreated();
        QVERIFY(fresh.drain());

        QCOMPARE(fresh.random.draws.size(), size_t(2));
        // Both lists are requested before the keywords page, in draw order.
        QCOMPARE(fresh.fixture.targets(),
                 (std::vector<std::string>{ChartTarget(fresh.random.draws[0]),
                                           ChartTarget(fresh.random.draws[1]), "/mp3.htm"}));
        QCOMPARE(Rows(*fresh.window().播放列表框), ExpectedRows(2, 0));
        QCOMPARE(fresh.state().listedCount, 0);
        // "<name>Mo</name><data>" yields the single keyword "Mo".
        QCOMPARE(Items(*fresh.window().关键字框), QStringList{"Mo"});
    }

    void hotKeywords_data() {
        QTest::addColumn<std::string>("page");
        QTest::addColumn<QStringList>("items");
        // The page is split at each "<data>". Every piece before a "<data>" gives one item, the
        // first name inside it.
        QTest::newRow("text after the last <data> is not read")
            << std::string("x<name>Mo</name><data><name>Qi</name><data>end")
            << QStringList{"Mo", "Qi"};
        QTest::newRow("page ending in <data>")
            << std::string("<name>A</name><data><name>B</name><data>") << QStringList{"A", "B"};
        QTest::newRow("duplicates kept")
            << std::string("<name>A</name><data><name>A</name><data>") << QStringList{"A", "A"};
        // A piece with no name markers still gives an item, an empty one.
        QTest::newRow("entry without name markers: empty item")
            << std::string("junk<data><name>B</name><data>") << QStringList{"", "B"};
        QTest::newRow("name markers in any case")
            << std::string("<NAME>Mo</Name><data>") << QStringList{"Mo"};
        QTest::newRow("first name of an entry only")
            << std::string("<name>A</name><name>B</name><data>") << QStringList{"A"};
        // "<DATA>" does not split. The first piece therefore holds both names, and only "A" is
        // taken from it.
        QTest::newRow("<data> is cut at exactly")
            << std::string("<name>A</name><DATA><name>B</name><data>") << QStringList{"A"};
        QTest::newRow("Chinese") << std::string("<name>周杰伦</name><data><name>兰月</name><data>")
                                 << QStringList{"周杰伦", "兰月"};
        // Without a "<data>", no items are made, and the old ones are still removed.
        QTest::newRow("no <data>") << std::string("<name>A</name>") << QStringList{};
        QTest::newRow("no markers at all") << std::string("plain page") << QStringList{};
        QTest::newRow("empty page") << std::string() << QStringList{};
    }
    void hotKeywords() {
        QFETCH(std::string, page);
        QFETCH(QStringList, items);
        QComboBox& box = *h_->window().关键字框;
        // Stale items are added so the test shows the load replaces them rather than appending.
        box.addItems({"old", "older"});
        h_->fixture.setResponse("/mp3.htm", page);
        h_->app->startupLists.LoadHotKeywords();
        QVERIFY(h_->drain());
        QCOMPARE(Items(box), items);
        QCOMPARE(h_->fixture.targets(), std::vector<std::string>{"/mp3.htm"});
    }

    void hotKeywordsRequestFails() {
        QComboBox& box = *h_->window().关键字框;
        box.addItems({"old", "older"});
        // The URL is restored before the checks, so a failing comparison cannot leave later tests
        // pointing at a closed port.
        const std::string saved = h_->app->platform.endpoints.keywordsUrl;
        h_->app->platform.endpoints.keywordsUrl =
            "http://127.0.0.1:" + std::to_string(ClosedLoopbackPort()) + "/mp3.htm";
        h_->app->startupLists.LoadHotKeywords();
        QVERIFY(h_->drain());
        h_->app->platform.endpoints.keywordsUrl = saved;
        // A failed keywords request empties the box and raises no dialog.
        QCOMPARE(box.count(), 0);
        QVERIFY(h_->dialogs.messages.empty());
    }

  private:
    std::unique_ptr<AppHarness> h_;
    // Read by the server's thread.
    std::atomic<int> firstCount_ = 0;
    std::atomic<int> secondCount_ = 0;
};

QTEST_MAIN(StartupListsTest)
#include "test_startup_lists.moc"
