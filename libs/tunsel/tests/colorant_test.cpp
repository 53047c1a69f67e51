/*
 * Covers the colorant table and the code that turns ink amounts into bytes. The table tests fix
 * the index rules: process inks hold 0 to 3, spots follow in order of arrival, and a name keeps
 * its index once given. The remaining tests go from a single amount to a byte, then to a row of
 * bytes chosen by a colorant set, and last to the storage of the pairs that carry the amounts.
 */
#include "tunsel/colorant.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tunsel/limits.h"

namespace tunsel {
namespace {

TEST(ColorantTable, StartsWithTheFourProcessInks) {
  ColorantTable t = new_colorant_table();
  ASSERT_EQ(t.size(), 4u);
  const char* names[] = {"Cyan", "Magenta", "Yellow", "Black"};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(t[i].name, names[i]);
    EXPECT_FALSE(t[i].spot);
    for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(t[i].cmyk[k], i == k ? 1.0f : 0.0f);
  }
}

TEST(ColorantTable, FindOrAddComparesNamesByteForByte) {
  ColorantTable t;
  // A default-built table already holds the process inks, so the name resolves to index 3 and the
  // CMYK values passed here are ignored.
  EXPECT_EQ(t.find_or_add_colorant("Black", {0.5f, 0, 0, 0}), 3);
  EXPECT_EQ(t.size(), 4u);
  EXPECT_EQ(t[3].cmyk[0], 0.0f);

  EXPECT_EQ(t.find_or_add_colorant("black", {0, 0, 0, 0.9f}), 4);
  EXPECT_EQ(t[4].name, "black");
  EXPECT_TRUE(t[4].spot);

  // Same name again: same index, the first CMYK equivalent stays.
  EXPECT_EQ(t.find_or_add_colorant("black", {1, 1, 1, 1}), 4);
  EXPECT_EQ(t[4].cmyk[3], 0.9f);

  EXPECT_EQ(t.find_or_add_colorant("PANTONE 185 C", {0, 0.9f, 0.8f, 0}), 5);
  EXPECT_EQ(t.find_or_add_colorant("", {0, 0, 0, 0}), 6);  // empty names are valid spots
  EXPECT_EQ(t.find(""), 6);
  EXPECT_EQ(t.find("Pantone 185 C"), std::nullopt);

  // The explicit length keeps the zero byte and what follows it. A comparison that stopped at the
  // zero would take this name and the one looked up below for the same.
  std::string with_nul("a\0b", 3);
  EXPECT_EQ(t.find_or_add_colorant(with_nul, {}), 7);
  EXPECT_EQ(t.find(std::string("a\0c", 3)), std::nullopt);
}

// Spot indices must never reach the reserved 0xFFFF or wrap onto the process inks: past the
// cap a new name resolves to no colorant and the table stays as it was.
TEST(ColorantTable, SpotCountIsCapped) {
  ColorantTable t;
  for (std::size_t i = 0; i < limits::kMaxSpotColorants; ++i) {
    auto index = t.find_or_add_colorant("Spot " + std::to_string(i), {});
    ASSERT_TRUE(index.has_value());
    EXPECT_EQ(*index, 4 + i);
  }
  EXPECT_EQ(t.find_or_add_colorant("one too many", {}), std::nullopt);
  EXPECT_EQ(t.size(), 4 + limits::kMaxSpotColorants);
  // Existing names still resolve, process inks too.
  EXPECT_EQ(t.find_or_add_colorant("Spot 0", {}), 4);
  EXPECT_EQ(t.find_or_add_colorant("Cyan", {}), 0);
  // The last spot index is 3 + kMaxSpotColorants, so this bound keeps every index clear of the
  // marker for no colorant.
  static_assert(4 + limits::kMaxSpotColorants < kNoColorant);
}

TEST(InkByte, ClampsRoundsAndZeroesNaN) {
  struct Case {
    float amount;
    std::uint8_t byte;
  };
  // Halves round up: 0.5 · 255 = 127.5 becomes 128, while 0.499 of one step falls to 0.
  const Case cases[] = {
      {0.0f, 0},
      {1.0f, 255},
      {0.5f, 128},
      {1.2f, 255},
      {-0.3f, 0},
      {std::numeric_limits<float>::quiet_NaN(), 0},
      {std::numeric_limits<float>::infinity(), 255},
      {1.0f / 255.0f, 1},
      {0.499f / 255.0f, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ink_byte(c.amount), c.byte) << c.amount;
}

TEST(InkValuesU8, WritesOneBytePerListedColorant) {
  struct Case {
    const char* name;
    ColorantSet set;
    InkVector inks;
    std::vector<std::uint8_t> expected;  // out starts as 7s
  };
  InkPairs half_c_full_k{{0, 0.5f}, {3, 1.0f}};
  // A list set writes one byte per listed colorant, in list order, and 0 for one that has no pair:
  // {4, 0} with only colorant 4 at 0.6 gives 153, 0. The every set writes a single byte, from the
  // first pair whatever its index, so 0.2 gives 51. Bytes past those written keep their 7.
  const Case cases[] = {
      {"list picks pairs by index",
       ColorantSet::list({0, 1, 2, 3}),
       half_c_full_k,
       {128, 0, 0, 255}},
      {"every set, empty pairs", ColorantSet::every(), InkPairs{}, {0, 7, 7, 7}},
      {"every set, first pair", ColorantSet::every(), InkPairs{{5, 0.2f}, {6, 1}}, {51, 7, 7, 7}},
      {"every set, every inks", ColorantSet::every(), EveryColorant{0.4f}, {102, 7, 7, 7}},
      {"list, every inks", ColorantSet::list({4, 9}), EveryColorant{1.0f}, {255, 255, 255, 255}},
      {"short list leaves the rest",
       ColorantSet::list({4, 0}),
       InkPairs{{4, 0.6f}},
       {153, 0, 7, 7}},
      {"none writes nothing", ColorantSet::none(), half_c_full_k, {7, 7, 7, 7}},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> out(4, 7);
    ink_values_u8(c.set, c.inks, out);
    EXPECT_EQ(out, c.expected) << c.name;
  }
}

TEST(InkVector, KeepsFourPairsInlineAndMoreOnTheHeap) {
  InkPairs pairs;
  for (std::uint16_t i = 0; i < 4; ++i) pairs.push_back({i, 0.25f * i});
  EXPECT_FALSE(pairs.on_heap());
  // The fifth pair no longer fits inline, and the first four must survive the move to the heap.
  pairs.push_back({4, 1});
  EXPECT_TRUE(pairs.on_heap());
  ASSERT_EQ(pairs.size(), 5u);
  for (std::uint16_t i = 0; i < 4; ++i) EXPECT_EQ(pairs[i].colorant, i);
  // Drops only colorant 0, whose amount is 0.25 · 0; the others close up in order, so colorant 1
  // becomes the first.
  pairs.retain([](const InkPair& p) { return p.amount != 0; });
  ASSERT_EQ(pairs.size(), 4u);
  EXPECT_EQ(pairs[0].colorant, 1);
  InkVector v(pairs);
  EXPECT_FALSE(v.is_every_colorant());
  EXPECT_EQ(v.pairs().size(), 4u);
}

}  // namespace
}  // namespace tunsel
