// The seek line under the time text: shown only while a medium with a length is open, following
// the position on the position display's own tick, and moving the player on a click or a drag.

#include <QAccessible>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "playback/mpv_player.h"
#include "support/app_harness.h"
#include "support/audio_files.h"
#include "support/files.h"
#include "ui/seek_line.h"

namespace {

constexpr int kTimeout = 20000;

// The window shown, on the fake player or a real one.
struct Shown {
    explicit Shown(MediaPlayer* realPlayer = nullptr) : h(realPlayer) {
        h.app->OnMainWindowCreated();
        h.window().show();
        ready = h.drain() && QTest::qWaitForWindowExposed(&h.window());
    }
    MainWindow& w() { return h.window(); }
    SeekLine& line() { return *h.window().播放进度条; }
    // The fake player plays at `position` of `length` seconds.
    void play(double position, double length) {
        h.player.positionSeconds = position;
        h.player.lengthSeconds = length;
        h.player.report(Playing);
    }
    // Where a click lands for `fraction` of the line, in its own coordinates.
    QPoint at(double fraction) {
        return QPoint(static_cast<int>(fraction * line().width()), line().height() / 2);
    }

    AppHarness h;
    bool ready = false;
};

}  // namespace

class TestSeekLine : public QObject {
    Q_OBJECT
  private slots:
    void shownWithPositionAndLength_data();
    void shownWithPositionAndLength();
    void followsThePositionTick();
    void coversNoOtherControl();
    void clickSeeksToTheFraction_data();
    void clickSeeksToTheFraction();
    void dragSeeksAlongTheWay();
    void rightClickOpensTheMainMenu();
    void sliderForScreenReaders();
    void realPlayerSeeksAndHides();
};

void TestSeekLine::shownWithPositionAndLength_data() {
    QTest::addColumn<int>("state");
    QTest::addColumn<double>("position");
    QTest::addColumn<double>("length");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<double>("fraction");
    QTest::newRow("playing") << int(Playing) << 30.0 << 120.0 << true << 0.25;
    QTest::newRow("paused") << int(Paused) << 60.0 << 120.0 << true << 0.5;
    QTest::newRow("at the end") << int(Playing) << 120.0 << 120.0 << true << 1.0;
    QTest::newRow("live stream") << int(Playing) << 30.0 << -1.0 << false << 0.0;
    QTest::newRow("zero length") << int(Playing) << 0.0 << 0.0 << false << 0.0;
    QTest::newRow("stopped") << int(Stopped) << -1.0 << 120.0 << false << 0.0;
    QTest::newRow("nothing open") << int(Ready) << -1.0 << -1.0 << false << 0.0;
    QTest::newRow("connecting") << int(Transitioning) << -1.0 << -1.0 << false << 0.0;
}

void TestSeekLine::shownWithPositionAndLength() {
    QFETCH(int, state);
    QFETCH(double, position);
    QFETCH(double, length);
    QFETCH(bool, shown);
    QFETCH(double, fraction);
    Shown s;
    QVERIFY(s.ready);
    QVERIFY(!s.line().isVisible());
    // Something played before, so a hidden line is hidden by this state and not from the start.
    s.play(10, 100);
    QVERIFY(s.line().isVisible());
    s.h.player.positionSeconds = position;
    s.h.player.lengthSeconds = length;
    s.h.player.report(state == Playing ? Buffering : Playing);
    s.h.player.report(state);
    QCOMPARE(s.line().isVisible(), shown);
    if (shown) QCOMPARE(s.line().fraction(), fraction);
}

// The line moves on the one-second position tick and stands still while idle, when no timer runs.
void TestSeekLine::followsThePositionTick() {
    Shown s;
    QVERIFY(s.ready);
    s.play(0, 200);
    QCOMPARE(s.line().fraction(), 0.0);
    s.h.player.positionSeconds = 50;
    emit s.w().实时时钟->tick();
    QCOMPARE(s.line().fraction(), 0.25);
    // A landed seek shows at once, in the line and in the time text.
    s.h.player.positionSeconds = 150;
    s.h.player.position = "02:30";
    s.h.player.duration = "03:20";
    emit s.h.player.Seeked(150);
    QCOMPARE(s.line().fraction(), 0.75);
    QCOMPARE(QString::fromStdString(s.w().进度透明标签->caption()), QString("02:30/03:20"));
    s.h.player.positionSeconds = -1;
    s.h.player.report(Stopped);
    QVERIFY(!s.line().isVisible());
    QCOMPARE(s.w().实时时钟->interval(), 0);
}

// It lies in the status well under the time text: over the panel picture and the bottom shape
// box only, so every other control keeps all of its area.
void TestSeekLine::coversNoOtherControl() {
    Shown s;
    QVERIFY(s.ready);
    const QRect line = s.line().geometry();
    QVERIFY(line.height() <= 5);
    QVERIFY(s.w().标签8->geometry().contains(line));
    for (QWidget* other : s.w().findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (other == &s.line() || other == s.w().标签8 || other == s.w().播放外形框) continue;
        if (other->isWindow() || other->objectName() == "焦点框") continue;
        QVERIFY2(!other->geometry().intersects(line), qPrintable(other->objectName()));
    }
    const QRect time = s.w().进度透明标签->geometry();
    QCOMPARE(line.top(), time.bottom() + 1);
    QCOMPARE(line.right(), time.right());
    QCOMPARE(s.line().focusPolicy(), Qt::NoFocus);
}

void TestSeekLine::clickSeeksToTheFraction_data() {
    QTest::addColumn<double>("fraction");
    for (double f : {0.0, 0.1, 0.5, 0.9}) QTest::addRow("%.1f", f) << f;
}

void TestSeekLine::clickSeeksToTheFraction() {
    QFETCH(double, fraction);
    Shown s;
    QVERIFY(s.ready);
    s.play(3, 300);
    QTest::mouseClick(&s.line(), Qt::LeftButton, {}, s.at(fraction));
    QCOMPARE(s.h.player.seeks.size(), size_t(1));
    const double expected = s.at(fraction).x() * 300.0 / s.line().width();
    QCOMPARE(s.h.player.seeks[0], expected);
    QCOMPARE(s.line().fraction(), expected / 300.0);
}

// Every step of a drag seeks; the tick of the position display does not pull the line back
// while the drag lasts, and the line takes the player's position again after the release.
void TestSeekLine::dragSeeksAlongTheWay() {
    Shown s;
    QVERIFY(s.ready);
    s.play(0, 100);
    QTest::mousePress(&s.line(), Qt::LeftButton, {}, s.at(0.2));
    QTest::mouseMove(&s.line(), s.at(0.6));
    emit s.w().实时时钟->tick();
    QCOMPARE(s.line().fraction(), s.at(0.6).x() / double(s.line().width()));
    // Past the end of the line: the end.
    QTest::mouseMove(&s.line(), QPoint(s.line().width() + 40, 2));
    QTest::mouseRelease(&s.line(), Qt::LeftButton, {}, QPoint(s.line().width() + 40, 2));
    const std::vector<double> expected = {s.at(0.2).x() * 100.0 / s.line().width(),
                                          s.at(0.6).x() * 100.0 / s.line().width(), 100.0};
    QCOMPARE(s.h.player.seeks, expected);
    s.h.player.positionSeconds = 42;
    emit s.w().实时时钟->tick();
    QCOMPARE(s.line().fraction(), 0.42);
}

// A right click on the line does what it does on the panel beneath: the main menu.
void TestSeekLine::rightClickOpensTheMainMenu() {
    Shown s;
    QVERIFY(s.ready);
    s.play(10, 100);
    QSignalSpy menu(&s.w(), &MainWindow::rightButtonDown);
    QTest::mouseClick(&s.line(), Qt::RightButton, {}, s.at(0.5));
    QCOMPARE(menu.size(), 1);
    s.w().菜单->hide();
    QVERIFY(s.h.player.seeks.empty());
}

// A screen reader reads the part played in percent and can set it, which seeks.
void TestSeekLine::sliderForScreenReaders() {
    Shown s;
    QVERIFY(s.ready);
    s.play(75, 300);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&s.line());
    QVERIFY(a && a->valueInterface());
    QCOMPARE(a->role(), QAccessible::Slider);
    QCOMPARE(a->valueInterface()->currentValue().toDouble(), 25.0);
    a->valueInterface()->setCurrentValue(50.0);
    QCOMPARE(s.h.player.seeks, std::vector<double>{150.0});
}

// On libmpv with a local file: shown once it plays, a click in the middle lands in the middle,
// and a stop hides it.
void TestSeekLine::realPlayerSeeksAndHides() {
    QTemporaryDir dir;
    const std::string path = dir.filePath("tone.wav").toStdString();
    WriteFile(path, MakeSineWav(20));
    MpvPlayer player("null");
    Shown s(&player);
    QVERIFY(s.ready);
    s.h.dialogs.answers.push_back({true, path});
    s.w().打开图形按钮->click();
    QTRY_COMPARE_WITH_TIMEOUT(player.playState(), int(Playing), kTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(s.line().isVisible(), kTimeout);
    QSignalSpy seeked(&player, &MediaPlayer::Seeked);
    QTest::mouseClick(&s.line(), Qt::LeftButton, {}, s.at(0.5));
    QTRY_COMPARE_WITH_TIMEOUT(seeked.size(), 1, kTimeout);
    const double target = s.at(0.5).x() * 20.0 / s.line().width();
    QVERIFY2(std::abs(seeked[0][0].toDouble() - target) < 0.5,
             qPrintable(QString::number(seeked[0][0].toDouble())));
    QVERIFY(std::abs(s.line().fraction() - target / 20.0) < 0.05);
    const QString time = QString::fromStdString(s.w().进度透明标签->caption());
    QVERIFY2(time.startsWith("00:09/") || time.startsWith("00:10/"), qPrintable(time));
    s.w().停止图形按钮->click();
    QTRY_COMPARE_WITH_TIMEOUT(player.playState(), int(Stopped), kTimeout);
    QVERIFY(!s.line().isVisible());
}

QTEST_MAIN(TestSeekLine)
#include "test_seek_line.moc"
