#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>

// Small pieces are gathered up to this size before they are written.
constexpr size_t kWriteBufferSize = 1024 * 1024;

// A new file beside the target that becomes the target only through Commit; otherwise it is
// removed when the object goes away.
class PartFile {
  public:
    PartFile() = default;
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;
    ~PartFile() { Discard(); }

    bool Open(const std::string& target) {
        const size_t slash = target.rfind('/');
        const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
        const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
        if (base.empty()) return false;
        std::random_device random;
        for (int attempt = 0; attempt < 100; ++attempt) {
            char suffix[16];
            std::snprintf(suffix, sizeof suffix, ".%08x.part", static_cast<unsigned>(random()));
            // Same folder as the target so that the final rename cannot cross file systems; the
            // name is cut to stay within the usual 255-byte limit.
            std::string path = dir + "." + base.substr(0, 200) + suffix;
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                fd_ = fd;
                path_ = std::move(path);
                buffer_.reset(new char[kWriteBufferSize]);
                return true;
            }
            if (errno != EEXIST) return false;
        }
        return false;
    }

    bool Write(const char* data, size_t n) {
        if (used_ + n > kWriteBufferSize && !Flush()) return false;
        // A large piece goes straight to the file: copying it first would only cost time.
        if (used_ == 0 && n >= kWriteBufferSize / 2) return WriteAll(data, n);
        std::memcpy(buffer_.get() + used_, data, n);
        used_ += n;
        return true;
    }

    // No fsync: a song can be fetched again, and syncing would tie every download to the disk's
    // pace. The rename is what keeps a partial body from ever showing under the target's name.
    bool Commit(const std::string& target) {
        if (!Flush()) return false;
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) return false;
        if (::rename(path_.c_str(), target.c_str()) != 0) return false;
        path_.clear();
        return true;
    }

    void Discard() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        if (!path_.empty()) ::unlink(path_.c_str());
        path_.clear();
    }

  private:
    bool Flush() {
        const size_t n = used_;
        used_ = 0;
        return WriteAll(buffer_.get(), n);
    }

    bool WriteAll(const char* data, size_t n) {
        while (n > 0) {
            const ssize_t written = ::write(fd_, data, n);
            if (written < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            data += written;
            n -= static_cast<size_t>(written);
        }
        return true;
    }

    int fd_ = -1;
    std::string path_;
    std::unique_ptr<char[]> buffer_;
    size_t used_ = 0;
};
