#pragma once

#include <string>
#include <utility>
#include <vector>

#include "state/listening.h"

// libmpv's texts for the sound shaping the user sets: its ReplayGain options, and the equaliser as
// one FFmpeg firequalizer on libmpv's audio filter chain.

// The ReplayGain options of libmpv, as (name, value) pairs. Tagged gains are applied as tagged
// (no pre-amp of their own); the untagged gain is libmpv's fallback, which it applies to every
// song while ReplayGain is off, so it is 0 then.
std::vector<std::pair<std::string, std::string>> ReplayGainOptions(
    const ReplayGainSetting& setting);

// The ReplayGain options of one song's load, which hold for it alone: album gain while album mode
// plays it in its album's order, else track gain; the gain its source reports, as the fallback
// libmpv takes only when the stream carries no gain tags of its own, held to its peak while
// clipping is prevented; the untagged gain where the source reports none.
std::vector<std::pair<std::string, std::string>> SongGainOptions(const ReplayGainSetting& setting,
                                                                 const SongGain& song);

// The label of the equaliser on the filter chain, and the chain entry itself (flat while off).
inline constexpr char kEqualiserLabel[] = "equaliser";
std::string EqualiserFilter(const Equalisation& equalisation);
// The bands' gains (pre-amp included) as firequalizer's gain_entry, which it also takes as a
// command while it runs: an equalisation that is off gives flat entries.
std::string EqualiserEntries(const Equalisation& equalisation);
