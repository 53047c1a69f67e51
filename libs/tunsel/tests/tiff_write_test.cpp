/*
 * Checks the row compression and the TIFF writer against small independent counterparts: a
 * decoder, an encoder that follows the rule byte by byte, and a parser that reads finished files
 * back. The file tests share a fixture that gives each test its own directory and drives a writer
 * through create, strips from top to bottom, finish and commit. The result then goes through
 * read_file, parse and pixels, so the directory and the image are compared separately. Failure
 * tests replace the write call or stop the commit, then list the directory to see which names
 * remain. The last test hands files to external command-line tools and is skipped when tiffinfo or
 * identify is absent.
 */
#include "tunsel/tiff_write.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace tunsel {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The encoder appends to its output, so this starts from an empty vector to get the encoding of
// one row alone.
Bytes packbits(const Bytes& row) {
  Bytes out;
  packbits_encode(row, out);
  return out;
}

// A control byte of 0 or more is followed by code + 1 literal bytes; a negative one repeats the
// next byte 1 - code times, so 0xFE (-2) gives three copies. Nothing marks the end of a row, so a
// strip of several rows decodes in one call.
Bytes packbits_decode(std::span<const std::uint8_t> in) {
  Bytes out;
  for (std::size_t i = 0; i < in.size();) {
    const auto code = static_cast<std::int8_t>(in[i++]);
    if (code >= 0) {
      out.insert(out.end(), in.begin() + static_cast<std::ptrdiff_t>(i),
                 in.begin() + static_cast<std::ptrdiff_t>(i) + code + 1);
      i += static_cast<std::size_t>(code) + 1;
    } else {
      // PackBits reserves -128 as a code that does nothing. The encoder must not emit it, and this
      // decoder does not skip it: it would expand it to 129 copies.
      EXPECT_NE(code, -128);
      out.insert(out.end(), static_cast<std::size_t>(1 - code), in[i++]);
    }
  }
  return out;
}

// Values wrap after 255, but up to 256 bytes no value repeats, so the encoder finds no run in the
// result.
Bytes sequence(std::size_t n) {
  Bytes out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(i);
  return out;
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Each vector sits at a limit of the format: two equal bytes stay in a literal, three become a
// run, and both kinds of piece end at 128 bytes. With 129 equal bytes the run takes 128 and the
// one left over becomes a literal of its own.
TEST(TiffWrite, PackBitsVectors) {
  struct Case {
    const char* name;
    Bytes row;
    Bytes encoded;
  };
  const Bytes b128 = sequence(128);
  const Bytes b130 = sequence(130);
  const Case cases[] = {
      {"mixed", {0x41, 0x42, 0x43, 0x43, 0x43, 0x44}, {0x01, 0x41, 0x42, 0xFE, 0x43, 0x00, 0x44}},
      {"128 equal", Bytes(128, 0x07), {0x81, 0x07}},
      {"129 equal", Bytes(129, 0x07), {0x81, 0x07, 0x00, 0x07}},
      {"3 equal", Bytes(3, 0x09), {0xFE, 0x09}},
      {"2 equal", {0x05, 0x05}, {0x01, 0x05, 0x05}},
      {"2 equal then 3", {1, 1, 2, 2, 2}, {0x01, 1, 1, 0xFE, 2}},
      {"one", {0xAA}, {0x00, 0xAA}},
      {"empty", {}, {}},
      {"130 different", b130,
       concat({{0x7F}, Bytes(b130.begin(), b130.begin() + 128), {0x01, 128, 129}})},
      {"128 different", b128, concat({{0x7F}, b128})},
  };
  for (const Case& c : cases) EXPECT_EQ(packbits(c.row), c.encoded) << c.name;
}

TEST(TiffWrite, PackBitsRoundTripsRandomRows) {
  std::mt19937 random(7);
  for (int trial = 0; trial < 200; ++trial) {
    // Lengths run from 0 to 699, so empty rows and rows needing several pieces both occur.
    Bytes row(random() % 700);
    // Few distinct values, so that runs of every length occur.
    for (auto& b : row) b = static_cast<std::uint8_t>(random() % 3 == 0 ? random() : 0);
    const Bytes encoded = packbits(row);
    EXPECT_EQ(packbits_decode(encoded), row);
    // The worst case is one control byte for each started block of 128 literal bytes: 130
    // different bytes may take 132. Pairs kept inside literals are what hold this bound.
    EXPECT_LE(encoded.size(), row.size() + (row.size() + 127) / 128);
  }
}

// The encoding rule written out byte by byte: a run of 3 to 128 equal bytes is a run piece; a
// literal goes on to the next three equal bytes, the end of the row or 128 bytes.
Bytes packbits_by_rule(const Bytes& row) {
  Bytes out;
  const std::size_t n = row.size();
  std::size_t i = 0;
  while (i < n) {
    // The run counts the byte at i itself and stops at 128, the longest a control byte can
    // express, so a longer run continues as a new piece.
    std::size_t run = 1;
    while (i + run < n && run < 128 && row[i + run] == row[i]) ++run;
    if (run >= 3) {
      // As a signed byte 257 - run equals 1 - run: a run of 3 gives 254, which is 0xFE or -2, and
      // a run of 128 gives 129, which is 0x81.
      out.push_back(static_cast<std::uint8_t>(257 - run));
      out.push_back(row[i]);
      i += run;
      continue;
    }
    // No run of three starts at i, so that byte belongs to the literal in any case and the search
    // for the next triple begins one further on. This also guarantees progress.
    std::size_t end = i + 1;
    // Looking two bytes ahead needs end + 2 inside the row. The last two bytes can't start a
    // triple, so they join the literal, as in 5 5, which becomes 01 05 05.
    while (end < n && end - i < 128 &&
           !(end + 2 < n && row[end] == row[end + 1] && row[end] == row[end + 2]))
      ++end;
    // The control byte holds the length less one, so 1 to 128 bytes map to 0 to 127 and stay out
    // of the negative codes.
    out.push_back(static_cast<std::uint8_t>(end - i - 1));
    out.insert(out.end(), row.begin() + static_cast<std::ptrdiff_t>(i),
               row.begin() + static_cast<std::ptrdiff_t>(end));
    i = end;
  }
  return out;
}

TEST(TiffWrite, PackBitsFollowsTheRuleOnEveryRowShape) {
  std::mt19937 random(11);
  for (int trial = 0; trial < 3000; ++trial) {
    Bytes row(random() % 400);
    // Runs of every length from 1 to 200 of two or three values, and stretches of up to 300
    // bytes of any value (literals longer than a piece), so that runs and triples fall on
    // every offset of the 16-byte steps and of the 128-byte limit.
    const unsigned values = 2 + random() % 2;
    // The inner loops advance i and stop at the row's end, so the last stretch may be cut short.
    for (std::size_t i = 0; i < row.size();) {
      if (random() % 5 == 0) {
        const std::size_t length = 1 + random() % 300;
        for (std::size_t k = 0; k < length && i < row.size(); ++k)
          row[i++] = static_cast<std::uint8_t>(random());
        continue;
      }
      // Three times in four the length is at most 4, which puts many runs right around the
      // threshold of three; otherwise it reaches 200 and crosses the 128-byte limit. Neighbouring
      // stretches may draw the same value and merge.
      const std::size_t length = 1 + random() % (random() % 4 == 0 ? 200 : 4);
      const auto value = static_cast<std::uint8_t>(random() % values);
      for (std::size_t k = 0; k < length && i < row.size(); ++k) row[i++] = value;
    }
    Bytes encoded{0xEE};  // what the row is appended to stays
    packbits_encode(row, encoded);
    EXPECT_EQ(Bytes(encoded.begin() + 1, encoded.end()), packbits_by_rule(row))
        << "trial " << trial;
    EXPECT_EQ(encoded[0], 0xEE);

    // The same row changed in a stretch (empty, at either end, anywhere), encoded from the
    // encoding of the row before the change, which ends the buffer.
    Bytes changed = row;
    // first may equal the row's size, which together with the clamp below gives an empty range at
    // the very end. An empty row has only the range 0 to 0.
    std::size_t first = row.empty() ? 0 : random() % (row.size() + 1);
    std::size_t end = std::min(row.size(), first + random() % (random() % 3 == 0 ? 300 : 8));
    // Every seventh trial changes nothing, so the result must equal the plain encoding of the same
    // row.
    if (trial % 7 == 0) first = end;
    const auto value = static_cast<std::uint8_t>(random() % values);
    // A byte may be given the value it already had: the range bounds where changes can lie, it
    // does not promise that each byte in it differs.
    for (std::size_t k = first; k < end; ++k)
      changed[k] = random() % 2 == 0 ? value : static_cast<std::uint8_t>(random());
    // The new encoding is appended after the old one, so the old size marks where it starts. The 1
    // passed below is where the old encoding begins, just after the 0xEE byte.
    const std::size_t above = encoded.size();
    packbits_encode_changed(changed, 1, first, end, encoded);
    EXPECT_EQ(Bytes(encoded.begin() + static_cast<std::ptrdiff_t>(above), encoded.end()),
              packbits_by_rule(changed))
        << "trial " << trial << ", changed " << first << " to " << end;
  }
}

TEST(TiffWrite, ResolutionRational) {
  EXPECT_EQ(tiff_resolution_numerator(300), 30000u);
  EXPECT_EQ(tiff_resolution_numerator(72.004), 7200u);
  EXPECT_EQ(tiff_resolution_numerator(72.005), 7201u);
  EXPECT_EQ(tiff_resolution_numerator(0), 0u);
  EXPECT_EQ(tiff_resolution_numerator(-3), 0u);
  EXPECT_EQ(tiff_resolution_numerator(std::nan("")), 0u);
  EXPECT_EQ(tiff_resolution_numerator(1e12), 4294967295u);
}

// ---- A small reader of what the writer produced --------------------------------------------

std::uint64_t le(const Bytes& b, std::uint64_t at, int size) {
  // Goes from the highest byte down, shifting the earlier ones up, so the bytes 2A 00 give 42. The
  // checked access throws when a broken offset points past the end of the file.
  std::uint64_t v = 0;
  for (int i = size - 1; i >= 0; --i) v = v << 8 | b.at(at + static_cast<std::uint64_t>(i));
  return v;
}

// values is flat: a rational contributes its numerator and denominator as two elements, so the
// vector can be twice as long as count.
struct ParsedEntry {
  std::uint16_t type = 0;
  std::uint64_t count = 0;
  bool out_of_line = false;
  std::uint64_t value_offset = 0;  // where the value lies (inside the entry when not out of line)
  std::vector<std::uint64_t> values;
};

// The map sorts by tag and would hide a directory written out of order, so tags keeps the sequence
// found in the file. next_directory starts at a nonzero value, since 0 is what a correct last
// directory stores.
struct ParsedTiff {
  bool big = false;
  std::uint64_t directory_offset = 0;
  std::vector<std::uint16_t> tags;  // in file order
  std::map<std::uint16_t, ParsedEntry> entries;
  std::uint64_t next_directory = 1;
};

// Handles both layouts with one loop: version 42 is classic TIFF with 4-byte offsets, 43 is
// BigTIFF with 8-byte ones. Only the first directory is read, and it must be the last thing in the
// file.
ParsedTiff parse(const Bytes& file) {
  ParsedTiff t;
  EXPECT_EQ(file.at(0), 0x49);
  EXPECT_EQ(file.at(1), 0x49);
  const auto version = le(file, 2, 2);
  t.big = version == 43;
  if (t.big) {
    // A BigTIFF header states its offset size, which is 8, followed by a zero field; the directory
    // offset therefore comes at byte 8 rather than 4.
    EXPECT_EQ(le(file, 4, 2), 8u);
    EXPECT_EQ(le(file, 6, 2), 0u);
  } else {
    EXPECT_EQ(version, 42u);
  }
  t.directory_offset = t.big ? le(file, 8, 8) : le(file, 4, 4);
  const int field = t.big ? 8 : 4;
  std::uint64_t at = t.directory_offset;
  const std::uint64_t n = le(file, at, t.big ? 8 : 2);
  at += t.big ? 8 : 2;
  for (std::uint64_t i = 0; i < n; ++i) {
    const auto tag = static_cast<std::uint16_t>(le(file, at, 2));
    ParsedEntry e;
    e.type = static_cast<std::uint16_t>(le(file, at + 2, 2));
    e.count = le(file, at + 4, t.big ? 8 : 4);
    // Tag and type take 2 bytes each and the count 4 or 8, so the value field starts 8 or 12 bytes
    // into the entry.
    const std::uint64_t field_at = at + (t.big ? 12 : 8);
    // Sizes of SHORT (3), LONG (4) and LONG8 (16). A RATIONAL (5) falls to the last case as two
    // 4-byte halves, which is why the number of values is doubled for it below.
    const int size = e.type == 3 ? 2 : e.type == 4 ? 4 : e.type == 16 ? 8 : 4;
    const std::uint64_t values = e.type == 5 ? e.count * 2 : e.count;
    // A value stays inside the entry when all of it fits the field. Four SHORTs take 8 bytes:
    // outside the entry in a classic file with its 4-byte field, inside in BigTIFF.
    e.out_of_line = values * static_cast<std::uint64_t>(size) > static_cast<std::uint64_t>(field);
    e.value_offset = e.out_of_line ? le(file, field_at, field) : field_at;
    for (std::uint64_t k = 0; k < values; ++k)
      e.values.push_back(le(file, e.value_offset + k * static_cast<std::uint64_t>(size), size));
    t.tags.push_back(tag);
    t.entries[tag] = e;
    at += t.big ? 20 : 12;
  }
  t.next_directory = le(file, at, field);
  EXPECT_EQ(at + static_cast<std::uint64_t>(field), file.size()) << "the directory ends the file";
  return t;
}

// A file that can't be opened reads as empty, and the checked accesses in parse then throw.
Bytes read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The image the strips of a parsed file hold.
Bytes pixels(const Bytes& file, const ParsedTiff& t) {
  // Strips are joined in the order of the offset list, not by their position in the file, so a
  // wrong list shows up as a wrong image.
  Bytes out;
  const auto& offsets = t.entries.at(273).values;
  const auto& counts = t.entries.at(279).values;
  const bool packed = t.entries.at(259).values.at(0) == 32773;
  for (std::size_t s = 0; s < offsets.size(); ++s) {
    const std::span<const std::uint8_t> strip(file.data() + offsets[s], counts[s]);
    const Bytes data = packed ? packbits_decode(strip) : Bytes(strip.begin(), strip.end());
    out.insert(out.end(), data.begin(), data.end());
  }
  return out;
}

// The directory carries the test's name, so tests running at the same time don't see each other's
// files and names() lists only what the current test left.
class TiffFileTest : public ::testing::Test {
 protected:
  // Clearing first removes what an aborted earlier run left behind, which would otherwise appear
  // in names().
  void SetUp() override {
    dir_ = fs::path(TUNSEL_BINARY_DIR) / "tiff_write_test" /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes an image of `layout` whose pixel bytes come from `image` (row-major, all samples).
  fs::path write(const TiffLayout& layout, const Bytes& image, const char* name) {
    // The layout must match the image: height rows of row_bytes() each. The path returned exists
    // only because commit has run.
    const fs::path path = dir_ / name;
    auto writer = TiffWriter::create(path, layout);
    EXPECT_TRUE(writer) << (writer ? "" : writer.error().message());
    const std::size_t row = static_cast<std::size_t>(layout.row_bytes());
    for (std::uint32_t y = 0; y < layout.height; y += layout.rows_per_strip) {
      // The last strip holds just the rows that remain: 40 rows at 16 per strip give 16, 16 and 8.
      const std::uint32_t rows = std::min(layout.rows_per_strip, layout.height - y);
      const auto put = writer->write_strip(
          std::span(image).subspan(std::size_t{y} * row, std::size_t{rows} * row));
      EXPECT_TRUE(put);
    }
    // finish takes the writer as an rvalue, so the writer is used up here and the result alone
    // carries the file to its commit.
    auto finished = std::move(*writer).finish();
    EXPECT_TRUE(finished) << (finished ? "" : finished.error().message());
    EXPECT_FALSE(fs::exists(path)) << "no final name before commit";
    EXPECT_TRUE(finished->commit());
    return path;
  }

  // The same layout and seed give the same bytes, so a test can rebuild the expected image instead
  // of keeping it. At least about three quarters of the bytes are 255, which gives the compression
  // runs to work on.
  static Bytes image(const TiffLayout& layout, unsigned seed) {
    std::mt19937 random(seed);
    Bytes out(static_cast<std::size_t>(layout.row_bytes() * layout.height));
    for (auto& b : out) b = static_cast<std::uint8_t>(random() % 4 == 0 ? random() : 255);
    return out;
  }

  // Directory iteration has no fixed order, hence the sort. Temporaries are listed too, so a
  // leftover one makes a comparison fail.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(dir_)) out.push_back(entry.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }

  fs::path dir_;
};

TEST_F(TiffFileTest, ClassicSingleStripDirectory) {
  // 7 × 3 pixels: 21 strip bytes, odd, so a pad byte comes before the resolutions.
  const TiffLayout layout{.width = 7, .height = 3, .rows_per_strip = 16, .resolution = 300};
  const Bytes img = image(layout, 1);
  const Bytes file = read_file(write(layout, img, "ink.tif"));
  const ParsedTiff t = parse(file);
  EXPECT_FALSE(t.big);
  // TIFF requires entries in ascending tag order; comparing the whole list also catches a missing
  // or an extra tag.
  const std::vector<std::uint16_t> tags = {256, 257, 258, 259, 262, 273, 277,
                                           278, 279, 282, 283, 284, 296};
  EXPECT_EQ(t.tags, tags);
  struct Row {
    std::uint16_t tag, type;
    std::uint64_t count;
    std::vector<std::uint64_t> values;
    bool out_of_line;
  };
  // The values are those of the layout: 7 × 3 single-byte pixels make 21 strip bytes, starting at
  // 8 after the classic header. Rows per strip stays 16 as given, although the image has only 3
  // rows. Only the two resolutions, 8 bytes each, exceed the 4-byte field.
  const Row rows[] = {
      {256, 4, 1, {7}, false},         {257, 4, 1, {3}, false},         {258, 3, 1, {8}, false},
      {259, 3, 1, {1}, false},         {262, 3, 1, {0}, false},         {273, 4, 1, {8}, false},
      {277, 3, 1, {1}, false},         {278, 4, 1, {16}, false},        {279, 4, 1, {21}, false},
      {282, 5, 1, {30000, 100}, true}, {283, 5, 1, {30000, 100}, true}, {284, 3, 1, {1}, false},
      {296, 3, 1, {2}, false},
  };
  for (const Row& r : rows) {
    const ParsedEntry& e = t.entries.at(r.tag);
    EXPECT_EQ(e.type, r.type) << r.tag;
    EXPECT_EQ(e.count, r.count) << r.tag;
    EXPECT_EQ(e.values, r.values) << r.tag;
    EXPECT_EQ(e.out_of_line, r.out_of_line) << r.tag;
  }
  // Strip at 8..29, pad byte at 29, XResolution at 30, YResolution at 38, directory at 46.
  EXPECT_EQ(file.at(29), 0);
  EXPECT_EQ(t.entries.at(282).value_offset, 30u);
  EXPECT_EQ(t.entries.at(283).value_offset, 38u);
  EXPECT_EQ(t.directory_offset, 46u);
  EXPECT_EQ(t.next_directory, 0u);
  EXPECT_EQ(pixels(file, t), img);
}

TEST_F(TiffFileTest, ClassicCompositeHasInkSetAndBitsPerSampleOutside) {
  const TiffLayout layout{.width = 5,
                          .height = 40,
                          .rows_per_strip = 16,
                          .composite = true,
                          .packbits = true,
                          .resolution = 72.004};
  const Bytes img = image(layout, 2);
  const Bytes file = read_file(write(layout, img, "composite.tif"));
  const ParsedTiff t = parse(file);
  // The 13 tags of a single-ink file and InkSet (332), which has the highest number and so comes
  // last.
  EXPECT_EQ(t.tags.size(), 14u);
  EXPECT_EQ(t.tags.back(), 332);
  EXPECT_EQ(t.entries.at(332).values, std::vector<std::uint64_t>{1});
  EXPECT_TRUE(t.entries.at(258).out_of_line);
  EXPECT_EQ(t.entries.at(258).values, (std::vector<std::uint64_t>{8, 8, 8, 8}));
  EXPECT_EQ(t.entries.at(259).values[0], 32773u);
  EXPECT_EQ(t.entries.at(262).values[0], 5u);
  EXPECT_EQ(t.entries.at(277).values[0], 4u);
  EXPECT_EQ(t.entries.at(273).count, 3u);  // 16 + 16 + 8 rows
  // Three LONGs take 12 bytes, so neither strip list fits its entry; with a single strip both
  // would.
  EXPECT_TRUE(t.entries.at(273).out_of_line);
  EXPECT_TRUE(t.entries.at(279).out_of_line);
  EXPECT_EQ(t.entries.at(282).values, (std::vector<std::uint64_t>{7200, 100}));
  // Out-of-line values follow the strips in entry order, each at an even offset.
  std::uint64_t previous = 0;
  for (const std::uint16_t tag : t.tags) {
    const ParsedEntry& e = t.entries.at(tag);
    if (!e.out_of_line) continue;
    EXPECT_EQ(e.value_offset % 2, 0u) << tag;
    EXPECT_GT(e.value_offset, previous) << tag;
    previous = e.value_offset;
  }
  EXPECT_EQ(t.directory_offset % 2, 0u);
  EXPECT_EQ(pixels(file, t), img);
}

// With an 8-byte field the resolutions and the four sample depths fit their entries. 33 rows at 16
// per strip make three strips, whose lists of three LONG8 values take 24 bytes and are all that
// lies outside.
TEST_F(TiffFileTest, BigTiffKeepsOnlyStripListsOutside) {
  const TiffLayout layout{.width = 9,
                          .height = 33,
                          .rows_per_strip = 16,
                          .composite = true,
                          .bigtiff = true,
                          .resolution = 150};
  const Bytes img = image(layout, 3);
  const Bytes file = read_file(write(layout, img, "big.tif"));
  const ParsedTiff t = parse(file);
  EXPECT_TRUE(t.big);
  EXPECT_EQ(t.entries.at(273).type, 16);
  EXPECT_EQ(t.entries.at(279).type, 16);
  EXPECT_EQ(t.entries.at(273).values.front(), 16u);  // strips start after the 16-byte header
  for (const std::uint16_t tag : t.tags)
    EXPECT_EQ(t.entries.at(tag).out_of_line, tag == 273 || tag == 279) << tag;
  EXPECT_EQ(pixels(file, t), img);

  // One strip makes each list a single 8-byte value, which just fits, so no entry points
  // elsewhere.
  const TiffLayout single{.width = 4, .height = 4, .rows_per_strip = 8, .bigtiff = true};
  const ParsedTiff one = parse(read_file(write(single, image(single, 4), "one.tif")));
  for (const std::uint16_t tag : one.tags) EXPECT_FALSE(one.entries.at(tag).out_of_line) << tag;
}

// The strip holds eight equal bytes, which would fit one run, but TIFF wants each row packed by
// itself: two runs of four, each with control byte 257 - 4 = 0xFD.
TEST_F(TiffFileTest, PackBitsSplitsRunsAtRowEnds) {
  const TiffLayout layout{.width = 4, .height = 2, .rows_per_strip = 2, .packbits = true};
  const Bytes file = read_file(write(layout, Bytes(8, 0x11), "runs.tif"));
  const ParsedTiff t = parse(file);
  const std::uint64_t at = t.entries.at(273).values[0];
  ASSERT_EQ(t.entries.at(279).values[0], 4u);
  EXPECT_EQ(Bytes(file.begin() + static_cast<std::ptrdiff_t>(at),
                  file.begin() + static_cast<std::ptrdiff_t>(at) + 4),
            (Bytes{0xFD, 0x11, 0xFD, 0x11}));
}

// 100 rows at 16 per strip need 7 strips; 6 is one too few and 8 one too many. Each write succeeds
// even so, and the count is settled in finish, the last point before a file could be committed.
TEST_F(TiffFileTest, WrongStripCountIsRefusedAndLeavesNoFile) {
  const TiffLayout layout{.width = 3, .height = 100, .rows_per_strip = 16};
  const Bytes strip(3 * 16, 0);
  for (const int strips : {6, 8}) {
    const fs::path path = dir_ / "short.tif";
    auto writer = TiffWriter::create(path, layout);
    ASSERT_TRUE(writer);
    for (int i = 0; i < strips; ++i) ASSERT_TRUE(writer->write_strip(strip));
    const auto finished = std::move(*writer).finish();
    ASSERT_FALSE(finished);
    EXPECT_EQ(finished.error().message(),
              fmt::format("cannot write the output: {} strips written, 7 expected", strips));
  }
  EXPECT_TRUE(names().empty());
}

TEST_F(TiffFileTest, FailedWriteKeepsEarlierFileAndRemovesTemporary) {
  const TiffLayout layout{.width = 3000, .height = 64, .rows_per_strip = 16};
  const fs::path path = dir_ / "Cyan.tif";
  std::ofstream(path) << "earlier export";
  platform::os::AtomicFileOptions options;
  std::size_t room = 60000;  // the disk fills during the second strip (48000 bytes each)
  // Writes what still fits and reports the short count, as a filling disk does; the call after
  // that fails with ENOSPC. The lambda holds room by reference, so room must outlive the writer.
  options.write_call = [&](int fd, const void* data, std::size_t size) -> ssize_t {
    if (room == 0) {
      errno = ENOSPC;
      return -1;
    }
    const std::size_t n = std::min(size, room);
    room -= n;
    return ::write(fd, data, n);
  };
  {
    // The writer lives in its own block because the directory is examined after its destruction,
    // when the temporary has to be gone.
    auto writer = TiffWriter::create(path, layout, std::move(options));
    ASSERT_TRUE(writer);
    const Bytes strip(3000 * 16, 1);
    ASSERT_TRUE(writer->write_strip(strip));
    const auto failed = writer->write_strip(strip);
    ASSERT_FALSE(failed);
    // The system's error number has to survive inside the writer's error, so a caller can tell a
    // full disk from other failures.
    const auto* io = std::get_if<CoreError::Io>(&failed.error().value);
    ASSERT_NE(io, nullptr);
    EXPECT_EQ(io->error.value(), ENOSPC);
    EXPECT_EQ(writer->strip_offsets().size(), 1u);  // the failed strip is not listed
  }
  EXPECT_EQ(names(), std::vector<std::string>{"Cyan.tif"});
  std::ifstream in(path);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "earlier export");
}

TEST_F(TiffFileTest, APageStoppedBetweenFlushAndRenamesKeepsEveryFinalNameComplete) {
  const TiffLayout layout{.width = 40, .height = 30, .rows_per_strip = 16, .packbits = true};
  std::ofstream(dir_ / "Cyan.tif") << "earlier export";
  // Builds a page of two finished files that are not yet committed. Their 30 rows split into a
  // strip of 16 and one of 14, and both files hold the same image.
  const auto finish_page = [&] {
    std::vector<FinishedTiff> page;
    for (const char* name : {"Cyan.tif", "Magenta.tif"}) {
      auto writer = TiffWriter::create(dir_ / name, layout);
      EXPECT_TRUE(writer);
      const Bytes pixels = image(layout, 7);
      const std::span<const std::uint8_t> all(pixels);
      EXPECT_TRUE(writer->write_strip(all.subspan(0, 40 * 16)));
      EXPECT_TRUE(writer->write_strip(all.subspan(40 * 16)));
      auto done = std::move(*writer).finish();
      EXPECT_TRUE(done);
      page.push_back(std::move(*done));
    }
    return page;
  };
  std::vector<FinishedTiff> page = finish_page();
  // The callback runs once the temporaries are complete and before the first rename. Its error
  // ends the commit, so neither name changes.
  const auto stopped =
      commit_finished_tiffs(page, [&]() -> std::expected<void, platform::os::FileError> {
        EXPECT_EQ(names().size(), 3u);  // the earlier file and two complete temporaries
        return std::unexpected(platform::os::FileError{.error_number = EIO, .message = "killed"});
      });
  ASSERT_FALSE(stopped);
  // page is still in scope here, so the temporaries must be gone through the failed commit itself
  // and not through the destruction of its elements.
  EXPECT_EQ(names(), std::vector<std::string>{"Cyan.tif"});
  std::ifstream in(dir_ / "Cyan.tif");
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "earlier export");

  // The same names commit normally after the stopped attempt, and the earlier Cyan.tif is
  // replaced.
  page = finish_page();
  ASSERT_TRUE(commit_finished_tiffs(page));
  EXPECT_EQ(names(), (std::vector<std::string>{"Cyan.tif", "Magenta.tif"}));
  const Bytes file = read_file(dir_ / "Magenta.tif");
  EXPECT_EQ(pixels(file, parse(file)), image(layout, 7));
}

TEST_F(TiffFileTest, ClassicFileRefusesOffsetsBeyond32Bits) {
  // 65536 × 65536 single-ink pixels are 4 GiB of strips: the last strip still starts below
  // 2^32, the directory would not. The bytes go nowhere: only the offsets are at stake.
  const auto discard = [](int, const void*, std::size_t size) -> ssize_t {
    return static_cast<ssize_t>(size);
  };
  // One strip is 65536 × 1024 bytes, or 64 MiB, and 64 of them make exactly 2^32 bytes. The same
  // buffer serves for every strip.
  const Bytes strip(std::size_t{65536} * 1024, 0);
  for (const bool big : {false, true}) {
    const TiffLayout layout{
        .width = 65536, .height = 65536, .rows_per_strip = 1024, .bigtiff = big};
    platform::os::AtomicFileOptions options;
    options.write_call = discard;
    auto writer = TiffWriter::create(dir_ / "huge.tif", layout, std::move(options));
    ASSERT_TRUE(writer);
    for (int i = 0; i < 64; ++i) ASSERT_TRUE(writer->write_strip(strip));
    // The header shifts everything, so the end of the strips lies 8 or 16 bytes past 2^32. The
    // last strip starts 64 MiB earlier and still has a 32-bit offset, which is why all writes
    // succeed and only finish can refuse.
    EXPECT_EQ(writer->offset(), (big ? 16u : 8u) + (std::uint64_t{1} << 32));
    auto finished = std::move(*writer).finish();
    EXPECT_EQ(finished.has_value(), big);
    if (!big) {
      EXPECT_NE(finished.error().message().find("classic TIFF"), std::string::npos);
      // One strip more would start beyond 2^32 itself.
    }
  }
  // The BigTIFF file finished but was never committed, so it must leave no name behind either.
  EXPECT_TRUE(names().empty());
}

// The refusal comes from create, before any strip is offered, and must not leave a temporary.
TEST_F(TiffFileTest, RefusesLayoutsWithoutPixels) {
  for (const TiffLayout layout :
       {TiffLayout{.width = 0}, TiffLayout{.height = 0}, TiffLayout{.rows_per_strip = 0}})
    EXPECT_FALSE(TiffWriter::create(dir_ / "none.tif", layout));
  EXPECT_TRUE(names().empty());
}

// Returns what the command writes to standard output; error text arrives only when the command
// redirects it. The exit status is dropped, and a pipe that can't be opened gives an empty string,
// so callers judge by the text.
std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

// The shell's own lookup returns 0 when it finds the tool, without running it.
bool have(const char* tool) {
  return std::system(fmt::format("command -v {} >/dev/null", tool).c_str()) == 0;
}

TEST_F(TiffFileTest, LibtiffAndImageMagickReadTheFiles) {
  if (!have("tiffinfo") || !have("identify"))
    GTEST_SKIP() << "libtiff-tools or ImageMagick missing";
  struct Case {
    const char* name;
    TiffLayout layout;
    const char* identify;  // width height channels
    const char* compression;
    const char* photometric;
  };
  // The cases cross one ink and four, plain and packed strips, and classic and BigTIFF. Their
  // heights are no multiple of the rows per strip, so each file ends in a short strip.
  const Case cases[] = {
      {"ink.tif",
       {.width = 37, .height = 21, .rows_per_strip = 16, .resolution = 300},
       "37 21 gray",
       "None",
       "min-is-white"},
      {"ink-packbits.tif",
       {.width = 37, .height = 21, .rows_per_strip = 4, .packbits = true},
       "37 21 gray",
       "PackBits",
       "min-is-white"},
      {"cmyk.tif",
       {.width = 19, .height = 50, .rows_per_strip = 16, .composite = true, .resolution = 150},
       "19 50 cmyk",
       "None",
       "separated"},
      {"cmyk-big.tif",
       {.width = 19,
        .height = 50,
        .rows_per_strip = 16,
        .composite = true,
        .packbits = true,
        .bigtiff = true},
       "19 50 cmyk",
       "PackBits",
       "separated"},
  };
  for (const Case& c : cases) {
    const fs::path path = write(c.layout, image(c.layout, 5), c.name);
    const std::string info = run(fmt::format("tiffinfo '{}' 2>&1", path.string()));
    EXPECT_NE(
        info.find(fmt::format("Image Width: {} Image Length: {}", c.layout.width, c.layout.height)),
        std::string::npos)
        << info;
    EXPECT_NE(info.find(fmt::format("Compression Scheme: {}", c.compression)), std::string::npos)
        << info;
    EXPECT_NE(info.find(fmt::format("Photometric Interpretation: {}", c.photometric)),
              std::string::npos)
        << info;
    // Leaving out the first letter matches both the capitalised and the lower-case word.
    EXPECT_EQ(info.find("rror"), std::string::npos) << info;
    EXPECT_EQ(info.find("arning"), std::string::npos) << info;
    // Reading every strip checks the data too.
    const std::string data = run(fmt::format("tiffinfo -D '{}' 2>&1 >/dev/null", path.string()));
    // The order of the redirections matters: error output goes to the pipe first, then standard
    // output is discarded. data thus holds only complaints about the strips, and it must be empty.
    EXPECT_EQ(data, "") << c.name;
    const std::string identified =
        run(fmt::format("identify -format '%w %h %[channels]' '{}' 2>&1", path.string()));
    // Only the start is compared, so text the tool prints after the channel name makes no
    // difference.
    EXPECT_EQ(identified.substr(0, std::string(c.identify).size()), c.identify) << identified;
  }
  const std::string dump = run(fmt::format("tiffdump '{}' 2>&1", (dir_ / "cmyk-big.tif").string()));
  EXPECT_NE(dump.find("BigTIFF"), std::string::npos) << dump;
}

}  // namespace
}  // namespace tunsel
