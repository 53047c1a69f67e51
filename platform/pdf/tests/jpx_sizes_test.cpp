// The size a JPEG 2000 header declares, read before MuPDF decodes the image whole.
#include "jpx_sizes.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/pdf/limits.h"

namespace tunsel::platform::pdf::detail {
namespace {

using Bytes = std::vector<std::uint8_t>;

void put(Bytes& out, std::uint64_t v, int bytes) {
  for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// SOC and a SIZ marker of one tile the size of the grid; `cut` drops bytes from its end.
Bytes codestream(std::uint32_t x, std::uint32_t y, std::uint32_t x0, std::uint32_t y0,
                 std::uint16_t components, std::size_t cut = 0) {
  Bytes out;
  put(out, 0xff4f, 2);
  put(out, 0xff51, 2);
  put(out, 38 + 3u * components, 2);  // Lsiz
  put(out, 0, 2);                     // Rsiz
  for (std::uint32_t v : {x, y, x0, y0, x, y, 0u, 0u}) put(out, v, 4);
  put(out, components, 2);
  for (std::uint16_t c = 0; c < components; ++c) put(out, 0x070101, 3);  // 8 bits, no subsampling
  put(out, 0xff90, 2);                                                   // a tile follows
  out.resize(out.size() - cut);
  return out;
}

Bytes box(const std::string& type, const Bytes& contents, bool wide = false) {
  Bytes out;
  if (wide) {
    put(out, 1, 4);
    out.insert(out.end(), type.begin(), type.end());
    put(out, 16 + contents.size(), 8);
  } else {
    put(out, 8 + contents.size(), 4);
    out.insert(out.end(), type.begin(), type.end());
  }
  out.insert(out.end(), contents.begin(), contents.end());
  return out;
}

Bytes ihdr(std::uint32_t w, std::uint32_t h, std::uint16_t components) {
  Bytes out;
  put(out, h, 4);
  put(out, w, 4);
  put(out, components, 2);
  put(out, 0x07070000, 4);  // BPC, C, UnkC, IPR
  return box("ihdr", out);
}

// A JP2 file: signature, file type, then `boxes`.
Bytes jp2(const std::vector<Bytes>& boxes) {
  Bytes out = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0d, 0x0a, 0x87, 0x0a};
  const Bytes ftyp = box("ftyp", {'j', 'p', '2', ' ', 0, 0, 0, 0, 'j', 'p', '2', ' '});
  out.insert(out.end(), ftyp.begin(), ftyp.end());
  for (const Bytes& b : boxes) out.insert(out.end(), b.begin(), b.end());
  return out;
}

TEST(JpxSizes, DeclaredSizesAgainstTheSampleCap) {
  // 16,384 x 16,384 gray is exactly the cap; one more row or a second component passes it.
  static_assert(limits::kMaxJpxSamples == 16384ull * 16384);
  struct Case {
    const char* what;
    Bytes data;
    std::uint32_t width, height, components;  // 0: no size read
    bool acceptable;
  };
  const Case cases[] = {
      {"a codestream", codestream(640, 480, 0, 0, 3), 640, 480, 3, true},
      {"the image past its offset on the grid", codestream(1100, 900, 100, 400, 1), 1000, 500, 1,
       true},
      {"exactly the cap", codestream(16384, 16384, 0, 0, 1), 16384, 16384, 1, true},
      {"one row past it", codestream(16384, 16385, 0, 0, 1), 16384, 16385, 1, false},
      {"the cap in two components", codestream(16384, 16384, 0, 0, 2), 16384, 16384, 2, false},
      {"2^32 - 1 squared", codestream(0xffffffffu, 0xffffffffu, 0, 0, 4), 0xffffffffu,
       0xffffffffu, 4, false},
      {"an offset past the grid", codestream(100, 100, 100, 0, 1), 0, 0, 0, false},
      {"no components", codestream(100, 100, 0, 0, 0), 0, 0, 0, false},
      {"SIZ cut short", codestream(100, 100, 0, 0, 1, 10), 0, 0, 0, false},
      {"not JPEG 2000", Bytes{0xff, 0xd8, 0xff, 0xe0, 0, 16}, 0, 0, 0, false},
      {"a JP2 file: its codestream's SIZ",
       jp2({box("jp2h", ihdr(640, 480, 3)), box("jp2c", codestream(640, 480, 0, 0, 3))}), 640,
       480, 3, true},
      // The decoder allocates by the codestream, whatever the header box says.
      {"a small header box over a large codestream",
       jp2({box("jp2h", ihdr(64, 64, 1)), box("jp2c", codestream(100000, 100000, 0, 0, 1))}),
       100000, 100000, 1, false},
      {"a header box alone", jp2({box("jp2h", ihdr(800, 600, 3))}), 800, 600, 3, true},
      {"boxes of 64-bit length before the codestream",
       jp2({box("xml ", Bytes(100, ' '), true), box("jp2h", ihdr(64, 64, 1), true),
            box("jp2c", codestream(50000, 50000, 0, 0, 1), true)}),
       50000, 50000, 1, false},
      {"a box longer than the data ends the walk",
       [] {
         Bytes out = jp2({box("jp2h", ihdr(64, 64, 1))});
         Bytes junk = box("uuid", Bytes(10, 0));
         junk[3] = 200;  // claims 200 bytes
         out.insert(out.end(), junk.begin(), junk.end());
         const Bytes late = box("jp2c", codestream(50000, 50000, 0, 0, 1));
         out.insert(out.end(), late.begin(), late.end());
         return out;
       }(),
       64, 64, 1, true},
      {"a JP2 file with neither box", jp2({box("xml ", Bytes(8, ' '))}), 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto size = jpx_declared_size(c.data);
    EXPECT_EQ(size.has_value(), c.width != 0);
    if (size) {
      EXPECT_EQ(size->width, c.width);
      EXPECT_EQ(size->height, c.height);
      EXPECT_EQ(size->components, c.components);
    }
    EXPECT_EQ(jpx_size_acceptable(c.data), c.acceptable);
  }
}

// A codestream of a 64 x 64 image on 32 x 32 tiles, `y0` rows down the grid (whose tiles start
// at `ty0`), then `parts` in order: each the tile-part's tile, whether its Psot is 0 (up to the
// end marker; else 16, its SOT and a body of 4 bytes) and its TNsot.
struct Part {
  std::uint16_t tile;
  bool open_ended = false;
  std::uint8_t count = 1;
};
Bytes tiled(const std::vector<Part>& parts, bool end_marker = true, std::uint32_t y0 = 0,
            std::uint32_t ty0 = 0) {
  Bytes out;
  put(out, 0xff4f, 2);
  put(out, 0xff51, 2);
  put(out, 41, 2);
  put(out, 0, 2);
  for (std::uint32_t v : {64u, 64u + y0, 0u, y0, 32u, 32u, 0u, ty0}) put(out, v, 4);
  put(out, 1, 2);
  put(out, 0x070101, 3);
  put(out, 0xff52, 2);  // COD, its contents not read
  put(out, 4, 2);
  put(out, 0, 2);
  for (const Part& part : parts) {
    put(out, 0xff90, 2);
    put(out, 10, 2);
    put(out, part.tile, 2);
    put(out, part.open_ended ? 0 : 16, 4);
    put(out, 0, 1);
    put(out, part.count, 1);
    put(out, 0xff93, 2);  // SOD, then two bytes of data
    put(out, 0x1234, 2);
  }
  if (end_marker) put(out, 0xffd9, 2);
  return out;
}

TEST(JpxSizes, TilesTheCodestreamHolds) {
  const std::vector<Part> all = {{0}, {1}, {2}, {3}};
  struct Case {
    const char* what;
    Bytes data;
    bool read;  // false: the walk gives no answer
    bool cut;
    std::uint32_t intact_rows;
  };
  const Case cases[] = {
      {"every tile", tiled(all), true, false, 64},
      {"tiles in any order", tiled({{3}, {1}, {0}, {2}}), true, false, 64},
      {"the last tile left out", tiled({{0}, {1}, {2}}), true, false, 32},
      {"the first tile left out", tiled({{1}, {2}, {3}}), true, false, 0},
      {"no tile at all", tiled({}), true, false, 0},
      {"a tile short of its second tile-part", tiled({{0}, {1}, {2, false, 2}, {3}}), true, false,
       32},
      {"a tile in two tile-parts", tiled({{0}, {1}, {2, false, 2}, {2, false, 2}, {3}}), true,
       false, 64},
      {"the last tile-part open-ended up to the end marker", tiled({{0}, {1}, {2}, {3, true}}),
       true, false, 64},
      {"open-ended with no end marker", tiled({{0}, {1}, {2}, {3, true}}, false), true, true, 0},
      {"no end marker", tiled(all, false), true, true, 0},
      {"data cut inside a tile-part",
       [&] {
         Bytes b = tiled(all);
         b.resize(b.size() - 20);
         return b;
       }(),
       true, true, 0},
      {"data cut inside the main header",
       [&] {
         Bytes b = tiled(all);
         b.resize(50);
         return b;
       }(),
       true, true, 0},
      // Rows count from the image's top, 16 rows into the first row of tiles.
      {"the image below the grid's origin", tiled({{0}, {1}}, true, 16), true, false, 16},
      {"bytes between tile-parts",
       [&] {
         Bytes b = tiled(all);
         b.insert(b.end() - 2, {0, 0});
         return b;
       }(),
       false, false, 0},
      {"a tile index past the grid", tiled({{0}, {1}, {2}, {4}}), false, false, 0},
      {"in a JP2 file", jp2({box("jp2h", ihdr(64, 64, 1)), box("jp2c", tiled({{0}, {1}, {2}}))}),
       true, false, 32},
      {"not JPEG 2000", Bytes{0xff, 0xd8, 0xff, 0xe0, 0, 16}, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto tiles = jpx_tiles(c.data);
    ASSERT_EQ(tiles.has_value(), c.read);
    if (!tiles) continue;
    EXPECT_EQ(tiles->cut, c.cut);
    EXPECT_EQ(tiles->height, 64u);
    if (!c.cut) {
      EXPECT_EQ(tiles->intact_rows, c.intact_rows);
    }
  }
}

}  // namespace
}  // namespace tunsel::platform::pdf::detail
