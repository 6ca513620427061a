#include "playback/song_cover.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>

#include "playback/file_tags.h"

namespace {

// Notification services show covers at about this size; a larger one only costs.
constexpr int kSide = 128;
// A picture beside the song larger than this is no cover.
constexpr qint64 kMaxPictureBytes = 16 << 20;

QByteArray PictureBeside(const std::string& songPath) {
    const QDir dir = QFileInfo(QString::fromStdString(songPath)).dir();
    for (const char* name : {"cover.jpg", "folder.jpg", "Cover.jpg", "Folder.jpg"}) {
        QFile file(dir.filePath(name));
        if (file.size() > 0 && file.size() <= kMaxPictureBytes && file.open(QIODevice::ReadOnly))
            return file.readAll();
    }
    return {};
}

}  // namespace

std::string SmallCoverOf(const std::string& songPath, const std::string& cacheDir) {
    QByteArray bytes = QByteArray::fromStdString(ReadFileTags(songPath).cover);
    if (bytes.isEmpty()) bytes = PictureBeside(songPath);
    if (bytes.isEmpty()) return {};
    const QString dir = QString::fromStdString(cacheDir);
    // The same picture (an album's) is scaled once; a changed one never shows the old copy.
    const QString path =
        dir + "/" +
        QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex()) +
        "-" + QString::number(kSide) + ".png";
    if (QFileInfo::exists(path)) return path.toStdString();
    const QImage picture = QImage::fromData(bytes);
    if (picture.isNull()) return {};
    const QImage small =
        picture.width() > kSide || picture.height() > kSide
            ? picture.scaled(kSide, kSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)
            : picture;
    QSaveFile file(path);
    if (!QDir().mkpath(dir) || !file.open(QIODevice::WriteOnly) || !small.save(&file, "PNG") ||
        !file.commit())
        return {};
    return path.toStdString();
}
