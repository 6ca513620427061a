#pragma once

// A real GNOME Keyring on a session bus of its own: a dbus-daemon that activates nothing, and
// gnome-keyring-daemon (secrets only) with its login keyring made and unlocked with a known
// password, its files in a temporary folder. The constructor points DBUS_SESSION_BUS_ADDRESS,
// HOME and the XDG folders of this process (and the commands it starts) at them: make one before
// anything in the process opens the session bus. Every wait is bounded.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <string>

class PrivateKeyring {
  public:
    PrivateKeyring() {
        const QString busPath = dir_.filePath("bus");
        QFile config(dir_.filePath("bus.conf"));
        config.open(QIODevice::WriteOnly);
        config.write(
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
            "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n<busconfig>"
            "<type>session</type><listen>unix:path=" +
            busPath.toUtf8() +
            "</listen><policy context=\"default\"><allow send_destination=\"*\"/>"
            "<allow receive_sender=\"*\"/><allow own=\"*\"/></policy></busconfig>\n");
        config.close();
        for (const char* folder : {"run", "home", "data", "config"})
            QDir(dir_.path()).mkdir(folder);
        QFile::setPermissions(dir_.filePath("run"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        address_ = "unix:path=" + busPath;
        qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8());
        qputenv("XDG_RUNTIME_DIR", dir_.filePath("run").toUtf8());
        qputenv("HOME", dir_.filePath("home").toUtf8());
        qputenv("XDG_DATA_HOME", dir_.filePath("data").toUtf8());
        qputenv("XDG_CONFIG_HOME", dir_.filePath("config").toUtf8());

        bus_.start("dbus-daemon",
                   {"--config-file=" + config.fileName(), "--nofork", "--print-address=1"});
        if (!bus_.waitForReadyRead(10000)) return;
        keyring_.start("gnome-keyring-daemon",
                       {"--foreground", "--unlock", "--components=secrets"});
        if (!keyring_.waitForStarted(5000)) return;
        keyring_.write(QByteArray::fromStdString(password()));
        // Flushed here: nothing else runs this process's pipes while gdbus is awaited.
        keyring_.waitForBytesWritten(5000);
        keyring_.closeWriteChannel();
        // Returns once the name has an owner, or fails after its time-out.
        QProcess wait;
        wait.start("gdbus", {"wait", "--session", "--timeout", "10", "org.freedesktop.secrets"});
        ready_ = wait.waitForFinished(15000) && wait.exitStatus() == QProcess::NormalExit &&
                 wait.exitCode() == 0;
    }
    ~PrivateKeyring() {
        for (QProcess* process : {&keyring_, &bus_}) {
            process->terminate();
            if (!process->waitForFinished(5000)) process->kill();
            process->waitForFinished(5000);
        }
    }
    PrivateKeyring(const PrivateKeyring&) = delete;
    PrivateKeyring& operator=(const PrivateKeyring&) = delete;

    bool ready() const { return ready_; }
    // What the bus and the keyring said on stderr, for a failure's message.
    std::string log() {
        return (bus_.readAllStandardError() + keyring_.readAllStandardError()).toStdString();
    }
    // The login keyring's own password (what a desktop would take from the login).
    static std::string password() { return "known keyring password"; }
    QString busAddress() const { return address_; }

  private:
    QTemporaryDir dir_;
    QString address_;
    QProcess bus_;
    QProcess keyring_;
    bool ready_ = false;
};
