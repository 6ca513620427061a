/*
 * Exposes the configure-time audio type table as a span and finds a type by a linear,
 * case-sensitive comparison of its extension, returning nullptr when none matches.
 */
#include "common/audio_types.h"

#include <algorithm>
#include <array>

namespace {

// Written at configure time from audio_types.tsv.
constexpr std::array kAudioTypes = {
#include "audio_types_table.inc"
};

}  // namespace

std::span<const AudioType> AudioTypes() {
    return kAudioTypes;
}

const AudioType* AudioTypeOf(std::string_view extension) {
    const auto it =
        std::find_if(kAudioTypes.begin(), kAudioTypes.end(),
                     [&](const AudioType& type) { return type.extension == extension; });
    return it == kAudioTypes.end() ? nullptr : &*it;
}
