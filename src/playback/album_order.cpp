/*
 * Tests whether one song is the next track of another on the same album, and marks a song for
 * album gain when either neighbour follows on.
 */
#include "playback/album_order.h"

bool FollowsOnAlbum(const SongRef& first, const SongRef& second) {
    if (first.albumKey.empty() || first.albumKey != second.albumKey || first.track <= 0 ||
        second.track <= 0)
        return false;
    if (first.disc == second.disc) return second.track == first.track + 1;
    // Across discs: disc 1 track 12 followed by disc 2 track 1 follows on; disc 0 never leads on.
    return first.disc > 0 && second.disc == first.disc + 1 && second.track == 1;
}

SongGain GainToPlay(const SongRef& song, const std::optional<SongRef>& before,
                    const std::optional<SongRef>& after) {
    const bool inOrder =
        (before && FollowsOnAlbum(*before, song)) || (after && FollowsOnAlbum(song, *after));
    return {inOrder, song.gain};
}
