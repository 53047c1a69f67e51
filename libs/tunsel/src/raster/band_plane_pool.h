// Band planes kept from one render to the next, so that a run of pages reuses the memory of
// its ring of band slots instead of touching fresh pages for every page (first-touch page
// faults are a large part of a page's render time).
#pragma once

#include <cstdint>
#include <vector>

namespace tunsel {

// A kept plane, or an empty vector when none is kept. Every byte of a kept plane is 0, so it
// stays zero when it is resized to any length.
std::vector<std::uint8_t> take_band_plane();

// Keeps `plane`, whose bytes must all be 0, for a later render; frees it when the pool
// already holds its limit (64 MiB of capacity).
void keep_band_plane(std::vector<std::uint8_t>&& plane) noexcept;

}  // namespace tunsel
