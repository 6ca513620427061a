// The window hidden in the tray comes back at once, every time, on a real X server with a real
// window manager: by the tray icon, the tray menu and a second start, after each of the program's
// ways of hiding it. A window shown while the toolkit still counts it minimised is mapped iconic;
// the manager keeps it so, and the minimised state it reports back hid the window again for many
// seconds.

#include <QSystemTrayIcon>
#include <QtTest>
#include <memory>

#include "support/app_harness.h"

// Xlib's macros (None, Bool, Status...) clash with Qt's names: it comes last.
#include <X11/Xlib.h>

namespace {

// Looks at the X server on a connection of its own, as any other client sees the window.
class XWindowWatch {
  public:
    XWindowWatch() : display_(XOpenDisplay(nullptr)) {}
    ~XWindowWatch() {
        if (display_) XCloseDisplay(display_);
    }
    XWindowWatch(const XWindowWatch&) = delete;
    XWindowWatch& operator=(const XWindowWatch&) = delete;
    bool open() const { return display_ != nullptr; }

    bool viewable(WId window) {
        XWindowAttributes a;
        return XGetWindowAttributes(display_, static_cast<Window>(window), &a) &&
               a.map_state == IsViewable;
    }

  private:
    Display* display_;
};

constexpr int kRounds = 4;
constexpr int kWaitMs = 3000;

}  // namespace

class TestWindowComesBack : public QObject {
    Q_OBJECT

    std::unique_ptr<AppHarness> h;
    XWindowWatch x;

    MainWindow& w() { return h->window(); }

    void act(const QString& how) {
        if (how == "click on the icon")
            emit w().trayIcon()->activated(QSystemTrayIcon::Trigger);
        else if (how == "hide item")
            w().隐藏项->choose();
        else if (how == "show item")
            w().显示项->choose();
        else if (how == "minimise button")
            QTest::mouseClick(w().windowHandle(), Qt::LeftButton, {},
                              w().小化图形按钮->geometry().center());
        else if (how == "second start")
            h->app->chrome.BringToFront();
        else
            QFAIL(qPrintable("unknown way " + how));
    }

  private slots:
    void initTestCase() {
        QVERIFY2(QGuiApplication::platformName() == "xcb", "run on an X server");
        QVERIFY(x.open());
    }
    void init() {
        h = std::make_unique<AppHarness>();
        h->app->OnMainWindowCreated();
        w().show();
        QTRY_VERIFY_WITH_TIMEOUT(x.viewable(w().winId()), kWaitMs);
    }
    void cleanup() { h.reset(); }

    void comesBack_data() {
        QTest::addColumn<QString>("hide");
        QTest::addColumn<QString>("show");
        for (const char* hide : {"click on the icon", "hide item", "minimise button"})
            for (const char* show : {"click on the icon", "show item", "second start"})
                QTest::newRow(qPrintable(QString("%1, then %2").arg(hide, show))) << hide << show;
    }
    void comesBack() {
        QFETCH(QString, hide);
        QFETCH(QString, show);
        for (int round = 0; round < kRounds; ++round) {
            act(hide);
            QTRY_VERIFY_WITH_TIMEOUT(!x.viewable(w().winId()) && !w().isVisible(), kWaitMs);
            QVERIFY(w().显示项->visible());
            act(show);
            QTRY_VERIFY2_WITH_TIMEOUT(x.viewable(w().winId()),
                                      qPrintable(QString("round %1").arg(round)), kWaitMs);
            QVERIFY(w().isVisible());
            QCOMPARE(w().windowStateValue(), 1);
            QVERIFY(w().隐藏项->visible());
        }
    }
};

QTEST_MAIN(TestWindowComesBack)
#include "test_window_comes_back.moc"
