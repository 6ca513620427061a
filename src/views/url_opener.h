#pragma once

#include <QObject>
#include <functional>
#include <string>

// Hands an address to the desktop's URL opener, as one argument and without waiting.
class UrlOpener {
  public:
    // Runs later, on the calling thread, with why no program opened the address.
    using Failed = std::function<void(const std::string& reason)>;

    virtual ~UrlOpener() = default;
    virtual void Open(const std::string& url, Failed failed) = 0;
};

// Runs xdg-open, never through a shell, and reads its exit status: a desktop without a browser
// answers 3. A browser that xdg-open runs in the foreground outlives the program.
class DesktopUrlOpener : public QObject, public UrlOpener {
    Q_OBJECT
  public:
    DesktopUrlOpener() = default;
    ~DesktopUrlOpener() override;
    void Open(const std::string& url, Failed failed) override;
};
