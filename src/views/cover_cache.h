#pragma once

#include <QHash>
#include <QIcon>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <string>

#include "catalogue/library_browsing.h"

// Album pictures as small icons: scaled once and kept as PNG files in $XDG_CACHE_HOME/tamboro/
// covers, read, fetched and scaled off the user-interface thread. Until a picture is in, or
// where there is none, the placeholder shows.
class CoverCache : public QObject {
    Q_OBJECT
  public:
    static constexpr int kSide = 64;
    // The most icons kept in memory.
    static constexpr int kKept = 600;

    explicit CoverCache(QObject* parent = nullptr);
    ~CoverCache() override;

    void SetBrowsing(LibraryBrowsing* browsing);
    // The album's icon, or the placeholder while it is being made (`ready` follows).
    QIcon Icon(const std::string& cover, const std::string& coverKey);
    // The file a picture of `coverKey` is kept in.
    static QString CachedFile(const std::string& coverKey);

  signals:
    // An icon asked for is in.
    void ready();

  private:
    void Made(const QString& key, const QImage& image);

    LibraryBrowsing* browsing_ = nullptr;
    QIcon placeholder_;
    QHash<QString, QIcon> icons_;
    QSet<QString> making_;
    QSet<QString> none_;  // no picture there
    uint64_t generation_ = 0;
    QSet<LibraryBrowsing::Ticket> fetching_;
    // Cancels the pictures on their way.
    void CancelFetches();
};
