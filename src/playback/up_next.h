#pragma once

#include <optional>

#include "catalogue/catalogue_source.h"

// Songs the user chose to hear next, ahead of the list's own next row: the advance and gapless
// play take the first of them before they look at the list.
class UpNext {
  public:
    virtual ~UpNext() = default;
    virtual std::optional<SongRef> First() const = 0;
    // The first song has started: it leaves.
    virtual void DropFirst() = 0;
};
