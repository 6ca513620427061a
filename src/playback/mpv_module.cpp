// The player module: the libmpv player behind the entry point the program looks up at its first
// play. The player's signals are connected here, so that the program never connects to a signal
// of a class whose meta-object lives in this library.

#include <QtGlobal>

#include "playback/mpv_player.h"
#include "playback/player_module.h"

extern "C" Q_DECL_EXPORT MediaPlayer* TamboroCreatePlayer(const char* audioOutput,
                                                          const OriginAccessBook* access,
                                                          PlayerEvents events) {
    auto* player = new MpvPlayer(audioOutput);
    player->setOriginAccess(access);
    QObject::connect(player, &MediaPlayer::PlayStateChange, player,
                     std::move(events.onStateChange));
    QObject::connect(player, &MediaPlayer::Seeked, player, std::move(events.onSeeked));
    QObject::connect(player, &MediaPlayer::MovedToPrepared, player,
                     std::move(events.onMovedToPrepared));
    return player;
}

static_assert(std::is_same_v<decltype(&TamboroCreatePlayer), CreatePlayerFunction>);
