// The volume knob, the start-up volume and the mute button of the real program against a real
// PulseAudio server: mouse events go to the real controls and the default sink is read back with
// pactl.

#include <QMouseEvent>
#include <QtTest>

#include <vector>

#include "sound/pulse_mixer.h"
#include "support/app_harness.h"
#include "support/pulse_probe.h"

using Volumes = std::vector<unsigned>;
using Points = QList<QPoint>;
Q_DECLARE_METATYPE(Volumes)

namespace {

// Inside the knob's height. QTest takes the point (0, 0) for "the centre", so y is never 0.
constexpr int kY = 6;

// The sink reports what the knob asks as round(v × 65536 / 65535), anything above 65535 at 100 %.
const Volumes kStartup{33051, 33070};  // 33050 / 33069
const Volumes kFullScale{65536, 65536};

bool Prime(const QString& sink, unsigned volume, bool muted) {
    return RunPactl({"set-sink-volume", sink, QString::number(volume)}) &&
           RunPactl({"set-sink-mute", sink, muted ? "1" : "0"});
}

// The sink's volumes, or none when it cannot be read.
Volumes SinkVolumes(const QString& sink) {
    const auto state = ReadSink(sink);
    return state ? state->volumes : Volumes{};
}

// The real program on a real mixer, its window shown so that the knob can hold the mouse.
struct Session {
    Session() { h.window().show(); }
    PictureButton& knob() { return *h.window().音量拖动; }
    void press(int x) { QTest::mousePress(&knob(), Qt::LeftButton, {}, QPoint(x, kY)); }
    // QTest remembers the held button and sends the move with it.
    void drag(QPoint to) { QTest::mouseMove(&knob(), to); }
    void release(int x) { QTest::mouseRelease(&knob(), Qt::LeftButton, {}, QPoint(x, kY)); }
    // A move with no button held, as the knob sees the pointer pass over it.
    void hover(int x) {
        const QPoint at(x, kY);
        QMouseEvent move(QEvent::MouseMove, at, knob().mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(&knob(), &move);
    }

    PulseMixer mixer;
    AppHarness h{nullptr, &mixer};
};

// One notch of the wheel away from the user, over the knob.
void TurnWheel(QWidget& knob) {
    const QPointF at(30, kY);
    QWheelEvent wheel(at, knob.mapToGlobal(at), {}, QPoint(0, QWheelEvent::DefaultDeltasPerStep),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&knob, &wheel);
}

}  // namespace

class TestVolumeKnob : public QObject {
    Q_OBJECT

  private:
    QString sink_;
    std::optional<PulseSinkState> saved_;

    bool serverMissing() const { return qEnvironmentVariableIsEmpty("PULSE_SERVER"); }

  private slots:
    void initTestCase() {
        if (serverMissing()) return;
        sink_ = qEnvironmentVariable("TAMBORO_TEST_SINK", "tamboro_null");
        saved_ = ReadSink(sink_);
        QVERIFY2(saved_, "the test sink is not on the server");
    }

    void cleanupTestCase() {
        if (!saved_) return;
        QStringList volumes{"set-sink-volume", sink_};
        for (unsigned v : saved_->volumes) volumes << QString::number(v);
        RunPactl(volumes);
        RunPactl({"set-sink-mute", sink_, saved_->muted ? "1" : "0"});
    }

    void init() {
        if (serverMissing()) {
            if (QByteArray(QTest::currentTestFunction()) == "everyStepMovesTheVolumeItsWay")
                return;  // runs on the recording mixer alone
            QSKIP(
                "PULSE_SERVER is not set: run through scripts/test.sh, or eval the output of "
                "scripts/pulse-for-tests.sh first");
        }
        // Other tests share the server: the test sink is the default for every case here.
        QVERIFY(RunPactl({"set-default-sink", sink_}));
        QVERIFY(Prime(sink_, 12345, false));
    }

    void cleanup() {
        // A failed case may leave QTest's button held, and QTest would send it with every later
        // move: let it go on a spare widget.
        if (QTest::currentTestFailed()) {
            QWidget spare;
            QTest::mouseRelease(&spare, Qt::LeftButton);
        }
    }

    // Start-up sets the volume from the knob's place and leaves the mute alone.
    void startupSetsTheInitialVolume_data() {
        QTest::addColumn<bool>("mutedBefore");
        QTest::newRow("unmuted sink") << false;
        QTest::newRow("muted sink stays muted") << true;
    }
    void startupSetsTheInitialVolume() {
        QFETCH(bool, mutedBefore);
        QVERIFY(Prime(sink_, 12345, mutedBefore));
        Session s;
        s.h.app->OnMainWindowCreated();
        QVERIFY(s.h.drain());

        const auto sink = ReadSink(sink_);
        QVERIFY(sink);
        QCOMPARE(sink->volumes, kStartup);
        QCOMPARE(sink->muted, mutedBefore);
        QCOMPARE(s.knob().left(), -13);
        QVERIFY(s.h.dialogs.messages.empty());
    }

    // Each move of a held knob moves it at most one pixel, towards the side of the pointer
    // relative to where the button went down, and then sets the volume of the knob's new place.
    void dragMovesOnePixelPerMove_data() {
        QTest::addColumn<int>("pressX");
        QTest::addColumn<Points>("moves");
        QTest::addColumn<QList<int>>("knobAfterEach");
        QTest::addColumn<Volumes>("volume");

        // The knob's place sets the same volume whether it was set at start or by a drag.
        QTest::newRow("pointer straight down: knob stays, volume unchanged")
            << 30 << Points{{30, 12}} << QList<int>{-13} << kStartup;
        QTest::newRow("pointer straight up, above the knob")
            << 30 << Points{{30, -20}} << QList<int>{-13} << kStartup;
        QTest::newRow("left of the press, one pixel each")
            << 30 << Points{{29, kY}, {29, kY}, {29, kY}} << QList<int>{-14, -15, -16}
            << Volumes{30217, 30235};
        QTest::newRow("right of the press, one pixel each")
            << 30 << Points{{31, kY}, {45, kY}, {69, kY}} << QList<int>{-12, -11, -10}
            << Volumes{36949, 36966};  // 36948 / 36965
        QTest::newRow("fast drag far left lags one pixel per move")
            << 30 << Points{{-300, kY}, {-300, kY}} << QList<int>{-14, -15}
            << Volumes{31161, 31179};
        QTest::newRow("back and forth across the press")
            << 30 << Points{{20, kY}, {40, kY}, {40, kY}} << QList<int>{-14, -13, -12}
            << Volumes{34350, 34369};  // 34349 / 34368
        QTest::newRow("pointer within x <= 12 cannot move it right")
            << 3 << Points{{8, kY}, {12, kY}, {13, kY}} << QList<int>{-13, -13, -12}
            << Volumes{34350, 34369};
        QTest::newRow("pointer within x <= 12 still moves it left")
            << 10 << Points{{4, kY}} << QList<int>{-14} << Volumes{32106, 32124};
        QTest::newRow("at or past the knob's right edge: neither knob nor volume")
            << 30 << Points{{70, kY}, {200, kY}} << QList<int>{-13, -13} << kStartup;

        Points left(40, QPoint(0, kY)), right(30, QPoint(60, kY));
        QList<int> toMin, toMax, toOne;
        for (int i = 1; i <= 40; ++i) toMin << std::max(-13 - i, -48);
        for (int i = 1; i <= 30; ++i) toMax << std::min(-13 + i, 12);
        for (int i = 1; i <= 14; ++i) toOne << -13 + i;
        QTest::newRow("stops at -48, silent") << 30 << left << toMin << Volumes{0, 0};
        QTest::newRow("stops at 12, full scale") << 30 << right << toMax << kFullScale;
        QTest::newRow("at 1, on the way up")
            << 30 << right.mid(0, 14) << toOne << Volumes{51243, 51251};  // 51242 / 51250
    }
    void dragMovesOnePixelPerMove() {
        QFETCH(int, pressX);
        QFETCH(Points, moves);
        QFETCH(QList<int>, knobAfterEach);
        QFETCH(Volumes, volume);
        Session s;
        s.h.app->OnMainWindowCreated();
        QVERIFY(QTest::qWaitForWindowExposed(&s.h.window()));
        QVERIFY(s.h.drain());
        QCOMPARE(SinkVolumes(sink_), kStartup);

        s.press(pressX);
        QCOMPARE(s.h.state().volumeDragging, 1);
        QCOMPARE(QWidget::mouseGrabber(), &s.knob());
        QList<int> knob;
        for (const QPoint& to : moves) {
            s.drag(to);
            knob << s.knob().left();
        }
        QCOMPARE(knob, knobAfterEach);
        const auto sink = ReadSink(sink_);
        QVERIFY(sink);
        QCOMPARE(sink->volumes, volume);
        QVERIFY(!sink->muted);
        s.release(moves.back().x());
        QVERIFY(s.h.dialogs.messages.empty());
    }

    // Moves count only between the button going down and up on the knob.
    void dragNeedsTheButtonHeld() {
        Session s;
        s.h.app->OnMainWindowCreated();
        QVERIFY(QTest::qWaitForWindowExposed(&s.h.window()));
        QVERIFY(s.h.drain());

        s.hover(10);
        s.hover(50);
        QCOMPARE(s.knob().left(), -13);
        QCOMPARE(SinkVolumes(sink_), kStartup);

        s.press(30);
        s.drag({40, kY});
        QCOMPARE(s.knob().left(), -12);
        s.release(40);
        QCOMPARE(s.h.state().volumeDragging, 0);
        QCOMPARE(QWidget::mouseGrabber(), nullptr);
        QVERIFY(Prime(sink_, 12345, false));
        s.hover(60);
        s.hover(0);
        QCOMPARE(s.knob().left(), -12);
        QCOMPARE(SinkVolumes(sink_), Volumes({12345, 12345}));

        // A new press counts from its own place.
        s.press(20);
        s.drag({25, kY});
        QCOMPARE(s.knob().left(), -11);
        s.release(25);
    }

    // A move handled while another one lets pending events run: the earlier move sets the volume
    // last, and it must be the volume of the knob's latest place.
    void volumeFollowsTheLatestPlace() {
        Session s;
        s.h.app->OnMainWindowCreated();
        QVERIFY(QTest::qWaitForWindowExposed(&s.h.window()));
        s.press(30);
        const QPoint at(20, kY);
        QCoreApplication::postEvent(&s.knob(),
                                    new QMouseEvent(QEvent::MouseMove, at, s.knob().mapToGlobal(at),
                                                    Qt::NoButton, Qt::LeftButton, Qt::NoModifier));
        s.drag(at);
        QCOMPARE(s.knob().left(), -15);
        QCOMPARE(SinkVolumes(sink_), Volumes({31161, 31179}));  // -15's, not -14's
        s.release(20);
    }

    // The mute follows the button, never the sink: a sink muted elsewhere is muted again on the
    // first click, which presses the button.
    void muteFollowsTheButton_data() {
        QTest::addColumn<bool>("mutedBefore");
        QTest::newRow("unmuted sink") << false;
        QTest::newRow("sink already muted") << true;
    }
    void muteFollowsTheButton() {
        QFETCH(bool, mutedBefore);
        Session s;
        s.h.app->OnMainWindowCreated();
        QVERIFY(s.h.drain());
        QVERIFY(Prime(sink_, 12345, mutedBefore));
        PictureButton& button = *s.h.window().图形按钮6;

        QTest::mouseClick(&button, Qt::LeftButton);
        QVERIFY(button.pressedState());
        auto sink = ReadSink(sink_);
        QVERIFY(sink);
        QVERIFY(sink->muted);
        QCOMPARE(sink->volumes, Volumes({12345, 12345}));

        QTest::mouseClick(&button, Qt::LeftButton);
        QVERIFY(!button.pressedState());
        sink = ReadSink(sink_);
        QVERIFY(sink);
        QVERIFY(!sink->muted);
        QCOMPARE(sink->volumes, Volumes({12345, 12345}));
        QVERIFY(s.h.dialogs.messages.empty());
    }

    // Every step of the knob moves the volume its way, on the same straight lines for a drag,
    // the keys and the wheel: from the start-up volume down to silence at -48 and up to full
    // scale at 12, with no jump on the first step and nothing past full scale.
    void everyStepMovesTheVolumeItsWay() {
        AppHarness h;
        h.window().show();
        h.window().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&h.window()));
        h.app->OnMainWindowCreated();
        QVERIFY(h.drain());
        const auto volume = [&h] {
            const std::string& call = h.mixer.calls[h.mixer.calls.size() - 2];
            const QStringList parts = QString::fromStdString(call).split(' ');
            return std::pair{parts.value(1).toLongLong(), parts.value(2).toLongLong()};
        };
        QCOMPARE(volume(), (std::pair{33050LL, 33069LL}));
        KnobButton& knob = *h.window().音量拖动;
        QTest::mousePress(&knob, Qt::LeftButton, {}, QPoint(30, kY));
        QTest::mouseMove(&knob, QPoint(30, kY + 4));
        QCOMPARE(volume(), (std::pair{33050LL, 33069LL}));
        QTest::mouseRelease(&knob, Qt::LeftButton, {}, QPoint(30, kY + 4));
        for (const int step : {-1, 1}) {
            auto before = volume();
            const int end = step < 0 ? -48 : 12;
            for (int moves = 0; knob.left() != end && moves < 61; ++moves) {
                if (step < 0)
                    QTest::keyClick(&h.window(), Qt::Key_Down, Qt::ControlModifier);
                else
                    TurnWheel(knob);
                const auto now = volume();
                QVERIFY2(step < 0 ? now.first < before.first && now.second < before.second
                                  : now.first > before.first && now.second > before.second,
                         qPrintable(QString::number(knob.left())));
                before = now;
            }
            QCOMPARE(knob.left(), end);
            QCOMPARE(before, (step < 0 ? std::pair{0LL, 0LL} : std::pair{65535LL, 65535LL}));
            QCOMPARE(knob.value(), step < 0 ? 0.0 : 100.0);
        }
    }
};

QTEST_MAIN(TestVolumeKnob)
#include "test_volume_knob.moc"
