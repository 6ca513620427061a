/*
 * Mounts a tmpfs over an existing folder when constructed and lazily detaches it when destroyed.
 * When the mount fails, strerror's text is kept so that a test can report it or skip.
 */
#pragma once

#include <sys/mount.h>

#include <QByteArray>
#include <QString>
#include <cerrno>
#include <cstring>
#include <string>

// A tmpfs mounted over a folder for the life of the object; needs the right to mount.
class TmpfsMount {
  public:
    TmpfsMount(const QString& dir, const char* options, unsigned long flags = 0)
        : dir_(dir.toStdString()) {
        // The options go to mount as its data string, for example "size=1m".
        mounted_ = ::mount("tmpfs", dir_.c_str(), "tmpfs", flags, options) == 0;
        if (!mounted_) error_ = std::strerror(errno);
    }
    ~TmpfsMount() {
        if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
    }
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    bool mounted() const { return mounted_; }
    // The folder's contents stay, and a failure only returns false, leaving error() unchanged.
    bool RemountReadOnly() {
        return ::mount("tmpfs", dir_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
    QByteArray error() const { return QByteArray::fromStdString(error_); }

  private:
    std::string dir_;
    bool mounted_ = false;
    std::string error_;
};
