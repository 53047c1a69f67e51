// The compression of the streams that bleed generation writes: zlib at level 9, kept only when
// the compressed data plus 19 bytes is shorter than the plain data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/pdf/edit_document.h"
#include "platform/pdf/object.h"
#include "tunsel-pdf/edit_error.h"

namespace tunsel::pdf {

inline constexpr std::size_t kBleedFlateOverhead = 19;

// The level-9 zlib form of `plain` when it is more than 19 bytes shorter; none otherwise.
// Error: "write-failed" when zlib fails.
EditResult<std::optional<std::vector<std::uint8_t>>> flate9_when_shorter(
    std::span<const std::uint8_t> plain);

// Adds a stream of `dict` (bound to `doc`) and `plain`, compressed by the rule above; the
// compressed form gets Filter FlateDecode as the dictionary's last entry. Error:
// "write-failed" with the library's or zlib's text.
EditResult<platform::pdf::ObjectId> add_flate9_stream(platform::pdf::EditDocument& doc,
                                                      const platform::pdf::Object& dict,
                                                      std::span<const std::uint8_t> plain);

}  // namespace tunsel::pdf
