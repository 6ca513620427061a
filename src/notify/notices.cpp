#include "notify/notices.h"

#include "notify/notifier.h"

void Notices::CatalogueAnswered(const std::string& url, const std::string& failure) {
    if (failure.empty()) {
        catalogueOut_ = false;
        return;
    }
    if (catalogueOut_) return;
    catalogueOut_ = true;
    notifier_.Notify("曲库请求失败", "请求 " + shownAddress(url) + " 失败:" + failure);
}

void Notices::PlayFailed(const std::string& address, const std::string& reason, bool broke) {
    notifier_.Notify(broke ? "播放中断" : "无法播放", shownAddress(address) + ":" + reason);
}

void Notices::SongStarted(const std::string& title, const std::string& singer) {
    if (!songChangesShown) return;
    notifier_.Notify(title, singer);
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
