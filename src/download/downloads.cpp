/*
 * Drives a download from the user interface. StartDownload takes either the selected row, whose
 * address the catalogue source locates asynchronously, or the playing song. SaveSong asks for the
 * target file, fills the shared TransferTask and starts the engine. Engine events come back
 * through a queued call to OnTransferEvent, which records the size, restores the download controls
 * and reports the outcome. ShowDownloadProgress turns received bytes and speed into a percentage
 * and a K/s caption.
 */
#include "download/downloads.h"

#include <QMetaObject>
#include <cmath>

#include "catalogue/catalogue_source.h"
#include "common/text_basics.h"
#include "download/download_names.h"
#include "notify/failure_text.h"
#include "notify/notices.h"
#include "state/app_state.h"
#include "state/media_player.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"

namespace {

// A local file error takes precedence. An HTTP status is named only from 300 up, and anything else
// gets the generic connection text.
std::string TransferFailureText(int systemError, int httpStatus) {
    if (systemError != 0) return SystemErrorText(systemError);
    if (httpStatus >= 300) return "服务器回答 HTTP " + std::to_string(httpStatus);
    return "连接失败、中断或超时";
}

}  // namespace

void Downloads::StartDownload() {
    const ResultList& list = *window_.播放列表框;
    MediaPlayer& player = window_.MP3播放器;
    const int row = list.selectedRow();
    // Row -1 means nothing is selected; the playing song is then saved, and without one the user
    // is prompted.
    if (row == -1) {
        if (player.playState() != Playing) {
            window_.下载提示透明标签->setCaption("请选择一个歌曲下载");
            return;
        }
        // The raw address, credentials included, is what gets fetched.
        const std::string source = player.URL();
        // The offered name is shown: it is taken from the address without credentials.
        const std::string extension = OfferedExtension(source_.ShownAddress(source));
        SaveSong(source, SafeFileName(state_.nowPlayingTitle + "." + extension), true);
        return;
    }
    const SongRef song = source_.SongOfRow(row);
    if (!IsSong(song)) return;
    source_.Locate(CatalogueSource::Purpose::Download, song, [this](const SongLocation& location) {
        // An empty address means the location was not found. Otherwise the location's suffix is
        // used, or else one derived from its address.
        if (location.address.empty()) {
            dialogs_.MessageBox("抱歉,该歌曲地址未找到!", "提示", Dialogs::NoIcon);
            return;
        }
        state_.downloadBaseName = location.fileBase;
        const std::string suffix =
            location.suffix.empty() ? OfferedExtension(location.address) : location.suffix;
        SaveSong(location.address, SafeFileName(state_.downloadBaseName + "." + suffix), false);
    });
}

void Downloads::SaveSong(const std::string& source, const std::string& offered, bool playingSong) {
    MediaPlayer& player = window_.MP3播放器;
    CommonDialog& dialog = window_.保存文件对话框;
    dialog.fileName = offered;
    dialog.title = "把 " + dialog.fileName + " 下载保存到我的电脑";
    // An empty name, or one equal to the source address, ends here without showing the dialog.
    if (dialog.fileName == source || dialog.fileName.empty()) return;
    if (!dialogs_.Show(dialog)) {
        window_.下载提示透明标签->setCaption("下载任务取消");
        return;
    }
    // The program may have ended while the dialog was open.
    if (!state_.transferEngine) return;
    // The playing song may have changed while the dialog was open: save what plays now.
    const std::string address = std::string(Trim(playingSong ? player.URL() : source));
    // Only the shown form, without credentials, is kept in the shared state.
    state_.downloadSourceUrl = source_.ShownAddress(address);

    TransferTask& task = *state_.transferTask;
    task.field1 = 4096;
    task.sourceUrl = address;
    task.field11 = 1000;
    task.field6 = 10;
    task.targetPath = dialog.fileName;
    task.field8 = 5000;
    task.field9 = 5001;
    task.field10 = 10000;
    task.field12 = 20480;
    // The engine calls back on its own thread; the event is handed to this thread before any
    // control is touched. The engine is joined at exit before this object goes.
    task.eventCallback = [this](const TransferEvent& event) {
        QMetaObject::invokeMethod(
            this, [this, event] { OnTransferEvent(event); }, Qt::QueuedConnection);
    };
    // StartTask copies the task into its queue, so the next download may refill the shared task.
    state_.transferEngine->StartTask(task);

    window_.下载时钟->setInterval(500);
    window_.下载项->setVisible(false);
    window_.下载透明标签->hide();
    window_.停止下载项->setVisible(true);
    window_.停止下载标签->show();
}

// The engine is gone once the shared state is released: nothing to stop or show then.
void Downloads::StopDownload() {
    if (!state_.transferEngine) return;
    state_.transferEngine->StopTask(state_.transferStopResult, 2);
}

void Downloads::ShowDownloadProgress() {
    if (!state_.transferEngine) return;
    // The total stays zero until a size event arrives, and until then the connecting caption
    // shows. Example: 512 KiB received of 2 MiB gives 25%, and 307,200 bytes per second shows as
    // 300 K/s.
    if (std::fabs(state_.downloadTotalBytes) > 1e-7) {
        const TransferEngine& engine = *state_.transferEngine;
        const auto percent = std::llround(static_cast<double>(engine.GetBytesReceived()) /
                                          state_.downloadTotalBytes * 100);
        const auto speed = std::llround(static_cast<double>(engine.GetSpeed()) / 1024);
        window_.下载提示透明标签->setCaption("速度" + std::to_string(speed) + "K/s" + ",已完成(" +
                                             std::to_string(percent) + "%" + ")");
    } else {
        window_.下载提示透明标签->setCaption("正在连接中...");
    }
}

void Downloads::OnTransferEvent(const TransferEvent& event) {
    if (event.kind == TotalSizeKnown)
        state_.downloadTotalBytes = static_cast<double>(event.totalSize);
    if (event.kind != TransferEnded) return;
    window_.下载项->setVisible(true);
    window_.下载透明标签->show();
    window_.停止下载项->setVisible(false);
    window_.停止下载标签->hide();
    // The end restores the download command and zeroes the download timer's interval.
    window_.下载时钟->setInterval(0);
    // A stopped or failed transfer is not reported as finished.
    const TransferOutcome a = event.outcome;
    const char* outcome = a == TransferFinished  ? "歌曲下载完毕"
                          : a == TransferStopped ? "下载任务取消"
                                                 : "歌曲下载失败";
    window_.下载提示透明标签->setCaption(outcome);
    // The shared task is still the one just run, so its target and source name the file in the
    // notice.
    if (a == TransferFinished && state_.transferTask)
        notices_.DownloadFinished(state_.transferTask->targetPath);
    if (a == TransferFailed && state_.transferTask)
        notices_.DownloadFailed(state_.transferTask->sourceUrl, state_.transferTask->targetPath,
                                TransferFailureText(event.systemError, event.httpStatus));
}
