// Every bound of tunsel/limits.h, each with the small fixture that trips it. Bounds whose
// fixture lives beside the code it bounds name the test that holds it; that test must exist
// in this executable, so a limit does not lose its fixture when a test is renamed or removed.
#include "tunsel/limits.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "function/postscript_program.h"
#include "raster/curve_flatten.h"
#include "raster/group_buffer.h"
#include "raster/paint_pattern_union.h"
#include "record/pattern_conversion.h"
#include "support/fixture_pages.h"
#include "tunsel/display_list_queries.h"
#include "tunsel/function.h"
#include "tunsel/ink/color_space.h"
#include "tunsel/ink/icc_profile.h"
#include "tunsel/ink/ink_context.h"
#include "tunsel/shading_paint.h"
#include "tunsel/source_document.h"

namespace tunsel {
namespace {

DisplayItem ink_fill(const Rect& box, bool knockout = true) {
  DisplayItem item;
  item.paint = ItemPaint(InkVector(InkPairs{{0, 1.0f}}));
  item.shape = FillShape{};
  item.bbox = box;
  item.knockout = knockout;
  return item;
}

// An item drawn through `links` stencil masks, one inside the other, ending in an ink colour.
DisplayItem stencil_chain(std::size_t links) {
  ItemPaint paint(InkVector(InkPairs{{0, 1.0f}}));
  for (std::size_t i = 0; i < links; ++i) {
    auto stencil = std::make_shared<StencilPaint>();
    stencil->mask = std::make_shared<StencilMask>();
    stencil->paint = std::move(paint);
    paint = ItemPaint(std::shared_ptr<const StencilPaint>(std::move(stencil)));
  }
  DisplayItem item = ink_fill({0, 0, 10, 10});
  item.paint = std::move(paint);
  return item;
}

std::size_t warning_items_of(const DisplayItem& item) {
  std::vector<DisplayItem> out;
  collect_warning_items(std::span<const DisplayItem>(&item, 1), 1.0f, out);
  return out.size();
}

// A group `levels` deep: every group holds one leaf and the next group, the last one a leaf.
DisplayItem group_chain(std::size_t levels) {
  auto inner = std::make_shared<GroupPaint>();
  inner->items.push_back(ink_fill({0, 0, 1, 1}));
  for (std::size_t i = 1; i < levels; ++i) {
    DisplayItem child;
    child.paint = ItemPaint(std::shared_ptr<const GroupPaint>(std::move(inner)));
    auto outer = std::make_shared<GroupPaint>();
    outer->items.push_back(ink_fill({0, 0, 1, 1}));
    outer->items.push_back(std::move(child));
    inner = std::move(outer);
  }
  DisplayItem top;
  top.paint = ItemPaint(std::shared_ptr<const GroupPaint>(std::move(inner)));
  return top;
}

// `count` overprinting fills stacked in one column: every pair is compared, none overlaps.
std::vector<DisplayItem> overprint_column(std::size_t count) {
  std::vector<DisplayItem> items;
  for (std::size_t i = 0; i < count; ++i) {
    const double y = static_cast<double>(i) * 2;
    items.push_back(ink_fill({0, y, 10, y + 1}, false));
  }
  return items;
}

SharedColorSpace indexed_chain(std::size_t levels) {
  auto cmyk = std::make_shared<ColorSpaceDesc>();
  cmyk->kind = ColorSpaceKind::DeviceCMYK;
  SharedColorSpace space = cmyk;
  for (std::size_t i = 0; i < levels; ++i) {
    auto indexed = std::make_shared<ColorSpaceDesc>();
    indexed->kind = ColorSpaceKind::Indexed;
    indexed->base = space;
    space = indexed;
  }
  return space;
}

// A DeviceN space of `count` spot colorants over DeviceCMYK.
SharedColorSpace device_n(std::size_t count) {
  auto cmyk = std::make_shared<ColorSpaceDesc>();
  cmyk->kind = ColorSpaceKind::DeviceCMYK;
  auto space = std::make_shared<ColorSpaceDesc>();
  space->kind = ColorSpaceKind::DeviceN;
  for (std::size_t i = 0; i < count; ++i) space->colorant_names.push_back("S" + std::to_string(i));
  space->alternate = cmyk;
  return space;
}

bool spot_space_refused(std::size_t count) {
  InkContext context;
  ColorantTable table;
  RecordWarningSet warnings;
  const ColorConverter c = resolve_colorspace_inks(context, device_n(count), table, warnings);
  return c.is_nothing() && warnings.contains(RecordWarning::UnsupportedColorSpace);
}

// Whether a tiling paint asked for at `depth` is refused as nested too deep (the document is
// any one: the refusal comes before the pattern is read).
bool tiling_refused_at(std::uint32_t depth) {
  auto document = testing::open_fixture_document("img", "tiling_coloured.pdf");
  if (!document) return false;
  record::RecordingContext context;
  context.document = &document->document;
  platform::pdf::ColorState pattern;
  pattern.kind = platform::pdf::PaintKind::TilingPattern;
  platform::pdf::PaintRecord record;
  record.paint = &pattern;
  const bool converted = record::convert_tiling(context, depth, false, record).has_value();
  return !converted && context.warnings.contains(RecordWarning::NestingTooDeep);
}

// The leaves of a page in drawing order, groups looked through.
void collect_leaves(const std::vector<DisplayItem>& items, std::vector<const DisplayItem*>& out) {
  for (const DisplayItem& item : items) {
    if (const GroupPaint* group = item.paint.group()) {
      collect_leaves(group->items, out);
    } else {
      out.push_back(&item);
    }
  }
}

// The sides of the stencil masks a page draws and the bytes they hold together.
struct StencilSides {
  std::vector<std::uint32_t> sides;
  std::uint64_t bytes = 0;
};

StencilSides stencil_sides(const RecordedPage& page) {
  std::vector<const DisplayItem*> leaves;
  collect_leaves(page.display_list.items, leaves);
  StencilSides out;
  for (const DisplayItem* leaf : leaves) {
    const StencilPaint* stencil = leaf->paint.stencil();
    if (!stencil || !stencil->mask) continue;
    EXPECT_EQ(stencil->mask->width, stencil->mask->height);
    out.sides.push_back(stencil->mask->width);
    out.bytes += stencil->mask->bytes.size();
  }
  return out;
}

// The triangles each mesh shading of a page keeps, in drawing order.
std::vector<std::size_t> mesh_triangles(const RecordedPage& page) {
  std::vector<const DisplayItem*> leaves;
  collect_leaves(page.display_list.items, leaves);
  std::vector<std::size_t> out;
  for (const DisplayItem* leaf : leaves) {
    const ShadingPaint* paint = leaf->paint.shading();
    if (paint && paint->shading && paint->shading->kind == ShadingKind::Mesh) {
      out.push_back(paint->shading->mesh.size());
    }
  }
  return out;
}

std::string number_program(std::size_t numbers) {
  std::string text = "{";
  for (std::size_t i = 0; i < numbers; ++i) text += " 1";
  return text + " }";
}

bool test_exists(std::string_view full_name) {
  const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
  for (int s = 0; s < unit.total_test_suite_count(); ++s) {
    const ::testing::TestSuite& suite = *unit.GetTestSuite(s);
    for (int t = 0; t < suite.total_test_count(); ++t) {
      if (std::string(suite.name()) + "." + suite.GetTestInfo(t)->name() == full_name) return true;
    }
  }
  return false;
}

struct LimitRow {
  const char* limit;
  // The test elsewhere in this executable whose fixture trips the limit, or null when `trip`
  // holds the fixture here.
  const char* tripped_by;
  std::function<void()> trip;
};

TEST(Limits, EachIsTrippedByAFixture) {
  using namespace limits;
  const LimitRow rows[] = {
      {"kMaxSpotColorants", "ColorantTable.SpotCountIsCapped", {}},
      {"kMaxColorSpaceDepth (Indexed bases of an item's colour family)", nullptr,
       [] {
         EXPECT_EQ(colorspace_family(*indexed_chain(kMaxColorSpaceDepth)), ColorFamily::Cmyk);
         EXPECT_EQ(colorspace_family(*indexed_chain(kMaxColorSpaceDepth + 1)), ColorFamily::Other);
       }},
      {"kMaxColorSpaceDepth (converters)", "ColorToInks.DeepChainsAreRefused", {}},
      {"kMaxColorComponents", nullptr,
       [] {
         EXPECT_FALSE(spot_space_refused(kMaxColorComponents));
         EXPECT_TRUE(spot_space_refused(kMaxColorComponents + 1));
       }},
      {"kMaxFunctionInputs, kMaxSampledFunctionInputs, kMaxSampledFunctionBytes",
       "PdfFunction.RejectsBrokenDefinitions",
       {}},
      {"kMaxFunctionNesting", "PdfFunction.StitchingNestingIsBounded", {}},
      {"kMaxFunctionOutputs", nullptr,
       [] {
         auto with_outputs = [](std::size_t n) {
           return PdfFunction::make({0, 1}, std::vector<float>(2 * n, 0.0f),
                                    PostScriptFunctionData{"{ }"});
         };
         EXPECT_TRUE(with_outputs(kMaxFunctionOutputs).has_value());
         EXPECT_FALSE(with_outputs(kMaxFunctionOutputs + 1).has_value());
       }},
      {"kMaxPostScriptOperandStack", "PdfFunction.PostScriptStackIsBounded", {}},
      {"kMaxPostScriptProgramOps", nullptr,
       [] {
         EXPECT_TRUE(parse_postscript(number_program(kMaxPostScriptProgramOps / 2)).has_value());
         EXPECT_FALSE(parse_postscript(number_program(kMaxPostScriptProgramOps + 1)).has_value());
       }},
      {"kMaxPostScriptBlockDepth", "PdfFunction.RejectsBrokenDefinitions", {}},
      {"kMaxIccProfileBytes", nullptr,
       [] {
         auto profile = IccProfile::from_bytes(std::vector<std::uint8_t>(kMaxIccProfileBytes + 1));
         ASSERT_FALSE(profile.has_value());
         EXPECT_EQ(profile.error(), "the profile is too large");
       }},
      {"kMaxRenderBytes", "RenderDriver.BuffersPastTheCeilingFailBeforeAllocating", {}},
      {"kMaxPreviewPixels", "PagePreview.EdgeCasesOfSizeAndRegion", {}},
      {"kMaxExportBytesPerPage", "SeparationTiffs.APageTooLargeToWriteFailsBeforeAnyFile", {}},
      {"kMaxExportFolderEntries", "SeparationTiffs.ASecondExportRemovesWhatTheFirstLeft", {}},
      {"kMaxPageRecordBytes", "RecordUnreadable.RecordingStopsWhenItsBytesAreSpent", {}},
      {"kMaxImageBytes", "ImageRecording.HugeImageDecodedReduced", {}},
      {"kMaxPageImageBytes", nullptr,
       [] {
         // Ten masks of 8000² samples, each under the one-image bound: eight fit the page
         // whole, the ninth fits the rest halved, the tenth what is left after that quartered.
         const StencilSides drawn =
             stencil_sides(testing::record_fixture_page("img", "page_images.pdf"));
         static_assert(std::uint64_t{8000} * 8000 <= kMaxImageBytes);
         static_assert(std::uint64_t{8000} * 8000 * 9 > kMaxPageImageBytes);
         const std::vector<std::uint32_t> sides{8000, 8000, 8000, 8000, 8000,
                                                8000, 8000, 8000, 4000, 2000};
         EXPECT_EQ(drawn.sides, sides);
         EXPECT_LE(drawn.bytes, kMaxPageImageBytes);
       }},
      {"kMaxPageShadingTableBytes",
       "ShadingTable.PastThePageBudgetTablesComputeWhatTheyWouldStore",
       {}},
      {"kMaxMeshTriangles", nullptr,
       [] {
         // The same Coons patch 1562 and 1563 times, 128 triangles each: the first mesh keeps
         // all it makes, the second stops at the bound.
         const RecordedPage page = testing::record_fixture_page("img", "mesh_patches.pdf");
         static_assert(1562 * 128 < kMaxMeshTriangles && 1563 * 128 > kMaxMeshTriangles);
         EXPECT_EQ(mesh_triangles(page), (std::vector<std::size_t>{1562 * 128, kMaxMeshTriangles}));
       }},
      {"kMaxMeshIndexCells, kMaxMeshIndexEntries",
       "MeshIndex.LargeAndOverlappingTrianglesCoarsenTheGrid",
       {}},
      {"kMaxPatternCells, kMaxPatternCellsPerTile",
       "TilingPatternLimits.PerPatternAndPerTileOverNesting",
       {}},
      {"kPatternOutlineEdgesPerCell",
       "TilingPatternLimits.CellItemsCannotOverspendTheTileBudget",
       {}},
      {"kMaxPatternWorkGroupDepth", nullptr,
       [] {
         // Levels within the walk count every item they hold; below it a group counts one.
         const std::uint64_t cap = 1'000'000;
         EXPECT_EQ(item_work(group_chain(kMaxPatternWorkGroupDepth), cap),
                   2 * kMaxPatternWorkGroupDepth);
         EXPECT_EQ(item_work(group_chain(kMaxPatternWorkGroupDepth + 40), cap),
                   2 * kMaxPatternWorkGroupDepth + 1);
       }},
      {"kMaxPatternNesting", nullptr,
       [] {
         EXPECT_FALSE(tiling_refused_at(kMaxPatternNesting - 1));
         EXPECT_TRUE(tiling_refused_at(kMaxPatternNesting));
       }},
      {"kMaxGlyphProcedureDepth, kMaxGlyphProcedureRuns, kMaxGlyphProcedureBytesPerPage",
       "TextRecording.HostileType3GlyphsAreBounded",
       {}},
      {"kMaxGlyphInstances", "CacheFixture.InstanceTableEmptiesAtItsLimit", {}},
      {"kMaxGlyphOutlines", "CacheFixture.OutlineTableEmptiesAtItsLimit", {}},
      {"kMaxSoftMaskNesting", "RecordSoftMask.NestingStopsAtDepthEight", {}},
      {"kMaxSoftMaskRecordings", "RecordSoftMask.PageRecordsAtMostItsBudgetOfMasks", {}},
      {"kMaxSoftMaskOperations",
       "RecordSoftMask.PageStopsStartingMasksOnceTheirContentRanItsBudget",
       {}},
      {"kMaxKnockoutPairTests", nullptr,
       [] {
         // n stacked boxes cost n (n − 1) / 2 comparisons; past the budget the test gives up.
         EXPECT_TRUE(knockout_children_disjoint(overprint_column(2000)));
         EXPECT_FALSE(knockout_children_disjoint(overprint_column(2900)));
       }},
      {"kMaxOpenGroups", "GroupBuffers.NestingPastTheLimitPaintsIntoTheEnclosingGroup", {}},
      {"kMaxSoftMaskRenderDepth", "SoftMaskRender.MasksInsideMasksAreBoundedInDepth", {}},
      {"kMaxSpareGroupPlanes", nullptr,
       [] {
         PlanePool pool;
         for (std::size_t i = 0; i < kMaxSpareGroupPlanes + 3; ++i) {
           pool.give(std::vector<float>(4, 0.0f));
         }
         EXPECT_EQ(pool.size(), kMaxSpareGroupPlanes);
       }},
      {"kMaxCachedClipMasks", "ClipMask.CacheSharesMasksAndEmptiesAtItsLimit", {}},
      {"kMaxCachedSoftMasks", "SoftMaskRender.CacheSharesMasksAndEmptiesAtItsLimit", {}},
      {"kMaxCurveChords", nullptr,
       [] {
         const Point modest[] = {{0, 0}, {10, 20}, {20, 0}};
         const Point huge[] = {{0, 0}, {1e9, 1e9}, {2e9, 0}};
         EXPECT_LT(curve_chord_count(modest, 2, 0.01, kMaxCurveChords), kMaxCurveChords);
         EXPECT_EQ(curve_chord_count(huge, 2, 0.01, kMaxCurveChords), kMaxCurveChords);
       }},
      {"kMaxDashesPerStroke", "ShapeCoverage.HostileGeometryStaysBounded", {}},
      {"kMaxSimilarSpotPairs", "SpotNames.SimilarPairsAreCapped", {}},
      {"kMaxStencilChain", nullptr,
       [] {
         // A knockout item erases the warning planes only when its paint is known: a chain
         // of stencils past the limit is left out.
         EXPECT_EQ(warning_items_of(stencil_chain(kMaxStencilChain - 1)), 1u);
         EXPECT_EQ(warning_items_of(stencil_chain(kMaxStencilChain)), 0u);
       }},
  };
  for (const LimitRow& row : rows) {
    SCOPED_TRACE(row.limit);
    if (row.tripped_by != nullptr) {
      EXPECT_TRUE(test_exists(row.tripped_by)) << row.tripped_by;
    } else {
      row.trip();
    }
  }
}

}  // namespace
}  // namespace tunsel
