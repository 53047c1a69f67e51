// Limits of the desktop program's own files and requests, one line each saying why.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tunsel::app::limits {

// A settings file holds six short keys; anything far larger is not ours and is not read.
inline constexpr std::size_t kMaxSettingsFileBytes = 1 << 20;
// The endpoint file is read through one buffer of this size: its record is under 200 bytes.
inline constexpr std::size_t kEndpointReadBytes = 4096;
// The largest file-open request body; beyond it the request is refused unread.
inline constexpr std::uint32_t kMaxFileOpenRequestBytes = 1 << 20;
// Whole-page view images are lowered to about this many pixels.
inline constexpr double kMaxViewImagePixels = 4'000'000;
// … and to this many pixels on the longer side.
inline constexpr double kMaxViewImageSide = 16383;
// A preset file of a few thousand presets is well under a megabyte; a larger file is refused
// unread rather than held in memory twice for the conflict check.
inline constexpr std::size_t kMaxPresetFileBytes = 64u << 20;

}  // namespace tunsel::app::limits
