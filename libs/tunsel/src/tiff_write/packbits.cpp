#include "tunsel/tiff_write.h"

namespace tunsel {

void packbits_encode(std::span<const std::uint8_t> row, std::vector<std::uint8_t>& out) {
  constexpr std::size_t kMaxPiece = 128;
  const std::size_t n = row.size();
  std::size_t i = 0;
  while (i < n) {
    std::size_t run = 1;
    while (i + run < n && run < kMaxPiece && row[i + run] == row[i]) ++run;
    if (run >= 3) {
      // 1 - run as a signed byte: -2 for 3 down to -127 for 128.
      out.push_back(static_cast<std::uint8_t>(257 - run));
      out.push_back(row[i]);
      i += run;
      continue;
    }
    // A literal: up to the next three equal bytes, the end of the row, or 128 bytes. Two
    // equal bytes cost as much inside a literal as as a run, so they stay in it.
    std::size_t end = i + 1;
    while (end < n && end - i < kMaxPiece &&
           !(end + 2 < n && row[end] == row[end + 1] && row[end] == row[end + 2]))
      ++end;
    out.push_back(static_cast<std::uint8_t>(end - i - 1));
    out.insert(out.end(), row.begin() + static_cast<std::ptrdiff_t>(i),
               row.begin() + static_cast<std::ptrdiff_t>(end));
    i = end;
  }
}

}  // namespace tunsel
