#include "jpx_sizes.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

#include "platform/pdf/limits.h"
#include "stream_read.h"

namespace tunsel::platform::pdf::detail {
namespace {

std::optional<std::uint64_t> big_endian(std::span<const std::uint8_t> data, std::size_t at,
                                        std::size_t bytes) {
  if (at > data.size() || bytes > data.size() - at) return std::nullopt;
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < bytes; ++i) v = (v << 8) | data[at + i];
  return v;
}

// SIZ (ISO/IEC 15444-1 A.5.1): the reference grid's extent and the image's offset in it, then
// the component count. The image is the part of the grid past the offset.
std::optional<JpxSize> codestream_size(std::span<const std::uint8_t> data) {
  // SOC, then SIZ with its length.
  if (big_endian(data, 0, 2) != 0xff4fu || big_endian(data, 2, 2) != 0xff51u) return std::nullopt;
  const auto x = big_endian(data, 8, 4);
  const auto y = big_endian(data, 12, 4);
  const auto x0 = big_endian(data, 16, 4);
  const auto y0 = big_endian(data, 20, 4);
  const auto components = big_endian(data, 40, 2);
  if (!x || !y || !x0 || !y0 || !components) return std::nullopt;
  // An offset past the extent declares no image; the decoder refuses it.
  if (*x0 >= *x || *y0 >= *y || *components == 0) return std::nullopt;
  return JpxSize{static_cast<std::uint32_t>(*x - *x0), static_cast<std::uint32_t>(*y - *y0),
                 static_cast<std::uint32_t>(*components)};
}

constexpr std::uint32_t box_type(const char (&name)[5]) {
  return std::uint32_t{static_cast<std::uint8_t>(name[0])} << 24 |
         std::uint32_t{static_cast<std::uint8_t>(name[1])} << 16 |
         std::uint32_t{static_cast<std::uint8_t>(name[2])} << 8 |
         std::uint32_t{static_cast<std::uint8_t>(name[3])};
}

struct Box {
  std::uint32_t type = 0;
  std::span<const std::uint8_t> contents;  // cut at the end of the data
};

// The boxes of `data` in order (ISO/IEC 15444-1 I.4): a 32-bit length and type, a 64-bit
// length when the first is 1, the rest of the data when it is 0. Ends at the first box whose
// header is cut short or whose length is impossible.
template <typename Visit>
void for_each_box(std::span<const std::uint8_t> data, Visit&& visit) {
  std::size_t at = 0;
  while (at < data.size()) {
    const auto length = big_endian(data, at, 4);
    const auto type = big_endian(data, at + 4, 4);
    if (!length || !type) return;
    std::uint64_t header = 8;
    std::uint64_t size = *length;
    if (size == 1) {
      const auto wide = big_endian(data, at + 8, 8);
      if (!wide) return;
      header = 16;
      size = *wide;
    } else if (size == 0) {
      size = data.size() - at;
    }
    if (size < header) return;
    const std::size_t begin = at + static_cast<std::size_t>(header);
    const std::uint64_t available = data.size() - begin;
    const std::size_t count =
        static_cast<std::size_t>(size - header < available ? size - header : available);
    if (!visit(Box{static_cast<std::uint32_t>(*type), data.subspan(begin, count)})) return;
    if (size - header >= available) return;
    at = begin + count;
  }
}

// A JP2 file starts with its signature box.
bool is_jp2(std::span<const std::uint8_t> data) {
  static constexpr std::uint8_t kSignature[12] = {0,   0,   0,    12,   'j',  'P',
                                                  ' ', ' ', 0x0d, 0x0a, 0x87, 0x0a};
  return data.size() >= sizeof kSignature &&
         std::equal(std::begin(kSignature), std::end(kSignature), data.begin());
}

// The first codestream of `data`: `data` itself, or the contents of a JP2 file's first
// codestream box (cut at the end of the data). None for anything else.
std::optional<std::span<const std::uint8_t>> first_codestream(std::span<const std::uint8_t> data) {
  if (big_endian(data, 0, 2) == 0xff4fu) return data;
  if (!is_jp2(data)) return std::nullopt;
  std::optional<std::span<const std::uint8_t>> found;
  for_each_box(data, [&](const Box& box) {
    if (box.type != box_type("jp2c")) return true;
    found = box.contents;
    return false;
  });
  return found;
}

constexpr std::uint64_t kSot = 0xff90, kEoc = 0xffd9;

// Tile-parts (ISO/IEC 15444-1 A.4.2): SOT, Lsot = 10, the tile's index, the tile-part's length
// from its SOT (0: up to the end-of-codestream marker), its index and the tile's count of
// tile-parts (0: not said).
std::optional<JpxTiles> codestream_tiles(std::span<const std::uint8_t> data) {
  if (big_endian(data, 0, 2) != 0xff4fu || big_endian(data, 2, 2) != 0xff51u) return std::nullopt;
  const auto lsiz = big_endian(data, 4, 2);
  std::uint64_t siz[8];  // Xsiz, Ysiz, XOsiz, YOsiz, XTsiz, YTsiz, XTOsiz, YTOsiz
  for (std::size_t i = 0; i < 8; ++i) {
    const auto v = big_endian(data, 8 + 4 * i, 4);
    if (!v) return std::nullopt;
    siz[i] = *v;
  }
  const auto [x, y, x0, y0, tw, th, tx0, ty0] = siz;
  // The header's own constraints (A.5.1); a header past them is the decoder's to refuse.
  if (!lsiz || x0 >= x || y0 >= y || tw == 0 || th == 0 || tx0 > x0 || ty0 > y0 || tx0 + tw <= x0 ||
      ty0 + th <= y0)
    return std::nullopt;
  const std::uint64_t columns = (x - tx0 + tw - 1) / tw;
  const std::uint64_t rows = (y - ty0 + th - 1) / th;
  constexpr std::uint64_t kMaxTiles = 65535;  // a tile index has 16 bits
  if (columns * rows > kMaxTiles) return std::nullopt;

  JpxTiles result;
  result.height = static_cast<std::uint32_t>(y - y0);
  struct Tile {
    std::uint32_t parts = 0;     // tile-parts in the data whole
    std::uint32_t expected = 0;  // tile-parts the tile declares; 0 when none does
  };
  std::vector<Tile> tiles(static_cast<std::size_t>(columns * rows));
  // The main header's marker segments, each with its length, up to the first tile-part.
  std::size_t at = 4 + static_cast<std::size_t>(*lsiz);
  for (;;) {
    const auto marker = big_endian(data, at, 2);
    if (!marker) {
      result.cut = true;
      return result;
    }
    if (*marker == kSot || *marker == kEoc) break;
    const auto length = big_endian(data, at + 2, 2);
    if ((*marker >> 8) != 0xff || (length && *length < 2)) return std::nullopt;
    if (!length) {
      result.cut = true;
      return result;
    }
    at += 2 + static_cast<std::size_t>(*length);
  }
  for (;;) {
    const auto marker = big_endian(data, at, 2);
    if (!marker) {
      result.cut = true;
      break;
    }
    if (*marker == kEoc) break;
    if (*marker != kSot) return std::nullopt;
    const auto lsot = big_endian(data, at + 2, 2);
    const auto index = big_endian(data, at + 4, 2);
    const auto length = big_endian(data, at + 6, 4);
    const auto count = big_endian(data, at + 11, 1);
    if (!lsot || !index || !length || !count) {
      result.cut = true;
      break;
    }
    if (*lsot != 10 || *index >= tiles.size() || (*length != 0 && *length < 12))
      return std::nullopt;
    std::uint64_t part = *length;
    if (part == 0) {
      // The last tile-part: it ends where the end-of-codestream marker ends the data.
      if (big_endian(data, data.size() - 2, 2) != kEoc || data.size() - 2 < at + 12) {
        result.cut = true;
        break;
      }
      part = data.size() - 2 - at;
    }
    if (part > data.size() - at) {
      result.cut = true;
      break;
    }
    Tile& tile = tiles[static_cast<std::size_t>(*index)];
    ++tile.parts;
    if (*count != 0) tile.expected = static_cast<std::uint32_t>(*count);
    at += static_cast<std::size_t>(part);
  }
  // The rows above the first row of tiles with a tile missing or short of its tile-parts.
  result.intact_rows = result.height;
  for (std::uint64_t row = 0; row < rows; ++row) {
    bool whole = true;
    for (std::uint64_t column = 0; column < columns; ++column) {
      const Tile& tile = tiles[static_cast<std::size_t>(row * columns + column)];
      whole = whole && tile.parts > 0 && tile.parts >= tile.expected;
    }
    if (whole) continue;
    const std::uint64_t top = std::max(y0, ty0 + row * th);
    result.intact_rows = static_cast<std::uint32_t>(top - y0);
    break;
  }
  return result;
}

}  // namespace

std::optional<JpxTiles> jpx_tiles(std::span<const std::uint8_t> data) {
  const auto codestream = first_codestream(data);
  if (!codestream) return std::nullopt;
  return codestream_tiles(*codestream);
}

std::optional<JpxSize> jpx_declared_size(std::span<const std::uint8_t> data) {
  if (auto size = codestream_size(data)) return size;
  if (!is_jp2(data)) return std::nullopt;
  std::optional<JpxSize> header;
  std::optional<JpxSize> codestream;
  for_each_box(data, [&](const Box& box) {
    if (box.type == box_type("jp2h")) {
      for_each_box(box.contents, [&](const Box& inner) {
        if (inner.type != box_type("ihdr")) return true;
        const auto h = big_endian(inner.contents, 0, 4);
        const auto w = big_endian(inner.contents, 4, 4);
        const auto n = big_endian(inner.contents, 8, 2);
        if (h && w && n && *h > 0 && *w > 0 && *n > 0) {
          header = JpxSize{static_cast<std::uint32_t>(*w), static_cast<std::uint32_t>(*h),
                           static_cast<std::uint32_t>(*n)};
        }
        return false;
      });
    } else if (box.type == box_type("jp2c")) {
      // The decoder reads the first codestream; its SIZ is what it allocates by.
      codestream = codestream_size(box.contents);
      return false;
    }
    return true;
  });
  return codestream ? codestream : header;
}

bool jpx_size_acceptable(std::span<const std::uint8_t> data) {
  const std::optional<JpxSize> size = jpx_declared_size(data);
  if (!size) return false;
  const std::uint64_t samples =
      std::uint64_t{size->width} * size->height;  // at most 2^64 - 2^33 + 1
  if (samples > limits::kMaxJpxSamples) return false;
  return samples * size->components <= limits::kMaxJpxSamples;
}

namespace {

bool has_jpx_filter(const Object& stream) {
  const Object filter = stream.get("Filter");
  if (filter.is_name("JPXDecode")) return true;
  for (std::size_t i = 0; i < filter.size(); ++i) {
    if (filter.at(i).is_name("JPXDecode")) return true;
  }
  return false;
}

// The header of one JPEG 2000 stream, and with `tiles` its tile-parts too: a first small read
// serves nearly every file; the larger one a JP2 file whose boxes before the codestream are
// long, and the tile walk of a stream past the first read.
JpxImageCheck jpx_stream_check(const Object& stream, bool tiles) {
  constexpr std::size_t kFirstRead = std::size_t{64} << 10;
  auto prefix = read_stream_prefix(stream.raw(), kFirstRead);
  if (!prefix) return {.refused = true};
  if (!prefix->whole && (tiles || !jpx_declared_size(prefix->bytes))) {
    prefix = read_stream_prefix(stream.raw(), limits::kMaxJpxHeaderBytes);
    if (!prefix) return {.refused = true};
  }
  if (!jpx_size_acceptable(prefix->bytes)) return {.refused = true};
  // A stream past the read is left to the decoder.
  if (!tiles || !prefix->whole) return {};
  const std::optional<JpxTiles> walk = jpx_tiles(prefix->bytes);
  if (!walk) return {};
  if (walk->cut) return {.refused = true};
  if (walk->intact_rows < walk->height) return {.intact_rows = walk->intact_rows};
  return {};
}

}  // namespace

JpxImageCheck jpx_image_check(const Object& xobject) {
  if (!xobject.is_stream() || !xobject.get("Subtype").is_name("Image")) return {};
  JpxImageCheck check;
  if (has_jpx_filter(xobject)) check = jpx_stream_check(xobject, true);
  if (check.refused) return check;
  // The loader decodes the soft mask (or a stencil Mask) with the image.
  for (const char* key : {"SMask", "Mask"}) {
    const Object mask = xobject.get(key);
    if (mask.is_stream() && has_jpx_filter(mask) && jpx_stream_check(mask, false).refused)
      return {.refused = true};
  }
  return check;
}

}  // namespace tunsel::platform::pdf::detail
