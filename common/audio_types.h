#pragma once

#include <span>
#include <string_view>

// One audio type of common/audio_types.tsv, the one list the open dialog's filter, download
// names, the catalogue service's scan and media types, and the desktop entry are made from.
struct AudioType {
    std::string_view extension;  // lower case, without the dot
    std::string_view servedAs;   // the service's media type; empty where it leaves the type out
    bool offered;                // offered by the open dialog
};

std::span<const AudioType> AudioTypes();

// The type of a lower-case extension (without the dot); nullptr for one not in the list.
const AudioType* AudioTypeOf(std::string_view extension);
