// PNG files of the driver's screen images.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace tunsel::dev {

// The PNG bytes of 8-bit RGB (3 channels) or RGBA (4 channels) rows without gaps.
std::expected<std::vector<std::byte>, std::string> encode_png(std::span<const std::uint8_t> pixels,
                                                              std::uint32_t width,
                                                              std::uint32_t height, int channels);

}  // namespace tunsel::dev
