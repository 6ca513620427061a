#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

class Notifier;
struct SongRef;

// What the program tells the user beside the window, in Chinese: each failure once, naming what
// failed and why, and each new song. The window's own texts are not touched.
class Notices {
  public:
    explicit Notices(Notifier& notifier) : notifier_(notifier) {}

    // Every catalogue answer. An unanswered request starts an outage, told once; any answer ends
    // it, so that the next failure is told again.
    void CatalogueAnswered(const std::string& url, const std::string& failure);
    // The source found no file for the song of a row (its file deleted, say). Not told while the
    // catalogue is out: that has been told already.
    void SongNotFound(const SongRef& song);
    // `address` did not play (or stopped playing, when `broke`) because of `reason`.
    void PlayFailed(const std::string& address, const std::string& reason, bool broke);
    // `coverPath`: a picture of the song's cover, or empty.
    void SongStarted(const std::string& title, const std::string& singer,
                     const std::string& coverPath = {});
    // The download saved as `target`.
    void DownloadFinished(const std::string& target);
    void DownloadFailed(const std::string& source, const std::string& target,
                        const std::string& reason);
    void LyricsNotOpened(const std::string& url, const std::string& reason);
    // Addresses given together with the one that plays.
    void NotPlayed(const std::vector<std::string>& addresses);
    // Songs, files or playlists not added to the play queue, each with why.
    void NotQueued(const std::vector<std::pair<std::string, std::string>>& refused);
    // The queue saved as `path`, or why not; `leftOut` songs its format cannot name.
    void PlaylistSaved(const std::string& path, const std::string& failure, int leftOut);
    // The session could not be kept in `path`.
    void SessionNotKept(const std::string& path, const std::string& failure);
    // A damaged session file, renamed to `path`; the start went on without it.
    void SessionSetAside(const std::string& path);
    // Files not added to the list, each with why.
    void FilesNotAdded(const std::vector<std::pair<std::string, std::string>>& refused);

    // Zendrik.ini's Notify: the song changes are told unless it is 假.
    bool songChangesShown = true;
    // An address as it may be told: the catalogue's credentials left out. Every address told
    // passes through it, since the notices reach the desktop's log and standard error.
    std::function<std::string(const std::string&)> shownAddress = [](const std::string& a) {
        return a;
    };

  private:
    Notifier& notifier_;
    bool catalogueOut_ = false;
};
