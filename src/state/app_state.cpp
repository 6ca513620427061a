/*
 * Sets up and tears down the single AppState, which owns the transfer task and engine for the
 * program's run.
 */
#include "state/app_state.h"

void InitAppState(AppState& state, std::unique_ptr<TransferEngine> engine) {
    // Assigning a fresh record frees what the old one owned and zeroes every counter.
    state = AppState{};
    state.transferTask = std::make_unique<TransferTask>();
    state.transferEngine = std::move(engine);
}

void ReleaseAppState(AppState& state) {
    state.nameParts.clear();
    state.entryFields.clear();
    state.featuredEntries.clear();
    state.resultEntries.clear();
    state.playerSettings.reset();
    state.playerControls.reset();
    state.nowPlayingTitle.clear();
    state.downloadSourceUrl.clear();
    state.transferTask.reset();
    // DestroyEngine stops and waits for a running transfer before the engine is freed; on a second
    // call the pointer is null and this is skipped.
    if (state.transferEngine) {
        state.transferEngine->DestroyEngine();
        state.transferEngine.reset();
    }
    state.songQuery.clear();
    state.lastResponse.clear();
    state.encodedUrl.clear();
    state.decodedName.clear();
    state.encodedName.clear();
    state.downloadBaseName.clear();
    state.playerNetwork.reset();
    state.continuousSetting.clear();
    state.randomSetting.clear();
    state.transferStopResult.clear();
    state.currentMedia.reset();
    state.lyricsId.clear();
    state.lyricsDirParts.clear();
    state.lyricsUrl.clear();
}
