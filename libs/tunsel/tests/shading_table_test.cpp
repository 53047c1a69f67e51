// Colour tables of axial and radial shadings: the compact store gives back every entry exactly,
// a page samples a shading object once per converter, and tables past the page's budget
// compute the entries that a stored table would hold. A shading object is read once a page.
#include "tunsel/shading_table.h"

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "support/fixture_pages.h"
#include "tunsel/limits.h"
#include "tunsel/shading_eval.h"
#include "tunsel/shading_paint.h"

namespace tunsel {
namespace {

// Same form, same colorants in the same order, same amounts bit for bit (NaN and -0 included).
::testing::AssertionResult same_inks(const InkVector& got, const InkVector& want) {
  if (got.is_every_colorant() != want.is_every_colorant()) {
    return ::testing::AssertionFailure() << "form differs";
  }
  if (std::bit_cast<std::uint32_t>(got.every_amount()) !=
      std::bit_cast<std::uint32_t>(want.every_amount())) {
    return ::testing::AssertionFailure() << "every-colorant amount differs";
  }
  const auto g = got.pairs();
  const auto w = want.pairs();
  if (g.size() != w.size()) {
    return ::testing::AssertionFailure() << g.size() << " pairs instead of " << w.size();
  }
  for (std::size_t k = 0; k < g.size(); ++k) {
    if (g[k].colorant != w[k].colorant ||
        std::bit_cast<std::uint32_t>(g[k].amount) != std::bit_cast<std::uint32_t>(w[k].amount)) {
      return ::testing::AssertionFailure() << "pair " << k << " differs";
    }
  }
  return ::testing::AssertionSuccess();
}

InkVector pairs(std::initializer_list<InkPair> list) { return InkVector(InkPairs(list)); }

float ramp(std::size_t i) { return static_cast<float>(i) / 1023.0f; }

// The entries of a table of kShadingTableSize, one generator per case.
std::vector<InkVector> entries(const std::function<InkVector(std::size_t)>& make) {
  std::vector<InkVector> out;
  for (std::size_t i = 0; i < kShadingTableSize; ++i) out.push_back(make(i));
  return out;
}

TEST(ShadingTable, GivesBackEveryEntryExactly) {
  struct Case {
    const char* name;
    std::function<InkVector(std::size_t)> make;
  };
  const Case cases[] = {
      {"process inks, one list",
       [](std::size_t i) {
         return pairs({{0, ramp(i)}, {1, 1 - ramp(i)}, {2, 0.25f}, {3, ramp(i) * ramp(i)}});
       }},
      // Lists that leave out zero components, as overprint mode 1 does: from four pairs down to
      // none, in the converter's order.
      {"pairs with varying lists",
       [](std::size_t i) {
         InkPairs p;
         for (ColorantIndex k = 0; k < 4; ++k) {
           if ((i >> k) & 1) p.push_back({k, ramp(i) + k * 0.001f});
         }
         return InkVector(p);
       }},
      {"every colorant", [](std::size_t i) { return InkVector(EveryColorant{ramp(i)}); }},
      {"spots past four pairs",
       [](std::size_t i) {
         return pairs({{4, ramp(i)}, {0, 0}, {5, 0.5f}, {6, 1}, {7, 1 - ramp(i)}, {3, 0.125f}});
       }},
      {"forms and orders alternating",
       [](std::size_t i) {
         switch (i % 4) {
           case 0: return InkVector(EveryColorant{ramp(i)});
           case 1: return pairs({{3, ramp(i)}, {0, 0.5f}});
           case 2: return pairs({{0, 0.5f}, {3, ramp(i)}});
           default: return pairs({{kNoColorant, 1}, {4, ramp(i)}, {5, 0}, {6, 0}, {7, 0}});
         }
       }},
      {"amounts kept bit for bit",
       [](std::size_t i) {
         const float odd[] = {std::numeric_limits<float>::quiet_NaN(),
                              -0.0f,
                              std::numeric_limits<float>::denorm_min(),
                              std::nextafter(1.0f, 2.0f),
                              1.5f,
                              -0.25f};
         return pairs({{0, odd[i % 6]}, {1, odd[(i + 1) % 6]}, {2, ramp(i)}});
       }},
  };
  for (const Case& c : cases) {
    const std::vector<InkVector> want = entries(c.make);
    const ShadingTable table(want);
    ASSERT_EQ(table.size(), want.size()) << c.name;
    for (std::size_t i = 0; i < want.size(); ++i) {
      EXPECT_TRUE(same_inks(table[i], want[i])) << c.name << ", entry " << i;
    }
    // One InkVector reused across entries of other forms and lengths, in a scrambled order.
    InkVector out = pairs({{9, 9}, {9, 9}, {9, 9}, {9, 9}, {9, 9}, {9, 9}, {9, 9}});
    for (std::size_t n = 0; n < want.size(); ++n) {
      const std::size_t i = (n * 389) % want.size();
      table.read(i, out);
      EXPECT_TRUE(same_inks(out, want[i])) << c.name << ", read of entry " << i;
    }
  }
}

TEST(ShadingTable, StoresOneFloatPerListedColorant) {
  const ShadingTable cmyk(entries([](std::size_t i) {
    return pairs({{0, ramp(i)}, {1, 0}, {2, 0}, {3, 1 - ramp(i)}});
  }));
  const std::size_t amounts = kShadingTableSize * 4 * sizeof(float);
  EXPECT_GE(cmyk.bytes(), amounts);
  EXPECT_LE(cmyk.bytes(), amounts + 256);

  // Lists that change from entry to entry add one shape index and one offset per entry.
  const ShadingTable varying(entries([](std::size_t i) {
    return i % 2 ? pairs({{0, ramp(i)}}) : pairs({{0, ramp(i)}, {3, 1}});
  }));
  const std::size_t varying_amounts = kShadingTableSize * 3 / 2 * sizeof(float);
  EXPECT_LE(varying.bytes(), varying_amounts + kShadingTableSize * 8 + 256);

  const ShadingTable copy = cmyk;  // copies share the storage
  EXPECT_EQ(copy.storage(), cmyk.storage());
}

// The shading tables of a page, in painting order, soft-mask content included.
void collect_tables(const std::vector<DisplayItem>& items, std::vector<const ShadingPaint*>& page,
                    std::vector<const ShadingPaint*>& masks) {
  for (const DisplayItem& item : items) {
    if (const ShadingPaint* shading = item.paint.shading()) page.push_back(shading);
    if (const GroupPaint* group = item.paint.group()) collect_tables(group->items, page, masks);
    if (item.soft_mask) collect_tables(item.soft_mask->list.items, masks, masks);
  }
}

TEST(ShadingTable, SharedByUsesOfOneShadingAndConverter) {
  const RecordedPage page = testing::record_fixture_page("shading", "shared_tables.pdf");
  std::vector<const ShadingPaint*> paints;
  std::vector<const ShadingPaint*> mask_paints;
  collect_tables(page.display_list.items, paints, mask_paints);
  ASSERT_EQ(paints.size(), 4u);
  ASSERT_EQ(mask_paints.size(), 1u);
  for (const ShadingPaint* paint : paints) ASSERT_TRUE(paint->table);
  ASSERT_TRUE(mask_paints[0]->table);

  const void* shared = paints[0]->table->storage();
  EXPECT_EQ(paints[1]->table->storage(), shared) << "sh again, moved";
  EXPECT_EQ(paints[2]->table->storage(), shared) << "the same object through a pattern";
  EXPECT_NE(paints[3]->table->storage(), shared) << "an equal copy is another object";
  EXPECT_NE(mask_paints[0]->table->storage(), shared) << "the luminosity converter";
  // The object is read and its function built once for all its uses on the page.
  const auto function = [](const ShadingPaint* paint) {
    return paint->shading->functions.at(0).get();
  };
  EXPECT_EQ(function(paints[1]), function(paints[0]));
  EXPECT_EQ(function(paints[2]), function(paints[0]));
  EXPECT_EQ(function(mask_paints[0]), function(paints[0]));
  EXPECT_NE(function(paints[3]), function(paints[0]));

  // The copy samples to the same colours; the soft mask's converter to other ones.
  for (std::size_t i = 0; i < kShadingTableSize; i += 31) {
    EXPECT_TRUE(same_inks((*paints[3]->table)[i], (*paints[0]->table)[i])) << i;
  }
  EXPECT_FALSE(same_inks((*mask_paints[0]->table)[1023], (*paints[0]->table)[1023]));
}

// Bytes of the distinct stored tables among `paints`.
std::size_t stored_bytes(const std::vector<const ShadingPaint*>& paints) {
  std::set<const void*> seen;
  std::size_t bytes = 0;
  for (const ShadingPaint* paint : paints) {
    if (paint->table && seen.insert(paint->table->storage()).second) {
      bytes += paint->table->bytes();
    }
  }
  return bytes;
}

TEST(ShadingTable, PastThePageBudgetTablesComputeWhatTheyWouldStore) {
  // Both pages paint the same items; the first meets its four probe shadings after 132 large
  // tables that exhaust the budget, the second before them.
  constexpr std::size_t kFillers = 132;
  constexpr std::size_t kProbes = 5;  // the first shading painted twice
  const RecordedPage late = testing::record_fixture_page("shading", "budget_tables.pdf", 0);
  const RecordedPage early = testing::record_fixture_page("shading", "budget_tables.pdf", 1);
  std::vector<const ShadingPaint*> late_paints, early_paints, masks;
  collect_tables(late.display_list.items, late_paints, masks);
  collect_tables(early.display_list.items, early_paints, masks);
  ASSERT_EQ(late_paints.size(), kFillers + kProbes);
  ASSERT_EQ(early_paints.size(), kFillers + kProbes);
  for (const ShadingPaint* paint : late_paints) ASSERT_TRUE(paint->table);
  for (const ShadingPaint* paint : early_paints) ASSERT_TRUE(paint->table);

  // Each page stores up to its budget, and no further.
  for (const auto* paints : {&late_paints, &early_paints}) {
    EXPECT_LE(stored_bytes(*paints), limits::kMaxPageShadingTableBytes);
    EXPECT_GT(stored_bytes(*paints), limits::kMaxPageShadingTableBytes / 2);
  }
  EXPECT_TRUE(late_paints[kFillers - 1]->table->is_computed()) << "the last filler";
  EXPECT_FALSE(late_paints[0]->table->is_computed()) << "the first filler";

  const std::span<const ShadingPaint* const> computed(late_paints.data() + kFillers, kProbes);
  const std::span<const ShadingPaint* const> stored(early_paints.data(), kProbes);
  EXPECT_EQ(computed[1]->table->storage(), computed[0]->table->storage())
      << "a computed table is shared like a stored one";
  for (std::size_t k = 0; k < kProbes; ++k) {
    const ShadingTable& c = *computed[k]->table;
    const ShadingTable& s = *stored[k]->table;
    ASSERT_TRUE(c.is_computed()) << "probe " << k;
    ASSERT_FALSE(s.is_computed()) << "probe " << k;
    EXPECT_EQ(c.bytes(), 0u) << "probe " << k;
    EXPECT_GT(s.bytes(), 4000u) << "probe " << k;
    ASSERT_EQ(c.size(), s.size());
    InkVector read = pairs({{9, 9}, {9, 9}, {9, 9}, {9, 9}, {9, 9}});
    for (std::size_t i = 0; i < s.size(); ++i) {
      EXPECT_TRUE(same_inks(c[i], s[i])) << "probe " << k << ", entry " << i;
      ASSERT_TRUE(c.read(i, read));
      EXPECT_TRUE(same_inks(read, s[i])) << "probe " << k << ", read of entry " << i;
    }
    // The object inspector's query along a line across every probe, outside them included.
    for (double x = -5; x < 205; x += 0.37) {
      const auto want = shading_inks_at(*stored[k], x, 50);
      const auto got = shading_inks_at(*computed[k], x, 50);
      ASSERT_EQ(got.has_value(), want.has_value()) << "probe " << k << " at " << x;
      if (want) {
        EXPECT_TRUE(same_inks(*got, *want)) << "probe " << k << " at " << x;
      }
    }
  }

  // The planes do not tell the two pages apart (the budget changes no output).
  ASSERT_EQ(late.colorants.size(), early.colorants.size());
  for (std::size_t i = 0; i < late.colorants.size(); ++i) {
    ASSERT_EQ(late.colorants[i].name, early.colorants[i].name) << i;
  }
  const auto late_planes = testing::render_recorded(late, 300);
  const auto early_planes = testing::render_recorded(early, 300);
  ASSERT_EQ(late_planes.size(), early_planes.size());
  for (std::size_t i = 0; i < late_planes.size(); ++i) {
    EXPECT_TRUE(late_planes[i] == early_planes[i]) << "plane " << i;
  }
}

}  // namespace
}  // namespace tunsel
