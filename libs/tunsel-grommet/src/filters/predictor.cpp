/*
 * Undoes the row predictors that can be applied before Flate compression, one row per call.
 * apply_predictor picks the PNG or the TIFF method from the predictor number. PNG rows depend on
 * the row above, so calls must come in row order with the same previous buffer, which undo_png
 * updates. TIFF rows depend only on themselves and leave that buffer alone.
 */
#include <cstdlib>

#include <fmt/format.h>

#include "tunsel-grommet/strict/filters.h"

namespace tunsel::grommet {

std::uint64_t PredictorParams::row_length() const {
  // Rounds up to whole bytes: 1 color of 1 bit in 10 columns is 10 bits, and (10 + 7) / 8 gives 2.
  // Widening the first factor makes the whole product 64-bit.
  const std::uint64_t bits = std::uint64_t{colors} * bits_per_component * columns;
  return (bits + 7) / 8;
}

std::uint64_t PredictorParams::bytes_per_pixel() const {
  const std::uint64_t b = (std::uint64_t{colors} * bits_per_component + 7) / 8;
  // The distance must be at least 1, or a byte would count as its own left neighbour. Packed
  // samples round up: 3 colors of 4 bits are 12 bits, giving 2.
  return b == 0 ? 1 : b;
}

namespace {

std::uint8_t paeth(int a, int b, int c) {
  // Signed because the estimate can leave the byte range. Ties prefer a, then b: for a=10, b=20,
  // c=15 the estimate is 15, the distances are 5, 5 and 0, and c wins.
  const int p = a + b - c;
  const int pa = std::abs(p - a);
  const int pb = std::abs(p - b);
  const int pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
  if (pb <= pc) return static_cast<std::uint8_t>(b);
  return static_cast<std::uint8_t>(c);
}

std::expected<Bytes, std::string> undo_png(const PredictorParams& params, std::string_view row,
                                           Bytes& previous) {
  // Each row names its own filter in this byte; the exact predictor number from 10 to 15 plays no
  // part. The row must not be empty, which apply_predictor checks.
  const auto type = static_cast<std::uint8_t>(row[0]);
  if (type > 4) return std::unexpected(fmt::format("PNG row filter {}", type));
  const std::string_view data = row.substr(1);
  const std::size_t bpp = params.bytes_per_pixel();
  Bytes out(data.size(), '\0');
  auto prev_at = [&](std::size_t j) -> int {
    return j < previous.size() ? static_cast<std::uint8_t>(previous[j]) : 0;
  };
  for (std::size_t j = 0; j < data.size(); ++j) {
    const int x = static_cast<std::uint8_t>(data[j]);
    // Left neighbours come from the decoded output, so bytes must be handled in ascending order.
    // Those before the row's start count as 0.
    const int a = j >= bpp ? static_cast<std::uint8_t>(out[j - bpp]) : 0;
    const int b = prev_at(j);
    const int c = j >= bpp ? prev_at(j - bpp) : 0;
    int v = x;
    switch (type) {
      case 1: v = x + a; break;
      case 2: v = x + b; break;
      case 3: v = x + ((a + b) >> 1); break;
      case 4: v = x + paeth(a, b, c); break;
      default: break;
    }
    out[j] = static_cast<char>(v & 0xFF);
  }
  // Copied only after the loop, because b and c need the old row throughout. A short last row
  // replaces just its leading bytes.
  for (std::size_t j = 0; j < out.size() && j < previous.size(); ++j) previous[j] = out[j];
  return out;
}

unsigned read_sample(const Bytes& row, std::uint64_t index, unsigned bits) {
  // Samples run from the high bit down. With 2 bits, index 1 starts at bit 2 and is shifted by 4.
  // Widths of 1, 2 and 4 never straddle a byte.
  const std::uint64_t bit = index * bits;
  const unsigned byte = static_cast<std::uint8_t>(row[bit / 8]);
  const unsigned shift = 8 - bits - static_cast<unsigned>(bit % 8);
  return (byte >> shift) & ((1u << bits) - 1);
}

void write_sample(Bytes& row, std::uint64_t index, unsigned bits, unsigned value) {
  const std::uint64_t bit = index * bits;
  const unsigned shift = 8 - bits - static_cast<unsigned>(bit % 8);
  const unsigned mask = ((1u << bits) - 1) << shift;
  unsigned byte = static_cast<std::uint8_t>(row[bit / 8]);
  byte = (byte & ~mask) | ((value << shift) & mask);
  row[bit / 8] = static_cast<char>(byte);
}

Bytes undo_tiff(const PredictorParams& params, std::string_view raw) {
  Bytes row(raw);
  const std::uint64_t n = row.size();
  const std::uint64_t colors = params.colors;
  switch (params.bits_per_component) {
    case 8:
      for (std::uint64_t j = colors; j < n; ++j) {
        // The sum wraps to 8 bits: 250 + 10 is stored as 4.
        row[j] = static_cast<char>(static_cast<std::uint8_t>(row[j]) +
                                   static_cast<std::uint8_t>(row[j - colors]));
      }
      break;
    case 16: {
      // Samples are big-endian pairs; an odd byte at the end of a partial row stays as it is.
      const std::uint64_t samples = n / 2;
      for (std::uint64_t k = colors; k < samples; ++k) {
        const unsigned cur = (static_cast<std::uint8_t>(row[2 * k]) << 8) |
                             static_cast<std::uint8_t>(row[2 * k + 1]);
        const std::uint64_t p = k - colors;
        const unsigned before = (static_cast<std::uint8_t>(row[2 * p]) << 8) |
                                static_cast<std::uint8_t>(row[2 * p + 1]);
        const unsigned v = (cur + before) & 0xFFFF;
        row[2 * k] = static_cast<char>(v >> 8);
        row[2 * k + 1] = static_cast<char>(v & 0xFF);
      }
      break;
    }
    default: {
      const unsigned bits = params.bits_per_component;
      // Stops at the last real sample so padding bits stay untouched: 10 one-bit columns fill 2
      // bytes, but only 10 of the 16 bits are decoded. A partial row is bounded by its own length
      // instead.
      const std::uint64_t limit =
          std::min<std::uint64_t>(n * 8 / bits, colors * std::uint64_t{params.columns});
      for (std::uint64_t s = colors; s < limit; ++s) {
        const unsigned v =
            (read_sample(row, s, bits) + read_sample(row, s - colors, bits)) & ((1u << bits) - 1);
        write_sample(row, s, bits, v);
      }
    }
  }
  return row;
}

}  // namespace

std::expected<Bytes, std::string> apply_predictor(const PredictorParams& params,
                                                  std::string_view row, Bytes& previous) {
  if (params.predictor >= 10) {
    if (row.empty()) return Bytes();
    return undo_png(params, row, previous);
  }
  return undo_tiff(params, row);
}

}  // namespace tunsel::grommet
