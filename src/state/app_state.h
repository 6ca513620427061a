#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "state/media_player.h"
#include "state/transfer_engine.h"
#include "state/transfer_task.h"

using Text = std::string;
using TextArray = std::vector<std::string>;

// The program's one record of shared state, in its declared field order. It owns every text,
// array and object it holds; storing a new value releases the old one.
struct AppState {
    int32_t listCursor = 0;
    int32_t lastRowIndex = 0;
    TextArray nameParts;
    TextArray entryFields;
    int32_t listedCount = 0;
    TextArray featuredEntries;
    TextArray resultEntries;
    std::shared_ptr<PlayerSettings> playerSettings;
    std::shared_ptr<PlayerControls> playerControls;
    Text nowPlayingTitle;
    Text downloadSourceUrl;
    std::unique_ptr<TransferTask> transferTask;
    std::unique_ptr<TransferEngine> transferEngine;
    Text songQuery;
    Text lastResponse;
    Text encodedUrl;
    Text decodedName;
    Text encodedName;
    Text downloadBaseName;
    double downloadTotalBytes = 0;
    int32_t volumeDragging = 0;
    std::shared_ptr<PlayerNetwork> playerNetwork;
    Text continuousSetting;
    Text randomSetting;
    int32_t volumeDragLastX = 0;
    std::string transferStopResult;
    std::shared_ptr<PlayerMedia> currentMedia;
    Text lyricsId;
    TextArray lyricsDirParts;
    Text lyricsUrl;
};

// Sets every field to its initial value: a fresh task record and the given idle engine.
void InitAppState(AppState& state, std::unique_ptr<TransferEngine> engine);

// Releases everything the state holds, in field order; the engine is destroyed through its own
// destroy operation. Safe to call more than once: only the first call releases anything.
void ReleaseAppState(AppState& state);
