#include <algorithm>
#include <cstring>

#include "tunsel/tiff_write.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tunsel {
namespace {

constexpr std::size_t kMaxPiece = 128;

// How many bytes from p[0] on equal p[0], counting at most `most` (at least 1).
std::size_t run_length(const std::uint8_t* p, std::size_t most) {
  std::size_t run = 1;
#if defined(__SSE2__)
  const __m128i first = _mm_set1_epi8(static_cast<char>(p[0]));
  while (run + 16 <= most) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + run));
    const unsigned differ =
        ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, first))) & 0xFFFFu;
    if (differ != 0) return run + static_cast<std::size_t>(__builtin_ctz(differ));
    run += 16;
  }
#endif
  while (run < most && p[run] == p[0]) ++run;
  return run;
}

// The end of a literal starting at i: the first k from i + 1 on, below `limit`, where three
// equal bytes start (k + 2 inside the row), or `limit`.
std::size_t literal_end(const std::uint8_t* row, std::size_t n, std::size_t i, std::size_t limit) {
  std::size_t k = i + 1;
#if defined(__SSE2__)
  // Sixteen starts at a time while bytes k..k+17 all lie in the row.
  while (k < limit && k + 18 <= n) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + k));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + k + 1));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + k + 2));
    const unsigned triples = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, b), _mm_cmpeq_epi8(b, c))));
    if (triples != 0) return std::min(limit, k + static_cast<std::size_t>(__builtin_ctz(triples)));
    k += 16;
  }
#endif
  while (k < limit && !(k + 2 < n && row[k] == row[k + 1] && row[k] == row[k + 2])) ++k;
  return std::min(k, limit);
}

// Encodes the one piece that starts at i into `o`; returns where the next starts. What it
// encodes depends on the bytes from i to two past the piece's end only. Inlined into the row
// loops, which run it for every piece.
[[gnu::always_inline]] inline std::size_t encode_piece(const std::uint8_t* in, std::size_t n,
                                                       std::size_t i, std::uint8_t*& o) {
  const std::size_t run = run_length(in + i, std::min(kMaxPiece, n - i));
  if (run >= 3) {
    // 1 - run as a signed byte: -2 for 3 down to -127 for 128.
    *o++ = static_cast<std::uint8_t>(257 - run);
    *o++ = in[i];
    return i + run;
  }
  // A literal: up to the next three equal bytes, the end of the row, or 128 bytes. Two
  // equal bytes cost as much inside a literal as as a run, so they stay in it.
  const std::size_t end = literal_end(in, n, i, std::min(n, i + kMaxPiece));
  *o++ = static_cast<std::uint8_t>(end - i - 1);
  std::memcpy(o, in + i, end - i);
  o += end - i;
  return end;
}

// The bytes of the row that the encoded piece at `piece` stands for, and its encoded size.
std::size_t piece_bytes(const std::uint8_t* piece) {
  return piece[0] >= 129 ? 257 - std::size_t{piece[0]} : std::size_t{piece[0]} + 1;
}
std::size_t piece_size(const std::uint8_t* piece) {
  return piece[0] >= 129 ? 2 : std::size_t{piece[0]} + 2;
}

// Room for the encoding of a row of n bytes: at most one count byte per 128 bytes on top.
std::uint8_t* make_room(std::vector<std::uint8_t>& out, std::size_t n) {
  const std::size_t start = out.size();
  out.resize(start + n + (n + kMaxPiece - 1) / kMaxPiece);
  return out.data() + start;
}

}  // namespace

void packbits_encode(std::span<const std::uint8_t> row, std::vector<std::uint8_t>& out) {
  const std::size_t n = row.size();
  if (n == 0) return;
  std::uint8_t* o = make_room(out, n);
  for (std::size_t i = 0; i < n;) i = encode_piece(row.data(), n, i, o);
  out.resize(static_cast<std::size_t>(o - out.data()));
}

void packbits_encode_changed(std::span<const std::uint8_t> row, std::size_t above_at,
                             std::size_t first, std::size_t end, std::vector<std::uint8_t>& out) {
  const std::size_t n = row.size();
  if (n == 0) return;
  const std::size_t above_size = out.size() - above_at;
  std::uint8_t* o = make_room(out, n);
  // After the room is made: the encoding above lies before it, in the same buffer.
  const std::span<const std::uint8_t> above(out.data() + above_at, above_size);
  if (first >= end) {  // the same row
    std::memcpy(o, above.data(), above.size());
    out.resize(static_cast<std::size_t>(o - out.data()) + above.size());
    return;
  }
  // The pieces before the change that depend on unchanged bytes only are the row above's.
  std::size_t i = 0;
  std::size_t at = 0;  // where the row above's piece for i starts in `above`
  while (at < above.size() && i + piece_bytes(above.data() + at) + 2 < first) {
    i += piece_bytes(above.data() + at);
    at += piece_size(above.data() + at);
  }
  std::memcpy(o, above.data(), at);
  o += at;
  // Then new pieces until one starts, past the change, where a piece of the row above starts:
  // from there on both encode the same bytes alike.
  std::size_t above_i = i;  // the row byte where the row above's piece at `at` starts
  while (i < n) {
    i = encode_piece(row.data(), n, i, o);
    if (i < end) continue;
    while (at < above.size() && above_i < i) {
      above_i += piece_bytes(above.data() + at);
      at += piece_size(above.data() + at);
    }
    if (above_i == i) {
      std::memcpy(o, above.data() + at, above.size() - at);
      o += above.size() - at;
      break;
    }
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
}

}  // namespace tunsel
