#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/pdf/limits.h"
#include "support/fixture_pages.h"
#include "support/pdf_bytes.h"
#include "tunsel/record.h"
#include "tunsel/source_document.h"

namespace tunsel {
namespace {

RecordedPage record(const std::string& name, std::size_t index, std::uint8_t annots = 1) {
  RecordOptions options;
  options.annotation_mode = annots;
  return testing::record_fixture_page("record", name, index, options);
}

std::vector<std::string> colorant_names(const RecordedPage& page) {
  std::vector<std::string> out;
  for (const Colorant& c : page.colorants.colorants()) out.push_back(c.name);
  return out;
}

std::vector<InkPair> pairs_of(const DisplayItem& item) {
  const InkVector* inks = item.paint.inks();
  if (inks == nullptr) return {};
  return {inks->pairs().begin(), inks->pairs().end()};
}

std::size_t count_all(const std::vector<DisplayItem>& items) {
  std::size_t n = 0;
  for (const DisplayItem& item : items) {
    ++n;
    if (const GroupPaint* g = item.paint.group()) n += count_all(g->items);
  }
  return n;
}

TEST(RecordPage, PageIndexOutOfRange) {
  auto opened = testing::open_fixture_document("record", "inks.pdf");
  ASSERT_TRUE(opened);
  const SourceDocument& doc = *opened;
  auto page = record_page(doc, 4, {});
  ASSERT_FALSE(page);
  EXPECT_EQ(page.error().message(), "page 5 does not exist; the file has 4 pages");
}

// A page no size can be measured from fails alone: the file opens and the other pages record.
TEST(RecordPage, APageWithABoxPastTheCoordinateLimitFailsAlone) {
  auto opened = open_document(testing::pdf_bytes(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 4294967496] >>"}));
  ASSERT_TRUE(opened) << opened.error().message();
  EXPECT_TRUE(record_page(*opened, 0, {}));
  auto second = record_page(*opened, 1, {});
  ASSERT_FALSE(second);
  const auto* unusable = std::get_if<CoreError::PageUnusable>(&second.error().value);
  ASSERT_NE(unusable, nullptr);
  EXPECT_EQ(unusable->page_index, 1u);
  EXPECT_EQ(second.error().message(),
            "the page's MediaBox has a number past 2147483647 points, so no page size can be "
            "measured");
}

TEST(RecordPage, AFileWithoutPagesIsNoDocument) {
  const std::string objects =
      "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
      "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n";
  const std::string text = "%PDF-1.7\n" + objects + "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
  auto opened =
      open_document(std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end()));
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().message(), "cannot load the PDF file: Invalid");
}

TEST(RecordPage, AnnotationModes) {
  struct Case {
    std::uint8_t mode;
    std::size_t items;
  };
  // Printing (F 4), not printing (F 0), hidden and printing (F 6), printing with reversed
  // Rect corners, a state appearance (F 4), and an appearance without area (F 4).
  for (const Case c : {Case{0, 0}, Case{1, 3}, Case{2, 4}}) {
    RecordedPage page = record("annotations.pdf", 0, c.mode);
    EXPECT_EQ(page.display_list.items.size(), c.items) << "mode " << int(c.mode);
  }
}

TEST(RecordPage, AppearanceFitsItsRect) {
  RecordedPage page = record("annotations.pdf", 0, 1);
  ASSERT_EQ(page.display_list.items.size(), 3u);
  // BBox [0 0 10 10] onto Rect [100 100 120 130]: A = [2 0 0 3 100 100], then y down.
  const auto& first = std::get<FillShape>(page.display_list.items[0].shape);
  EXPECT_EQ(first.transform, (Affine{2, 0, 0, -3, 100, 692}));
  EXPECT_EQ(page.display_list.items[0].bbox, (Rect{100, 662, 120, 692}));
  // Rect [420 120 400 100] lands where [400 100 420 120] would.
  EXPECT_EQ(page.display_list.items[1].bbox, (Rect{400, 672, 420, 692}));
  // BBox [5 5 15 15] onto Rect [100 300 120 320]: A = [2 0 0 2 90 290].
  const auto& state = std::get<FillShape>(page.display_list.items[2].shape);
  EXPECT_EQ(state.transform, (Affine{2, 0, 0, -2, 90, 502}));
}

TEST(RecordPage, AnnotationMarkersFollowTheMode) {
  // Groups marked with Flags 4 and Flags 0, and one with marker Version 2 (ordinary group).
  for (auto [mode, items] : {std::pair{0, 1u}, std::pair{1, 2u}, std::pair{2, 3u}}) {
    RecordedPage page = record("annotation_markers.pdf", 0, static_cast<std::uint8_t>(mode));
    EXPECT_EQ(page.display_list.items.size(), items) << "mode " << mode;
  }
}

TEST(RecordPage, ProcessAndSpotFillsBuildTheColorantTable) {
  RecordedPage page = record("inks.pdf", 0);
  EXPECT_EQ(colorant_names(page), (std::vector<std::string>{"Cyan", "Magenta", "Yellow", "Black",
                                                            "SpotOrange", "SpotGreen"}));
  ASSERT_EQ(page.display_list.items.size(), 3u);
  const auto cmyk = pairs_of(page.display_list.items[0]);
  ASSERT_EQ(cmyk.size(), 4u);
  EXPECT_FLOAT_EQ(cmyk[3].amount, 0.4f);
  EXPECT_EQ(page.display_list.items[0].color_family, ColorFamily::Cmyk);
  const auto spot = pairs_of(page.display_list.items[1]);
  ASSERT_EQ(spot.size(), 1u);
  EXPECT_EQ(spot[0].colorant, 4);
  EXPECT_FLOAT_EQ(spot[0].amount, 0.8f);
  EXPECT_EQ(page.display_list.items[1].color_family, ColorFamily::Spot);
  // DeviceN (Cyan, SpotGreen, None) at (0.2, 0.9, 0.7): None writes nothing.
  const auto devicen = pairs_of(page.display_list.items[2]);
  ASSERT_EQ(devicen.size(), 2u);
  EXPECT_EQ(devicen[0].colorant, 0);
  EXPECT_FLOAT_EQ(devicen[0].amount, 0.2f);
  EXPECT_EQ(devicen[1].colorant, 5);
  EXPECT_FLOAT_EQ(devicen[1].amount, 0.9f);
  // CMYK equivalent of the new spot: its tint transform at 1.0.
  EXPECT_EQ(page.colorants[4].cmyk, (std::array<float, 4>{0, 0.5f, 1, 0}));
  for (const DisplayItem& item : page.display_list.items) {
    EXPECT_EQ(item.knockout, 1);
    EXPECT_EQ(item.clip, std::optional<std::uint32_t>(0));
  }
}

TEST(RecordPage, OverprintModeRule) {
  // op true and OPM 1: 0 0 0 1 keeps only Black, and the item overprints.
  RecordedPage opm1 = record("inks.pdf", 1);
  ASSERT_EQ(opm1.display_list.items.size(), 1u);
  const auto black = pairs_of(opm1.display_list.items[0]);
  ASSERT_EQ(black.size(), 1u);
  EXPECT_EQ(black[0].colorant, 3);
  EXPECT_FLOAT_EQ(black[0].amount, 1.0f);
  EXPECT_EQ(opm1.display_list.items[0].knockout, 0);
  // OPM 0: all four pairs stay, zeros included.
  RecordedPage opm0 = record("inks.pdf", 2);
  ASSERT_EQ(opm0.display_list.items.size(), 1u);
  EXPECT_EQ(pairs_of(opm0.display_list.items[0]).size(), 4u);
  EXPECT_EQ(opm0.display_list.items[0].knockout, 0);
}

TEST(RecordPage, OverprintModeRuleBySpace) {
  RecordedPage page = record("inks.pdf", 3);
  ASSERT_EQ(page.display_list.items.size(), 4u);
  // ICCBased with four components: like DeviceCMYK, only Cyan stays.
  const auto icc = pairs_of(page.display_list.items[0]);
  ASSERT_EQ(icc.size(), 1u);
  EXPECT_EQ(icc[0].colorant, 0);
  EXPECT_EQ(page.display_list.items[0].color_family, ColorFamily::Cmyk);
  // DeviceRGB keeps its four pairs, a Separation its zero tint.
  EXPECT_EQ(pairs_of(page.display_list.items[1]).size(), 4u);
  EXPECT_EQ(page.display_list.items[1].color_family, ColorFamily::Rgb);
  EXPECT_EQ(pairs_of(page.display_list.items[2]).size(), 1u);
  // Indexed over DeviceN: the base's family.
  EXPECT_EQ(page.display_list.items[3].color_family, ColorFamily::Spot);
  EXPECT_TRUE(page.warnings.contains(RecordWarning::NaiveRgbConversion));
}

TEST(RecordPage, SelfDrawingFormStopsFiftyDeepWithoutWarning) {
  RecordedPage page = record("form_self.pdf", 0);
  EXPECT_EQ(page.display_list.items.size(), 50u);
  EXPECT_TRUE(page.warnings.empty());
}

TEST(RecordPage, FormFanOutStopsAtTheBudget) {
  // Forty levels, two copies each: the budget of form invocations ends the work.
  RecordedPage page = record("form_fanout.pdf", 0);
  EXPECT_EQ(page.display_list.items.size(), platform::pdf::limits::kMaxFormInvocations);
  // Forty levels are no nesting past the depth limit: it is the count that is spent.
  EXPECT_TRUE(page.warnings.contains(RecordWarning::ContentLimit));
  EXPECT_FALSE(page.warnings.contains(RecordWarning::NestingTooDeep));
}

TEST(RecordPage, PageKnockoutGroup) {
  // K true around two overlapping overprinting fills of different inks: one group item.
  RecordedPage knockout = record("page_group.pdf", 0);
  ASSERT_EQ(knockout.display_list.items.size(), 1u);
  const GroupPaint* group = knockout.display_list.items[0].paint.group();
  ASSERT_NE(group, nullptr);
  EXPECT_TRUE(group->knockout);
  EXPECT_TRUE(group->isolated);
  EXPECT_EQ(group->items.size(), 2u);
  EXPECT_EQ(count_all(knockout.display_list.items), 3u);
  // I true without K: no page group.
  RecordedPage isolated = record("page_group.pdf", 1);
  EXPECT_EQ(isolated.display_list.items.size(), 2u);
}

TEST(RecordPage, EmptyPageKeepsThePageClip) {
  RecordedPage page = record("annotations.pdf", 0, 0);
  EXPECT_TRUE(page.display_list.items.empty());
  ASSERT_EQ(page.display_list.clips.size(), 1u);
  EXPECT_EQ(page.display_list.clips[0].bbox, (Rect{0, 0, 612, 792}));
}

}  // namespace
}  // namespace tunsel
