#pragma once

#include <functional>

class MediaPlayer;
class OriginAccessBook;

// The entry point of the player module, the shared library that holds libmpv and everything it
// pulls in, so that the program loads them only when it first plays something.

// Creates the module's player; each of its play-state changes is handed to onStateChange and each
// landed seek to onSeeked; its loads read the per-origin access from `access` (may be null). The
// caller owns the player.
using CreatePlayerFunction = MediaPlayer* (*)(const char* audioOutput,
                                              const OriginAccessBook* access,
                                              std::function<void(int)> onStateChange,
                                              std::function<void(double)> onSeeked);
inline constexpr char kCreatePlayerSymbol[] = "TamboroCreatePlayer";
