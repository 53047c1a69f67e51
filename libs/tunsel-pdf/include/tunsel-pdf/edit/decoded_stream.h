// The decoded content of a stream, with the caps every edit applies: one stream may decode to
// at most limits::kMaxDecodedStreamBytes, and all the streams one edit decodes together to at
// most limits::kMaxDecodedBytesPerEdit, so a few kilobytes of Flate cannot exhaust memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/pdf/object.h"
#include "platform/pdf/stream_reader.h"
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

// The bytes decoded_stream_content gives, a piece at a time, under the same caps (the budget
// charged as they come) and with the same error, for readers that need not hold them whole.
class DecodedStreamPieces {
 public:
  static EditResult<DecodedStreamPieces> open(const platform::pdf::Object& stream,
                                              DecodeBudget& budget,
                                              std::size_t cap = limits::kMaxDecodedStreamBytes);
  // Appends up to `count` further bytes to `out` (fewer only at the end) and answers how
  // many; 0 once the data is all read. A failure leaves `out` as it was.
  EditResult<std::size_t> read_onto(std::string& out, std::size_t count);

 private:
  DecodedStreamPieces(platform::pdf::StreamReader reader, DecodeBudget& budget, std::size_t cap)
      : reader_(std::move(reader)), budget_(&budget), cap_(cap) {}

  platform::pdf::StreamReader reader_;
  DecodeBudget* budget_;
  std::size_t cap_;
  std::size_t read_ = 0;
};

}  // namespace tunsel::pdf
