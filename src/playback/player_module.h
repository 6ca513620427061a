#pragma once

#include <functional>

class MediaPlayer;
class OriginAccessBook;

// The entry point of the player module, the shared library that holds libmpv and everything it
// pulls in, so that the program loads them only when it first plays something.

// What the module's player reports: each play-state change, each landed seek, and each move on
// to a prepared medium.
struct PlayerEvents {
    std::function<void(int)> onStateChange;
    std::function<void(double)> onSeeked;
    std::function<void()> onMovedToPrepared;
};

// Creates the module's player, reporting to `events`; its loads read the per-origin access from
// `access` (may be null). The caller owns the player.
using CreatePlayerFunction = MediaPlayer* (*)(const char* audioOutput,
                                              const OriginAccessBook* access, PlayerEvents events);
inline constexpr char kCreatePlayerSymbol[] = "TamboroCreatePlayer";
