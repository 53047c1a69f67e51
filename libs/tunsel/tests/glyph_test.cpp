// Glyph fonts from font programs, the bare CFF container, and the glyph outline cache.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <ft2build.h>
#include <gtest/gtest.h>
#include FT_FREETYPE_H

#include "glyph/hinted_outlines.h"
#include "raster/glyph_cache.h"
#include "tunsel/glyph_font.h"

namespace tunsel {
namespace {

constexpr const char* kTrueTypePath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kOpenTypePath = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// An unreadable path gives null, which the callers turn into a skipped test; a file that opens but
// is empty gives an empty vector instead.
Bytes read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  return std::make_shared<const std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                           std::istreambuf_iterator<char>());
}

// Big-endian, as sfnt files store numbers. Each shifted byte is widened to unsigned first: as an
// int, a byte of 0x80 or more shifted by 24 would reach the sign bit. The caller must keep at + 3
// inside the vector.
std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
         (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}
// The bytes promote to int, so the shift by 8 loses nothing: 0x03, 0xE8 reads as 1000.
std::uint16_t be16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}

// The bytes of one table of an sfnt file (empty when absent).
std::vector<std::uint8_t> sfnt_table(const std::vector<std::uint8_t>& font, const char* tag) {
  // The table count sits at byte 4 of the header. The records start at byte 12 and take 16 bytes
  // each (tag, checksum, offset, length), so record 2 starts at 44.
  const std::uint16_t n = be16(font, 4);
  for (std::uint16_t i = 0; i < n; ++i) {
    const std::size_t rec = 12 + 16u * i;
    // Four characters are compared, so shorter names need their padding: "CFF " with the space.
    if (std::equal(tag, tag + 4, font.begin() + static_cast<std::ptrdiff_t>(rec))) {
      const std::uint32_t off = be32(font, rec + 8), len = be32(font, rec + 12);
      // Offsets in the records count from the start of the file, so they index the font directly.
      return {font.begin() + off, font.begin() + off + len};
    }
  }
  return {};
}

// GTEST_SKIP returns from the function it stands in, so this belongs directly in a test body;
// inside a helper it would leave only the helper and the test would go on.
#define NEED_FONT(bytes) \
  if (!(bytes)) GTEST_SKIP() << "system font not installed"

TEST(GlyphFont, LoadsByProgramKind) {
  Bytes ttf = read_file(kTrueTypePath);
  Bytes otf = read_file(kOpenTypePath);
  NEED_FONT(ttf);
  NEED_FONT(otf);
  // Cutting this table out of the OpenType file gives a real CFF program without its sfnt wrapper.
  auto cff = std::make_shared<const std::vector<std::uint8_t>>(sfnt_table(*otf, "CFF "));
  ASSERT_FALSE(cff->empty());
  auto junk = std::make_shared<const std::vector<std::uint8_t>>(4000, std::uint8_t{0x5A});
  // 200 bytes keep the right signature but have room for the header and 11 whole table records at
  // most (12 + 11 × 16 = 188), so the table data is gone.
  auto truncated =
      std::make_shared<const std::vector<std::uint8_t>>(ttf->begin(), ttf->begin() + 200);
  struct Case {
    const char* name;
    Bytes program;
    bool loads;
    bool cff;
    bool shared;  // the font data is the program itself (no container)
  } cases[] = {
      {"TrueType file", ttf, true, false, true},
      {"CFF-based OpenType file", otf, true, true, true},
      {"bare CFF program", cff, true, true, false},
      {"bytes of no font", junk, false, false, false},
      {"truncated TrueType file", truncated, false, false, false},
      {"no program", nullptr, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto font = load_glyph_font(c.program, FontKey{7, 9});
    ASSERT_EQ(font != nullptr, c.loads);
    if (!font) continue;
    EXPECT_EQ(font->cff, c.cff);
    EXPECT_EQ(font->font_key, (FontKey{7, 9}));
    // Compares pointers, not contents: a whole font file must be kept as the same buffer rather
    // than copied.
    EXPECT_EQ(font->data == c.program, c.shared);
    if (!c.shared) {
      // The signature of a CFF-based OpenType file, which shows that the bare program was wrapped.
      EXPECT_EQ(std::string(font->data->begin(), font->data->begin() + 4), "OTTO");
    }
  }
}

TEST(GlyphFont, BareCffContainerLayout) {
  // A program of 5 bytes and 3 glyphs: records, the program padded to 8, then head 54 → 56,
  // hhea 36, hmtx 12 and maxp 6 → 8.
  const std::vector<std::uint8_t> program = {1, 2, 3, 4, 5};
  const auto out = cff_opentype_container(program, 3);
  // The leading 92 is the 12-byte header plus 5 records of 16 bytes; the total is 212.
  ASSERT_EQ(out.size(), 92u + 8 + 56 + 36 + 12 + 8);
  EXPECT_EQ(std::string(out.begin(), out.begin() + 4), "OTTO");
  EXPECT_EQ(be16(out, 4), 5);
  // The three search fields follow from 5 tables: the largest power of two within 5 is 4, so
  // searchRange is 4 × 16 = 64, entrySelector is log2(4) = 2 and rangeShift is 5 × 16 − 64 = 16.
  EXPECT_EQ(be16(out, 6), 64);
  EXPECT_EQ(be16(out, 8), 2);
  EXPECT_EQ(be16(out, 10), 16);
  const char* tags[] = {"CFF ", "head", "hhea", "hmtx", "maxp"};
  const std::uint32_t offsets[] = {92, 100, 156, 192, 204};
  // Records carry the unpadded lengths while the offsets step by the padded ones: head starts at
  // 100 and ends at 154, yet hhea starts at 156.
  const std::uint32_t lengths[] = {5, 54, 36, 12, 6};
  for (int i = 0; i < 5; ++i) {
    const std::size_t rec = 12 + 16u * i;
    EXPECT_EQ(std::string(out.begin() + rec, out.begin() + rec + 4), tags[i]);
    // The checksum field of each record is left at zero.
    EXPECT_EQ(be32(out, rec + 4), 0u);
    EXPECT_EQ(be32(out, rec + 8), offsets[i]) << tags[i];
    EXPECT_EQ(be32(out, rec + 12), lengths[i]) << tags[i];
  }
  EXPECT_TRUE(std::equal(program.begin(), program.end(), out.begin() + 92));
  EXPECT_EQ(be16(out, 100), 1);  // head majorVersion
  // The magicNumber field, 12 bytes into head.
  EXPECT_EQ(be32(out, 112), 0x5F0F3CF5u);
  EXPECT_EQ(be16(out, 118), 1000);    // unitsPerEm
  EXPECT_EQ(be16(out, 156 + 34), 3);  // numberOfHMetrics
  // Each hmtx entry is 4 bytes, an advance width and a left side bearing, so glyph g starts at 192
  // + 4g.
  for (int g = 0; g < 3; ++g) {
    EXPECT_EQ(be16(out, 192 + 4 * g), 1000);
    EXPECT_EQ(be16(out, 194 + 4 * g), 0);
  }
  // maxp version 0.5, the short form for CFF fonts: a version and a glyph count, 6 bytes in all.
  EXPECT_EQ(be32(out, 204), 0x00005000u);
  EXPECT_EQ(be16(out, 208), 3);
}

// Glyph references of the system fonts for the cache tests.
struct CacheFixture : ::testing::Test {
  // A skip or a failed assertion here keeps the test body from running, so the tests can use both
  // fonts without checking them. The two keys differ, which keeps the fonts' cache entries apart.
  void SetUp() override {
    Bytes ttf = read_file(kTrueTypePath);
    Bytes otf = read_file(kOpenTypePath);
    if (!ttf || !otf) GTEST_SKIP() << "system fonts not installed";
    truetype = load_glyph_font(ttf, FontKey{1, 1});
    cff = load_glyph_font(otf, FontKey{2, 2});
    ASSERT_TRUE(truetype && cff);
    tt_glyphs = glyph_count(*ttf);
  }
  // Asks FreeType directly instead of the loader under test. The face reads from the caller's
  // bytes without copying them, so it is closed before returning. A font that does not open counts
  // as 0 glyphs.
  static long glyph_count(const std::vector<std::uint8_t>& bytes) {
    FT_Library lib;
    FT_Init_FreeType(&lib);
    FT_Face face;
    long n = 0;
    if (FT_New_Memory_Face(lib, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face) == 0) {
      n = face->num_glyphs;
      FT_Done_Face(face);
    }
    FT_Done_FreeType(lib);
    return n;
  }
  // The reference's own outline is an empty path, so points found in a lookup result come from the
  // font program.
  static GlyphRef ref(std::shared_ptr<const GlyphFont> font, std::uint32_t gid) {
    GlyphRef r;
    r.outline = std::make_shared<const Path>();
    r.font = std::move(font);
    r.glyph_id = gid;
    return r;
  }
  // 12 pt at 150 dpi, y flipped, at (x, y) pixels.
  static Affine upright(double x, double y, double size = 0.025) {
    // 12 pt at 150 dpi is 25 pixels per em, and over 1000 glyph-space units that makes the default
    // 0.025. The negative d turns the upward y of glyph space into the downward y of pixels.
    return Affine{size, 0, 0, -size, x, y};
  }
  std::shared_ptr<const GlyphFont> truetype, cff;
  long tt_glyphs = 0;
  // A new fixture is built for each test, so the tables and the drawn count start empty.
  GlyphOutlineCache cache;
};

TEST_F(CacheFixture, SameSizeSharesTheOutlineAtEveryPosition) {
  const GlyphRef g = ref(truetype, 40);
  auto a = cache.lookup(g, upright(10, 20), false);
  auto b = cache.lookup(g, upright(300.25, 7), false);
  ASSERT_TRUE(a && b);
  // Pointer equality: the second lookup must return the very same path, not an equal copy.
  EXPECT_EQ(a->outline, b->outline);
  EXPECT_EQ(cache.outlines_drawn(), 1u);
  // The translations are zeroed so that only the linear parts are compared.
  EXPECT_EQ((Affine{a->transform.a, a->transform.b, a->transform.c, a->transform.d, 0, 0}),
            (Affine{b->transform.a, b->transform.b, b->transform.c, b->transform.d, 0, 0}));
  EXPECT_EQ(a->transform.e, 10);
  EXPECT_EQ(b->transform.e, 300.25);
  // The outline is at 25 pixels per em: R only flips, it does not scale.
  EXPECT_DOUBLE_EQ(a->transform.a, 1);
  EXPECT_DOUBLE_EQ(a->transform.d, -1);
}

// Font keys name fonts within one document: another document's font can carry the same key
// with another program. A cache passed to that document's render is cleared first.
TEST_F(CacheFixture, ClearForgetsFontsWhoseKeyAnotherDocumentReuses) {
  Bytes otf = read_file(kOpenTypePath);
  ASSERT_TRUE(otf);
  // The CFF program under the TrueType font's key, the collision that two documents can produce.
  const auto other = load_glyph_font(otf, truetype->font_key);
  ASSERT_TRUE(other);
  auto first = cache.lookup(ref(truetype, 40), upright(10, 20), false);
  ASSERT_TRUE(first);
  // Without clearing, the same key and glyph give the first program's outline.
  auto stale = cache.lookup(ref(other, 40), upright(10, 20), false);
  ASSERT_TRUE(stale);
  EXPECT_EQ(stale->outline, first->outline);

  cache.clear();
  EXPECT_EQ(cache.instance_count(), 0u);
  EXPECT_EQ(cache.outline_count(), 0u);
  auto fresh = cache.lookup(ref(other, 40), upright(10, 20), false);
  ASSERT_TRUE(fresh);
  EXPECT_NE(fresh->outline, first->outline);
  // A new pointer alone would only prove a second drawing; different points prove that the other
  // program was used.
  EXPECT_NE(fresh->outline->points, first->outline->points);
  // One drawing came before the clear and one after, so a count of 1 means that clear resets the
  // counter too.
  EXPECT_EQ(cache.outlines_drawn(), 1u);
}

// Served matrices keep the glyph's axes on the pixel axes, flipped or swapped, with a finite
// origin and a size that f32 can hold: 1e300 would become infinite and 1e-300 zero. TrueType also
// needs the same scale on both axes, while CFF accepts two different ones.
TEST_F(CacheFixture, TransformsServedAndRefused) {
  // With r = s / √2 the turned matrix has columns of length s, since r² + r² = s². Its size equals
  // the upright one, so only the angle can cause the refusal.
  const double s = 0.025, r = s / std::sqrt(2.0);
  struct Case {
    const char* name;
    std::shared_ptr<const GlyphFont> font;
    Affine m;
    bool served;
  } cases[] = {
      {"upright", truetype, {s, 0, 0, -s, 5, 5}, true},
      {"mirrored", truetype, {-s, 0, 0, -s, 5, 5}, true},
      {"quarter turn", truetype, {0, s, s, 0, 5, 5}, true},
      {"45 degrees", truetype, {r, r, -r, r, 5, 5}, false},
      {"skewed", truetype, {s, 0, 0.01, -s, 5, 5}, false},
      {"TrueType at 50 % width", truetype, {s / 2, 0, 0, -s, 5, 5}, false},
      {"CFF at 50 % width", cff, {s / 2, 0, 0, -s, 5, 5}, true},
      {"origin not finite", truetype, {s, 0, 0, -s, NAN, 5}, false},
      {"zero size", truetype, {0, 0, 0, 0, 5, 5}, false},
      {"size beyond f32", truetype, {1e300, 0, 0, -1e300, 5, 5}, false},
      {"size below f32", truetype, {1e-300, 0, 0, -1e-300, 5, 5}, false},
      {"no glyph font", nullptr, {s, 0, 0, -s, 5, 5}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A cache of its own for each row, so that no answer comes from an earlier one.
    GlyphOutlineCache fresh;
    EXPECT_EQ(fresh.lookup(ref(c.font, 40), c.m, false).has_value(), c.served);
  }
}

TEST_F(CacheFixture, UnevenCffScaleHintsAtTwoSizes) {
  const double s = 0.025;
  auto wide = cache.lookup(ref(cff, 40), Affine{s, 0, 0, -s, 0, 0}, false);
  auto narrow = cache.lookup(ref(cff, 40), Affine{s / 2, 0, 0, -s, 0, 0}, false);
  ASSERT_TRUE(wide && narrow);
  // The horizontal size is part of the instance key: 25 × 25 and 12.5 × 25 pixels per em are two
  // instances of one font.
  EXPECT_EQ(cache.instance_count(), 2u);
  // Measures the spread of all path points, control points included. The ratio below gets a
  // tolerance because hinting moves edges at each size separately.
  auto width = [](const Path& p) {
    double lo = INFINITY, hi = -INFINITY;
    for (const Point& q : p.points) lo = std::min(lo, q.x), hi = std::max(hi, q.x);
    return hi - lo;
  };
  // Drawn at 12.5 × 25 pixels per em: half as wide, placed without further scaling.
  EXPECT_NEAR(width(*narrow->outline) / width(*wide->outline), 0.5, 0.08);
  // The halving is already in the hinted points; a scale of 0.5 here would apply it twice.
  EXPECT_DOUBLE_EQ(narrow->transform.a, 1);
  EXPECT_DOUBLE_EQ(narrow->transform.d, -1);
}

TEST_F(CacheFixture, SnapRoundsTheOriginAndIsPartOfTheKey) {
  const GlyphRef g = ref(truetype, 40);
  struct Case {
    double x, y;
    bool snap;
    // Halves round upwards, not away from zero: 20.5 gives 21 and −0.5 gives 0, where std::round
    // would give −1.
    double ex, ey;
  } cases[] = {
      {10.4, 20.5, true, 10, 21}, {-0.5, -0.5, true, 0, 0}, {10.4, 20.5, false, 10.4, 20.5}};
  for (const Case& c : cases) {
    auto hit = cache.lookup(g, upright(c.x, c.y), c.snap);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->transform.e, c.ex);
    EXPECT_EQ(hit->transform.f, c.ey);
  }
  // The two snapped rows share one entry although their origins differ; only the unsnapped row
  // adds another.
  EXPECT_EQ(cache.outline_count(), 2u);  // once snapped, once not
  EXPECT_EQ(cache.instance_count(), 2u);
}

TEST_F(CacheFixture, InstanceTableEmptiesAtItsLimit) {
  const GlyphRef g = ref(truetype, 40);
  // Sizes of 1 to 64 pixels per em, each a new instance key.
  for (int i = 1; i <= 64; ++i) cache.lookup(g, upright(0, 0, 0.001 * i), false);
  EXPECT_EQ(cache.instance_count(), 64u);
  // A key already held does not empty the table, even for a new glyph.
  cache.lookup(ref(truetype, 41), upright(0, 0, 0.001 * 7), false);
  // 0.001 * 7 repeats the loop's expression for i = 7, so it yields the identical double and finds
  // the held key.
  EXPECT_EQ(cache.instance_count(), 64u);
  cache.lookup(g, upright(0, 0, 0.5), false);  // the 65th key
  // The full table is emptied as a whole before the new key goes in; the count would stay at 64 if
  // a single entry were evicted.
  EXPECT_EQ(cache.instance_count(), 1u);
}

TEST_F(CacheFixture, OutlineTableEmptiesAtItsLimit) {
  // Ids 0 to 4096 must all exist in the font. This also fails when glyph_count could not open it
  // and returned 0.
  ASSERT_GT(tt_glyphs, 4097);
  for (std::uint32_t gid = 0; gid < 4096; ++gid)
    cache.lookup(ref(truetype, gid), upright(0, 0), false);
  // Exactly full is still allowed; the next new glyph triggers the emptying.
  EXPECT_EQ(cache.outline_count(), 4096u);
  cache.lookup(ref(truetype, 4096), upright(0, 0), false);
  EXPECT_EQ(cache.outline_count(), 1u);
}

TEST_F(CacheFixture, MissingGlyphIsAnsweredFromTheTable) {
  // Ids run from 0 to tt_glyphs − 1, so this one lies past the end of the font.
  const GlyphRef g = ref(truetype, static_cast<std::uint32_t>(tt_glyphs + 10));
  EXPECT_FALSE(cache.lookup(g, upright(0, 0), false));
  // Taken after the first miss, so the test does not depend on whether a failed attempt counts as
  // drawn.
  const auto drawn = cache.outlines_drawn();
  EXPECT_FALSE(cache.lookup(g, upright(50, 0), false));
  EXPECT_EQ(cache.outlines_drawn(), drawn);
  // The miss itself is stored as an entry, which is why the second lookup needs no new attempt.
  EXPECT_EQ(cache.outline_count(), 1u);
}

// Renderers on other threads take a glyph that one of them hinted from its font instead of
// hinting it again; a size or snap none has hinted yet is still drawn.
TEST_F(CacheFixture, RenderersShareTheOutlinesTheirFontKeeps) {
  const GlyphRef g = ref(cff, 40);
  auto first = cache.lookup(g, upright(10, 20), false);
  ASSERT_TRUE(first);
  // Sized before the threads start and never resized after, so each thread can write its own
  // element without a lock. The expectations run after the joins.
  std::vector<SharedPath> seen(4);
  std::vector<std::uint64_t> drawn(4);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < seen.size(); ++t) {
    threads.emplace_back([&, t] {
      // Starts empty, so an outline identical to the first one can only come from the font.
      GlyphOutlineCache own;
      auto again = own.lookup(g, upright(5.0 * t, 3), false);
      if (again) seen[t] = again->outline;
      drawn[t] = own.outlines_drawn();
      // 30 to 33 pixels per em, one size per thread and none equal to the 25 used above, so no
      // thread can take another's result.
      own.lookup(ref(cff, 41), upright(0, 0, 0.03 + 0.001 * t), false);
      // Leaves only what the second lookup added; the pointer comparison after the joins covers
      // the first.
      drawn[t] = own.outlines_drawn() - drawn[t];
    });
  }
  for (std::thread& t : threads) t.join();
  for (std::size_t t = 0; t < seen.size(); ++t) {
    EXPECT_EQ(seen[t], first->outline) << t;
    EXPECT_EQ(drawn[t], 1u) << t;  // only the glyph at its own size
  }
  GlyphOutlineCache snapped;
  ASSERT_TRUE(snapped.lookup(g, upright(10, 20), true));
  EXPECT_EQ(snapped.outlines_drawn(), 1u);
  // Glyph 40 unsnapped and snapped, plus glyph 41 at one size per thread: 2 + 4 = 6 outlines kept
  // by the font.
  EXPECT_EQ(cff->hinted->size(), 2u + seen.size());
}

TEST(HintedOutlines, KeepOnlyWhileThePoolLastsAndGiveItBack) {
  HintedOutlinePool pool(1000);
  auto path = std::make_shared<Path>();
  // Reserving up front keeps vector growth from leaving a larger capacity than the 20 entries
  // need.
  path->points.reserve(20);
  path->verbs.reserve(20);
  for (int i = 0; i < 20; ++i) path->line_to(Point{double(i), 0});  // 320 bytes of points
  const SharedPath outline = path;
  {
    HintedOutlines outlines(pool);
    // Each key is charged for the outline even though all four share it. Three times 320 would
    // still fit in 1000, so an entry has to cost more than its points for the third to be turned
    // away.
    for (std::uint32_t gid = 0; gid < 4; ++gid) outlines.keep({1, 1, gid, false}, outline);
    EXPECT_EQ(outlines.size(), 2u);  // a third would pass the pool
    SharedPath found;
    EXPECT_TRUE(outlines.find({1, 1, 1, false}, found));
    EXPECT_EQ(found, outline);
    EXPECT_FALSE(outlines.find({1, 1, 2, false}, found));
    // Same font, size and glyph, but the last key field differs, so it is another entry.
    EXPECT_FALSE(outlines.find({1, 1, 1, true}, found));
    outlines.keep({1, 1, 0, false}, nullptr);  // kept already: the first stays
    EXPECT_TRUE(outlines.find({1, 1, 0, false}, found));
    EXPECT_EQ(found, outline);
    EXPECT_LT(pool.left(), 1000);
  }
  // The inner scope has ended, so the destructor of outlines has returned its whole share to the
  // pool, which must outlive it.
  EXPECT_EQ(pool.left(), 1000);
}

}  // namespace
}  // namespace tunsel
