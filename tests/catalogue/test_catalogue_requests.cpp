// The window while catalogue requests are in flight, on the real program offscreen against a
// loopback catalogue that never answers or answers late: it paints, takes clicks and sets the
// volume; the newest list or play wins; continuous play waits for its location; exit aborts.

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QtTest>
#include <memory>
#include <string>

#include "catalogue/requests.h"
#include "sound/pulse_mixer.h"
#include "support/app_harness.h"
#include "support/location_requests.h"
#include "support/pulse_probe.h"
#include "support/qtest_strings.h"
#include "support/result_rows.h"

using namespace std::chrono_literals;

namespace {

std::string SearchTarget(const std::string& keyword) {
    return WireAddress(SearchUrl("h", keyword)).substr(8);
}

bool BusyCursorShown() {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::BusyCursor;
}

void Search(MainWindow& w, const char* keyword) {
    w.搜索框->setText(keyword);
    QTest::mouseClick(w.搜索透明标签, Qt::LeftButton);
}

void AddRow(ResultList& list, const std::string& singer, const std::string& title) {
    const int row = list.insertRow();
    list.setCellText(row, 0, std::to_string(row + 1));
    list.setCellText(row, 1, singer);
    list.setCellText(row, 2, title);
}

// Counts the paints a widget gets.
class PaintCounter : public QObject {
  public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// The real program on a catalogue that accepts connections and never answers.
struct SilentSession {
    explicit SilentSession(Mixer* mixer = nullptr) : h(nullptr, mixer) {
        h.app->platform.endpoints.host = silent.host();
        h.app->platform.endpoints.keywordsUrl = "http://" + silent.host() + "/mp3.htm";
    }
    SilentServer silent;
    AppHarness h;
};

}  // namespace

class CatalogueRequestsTest : public QObject {
    Q_OBJECT
  private slots:
    // Every path leaves the pointer as it was.
    void cleanup() { QCOMPARE(QGuiApplication::overrideCursor(), nullptr); }

    // Start-up and a search return at once; the pending request shows the busy cursor, and the
    // window paints and takes a click within 100 ms meanwhile.
    void windowAliveWhileASearchIsPending() {
        SilentSession s;
        MainWindow& w = s.h.window();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QElapsedTimer clock;
        clock.start();
        s.h.app->OnMainWindowCreated();
        Search(w, "never");
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(QTest::qWaitFor([&] { return s.silent.wasConnected(); }, 5000));
        // The search replaced the start-up lists, which went on to the hot keywords.
        QCOMPARE(s.h.app->requests.inFlight(), 2);
        QVERIFY(BusyCursorShown());

        PaintCounter counter(&w);
        clock.restart();
        w.update();
        QVERIFY(QTest::qWaitFor([&] { return counter.paints > 0; }, 100));
        QVERIFY2(clock.elapsed() < 100, qPrintable(QString::number(clock.elapsed())));

        // A click posted as the window system would: the stop button reaches the player.
        const QPoint at(5, 5);
        clock.restart();
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QCoreApplication::postEvent(
                w.停止图形按钮,
                new QMouseEvent(type, at, w.停止图形按钮->mapToGlobal(at), Qt::LeftButton,
                                type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                Qt::NoModifier));
        }
        QVERIFY(QTest::qWaitFor([&] { return !s.h.player.calls.empty(); }, 100));
        QVERIFY2(clock.elapsed() < 100, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(s.h.player.calls, std::vector<std::string>{"stop"});
        QCOMPARE(s.h.app->requests.inFlight(), 2);
        QVERIFY(BusyCursorShown());
    }

    // The knob sets the real sink's volume while a search waits.
    void volumeKnobWorksWhileASearchIsPending() {
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            QSKIP("PULSE_SERVER is not set: run through scripts/test.sh");
        const QString sink = qEnvironmentVariable("TAMBORO_TEST_SINK", "tamboro_null");
        QVERIFY(RunPactl({"set-default-sink", sink}));
        QVERIFY(RunPactl({"set-sink-volume", sink, "12345"}));
        PulseMixer mixer;
        SilentSession s(&mixer);
        MainWindow& w = s.h.window();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        Search(w, "never");
        QCOMPARE(s.h.app->requests.inFlight(), 1);

        PictureButton& knob = *w.音量拖动;
        QTest::mousePress(&knob, Qt::LeftButton, {}, QPoint(30, 6));
        QTest::mouseMove(&knob, QPoint(31, 6));
        QTest::mouseRelease(&knob, Qt::LeftButton, {}, QPoint(31, 6));
        const auto state = ReadSink(sink);
        QVERIFY(state);
        // The knob one pixel right of its start: 34349 / 34368 asked, as the sink reports them.
        QCOMPARE(state->volumes, (std::vector<unsigned>{34350, 34369}));
        QCOMPARE(s.h.app->requests.inFlight(), 1);
    }

    // A list asked for while another is on its way replaces it: only the newer one is shown,
    // and the older answer, coming late, is dropped.
    void newerListWins_data() {
        QTest::addColumn<bool>("startUpFirst");
        QTest::newRow("search over search") << false;
        QTest::newRow("search over the start-up lists") << true;
    }
    void newerListWins() {
        QFETCH(bool, startUpFirst);
        AppHarness h;
        MainWindow& w = h.window();
        h.fixture.setDelayedResponse(SearchTarget("first"), "<name>Old$$One</name>", 400ms);
        h.fixture.setResponse(SearchTarget("second"), "<name>New$$Two</name>");
        h.fixture.route("/x", [&](const httplib::Request& req, httplib::Response& res) {
            if (req.has_param("listid")) {
                std::this_thread::sleep_for(400ms);  // a slow catalogue, not test ordering
                res.set_content("<name>Start$$List</name>", "text/plain");
            }
        });
        h.fixture.setResponse("/mp3.htm", "<name>Mo</name><data>");
        if (startUpFirst)
            h.app->OnMainWindowCreated();
        else
            Search(w, "first");
        // The older request is on its way before the newer one is asked for.
        QVERIFY(QTest::qWaitFor([&] { return !h.fixture.targets().empty(); }));
        Search(w, "second");
        QVERIFY(h.drain());
        QCOMPARE(ShownRows(*w.播放列表框), QStringList{"1|Two|New"});

        // The replaced request's late answer changes nothing.
        if (!startUpFirst) QVERIFY(QTest::qWaitFor([&] { return h.fixture.delayedAnswers() > 0; }));
        QVERIFY(h.drain());
        QCoreApplication::processEvents();
        QCOMPARE(ShownRows(*w.播放列表框), QStringList{"1|Two|New"});
        QCOMPARE(h.state().resultEntries, (std::vector<std::string>{"", "New$$Two</name>"}));
        QCOMPARE(h.state().listedCount, 1);
        // The start-up sequence still goes on to the hot keywords.
        QCOMPARE(w.关键字框->count(), startUpFirst ? 1 : 0);
    }

    // Of two plays, the later one is played, whichever answers first.
    void latestPlayWins() {
        AppHarness h;
        ResultList& list = *h.window().播放列表框;
        AddRow(list, "A", "Slow");
        AddRow(list, "B", "Fast");
        h.fixture.setDelayedResponse(LocationTarget("Slow$$A"),
                                     LocationAnswer("/m/1/s.mp3", "slow.mp3"), 400ms);
        h.fixture.setResponse(LocationTarget("Fast$$B"), LocationAnswer("/m/2/f.mp3", "fast.mp3"));
        list.setSelectedRow(0);
        h.app->transport.PlaySelectedRow();
        QVERIFY(QTest::qWaitFor([&] { return !LocationRequests(h.fixture).empty(); }));
        list.setSelectedRow(1);
        h.app->transport.PlaySelectedRow();
        QVERIFY(h.drain());
        QVERIFY(QTest::qWaitFor([&] { return h.fixture.delayedAnswers() > 0; }));
        QCoreApplication::processEvents();
        QCOMPARE(h.player.urls, std::vector<std::string>{"/m/2/fast.mp3"});
        QCOMPARE(h.state().nowPlayingTitle, std::string("B - Fast"));
        QCOMPARE(h.state().songQuery, std::string("Fast$$B"));
    }

    // The switch timer rests while the next song's location is on its way, so the advance
    // runs once and the selection moves by one row.
    void continuousPlayWaitsForTheLocation() {
        AppHarness h;
        MainWindow& w = h.window();
        for (const char* title : {"One", "Two", "Three", "Four"}) AddRow(*w.播放列表框, "S", title);
        h.fixture.setDelayedResponse(LocationTarget("Two$$S"), LocationAnswer("/m/2", "two.mp3"),
                                     600ms);
        w.开启连播->setChecked(true);
        w.播放列表框->setSelectedRow(0);
        w.MP3切换时钟->setInterval(200);

        QVERIFY(QTest::qWaitFor([&] { return !LocationRequests(h.fixture).empty(); }, 5000));
        QCOMPARE(w.MP3切换时钟->interval(), 0);
        QVERIFY(h.drain());
        QCOMPARE(LocationRequests(h.fixture), std::vector<std::string>{LocationTarget("Two$$S")});
        QCOMPARE(w.播放列表框->selectedRow(), 1);
        QCOMPARE(h.player.urls, std::vector<std::string>{"/m/two.mp3"});
        QCOMPARE(w.搜索框->text(), QString("S - Two"));
    }

    // Exit while a request is in flight ends at once: the request is aborted, and no answer
    // reaches the released state, not even one that the catalogue sends later.
    void exitWhileARequestIsPending_data() {
        QTest::addColumn<QString>("pending");
        for (const char* pending : {"search", "start-up", "play", "download", "lyrics"})
            QTest::newRow(pending) << QString(pending);
    }
    void exitWhileARequestIsPending() {
        QFETCH(QString, pending);
        auto s = std::make_unique<SilentSession>();
        AppHarness& h = s->h;
        MainWindow& w = h.window();
        AddRow(*w.播放列表框, "S", "Song");
        w.播放列表框->setSelectedRow(0);
        if (pending == "search") Search(w, "never");
        if (pending == "start-up") h.app->OnMainWindowCreated();
        if (pending == "play") h.app->transport.PlaySelectedRow();
        if (pending == "download") h.app->downloads.StartDownload();
        if (pending == "lyrics") h.app->lyrics.OpenLyrics();
        QVERIFY(QTest::qWaitFor([&] { return s->silent.wasConnected(); }, 5000));
        QVERIFY(BusyCursorShown());

        QElapsedTimer clock;
        clock.start();
        w.退出项->choose();
        QCOMPARE(h.quits, 1);
        QCOMPARE(h.app->requests.inFlight(), 0);
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        s.reset();
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    }

    // An answer the catalogue sends after exit changes nothing.
    void lateAnswerAfterExit() {
        AppHarness h;
        MainWindow& w = h.window();
        h.fixture.setDelayedResponse(SearchTarget("late"), "<name>Late$$Row</name>", 300ms);
        Search(w, "late");
        QVERIFY(QTest::qWaitFor([&] { return !h.fixture.targets().empty(); }));
        w.退出项->choose();
        QVERIFY(QTest::qWaitFor([&] { return h.fixture.delayedAnswers() > 0; }));
        QCoreApplication::processEvents();
        QCOMPARE(w.播放列表框->rowCount(), 0);
        QVERIFY(h.state().resultEntries.empty());
        // Nothing more is asked for once the program has ended.
        Search(w, "late");
        QCOMPARE(h.app->requests.inFlight(), 0);
    }
};

QTEST_MAIN(CatalogueRequestsTest)
#include "test_catalogue_requests.moc"
