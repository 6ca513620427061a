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
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <optional>

namespace {

constexpr int kMainWidth = 580, kMainHeight = 352;

QString Run(const QString& program, const QStringList& arguments, const QString& display) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    if (!process.waitForFinished(10000)) return {};
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

struct ShownWindow {
    QString id;
    int width, height;
};

// The viewable top-level windows, from the window tree.
std::vector<ShownWindow> ViewableWindows(const QString& display) {
    std::vector<ShownWindow> out;
    const QString tree = Run("xwininfo", {"-root", "-children"}, display);
    static const QRegularExpression line(R"(^\s+(0x[0-9a-f]+) .*\s(\d+)x(\d+)\+)");
    for (const QString& row : tree.split('\n')) {
        const auto m = line.match(row);
        if (!m.hasMatch()) continue;
        const QString info = Run("xwininfo", {"-id", m.captured(1)}, display);
        if (info.contains("IsViewable"))
            out.push_back({m.captured(1), m.captured(2).toInt(), m.captured(3).toInt()});
    }
    return out;
}

std::optional<ShownWindow> MainWindowShown(const QString& display) {
    for (const ShownWindow& w : ViewableWindows(display))
        if (w.width == kMainWidth && w.height == kMainHeight) return w;
    return std::nullopt;
}

// Painted: the window shows more than the one colour of the empty screen beneath it.
bool Painted(const QString& id, const QString& display) {
    return Run("import", {"-window", id, "-format", "%k", "info:"}, display).trimmed().toInt() > 1;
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
        env.insert("XDG_RUNTIME_DIR", scratch_.path());
        if (!pulseServer.isEmpty()) env.insert("PULSE_SERVER", pulseServer);
        tamboro_.setProcessEnvironment(env);
        tamboro_.setProcessChannelMode(QProcess::ForwardedChannels);
        tamboro_.start(TAMBORO_BIN, QStringList{});
        QVERIFY2(tamboro_.waitForStarted(), TAMBORO_BIN);
    }

  private slots:
    void initTestCase() {
        // A black screen, so that an unpainted window shows one colour.
        xvfb_.start("Xvfb",
                    {"-displayfd", "1", "-screen", "0", "800x600x24", "-br", "-nolisten", "tcp"});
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

        QElapsedTimer sinceLaunch;
        sinceLaunch.start();
        StartTamboro("xcb", {});
        std::optional<ShownWindow> shown;
        while (sinceLaunch.elapsed() < 10000) {
            shown = MainWindowShown(display_);
            if (shown && Painted(shown->id, display_)) break;
            QTest::qWait(20);
        }
        const qint64 elapsed = sinceLaunch.elapsed();
        close(silent);
        QVERIFY2(shown, "the window was never mapped");
        QVERIFY2(elapsed <= 1000,
                 qPrintable(QString("mapped and painted after %1 ms").arg(elapsed)));
    }

    // No sound server and no catalogue: the volume's message box opens at start-up. The program
    // waits without spinning, and SIGTERM ends it through its cleanup.
    void sigtermWhileAMessageBoxIsOpen() {
        StartTamboro("xcb", "unix:/nonexistent");
        QTRY_VERIFY_WITH_TIMEOUT(ViewableWindows(display_).size() >= 2, 20000);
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
