// One side of a press sheet: per slot (slot order) a 0-based source page index, or nothing for
// a blank slot. Every index stored is below the source page count.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace tunsel::pdf::impose {

using SheetSide = std::vector<std::optional<std::uint64_t>>;

}  // namespace tunsel::pdf::impose
