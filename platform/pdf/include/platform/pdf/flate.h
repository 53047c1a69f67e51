// Flate compression of stream data by the rule of the edit save.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tunsel::platform::pdf {

// The Flate form of `plain` exactly as `EditDocument::compress_plain_streams` stores it: none
// when it would not be more than `min_saving` bytes shorter, when `plain` passes
// limits::kDefaultStreamCap, or when the buffer cannot be had. A writer that compresses its own
// stream with this (stored as StreamBytes::Encoded, the Filter entry set after Length) saves
// to the same bytes as one that leaves the stream to the save, while holding only the
// compressed data.
std::optional<std::vector<std::uint8_t>> flate_when_shorter(std::span<const std::uint8_t> plain,
                                                            std::size_t min_saving);

}  // namespace tunsel::platform::pdf
