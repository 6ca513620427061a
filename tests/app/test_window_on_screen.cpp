// The real program, started on a private X server: its window is on screen and painted within a
// second even when the catalogue accepts connections and never answers, and it ends through its
// cleanup on SIGTERM while a message box is open, without spinning meanwhile.
//
// The catalogue address is fixed at build time, so the silent catalogue listens on it; CTest runs
// this test in a private network namespace where the system allows it.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <utility>
#include <vector>

// Xlib's macros (None, Bool, Status...) clash with Qt's names: it comes last.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

constexpr unsigned kMainWidth = 580, kMainHeight = 352;

// Looks at the X server directly, so that watching costs the program under test no CPU.
class XScreenWatch {
  public:
    explicit XScreenWatch(const QString& display)
        : display_(XOpenDisplay(display.toLatin1().constData())) {}
    ~XScreenWatch() {
        if (display_) XCloseDisplay(display_);
    }
    XScreenWatch(const XScreenWatch&) = delete;
    XScreenWatch& operator=(const XScreenWatch&) = delete;
    bool open() const { return display_ != nullptr; }

    // The viewable top-level windows with their sizes.
    std::vector<std::pair<Window, QSize>> ViewableWindows() {
        std::vector<std::pair<Window, QSize>> out;
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count))
            return out;
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes a;
            if (XGetWindowAttributes(display_, children[i], &a) && a.map_state == IsViewable)
                out.push_back({children[i], QSize(a.width, a.height)});
        }
        if (children) XFree(children);
        return out;
    }

    // The main window once it is mapped and painted: it shows more than the one colour of the
    // empty screen beneath it.
    bool MainWindowPainted() {
        for (const auto& [window, size] : ViewableWindows()) {
            if (size != QSize(kMainWidth, kMainHeight)) continue;
            XImage* image =
                XGetImage(display_, window, 0, 0, kMainWidth, kMainHeight, AllPlanes, ZPixmap);
            if (!image) return false;
            const unsigned long first = XGetPixel(image, 0, 0);
            bool varied = false;
            for (int y = 0; y < image->height && !varied; y += 4)
                for (int x = 0; x < image->width && !varied; x += 4)
                    varied = XGetPixel(image, x, y) != first;
            XDestroyImage(image);
            return varied;
        }
        return false;
    }

    // The window that has the keyboard, if it is the main window.
    bool MainWindowHasKeyboard() {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display_, &focus, &revert);
        for (const auto& [window, size] : ViewableWindows())
            if (window == focus) return size == QSize(kMainWidth, kMainHeight);
        return false;
    }

    // The main window's class, as desktops match it to its entry: res_class of WM_CLASS.
    QString MainWindowClass() {
        for (const auto& [window, size] : ViewableWindows()) {
            if (size != QSize(kMainWidth, kMainHeight)) continue;
            if (const QString found = ClassInside(window, 0); !found.isEmpty()) return found;
        }
        return {};
    }

  private:
    // A window manager may put the program's window inside a frame of its own.
    QString ClassInside(Window window, int depth) {
        XClassHint hint{};
        if (XGetClassHint(display_, window, &hint)) {
            const QString name = QString::fromLatin1(hint.res_class);
            XFree(hint.res_name);
            XFree(hint.res_class);
            return name;
        }
        Window root = 0, up = 0;
        Window* children = nullptr;
        unsigned count = 0;
        QString found;
        if (depth > 3 || !XQueryTree(display_, window, &root, &up, &children, &count)) return {};
        for (unsigned i = 0; i < count && found.isEmpty(); ++i)
            found = ClassInside(children[i], depth + 1);
        if (children) XFree(children);
        return found;
    }

    Display* display_;
};

// The class the built desktop entry expects of the window (StartupWMClass).
QString DesktopEntryWindowClass() {
    QFile entry(TAMBORO_DESKTOP_ENTRY);
    if (!entry.open(QIODevice::ReadOnly)) return "(no desktop entry)";
    for (const QByteArray& line : entry.readAll().split('\n'))
        if (line.startsWith("StartupWMClass=")) return QString::fromUtf8(line.mid(15));
    return "(no StartupWMClass)";
}

// CPU seconds the process has used so far.
double CpuSeconds(qint64 pid) {
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return -1;
    const QString text = QString::fromLatin1(stat.readAll());
    // Fields after the command name, which is in parentheses and may hold spaces.
    const QStringList fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    const double ticks = fields.value(11).toDouble() + fields.value(12).toDouble();
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Milliseconds the process's main thread has spent ready to run but waiting for a CPU, which a
// machine busy with other work adds to any wall-clock figure.
qint64 WaitedForCpuMs(qint64 pid) {
    QFile stat(QString("/proc/%1/schedstat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    return QString::fromLatin1(stat.readAll()).split(' ').value(1).toLongLong() / 1000000;
}

}  // namespace

class TestWindowOnScreen : public QObject {
    Q_OBJECT

    QTemporaryDir scratch_;
    QProcess xvfb_;
    QString display_;
    QProcess tamboro_;

    void StartTamboro(const QString& platform, const QString& pulseServer) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display_);
        env.insert("QT_QPA_PLATFORM", platform);
        env.insert("XDG_CONFIG_HOME", scratch_.filePath("config"));
        env.insert("XDG_STATE_HOME", scratch_.filePath("state"));
        env.insert("XDG_RUNTIME_DIR", scratch_.path());
        if (!pulseServer.isEmpty()) env.insert("PULSE_SERVER", pulseServer);
        tamboro_.setProcessEnvironment(env);
        tamboro_.setProcessChannelMode(QProcess::ForwardedChannels);
        tamboro_.start(TAMBORO_BIN, QStringList{});
        QVERIFY2(tamboro_.waitForStarted(), TAMBORO_BIN);
    }

  private slots:
    void initTestCase() {
        // A black screen, so that an unpainted window shows one colour. -noreset: the server
        // would otherwise reset each time a case's last client leaves, just as the next case
        // connects; once, in CI, that connection was refused.
        xvfb_.start("Xvfb", {"-displayfd", "1", "-screen", "0", "800x600x24", "-br", "-noreset",
                             "-nolisten", "tcp"});
        QVERIFY2(xvfb_.waitForStarted(), "Xvfb did not start");
        QTRY_VERIFY_WITH_TIMEOUT(xvfb_.canReadLine(), 10000);
        display_ = ":" + QString::fromLatin1(xvfb_.readLine()).trimmed();
    }
    void cleanup() {
        if (tamboro_.state() != QProcess::NotRunning) {
            tamboro_.kill();
            tamboro_.waitForFinished();
        }
    }
    void cleanupTestCase() {
        xvfb_.terminate();
        xvfb_.waitForFinished();
    }

    void windowPaintedWhileTheCatalogueIsSilent() {
        // Listens (so connections are accepted by the system) and never answers.
        const QStringList host = QString(TAMBORO_CATALOGUE_HOST).split(':');
        const int silent = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(host.value(1).toInt()));
        inet_pton(AF_INET, host.value(0).toLatin1().constData(), &address.sin_addr);
        if (bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(silent);
            QSKIP("the catalogue address is in use here; run through CTest for a private one");
        }
        QCOMPARE(listen(silent, 16), 0);

        XScreenWatch screen(display_);
        QVERIFY(screen.open());
        QElapsedTimer sinceLaunch;
        sinceLaunch.start();
        StartTamboro("xcb", {});
        bool painted = false;
        while (!painted && sinceLaunch.elapsed() < 20000) {
            painted = screen.MainWindowPainted();
            if (!painted) QTest::qWait(10);
        }
        const qint64 elapsed = sinceLaunch.elapsed();
        const qint64 waited = WaitedForCpuMs(tamboro_.processId());
        close(silent);
        QVERIFY2(painted, "the window was never mapped and painted");
        // Time the program spent queued behind other work on a busy machine is not its own.
        QVERIFY2(elapsed - waited <= 1000,
                 qPrintable(QString("mapped and painted after %1 ms, %2 ms of it waiting for a CPU")
                                .arg(elapsed)
                                .arg(waited)));
    }

    // With no window manager to hand it over, the keyboard still reaches the new window.
    void keyboardReachesTheWindowWithoutAWindowManager() {
        XScreenWatch screen(display_);
        QVERIFY(screen.open());
        StartTamboro("xcb", {});
        QTRY_VERIFY_WITH_TIMEOUT(screen.MainWindowHasKeyboard(), 20000);
    }

    // A desktop matches the window to its entry by the window's class: the entry names it.
    void desktopEntryNamesTheWindowClass() {
        XScreenWatch screen(display_);
        QVERIFY(screen.open());
        StartTamboro("xcb", {});
        QTRY_VERIFY_WITH_TIMEOUT(!screen.MainWindowClass().isEmpty(), 20000);
        QCOMPARE(screen.MainWindowClass(), DesktopEntryWindowClass());
    }

    // No sound server and no catalogue: the volume's message box opens at start-up. The program
    // waits without spinning, and SIGTERM ends it through its cleanup.
    void sigtermWhileAMessageBoxIsOpen() {
        XScreenWatch screen(display_);
        QVERIFY(screen.open());
        StartTamboro("xcb", "unix:/nonexistent");
        QTRY_VERIFY_WITH_TIMEOUT(screen.ViewableWindows().size() >= 2, 20000);
        const double before = CpuSeconds(tamboro_.processId());
        QTest::qWait(1000);
        const double used = CpuSeconds(tamboro_.processId()) - before;
        QVERIFY2(used < 0.3, qPrintable(QString("%1 s of CPU in one second").arg(used)));

        ::kill(static_cast<pid_t>(tamboro_.processId()), SIGTERM);
        QVERIFY(tamboro_.waitForFinished(10000));
        QCOMPARE(tamboro_.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tamboro_.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestWindowOnScreen)
#include "test_window_on_screen.moc"
