// Soft masks recorded through the interpreter: where each mask's list lies, which placements
// share one record, backdrops, kinds and transfer tables, luminosity content and nesting.
#include <unordered_set>
#include <utility>

#include <gtest/gtest.h>

#include "support/fixture_pages.h"
#include "tunsel/limits.h"
#include "tunsel/record.h"

namespace tunsel {
namespace {

using testing::record_fixture_page;

RecordedPage mask_page(std::size_t index) {
  return record_fixture_page("record", "soft_masks.pdf", index);
}

// The page's leaves in painting order (groups walked).
std::vector<const DisplayItem*> leaves(const std::vector<DisplayItem>& items) {
  std::vector<const DisplayItem*> out;
  for (const DisplayItem& item : items) {
    if (const GroupPaint* g = item.paint.group()) {
      auto inner = leaves(g->items);
      out.insert(out.end(), inner.begin(), inner.end());
    } else {
      out.push_back(&item);
    }
  }
  return out;
}

// The one item of a mask whose group paints one square.
const DisplayItem& only_item(const SoftMask& mask) {
  static const DisplayItem none;
  auto items = leaves(mask.list.items);
  EXPECT_EQ(items.size(), 1u);
  return items.empty() ? none : *items[0];
}

TEST(RecordSoftMask, OneMaskSetOnceIsRecordedOnce) {
  // Two fills after one gs, a third after gs of an equal dictionary.
  RecordedPage page = mask_page(0);
  ASSERT_EQ(page.display_list.items.size(), 3u);
  const auto& mask = page.display_list.items[0].soft_mask;
  ASSERT_NE(mask, nullptr);
  EXPECT_EQ(page.display_list.items[1].soft_mask, mask);
  EXPECT_EQ(page.display_list.items[2].soft_mask, mask);
  // The group's white square in page space (100 points high, y down), luminosity 1 → 0.
  const DisplayItem& square = only_item(*mask);
  EXPECT_EQ(square.bbox, (Rect{0, 90, 10, 100}));
  ASSERT_NE(square.paint.inks(), nullptr);
  ASSERT_EQ(square.paint.inks()->pairs().size(), 1u);
  EXPECT_EQ(square.paint.inks()->pairs()[0].colorant, 0);
  EXPECT_FLOAT_EQ(square.paint.inks()->pairs()[0].amount, 0.0f);
}

TEST(RecordSoftMask, ReusedMaskLiesWhereEachPlacementSetIt) {
  // The same mask dictionary set at the origin, set after `cm 100 0`, and set at the origin
  // with `cm 50 0` after it.
  RecordedPage page = mask_page(1);
  ASSERT_EQ(page.display_list.items.size(), 3u);
  const auto& at_origin = page.display_list.items[0].soft_mask;
  const auto& moved = page.display_list.items[1].soft_mask;
  const auto& set_before_cm = page.display_list.items[2].soft_mask;
  ASSERT_NE(at_origin, nullptr);
  ASSERT_NE(moved, nullptr);
  ASSERT_NE(set_before_cm, nullptr);
  EXPECT_NE(at_origin, moved) << "another transform must not hit the first placement's record";
  EXPECT_EQ(only_item(*at_origin).bbox, (Rect{0, 90, 10, 100}));
  EXPECT_EQ(only_item(*moved).bbox, (Rect{100, 90, 110, 100}));
  EXPECT_EQ(page.display_list.items[1].bbox, (Rect{100, 90, 110, 100}));
  // A cm after gs moves the object, not the mask: same placement, same record.
  EXPECT_EQ(page.display_list.items[2].bbox, (Rect{50, 90, 60, 100}));
  EXPECT_EQ(set_before_cm, at_origin);
}

TEST(RecordSoftMask, BackdropKindAndTransfer) {
  struct Case {
    const char* what;
    float backdrop;
    std::uint8_t kind;
    bool transfer;
  };
  const Case cases[] = {
      {"no BC: the group space's black", 1.0f, 0, false},
      {"BC [0] in DeviceGray", 1.0f, 0, false},
      {"BC [1] in DeviceGray", 0.0f, 0, false},
      {"BC of the wrong length: black", 1.0f, 0, false},
      {"Alpha", 1.0f, 1, false},
      {"inverting TR", 1.0f, 0, true},
      {"TR /Identity", 1.0f, 0, false},
      {"BC [1 1 1] in DeviceRGB", 0.0f, 0, false},
      {"no BC in DeviceCMYK: 0 0 0 1", 1.0f, 0, false},
  };
  RecordedPage page = mask_page(2);
  ASSERT_EQ(page.display_list.items.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const auto& mask = page.display_list.items[i].soft_mask;
    ASSERT_NE(mask, nullptr) << c.what;
    EXPECT_FLOAT_EQ(mask->backdrop, c.backdrop) << c.what;
    EXPECT_EQ(std::to_underlying(mask->kind), c.kind) << c.what;
    EXPECT_EQ(mask->transfer.has_value(), c.transfer) << c.what;
    if (mask->transfer) {
      EXPECT_EQ((*mask->transfer)[0], 255) << c.what;
      EXPECT_EQ((*mask->transfer)[255], 0) << c.what;
      EXPECT_EQ((*mask->transfer)[51], 204) << c.what;
    }
  }
  // Masks that differ only in BC, kind or TR are different records.
  for (std::size_t i = 1; i < std::size(cases); ++i)
    EXPECT_NE(page.display_list.items[i].soft_mask, page.display_list.items[i - 1].soft_mask);
}

TEST(RecordSoftMask, ContentIsLuminosityKnockoutWithoutSpots) {
  // The group fills a Separation and then overprints with OPM 1.
  RecordedPage page = mask_page(3);
  EXPECT_EQ(page.colorants.size(), 4u) << "mask colours must not add spot colorants";
  ASSERT_EQ(page.display_list.items.size(), 1u);
  const auto& mask = page.display_list.items[0].soft_mask;
  ASSERT_NE(mask, nullptr);
  auto items = leaves(mask->list.items);
  ASSERT_EQ(items.size(), 2u);
  for (const DisplayItem* item : items) {
    EXPECT_EQ(item->knockout, 1);
    ASSERT_NE(item->paint.inks(), nullptr);
    ASSERT_EQ(item->paint.inks()->pairs().size(), 1u) << "the overprint mode rule is off";
    EXPECT_EQ(item->paint.inks()->pairs()[0].colorant, 0);
  }
}

TEST(RecordSoftMask, NestingStopsAtDepthEight) {
  // A chain of nine masks, the content of each setting the next; then a mask whose content
  // sets itself.
  RecordedPage page = mask_page(4);
  EXPECT_TRUE(page.warnings.contains(RecordWarning::NestingTooDeep));
  ASSERT_EQ(page.display_list.items.size(), 2u);
  int masks = 0;
  const DisplayItem* item = &page.display_list.items[0];
  while (item->soft_mask != nullptr && masks < 20) {
    ++masks;
    item = &only_item(*item->soft_mask);
  }
  EXPECT_EQ(masks, 8) << "the innermost item is recorded unmasked";
  EXPECT_NE(page.display_list.items[1].soft_mask, nullptr);
}

TEST(RecordSoftMask, NoneAndUnusableDictionariesLeaveNoMask) {
  RecordedPage page = mask_page(5);
  ASSERT_EQ(page.display_list.items.size(), 2u);
  EXPECT_EQ(page.display_list.items[0].soft_mask, nullptr) << "SMask /None";
  EXPECT_EQ(page.display_list.items[1].soft_mask, nullptr) << "SMask without a group";
}

TEST(RecordSoftMask, ImagesAndFormGroupsCarryTheMaskThroughTheirFrames) {
  RecordedPage page = mask_page(6);
  ASSERT_EQ(page.display_list.items.size(), 4u);
  const DisplayItem& image = page.display_list.items[0];
  const DisplayItem& own_alpha = page.display_list.items[1];
  const DisplayItem& form_fill = page.display_list.items[2];
  ASSERT_NE(image.paint.image(), nullptr);
  EXPECT_NE(image.soft_mask, nullptr);
  ASSERT_NE(own_alpha.paint.image(), nullptr);
  EXPECT_EQ(own_alpha.soft_mask, nullptr) << "an image with an SMask ignores the ExtGState's";
  EXPECT_TRUE(own_alpha.paint.image()->alpha.has_value());
  EXPECT_EQ(form_fill.soft_mask, image.soft_mask);
  EXPECT_NE(form_fill.paint.inks(), nullptr);
  const DisplayItem& colour_key = page.display_list.items[3];
  ASSERT_NE(colour_key.paint.image(), nullptr);
  EXPECT_EQ(colour_key.soft_mask, nullptr) << "a colour-key Mask ignores the ExtGState's too";
}

TEST(RecordSoftMask, PageRecordsAtMostItsBudgetOfMasks) {
  // One dictionary placed 10,001 times under different transforms.
  RecordedPage page = record_fixture_page("record", "soft_mask_budget.pdf");
  ASSERT_EQ(page.display_list.items.size(), 10'001u);
  std::unordered_set<const SoftMask*> masks;
  std::size_t unmasked = 0;
  for (const DisplayItem& item : page.display_list.items) {
    if (item.soft_mask)
      masks.insert(item.soft_mask.get());
    else
      ++unmasked;
  }
  EXPECT_EQ(masks.size(), limits::kMaxSoftMaskRecordings);
  EXPECT_EQ(unmasked, 10'001u - limits::kMaxSoftMaskRecordings);
  EXPECT_EQ(page.display_list.items.back().soft_mask, nullptr);
  // A budget of the page, not a depth.
  EXPECT_TRUE(page.warnings.contains(RecordWarning::ContentLimit));
  EXPECT_FALSE(page.warnings.contains(RecordWarning::NestingTooDeep));
}

TEST(RecordSoftMask, PageStopsStartingMasksOnceTheirContentRanItsBudget) {
  // Twelve placements of a mask whose group runs 2,000,005 operators: ten are recorded
  // (20,000,050 operators, the budget reached), the last two are drawn unmasked.
  RecordedPage page = record_fixture_page("record", "soft_mask_work.pdf");
  ASSERT_EQ(page.display_list.items.size(), 12u);
  std::unordered_set<const SoftMask*> masks;
  for (std::size_t i = 0; i < 12; ++i) {
    const auto& mask = page.display_list.items[i].soft_mask;
    EXPECT_EQ(mask != nullptr, i < 10) << i;
    if (mask) masks.insert(mask.get());
  }
  EXPECT_EQ(masks.size(), 10u);
  EXPECT_TRUE(page.warnings.contains(RecordWarning::ContentLimit));
  EXPECT_FALSE(page.warnings.contains(RecordWarning::NestingTooDeep));
}

}  // namespace
}  // namespace tunsel
