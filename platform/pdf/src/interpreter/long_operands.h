// Colour operators with more operands than MuPDF's content parser holds (private to
// platform/pdf).
//
// The parser keeps 32 numbers for one operator. At the 33rd it raises "stack overflow",
// drops that number, empties its stack and goes on, so the operator arrives with only the
// numbers after the last overflow: a DeviceN colour of 33 or more colorants cannot be read
// through it. When that happens, the interpreter reads the content stream again itself (once
// per stream) and takes the operator's numbers from its own reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "platform/pdf/object.h"

namespace tunsel::platform::pdf::detail {

// One sc, scn, SC or SCN of a content stream with more operands than the parser holds.
struct LongColorOperands {
  bool stroke = false;
  std::uint64_t count = 0;    // numbers before the operator
  std::vector<float> values;  // the first of them, up to limits::kMaxPaintComponents
  std::vector<float> tail;    // the ones the parser hands over: the last count % 33
};

// The colour operators of `contents` (a content stream or an array of them, read as the parser
// reads them) that have more than 32 numeric operands, in order, at most
// limits::kMaxLongColorOperators of them. Arrays, dictionaries and inline image data are
// stepped over.
std::vector<LongColorOperands> scan_long_color_operands(const Object& contents);

// The numbers the parser dropped, found again: one reading per stream (kept by identity for
// the streams a page runs many times), and per running stream the place reached in it.
class LongOperandReader {
 public:
  void begin_stream(const Object& stream);
  void end_stream();
  // The operands of the colour operator of the running stream that the parser has just handed
  // over with `given` after an overflow: the next long operator of the same side whose last
  // numbers are `given`. None when the stream's own reading has none (its colour is then
  // unknown).
  std::optional<std::vector<float>> recover(bool stroke, std::span<const float> given);

 private:
  using Scan = std::shared_ptr<const std::vector<LongColorOperands>>;
  struct Running {
    Object stream;
    Scan scan;  // read when first needed
    std::size_t next = 0;
  };
  struct Cached {
    Object stream;  // keeps the identity from being reused
    Scan scan;
  };
  std::vector<Running> running_;
  std::unordered_map<const void*, Cached> cache_;
};

}  // namespace tunsel::platform::pdf::detail
