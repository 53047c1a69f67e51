// The decoded content of a stream, with the caps every edit applies: one stream may decode to
// at most limits::kMaxDecodedStreamBytes, and all the streams one edit decodes together to at
// most limits::kMaxDecodedBytesPerEdit, so a few kilobytes of Flate cannot exhaust memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/pdf/object.h"
#include "tunsel-pdf/edit_error.h"
#include "tunsel-pdf/limits.h"

namespace tunsel::pdf {

// What an edit may still decode, in bytes; each decoded stream is charged.
struct DecodeBudget {
  std::size_t remaining = limits::kMaxDecodedBytesPerEdit;
};

// The stream's bytes through its filters when its dictionary has a Filter entry, else the
// stored bytes (a DecodeParms without Filter is ignored). At most `cap` bytes (and what the
// budget has left) are taken. Error: "unsupported-content" "Cannot decode PDF content:
// {reason}" when decoding fails or a cap is passed.
EditResult<std::vector<std::uint8_t>> decoded_stream_content(
    const platform::pdf::Object& stream, DecodeBudget& budget,
    std::size_t cap = limits::kMaxDecodedStreamBytes);
// The same bytes appended to `out`, which is left as it was on failure, with the same caps and
// error: a reader gathering several streams holds each byte once.
EditResult<void> append_decoded_stream_content(const platform::pdf::Object& stream,
                                               DecodeBudget& budget, std::string& out,
                                               std::size_t cap = limits::kMaxDecodedStreamBytes);
// The same with a budget of its own (one stream's cap).
EditResult<std::vector<std::uint8_t>> decoded_stream_content(const platform::pdf::Object& stream);

}  // namespace tunsel::pdf
