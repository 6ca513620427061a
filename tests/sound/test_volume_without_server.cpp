// The real program on a real PulseAudio mixer that finds no server: every attempt to reach the
// mixer is reported with a message box, and nothing else stops or waits for it.

#include <QMouseEvent>
#include <QTemporaryDir>
#include <QtTest>

#include "sound/pulse_mixer.h"
#include "support/app_harness.h"
#include "support/env_override.h"

namespace {

constexpr int kY = 6;  // inside the knob; QTest takes (0, 0) for "the centre"

// The mixer reads PULSE_SERVER at every open: it points at a socket that does not exist for the
// whole session, start-up included.
struct Session {
    Session() { h.window().show(); }
    int failures() const {
        int n = 0;
        for (const auto& m : h.dialogs.messages) {
            if (m.text != "系统音量打开失败!" || !m.title.empty() || m.icon != Dialogs::Exclamation)
                return -1;
            ++n;
        }
        return n;
    }
    PictureButton& knob() { return *h.window().音量拖动; }

    QTemporaryDir dir;
    EnvOverride server{"PULSE_SERVER", ("unix:" + dir.filePath("missing")).toUtf8()};
    PulseMixer mixer;
    AppHarness h{nullptr, &mixer};
};

}  // namespace

class TestVolumeWithoutServer : public QObject {
    Q_OBJECT

  private slots:
    void cleanup() {
        // A failed case may leave QTest's button held for every later move: let it go.
        if (QTest::currentTestFailed()) {
            QWidget spare;
            QTest::mouseRelease(&spare, Qt::LeftButton);
        }
    }

    // The start-up sequence runs to its end before the failure is told: the box would otherwise
    // hold everything after it (the media-player interface included) until the user closes it.
    void startupReportsOnceAndGoesOn() {
        Session s;
        s.h.app->OnMainWindowCreated();
        QVERIFY(s.h.window().trayIconInstalled());
        QCOMPARE(s.failures(), 0);
        QVERIFY(s.h.drain());
        QCOMPARE(s.failures(), 1);
        // Both start-up lists and the hot keywords were asked for after the failure.
        QCOMPARE(s.h.fixture.targets().size(), size_t(3));
        QCOMPARE(s.h.window().音量拖动->left(), -13);
    }

    // One report per move that reaches the volume step; the knob itself still moves.
    void everyDragMoveReports_data() {
        QTest::addColumn<bool>("held");
        QTest::addColumn<QList<int>>("moves");
        QTest::addColumn<int>("reports");
        QTest::addColumn<int>("knob");
        QTest::newRow("moves of a held knob, one that stays included")
            << true << QList<int>{20, 20, 30, 40} << 4 << -14;
        QTest::newRow("at or past the right edge") << true << QList<int>{70, 90} << 0 << -13;
        QTest::newRow("no button held") << false << QList<int>{20, 40} << 0 << -13;
    }
    void everyDragMoveReports() {
        QFETCH(bool, held);
        QFETCH(QList<int>, moves);
        QFETCH(int, reports);
        QFETCH(int, knob);
        Session s;
        s.h.app->OnMainWindowCreated();
        QVERIFY(QTest::qWaitForWindowExposed(&s.h.window()));
        QVERIFY(s.h.drain());
        s.h.dialogs.messages.clear();

        if (held) QTest::mousePress(&s.knob(), Qt::LeftButton, {}, QPoint(30, kY));
        for (int x : moves) {
            const QPoint at(x, kY);
            QMouseEvent move(QEvent::MouseMove, at, s.knob().mapToGlobal(at), Qt::NoButton,
                             held ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&s.knob(), &move);
        }
        if (held) QTest::mouseRelease(&s.knob(), Qt::LeftButton, {}, QPoint(moves.back(), kY));
        QCOMPARE(s.failures(), reports);
        QCOMPARE(s.knob().left(), knob);
    }

    // Each click reports; the button keeps the state the click gave it.
    void everyMuteClickReports() {
        Session s;
        s.h.app->OnMainWindowCreated();
        QVERIFY(s.h.drain());
        s.h.dialogs.messages.clear();
        PictureButton& button = *s.h.window().图形按钮6;
        QList<bool> pressed;
        for (int i = 0; i < 3; ++i) {
            QTest::mouseClick(&button, Qt::LeftButton);
            pressed << button.pressedState();
            QCOMPARE(s.failures(), i + 1);
        }
        QCOMPARE(pressed, (QList<bool>{true, false, true}));
    }
};

QTEST_MAIN(TestVolumeWithoutServer)
#include "test_volume_without_server.moc"
