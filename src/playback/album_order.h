#pragma once

#include <optional>

#include "catalogue/catalogue_source.h"

// Album gain belongs to an album heard in order: a song takes it when it and the song heard just
// before it, or it and the song to come after it, are neighbouring tracks of one album. A song on
// its own, in a shuffle or beside other albums' songs, takes its track gain.

// `second` is the track after `first` on the same album: the next on its disc, or the first of
// the next disc.
bool FollowsOnAlbum(const SongRef& first, const SongRef& second);

// How `song` is evened out, with the gains its source reports.
SongGain GainToPlay(const SongRef& song, const std::optional<SongRef>& before,
                    const std::optional<SongRef>& after);
