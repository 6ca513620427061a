#pragma once

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// The first kMaxLyricsBytes of the lyrics file at `path`; none unless it is a regular file that
// can be read. A pipe would block the reader and a device may never end, so neither is opened
// for reading.
std::optional<std::string> ReadLyricsFile(const QString& path);

// Reads lyrics files off the window's thread, the file may be large or on a slow disk, and
// hands each text back on the window's thread. A newer read replaces one still on its way,
// whose text is then never handed back.
class LyricsFileReader {
  public:
    using Answer = std::function<void(const std::optional<std::string>& text)>;

    void Read(const QString& path, Answer then);
    // The read on its way, if any, is never answered.
    void Drop() { ++serial_; }

  private:
    QObject context_;
    uint64_t serial_ = 0;
    // Last, so that it goes first: its end waits for a read still running.
    QThreadPool pool_;
};
