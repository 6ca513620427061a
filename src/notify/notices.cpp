/*
 * Turns each program event into a summary and body for the Notifier, passing catalogue and
 * playback addresses through shownAddress. Only catalogueOut_ carries state between calls: it
 * keeps a catalogue outage to one notice and silences missing-song notices while the outage lasts.
 * Methods that take lists say nothing when the list is empty.
 */
#include "notify/notices.h"

#include "catalogue/catalogue_source.h"
#include "notify/notifier.h"

void Notices::CatalogueAnswered(const std::string& url, const std::string& failure) {
    if (failure.empty()) {
        catalogueOut_ = false;
        return;
    }
    // Already out: further failures stay silent until a success clears the flag. Example: fail,
    // fail, success, fail gives two notices.
    if (catalogueOut_) return;
    catalogueOut_ = true;
    notifier_.Notify("曲库请求失败", "请求 " + shownAddress(url) + " 失败:" + failure);
}

void Notices::SongNotFound(const SongRef& song) {
    if (catalogueOut_) return;
    // The user's own file by its path; a catalogue's song as its row shows it.
    notifier_.Notify("无法播放", (song.path.empty() ? ShownTitle(song) : song.path) +
                                     ":找不到这首歌,文件可能已删除或移动");
}

void Notices::PlayFailed(const std::string& address, const std::string& reason, bool broke) {
    // broke picks the summary: a stop partway through, versus a start that never happened.
    notifier_.Notify(broke ? "播放中断" : "无法播放", shownAddress(address) + ":" + reason);
}

void Notices::SongStarted(const std::string& title, const std::string& singer,
                          const std::string& coverPath) {
    // False silences only the song notices; failures are still told.
    if (!songChangesShown) return;
    // Each song's notice takes the place of the one before: only what plays now is news.
    notifier_.Notify(Notice{title, singer, "song", true, coverPath});
}

void Notices::DownloadFinished(const std::string& target) {
    notifier_.Notify("歌曲下载完毕", target);
}

void Notices::DownloadFailed(const std::string& source, const std::string& target,
                             const std::string& reason) {
    notifier_.Notify("歌曲下载失败",
                     "下载 " + shownAddress(source) + " 到 " + target + " 失败:" + reason);
}

void Notices::LyricsNotOpened(const std::string& url, const std::string& reason) {
    notifier_.Notify("歌词无法打开", url + ":" + reason);
}

void Notices::NotPlayed(const std::vector<std::string>& addresses) {
    if (addresses.empty()) return;
    // The count heads the body, followed by one address a line: three addresses give the count 3
    // and three further lines.
    std::string body = "一次只播放一首,以下 " + std::to_string(addresses.size()) + " 个未播放:";
    for (const std::string& address : addresses) body += "\n" + address;
    notifier_.Notify("未播放", body);
}

void Notices::FilesNotAdded(const std::vector<std::pair<std::string, std::string>>& refused) {
    if (refused.empty()) return;
    std::string body = "以下 " + std::to_string(refused.size()) + " 个未添加到列表:";
    for (const auto& [path, why] : refused) body += "\n" + path + ":" + why;
    notifier_.Notify("未添加", body);
}

void Notices::NotQueued(const std::vector<std::pair<std::string, std::string>>& refused) {
    if (refused.empty()) return;
    std::string body = "以下 " + std::to_string(refused.size()) + " 项未加入播放队列:";
    for (const auto& [entry, why] : refused) body += "\n" + shownAddress(entry) + ":" + why;
    notifier_.Notify("未加入播放队列", body);
}

void Notices::PlaylistSaved(const std::string& path, const std::string& failure, int leftOut) {
    if (!failure.empty()) {
        notifier_.Notify("播放列表未保存", path + ":" + failure);
        return;
    }
    // A clean save with nothing left out gives no notice at all.
    if (leftOut > 0)
        notifier_.Notify("播放列表已保存", path + "\n其中 " + std::to_string(leftOut) +
                                               " 首曲库歌曲无法写入此格式,请另存为 XSPF。");
}

void Notices::SessionNotKept(const std::string& path, const std::string& failure) {
    notifier_.Notify("播放记录未保存", path + ":" + failure);
}

void Notices::SessionSetAside(const std::string& path) {
    notifier_.Notify("播放记录已损坏", "已移到 " + path + ",本次从头开始。");
}
