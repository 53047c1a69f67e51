/*
 * Pins down the small value types behind a recorded page: warning codes and their texts, the
 * ordered set of warnings, error messages, paint kinds and the sharing of payloads between copies.
 * The numeric values of codes and kinds are checked as well as their behaviour, so reordering an
 * enum or a variant shows up here. The tests are independent of each other and hold no shared
 * state.
 */
#include "tunsel/display_list.h"

#include <memory>
#include <system_error>
#include <utility>

#include <gtest/gtest.h>

#include "tunsel/core_error.h"
#include "tunsel/record_warning.h"
#include "tunsel/recorded_page.h"

namespace tunsel {
namespace {

TEST(RecordWarning, EveryCodeHasItsTexts) {
  struct Case {
    RecordWarning code;
    const char* code_string;
    const char* message;
  };
  const Case cases[] = {
      {RecordWarning::NaiveRgbConversion, "naive-rgb-conversion",
       "RGB or Lab colors were converted to CMYK with a simple formula. Give an output CMYK "
       "profile for accurate values."},
      {RecordWarning::UnsupportedColorSpace, "unsupported-color-space",
       "An unsupported color space was found. Objects in it were skipped."},
      {RecordWarning::TilingPatternLimit, "tiling-pattern-limit",
       "A tiling pattern had too many cells. Some cells were skipped."},
      {RecordWarning::PatternStencilSkipped, "pattern-stencil-skipped",
       "A stencil mask painted with a tiling pattern was skipped."},
      {RecordWarning::MeshShadingLowResolution, "mesh-shading-low-resolution",
       "A mesh shading was sampled at 1 point resolution."},
      {RecordWarning::NestingTooDeep, "nesting-too-deep", "Content nested too deeply was skipped."},
      {RecordWarning::ProfileUnusable, "profile-unusable",
       "An ICC profile could not be used. RGB or Lab colors were converted to CMYK with a "
       "simple formula."},
      {RecordWarning::ImageUndecodable, "image-undecodable",
       "An image could not be decoded in full."},
      {RecordWarning::ContentLimit, "content-limit",
       "The page has more content than can be recorded. Some objects were skipped."},
      {RecordWarning::ContentDamaged, "content-damaged",
       "Part of the page's content could not be read. Some objects may be missing."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(code_string(c.code), c.code_string);
    EXPECT_EQ(message(c.code), c.message);
  }
  // The last three codes are fixed by number, so a new code placed before them would break this.
  // 10 is the first value past the table and has to give an empty string.
  EXPECT_EQ(static_cast<int>(RecordWarning::ImageUndecodable), 7);
  EXPECT_EQ(static_cast<int>(RecordWarning::ContentLimit), 8);
  EXPECT_EQ(static_cast<int>(RecordWarning::ContentDamaged), 9);
  EXPECT_EQ(code_string(static_cast<RecordWarning>(10)), "");
}

// Four inserts with one repeat leave three codes. They come back in the order of their enum
// values, not in the order of insertion.
TEST(RecordWarningSet, HoldsEachCodeOnceInAscendingOrder) {
  RecordWarningSet set;
  set.insert(RecordWarning::ProfileUnusable);
  set.insert(RecordWarning::NaiveRgbConversion);
  set.insert(RecordWarning::ProfileUnusable);
  set.insert(RecordWarning::NestingTooDeep);
  EXPECT_EQ(set.size(), 3u);
  EXPECT_EQ(set.codes(), (std::vector<RecordWarning>{RecordWarning::NaiveRgbConversion,
                                                     RecordWarning::NestingTooDeep,
                                                     RecordWarning::ProfileUnusable}));
  RecordWarningSet other;
  other.insert(RecordWarning::TilingPatternLimit);
  // Merging is a union: one code plus three different ones gives four. The order is kept across
  // the merge, so NaiveRgbConversion comes before the code that was there first.
  other.merge(set);
  EXPECT_EQ(other.size(), 4u);
  EXPECT_EQ(other.codes().front(), RecordWarning::NaiveRgbConversion);
}

TEST(CoreError, Messages) {
  struct Case {
    CoreError error;
    std::string message;
  };
  // PageMissing holds a page index counted from 0, so index 4 is reported as page 5.
  // ColorantMissing prints its index unchanged. The text for Io depends on the platform, so the
  // expected string is taken from the same error code.
  const Case cases[] = {
      {{CoreError::Load{"no trailer"}}, "cannot load the PDF file: no trailer"},
      {{CoreError::PageMissing{4, 3}}, "page 5 does not exist; the file has 3 pages"},
      {{CoreError::Io{std::make_error_code(std::errc::no_such_file_or_directory)}},
       std::make_error_code(std::errc::no_such_file_or_directory).message()},
      {{CoreError::Write{"disk full"}}, "cannot write the output: disk full"},
      {{CoreError::ColorantMissing{7, 5}}, "colorant 7 does not exist; the page has 5 colorants"},
      {{CoreError::ColorProfile{"not CMYK"}}, "cannot use the color profile: not CMYK"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.error.message(), c.message);
}

TEST(ItemPaint, KindsFollowThePayload) {
  EXPECT_EQ(std::to_underlying(ItemPaint(InkVector(InkPairs{{0, 1}})).kind()), 0);
  // Both ink forms travel in an InkVector, yet they have separate kinds, so the kind depends on
  // what the vector holds and not just on the type handed to ItemPaint.
  EXPECT_EQ(std::to_underlying(ItemPaint(InkVector(EveryColorant{0.4f})).kind()), 1);
  EXPECT_EQ(std::to_underlying(ItemPaint(std::make_shared<const ImagePaint>()).kind()), 2);
  auto stencil = std::make_shared<StencilPaint>();
  // The stencil gets an ink paint of its own, but the outer kind must still be the stencil's.
  stencil->paint = InkVector(InkPairs{{3, 1}});
  EXPECT_EQ(std::to_underlying(ItemPaint(std::shared_ptr<const StencilPaint>(stencil)).kind()), 3);
  // This pointer is null. The kind follows the type of the payload and can be asked for without a
  // paint behind it.
  EXPECT_EQ(std::to_underlying(ItemPaint(std::shared_ptr<const ShadingPaint>()).kind()), 4);
  EXPECT_EQ(std::to_underlying(ItemPaint(std::make_shared<const TilingPaint>()).kind()), 5);
  EXPECT_EQ(std::to_underlying(ItemPaint(std::make_shared<const GroupPaint>()).kind()), 6);
}

// Copying an item shares its payloads instead of copying them.
TEST(DisplayItem, CopiesSharePayloads) {
  auto group = std::make_shared<GroupPaint>();
  group->items.push_back(DisplayItem{});
  DisplayItem item;
  // Converting to a pointer to const shares ownership with `group`, so two owners exist after this
  // line.
  item.paint = ItemPaint(std::shared_ptr<const GroupPaint>(group));
  item.soft_mask = std::make_shared<const SoftMask>();
  DisplayItem copy = item;
  EXPECT_EQ(copy.paint.group(), group.get());
  EXPECT_EQ(copy.soft_mask, item.soft_mask);
  // The owners are the local pointer, the item and its copy. A deep copy would leave the count at
  // 2.
  EXPECT_EQ(group.use_count(), 3);
}

}  // namespace
}  // namespace tunsel
