// Paths as UTF-16 code units, the form in which a second launch hands its files over.
//
// A POSIX path is bytes. Valid UTF-8 becomes its UTF-16 code units; each byte that is not
// part of valid UTF-8 becomes the lone surrogate U+DC80 + (byte − 0x80), which no valid text
// produces, so that the receiver gets back the very same bytes. Windows paths are UTF-16
// already and pass unchanged.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace tunsel::app {

std::vector<std::uint16_t> utf16_from_path(const std::filesystem::path& path);
// The inverse: U+DC80..U+DCFF alone become their bytes again; other unpaired surrogates are
// kept in the three-byte form they would have in UTF-8.
std::filesystem::path path_from_utf16(const std::vector<std::uint16_t>& units);

}  // namespace tunsel::app
