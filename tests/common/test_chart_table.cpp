#include <QTest>

#include "catalogue/subsonic_charts.h"
#include "charts.h"
#include "ui/main_window.h"

// The list menu, the catalogue service and a Subsonic server read one chart table: every chart
// the menu offers is one the service knows by its rule and a Subsonic server by its calls.
class TestChartTable : public QObject {
    Q_OBJECT

  private slots:
    void everyMenuChartIsKnownToBothSources() {
        const catalogue::ChartTable& service = catalogue::BuiltinCharts();
        for (const ChartMenuEntry& entry : kChartMenu) {
            const auto id = static_cast<uint32_t>(std::stoul(entry.listId));
            QVERIFY2(service.contains(id), entry.caption);
            QVERIFY2(!service.at(id).lines.empty(), entry.caption);
        }
    }

    void subsonicCallsFollowTheTable() {
        const SubsonicChart oldSongs = SubsonicChartFor("102");
        QCOMPARE(oldSongs.kind, SubsonicChart::Years);
        QCOMPARE(oldSongs.toYear, 1999);
        const SubsonicChart duets = SubsonicChartFor("103");
        QCOMPARE(duets.kind, SubsonicChart::Filtered);
        QVERIFY(ContainsAnyWord("A feat. B", duets.singerWords));
        QVERIFY(ContainsAnyWord("Duet", duets.words));
        const SubsonicChart eastAsian = SubsonicChartFor("113");
        QCOMPARE(eastAsian.scripts.size(), size_t(2));
        QCOMPARE(SubsonicChartFor("3").limit, size_t(500));
        QCOMPARE(SubsonicChartFor("2").kind, SubsonicChart::Newest);
        QCOMPARE(SubsonicChartFor("110").kind, SubsonicChart::Genres);
        QVERIFY(ContainsAnyWord("Punk Rock", SubsonicChartFor("110").words));
    }

    // The oldies line lives in the one table, not in the service's code.
    void oldiesGenreIsInTheTable() {
        const catalogue::ChartRule& golden = catalogue::BuiltinCharts().at(107);
        QCOMPARE(golden.lines.size(), size_t(2));
        QCOMPARE(golden.lines[0].yearTo, 1989);
        QVERIFY(!golden.lines[1].genres.empty());
        QCOMPARE(golden.lines[1].genres.front(), std::string("oldies"));
    }
};

QTEST_GUILESS_MAIN(TestChartTable)
#include "test_chart_table.moc"
