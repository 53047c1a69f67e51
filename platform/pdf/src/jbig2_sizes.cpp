#include "jbig2_sizes.h"

#include <cstddef>
#include <optional>

#include "platform/pdf/limits.h"

namespace tunsel::platform::pdf::detail {
namespace {

// Big-endian reads that know the end of the data.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> data) : data_(data) {}
  std::size_t position() const { return at_; }
  std::size_t left() const { return data_.size() - at_; }
  bool skip(std::size_t n) {
    if (n > left()) return false;
    at_ += n;
    return true;
  }
  std::optional<std::uint32_t> u(std::size_t bytes) {
    if (bytes > left()) return std::nullopt;
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < bytes; ++i) v = (v << 8) | data_[at_++];
    return v;
  }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t at_ = 0;
};

// Region segment information (7.4.1) or page information (7.4.8): width and height first. A
// page of unknown height (0xffffffff, striped) grows by its stripes, which are regions.
bool region_acceptable(Reader& r, bool page = false) {
  const auto w = r.u(4);
  const auto h = r.u(4);
  if (!w || !h) return true;  // cut short: the decoder reports it
  const std::uint32_t rows = page && *h == 0xffffffffu ? 0 : *h;
  const std::uint64_t bytes = (std::uint64_t{*w} + 7) / 8 * rows;
  return bytes <= limits::kMaxJbig2RegionBytes;
}

bool count_acceptable(std::optional<std::uint32_t> count, std::uint32_t data_length) {
  if (!count) return true;
  return *count <= limits::kMaxJbig2Symbols && *count <= std::uint64_t{data_length} * 32;
}

// Symbol dictionary (7.4.2.1): flags, AT pixels, then the exported and new symbol counts.
bool symbol_dictionary_acceptable(Reader& r, std::uint32_t data_length) {
  const auto flags = r.u(2);
  if (!flags) return true;
  const bool huffman = (*flags & 1) != 0;
  const bool refine = (*flags & 2) != 0;
  const std::uint32_t tmpl = (*flags >> 10) & 3;
  const bool refine_template = ((*flags >> 12) & 1) != 0;
  if (!huffman && !r.skip(tmpl == 0 ? 8 : 2)) return true;
  if (refine && !refine_template && !r.skip(4)) return true;
  const auto exported = r.u(4);
  const auto fresh = r.u(4);
  return count_acceptable(exported, data_length) && count_acceptable(fresh, data_length);
}

// Text region (7.4.3.1): region information, flags, Huffman flags, AT pixels, instances.
bool text_region_acceptable(Reader& r, std::uint32_t data_length) {
  if (!region_acceptable(r)) return false;
  if (!r.skip(9)) return true;
  const auto flags = r.u(2);
  if (!flags) return true;
  const bool huffman = (*flags & 1) != 0;
  const bool refine = (*flags & 2) != 0;
  const bool refine_template = ((*flags >> 15) & 1) != 0;
  if (huffman && !r.skip(2)) return true;
  if (refine && !refine_template && !r.skip(4)) return true;
  return count_acceptable(r.u(4), data_length);
}

}  // namespace

bool jbig2_sizes_acceptable(std::span<const std::uint8_t> data) {
  Reader r(data);
  for (std::size_t segment = 0; segment < limits::kMaxJbig2Segments && r.left() > 0; ++segment) {
    // Segment header (7.2): number, flags, referred-to segments, page, data length.
    const auto number = r.u(4);
    const auto flags = r.u(1);
    const auto referred = r.u(1);
    if (!number || !flags || !referred) return true;
    std::uint64_t count = *referred >> 5;
    if (count == 7) {
      // Long form: a 29-bit count in four bytes, then one retention bit per segment and self.
      const auto rest = r.u(3);
      if (!rest) return true;
      count = ((std::uint64_t{*referred} & 0x1f) << 24) | *rest;
      if (!r.skip((count + 8) / 8)) return true;
    }
    const std::size_t number_size = *number <= 256 ? 1 : *number <= 65536 ? 2 : 4;
    if (count > r.left() / number_size || !r.skip(count * number_size)) return true;
    if (!r.skip((*flags & 0x40) != 0 ? 4 : 1)) return true;
    const auto length = r.u(4);
    if (!length) return true;
    const std::uint32_t type = *flags & 0x3f;
    Reader body = r;
    bool acceptable = true;
    switch (type) {
      case 0: acceptable = symbol_dictionary_acceptable(body, *length); break;
      case 4:
      case 6:
      case 7: acceptable = text_region_acceptable(body, *length); break;
      case 20:
      case 22:
      case 23:
      case 36:
      case 38:
      case 39:
      case 40:
      case 42:
      case 43: acceptable = region_acceptable(body); break;
      case 48: acceptable = region_acceptable(body, true); break;
      default: break;
    }
    if (!acceptable) return false;
    // An unknown length (an immediate generic region of unknown height) cannot be skipped.
    if (*length == 0xffffffffu || !r.skip(*length)) return true;
  }
  return true;
}

}  // namespace tunsel::platform::pdf::detail
