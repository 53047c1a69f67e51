// A small TIFF reader for the tests of the separation outputs: little-endian classic TIFF and
// BigTIFF, 8-bit strips, uncompressed or PackBits. It checks what it reads, so a writer fault
// shows as a read failure rather than as wrong pixels.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tunsel::testing {

struct ReadTiff {
  bool bigtiff = false;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t samples_per_pixel = 0;
  std::uint32_t compression = 0;  // 1 none, 32773 PackBits
  std::uint32_t photometric = 0;  // 0 WhiteIsZero, 5 separated
  std::uint32_t rows_per_strip = 0;
  std::size_t strips = 0;
  std::vector<std::uint8_t> pixels;  // width × height × samples, rows from the top
};

// The image, or the reason it could not be read in `error`.
std::optional<ReadTiff> read_tiff(const std::filesystem::path& path, std::string& error);

}  // namespace tunsel::testing
