#include "queue/song_files.h"

#include <memory>

namespace {

// The row of that title and singer; else the only row of that title (a song without a singer is
// listed under a name the list gives it).
const SongRef* Match(const std::vector<LibraryBrowsing::Song>& rows, const SongRef& song) {
    const SongRef* onlyTitle = nullptr;
    int titled = 0;
    for (const LibraryBrowsing::Song& row : rows) {
        if (row.ref.title != song.title || row.ref.path.empty()) continue;
        if (row.ref.singer == song.singer) return &row.ref;
        onlyTitle = &row.ref;
        ++titled;
    }
    return titled == 1 ? onlyTitle : nullptr;
}

}  // namespace

SongFiles::~SongFiles() {
    for (const auto& [browsing, ticket] : pending_) browsing->Cancel(ticket);
}

void SongFiles::Find(const SongRef& song, std::function<void(const SongRef& file)> found) {
    LibraryBrowsing* browsing = source_.Browsing();
    if (!browsing || !song.path.empty() || !song.id.empty() || !IsSong(song)) return;
    LibraryBrowsing::Query query;
    query.filter = song.title;
    // Answers always come later, through the event loop: the ticket is known by then.
    auto asked = std::make_shared<std::pair<LibraryBrowsing*, LibraryBrowsing::Ticket>>();
    asked->first = browsing;
    asked->second = browsing->Songs(query, 0, browsing->maxPage(),
                                    [this, song, asked, found = std::move(found)](
                                        LibraryBrowsing::Page<LibraryBrowsing::Song> page) {
                                        std::erase(pending_, *asked);
                                        if (const SongRef* file = Match(page.rows, song))
                                            found(*file);
                                    });
    pending_.push_back(*asked);
}
