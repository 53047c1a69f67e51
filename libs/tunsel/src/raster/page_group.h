// The page group as the renderer needs it: isolated, so that a blend mode meets the
// transparent page where nothing is painted yet and shows its source there unblended. The
// renderer composites onto the paper, which is opaque; a page that blends is drawn through a
// list whose items up to the last one that blends sit in one isolated group, which starts
// transparent as the page group does. The paper then comes in under that group.
#pragma once

#include <cstdint>
#include <optional>

#include "tunsel/display_list.h"

namespace tunsel {

// True when the item blends with what lies below it: a blend mode of its own, or one among
// the children of a non-isolated group (which blend with that group's backdrop). Isolated
// groups are not looked into.
bool blends_with_backdrop(const DisplayItem& item);

// The first `limit` items of `list` with those up to the last one that blends moved into one
// isolated, non-knockout group item of opacity 1; none when none of them blends (the list is
// drawn as it is). The clip table is copied with it.
std::optional<DisplayList> isolated_page_list(const DisplayList& list, std::uint64_t limit);

}  // namespace tunsel
