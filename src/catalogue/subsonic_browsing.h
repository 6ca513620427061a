#pragma once

#include <QObject>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/browse_fetches.h"
#include "catalogue/library_browsing.h"
#include "catalogue/subsonic_client.h"

// Browsing a Subsonic server by singer and album. The API lists every singer at once
// (getArtists), a singer's albums (getArtist) and an album's songs (getAlbum); it pages through
// the whole catalogue's songs and albums (search3, getAlbumList2) in an order of its own, without
// a count. So the lists of a known size (the singers, a singer's albums and songs, an album's
// songs, and the songs the filter finds, at most as many as a search shows) are filtered folded,
// sorted and paged here; the whole catalogue's albums and songs come in the server's order, the
// list growing by a page while the pages come full. Every answer is read on the HTTP client's
// thread.
class SubsonicBrowsing : public LibraryBrowsing {
  public:
    SubsonicBrowsing(SubsonicClient& client, HttpClient& http) : client_(client), fetches_(http) {}
    ~SubsonicBrowsing() override;
    SubsonicBrowsing(const SubsonicBrowsing&) = delete;
    SubsonicBrowsing& operator=(const SubsonicBrowsing&) = delete;

    Ticket Singers(const Query& query, int offset, int limit,
                   std::function<void(Page<Singer>)> done) override;
    Ticket Albums(const Query& query, int offset, int limit,
                  std::function<void(Page<Album>)> done) override;
    Ticket Songs(const Query& query, int offset, int limit,
                 std::function<void(Page<Song>)> done) override;
    Ticket Cover(const std::string& cover, std::function<void(std::string bytes)> done) override;
    void Cancel(Ticket ticket) override;

    // A server's entries beside the rows they become: the ids the next calls take.
    struct Named {
        std::string id;
        Singer singer;
    };
    struct Listed {
        std::string id;
        Album album;
    };
    // A list the server gave whole, kept for the pages after the first.
    template <class Row>
    struct Kept {
        std::string key;
        std::vector<Row> rows;
    };

  private:
    template <class Made>
    using Then = std::function<void(Made made, const std::string& failure)>;

    Ticket Begin();
    // Whether `ticket` still waits for its answer.
    bool Running(Ticket ticket) const { return running_.count(ticket) > 0; }
    // Calls `method` for `ticket`: `read` makes what the answer holds on the HTTP client's
    // thread, `then` gets it (or why it did not come) here.
    template <class Made>
    void Ask(Ticket ticket, const std::string& method, const SubsonicClient::Params& params,
             std::function<Made(const QJsonObject& response)> read, Then<Made> then);
    // Runs `then` once the way to log in is known; calls of a first contact wait together.
    void Ready(std::function<void()> then, SubsonicClient::Failed failed);
    // Answers `ticket` from here, after the caller has returned, as the server's answers come.
    void Later(Ticket ticket, std::function<void()> answer);
    // The singer's id, asking for the singers when they are not known yet.
    void SingerId(Ticket ticket, const std::string& singer, Then<std::string> then);
    void SingerSongs(Ticket ticket, std::vector<std::string> albums, std::vector<Song> songs,
                     Then<std::vector<Song>> then);
    // The songs the server finds by `filter`, page after page, as many as a search shows.
    void FoundSongs(Ticket ticket, const std::string& filter, std::vector<Song> found,
                    Then<std::vector<Song>> then);
    void KnowAlbums(const std::vector<Listed>& albums);

    SubsonicClient& client_;
    BrowseFetches fetches_;
    QObject context_;  // the way of answers given from here
    Ticket next_ = 0;
    std::map<Ticket, BrowseFetches::Ticket> running_;  // each with its fetch in flight, or 0
    struct Waiting {
        std::function<void()> then;
        SubsonicClient::Failed failed;
    };
    std::vector<Waiting> waiting_;
    std::map<std::string, std::string> singerIds_;  // by name
    std::map<std::string, std::string> albumIds_;   // by singer and name
    Kept<Named> singers_;
    Kept<Listed> albums_;
    Kept<Song> songs_;
};
