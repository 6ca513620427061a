/*
 * Reads a lyrics file with POSIX calls, only after checking that it is a regular file.
 * LyricsFileReader runs these reads on its thread pool and queues each result back to context_'s
 * thread. A result is handed on only if no newer Read or Drop has raised serial_ in the meantime.
 */
#include "playback/lyrics_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>

#include "catalogue/timed_lyrics.h"

std::optional<std::string> ReadLyricsFile(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat info = {};
    if (::stat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    // Without blocking, in case the name was given to a pipe since.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> text;
    // The opened descriptor is checked again, since the name may point elsewhere after the first
    // stat.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        // The buffer is filled until it holds kMaxLyricsBytes, the file ends, or a read fails. An
        // interrupted read is retried, any other error discards the text, and the buffer is then
        // cut to the bytes read.
        text.emplace(kMaxLyricsBytes, '\0');
        size_t got = 0;
        while (got < text->size()) {
            const ssize_t n = ::read(fd, text->data() + got, text->size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) text.reset();
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        if (text) text->resize(got);
    }
    ::close(fd);
    return text;
}

void LyricsFileReader::Read(const QString& path, Answer then) {
    const uint64_t serial = ++serial_;
    pool_.start([this, serial, path, then = std::move(then)] {
        std::optional<std::string> text = ReadLyricsFile(path);
        QMetaObject::invokeMethod(
            &context_,
            [this, serial, text = std::move(text), then] {
                // A newer Read or a Drop has changed serial_, so this stale text is not passed on.
                if (serial == serial_) then(text);
            },
            Qt::QueuedConnection);
    });
}
