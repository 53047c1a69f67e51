// The page object checks on hand-built display lists: box merging, image resolution, colour
// tallies, hairline widths under transforms, small rich-black text and glyphs across the trim.
#include <gtest/gtest.h>

#include "support/preflight_pages.h"
#include "support/raster_pages.h"
#include "tunsel/preflight/page_objects.h"

namespace tunsel::preflight {
namespace {

using testing::ink_pairs;

// Builds single pages by hand, runs check_page_objects over them and compares the findings it
// adds; only the box-merging test works without a page. A test composes items with fill, glyph,
// stroke and image, wraps them with page_of and hands the page to check, which returns the
// findings in the order they were added, so tests read them by index. Nothing is parsed or
// rendered: shape, bounding box and colour family are separate values, and a test that changes one
// must keep the others in step.
const Profile& offset() { return *find_print_profile("offset"); }

DisplayItem fill(const Rect& r, InkVector inks, ColorFamily family = ColorFamily::Cmyk) {
  DisplayItem item = testing::fill_rect_item(r, std::move(inks));
  item.color_family = family;
  return item;
}

// A glyph of `size` pt whose box is `r`.
DisplayItem glyph(const Rect& r, double size, InkVector inks,
                  ColorFamily family = ColorFamily::Cmyk) {
  DisplayItem item;
  auto ref = std::make_shared<GlyphRef>();
  ref->outline = testing::rect_path({0, 0, 600, 700});
  FillShape shape;
  shape.path = ref->outline;
  // The outline is in thousandths of the glyph size: at size 20 the scale is 0.02 and the 600 ×
  // 700 outline becomes 12 × 14 pt. It is not fitted to `r`, which gives only the origin here and
  // the bounding box below, so a test can vary size and box separately.
  shape.transform = {size / 1000, 0, 0, size / 1000, r.x0, r.y0};
  shape.glyph = ref;
  item.shape = shape;
  item.paint = ItemPaint(std::move(inks));
  item.bbox = r;
  item.color_family = family;
  return item;
}

DisplayItem stroke(Point a, Point b, double width, const Affine& m, InkVector inks) {
  auto path = std::make_shared<Path>();
  path->move_to(a);
  path->line_to(b);
  StrokeShape shape;
  shape.path = path;
  shape.transform = m;
  shape.stroke.width = width;
  DisplayItem item;
  item.shape = shape;
  item.paint = ItemPaint(std::move(inks));
  // The end points are given before the transform and the box is in page space, hence the mapping
  // first. The 1 pt margin gives a level or upright line a box with area; it does not grow with
  // `width`.
  const Point pa = m.apply(a), pb = m.apply(b);
  item.bbox = {std::min(pa.x, pb.x) - 1, std::min(pa.y, pb.y) - 1, std::max(pa.x, pb.x) + 1,
               std::max(pa.y, pb.y) + 1};
  return item;
}

// An image of w × h samples placed over `r`.
DisplayItem image(const Rect& r, std::uint32_t w, std::uint32_t h,
                  ColorFamily family = ColorFamily::Cmyk) {
  auto paint = std::make_shared<ImagePaint>();
  paint->width = w;
  paint->height = h;
  paint->source = ObjectRef{12, 0};
  DisplayItem item;
  item.paint = ItemPaint(std::shared_ptr<const ImagePaint>(paint));
  // The matrix maps one sample to page units: 2000 samples over 390 pt give 0.195 pt each, and 72
  // / 0.195 is about 369 ppi.
  item.shape = ImageRectShape{Affine{(r.x1 - r.x0) / w, 0, 0, (r.y1 - r.y0) / h, r.x0, r.y0}, w, h};
  item.bbox = r;
  item.color_family = family;
  return item;
}

using Page = testing::PreflightPage;

Page page_of(std::vector<DisplayItem> items, double w = 1000, double h = 1000) {
  return testing::preflight_page(w, h, std::move(items));
}

std::vector<PreflightFinding> check(const Page& p, const Profile& profile = offset()) {
  std::vector<PreflightFinding> out;
  check_page_objects(p.page, p.boxes, profile, 1, out);
  return out;
}

TEST(MergeNearbyBoxes, MergesTouchingAndCapsTheList) {
  BoxGroup g;
  merge_nearby_boxes(g, {0, 0, 10, 10});
  merge_nearby_boxes(g, {11.5, 0, 20, 10});  // within 2 pt: merged
  ASSERT_EQ(g.boxes.size(), 1u);
  EXPECT_EQ(g.boxes[0], (Rect{0, 0, 20, 10}));
  merge_nearby_boxes(g, {5, 5, 5, 5});  // an empty box whose centre lies inside
  EXPECT_EQ(g.boxes.size(), 1u);

  BoxGroup far;
  // The boxes lie 90 pt apart, so distance alone merges none. The twentieth starts at 1900 and
  // fills the list; the five after it stretch it to 24 * 100 + 10 = 2410. The count still goes up
  // for each, and the group's own box covers all 25.
  for (int i = 0; i < 25; ++i) merge_nearby_boxes(far, {i * 100.0, 0, i * 100.0 + 10, 10});
  EXPECT_EQ(far.count, 25u);
  ASSERT_EQ(far.boxes.size(), kMaxGroupBoxes);
  EXPECT_EQ(far.boxes.back(), (Rect{1900, 0, 2410, 10}));  // the last box took the other six
  EXPECT_EQ(*far.bbox, (Rect{0, 0, 2410, 10}));
}

TEST(PageObjects, ColorTalliesAndTheirMessages) {
  const InkVector cyan = ink_pairs({{0, 1}});
  auto f = check(page_of({image({10, 10, 400, 400}, 2000, 2000, ColorFamily::Rgb),
                          glyph({10, 500, 30, 520}, 20, cyan, ColorFamily::Rgb),
                          glyph({31, 500, 51, 520}, 20, cyan, ColorFamily::Rgb),
                          glyph({52, 500, 72, 520}, 20, cyan, ColorFamily::Rgb),
                          fill({500, 500, 600, 600}, ink_pairs({{3, 0.5f}}), ColorFamily::Gray)}));
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0].code, CheckId::RgbColor);
  EXPECT_EQ(f[0].message,
            "4 objects (1 image, 3 glyphs) are in RGB. The RIP converts them to CMYK, and the "
            "colors can change.");
  EXPECT_EQ(*finding_value(f[0], "objects"), FindingValue::count(4));
  // The glyph boxes are 1 pt apart, within the 2 pt merging distance, and become one; the image is
  // 100 pt away.
  EXPECT_EQ(f[0].boxes.size(), 2u);  // the image and the run of glyphs
  EXPECT_EQ(f[1].message, "1 object is in gray. They print with black ink only.");
  EXPECT_EQ(f[1].severity, Severity::Info);
  EXPECT_TRUE(f[1].boxes.empty());
  EXPECT_EQ(f[1].bbox, (PageBox{500, 500, 100, 100}));
}

TEST(PageObjects, ImageResolution) {
  const struct {
    double width_in;
    std::optional<Severity> severity;
    const char* ppi;
    double value;
  } cases[] = {{2, std::nullopt, "", 0},
               {10, Severity::Error, "100", 100},
               {5, Severity::Warning, "200", 200},
               // 249.9996 ppi: the text and the value share one rounding.
               {1000 / 249.9996, Severity::Warning, "250", 250},
               {1000 / 249.5, Severity::Warning, "249", 249.5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width_in);
    // 1000 samples over 10 in are 100 ppi, over 5 in 200 and over 2 in 500. The last is above the
    // 300 ppi asked for and gives no finding; the step from Error to Warning lies between 100 and
    // 200.
    const double w = c.width_in * 72;
    auto f = check(page_of({image({0, 0, w, w}, 1000, 1000)}));
    if (!c.severity) {
      EXPECT_TRUE(f.empty());
      continue;
    }
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].severity, *c.severity);
    // The text drops the fraction of the value already rounded: 249.5 reads 249, but 249.9996 is
    // first rounded to 250. Dropping it from the raw number would print 249 beside a value of 250.
    EXPECT_EQ(f[0].message, std::string("An image has ") + c.ppi +
                                " ppi on the page (1000 x 1000 pixels). The offset profile asks "
                                "for 300 ppi.");
    EXPECT_EQ(*finding_value(f[0], "object"), FindingValue::text("12 0 R"));
    EXPECT_EQ(*finding_value(f[0], "ppi"), FindingValue::number(c.value));
  }
  // Scaled differently in x and y: judged by the lower resolution.
  auto f = check(page_of({image({0, 0, 144, 720}, 1000, 1000)}));
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(*finding_value(f[0], "ppi"), FindingValue::number(100));
  EXPECT_EQ(*finding_value(f[0], "ppi_x"), FindingValue::number(500));
}

TEST(PageObjects, HairlinesByDrawnWidth) {
  const InkVector black = ink_pairs({{3, 1}});
  const Affine squeezed{1, 0, 0, 0.2, 0, 0};
  auto f =
      check(page_of({stroke({100, 100}, {300, 100}, 1, squeezed, black),  // 0.2 pt
                     stroke({500, 100}, {500, 900}, 1, squeezed, black),  // 1 pt
                     stroke({100, 500}, {300, 500}, 0, Affine{}, black),  // 0 pt
                     stroke({100, 700}, {300, 700}, 0.1, Affine{}, InkVector(EveryColorant{1})),
                     stroke({100, 800}, {300, 800}, 2, Affine{}, black)}));
  ASSERT_EQ(f.size(), 1u);
  // Two of the five count: the squeezed level line and the zero-width one. The line in every
  // colorant is only 0.1 pt wide and is passed over.
  EXPECT_EQ(f[0].message,
            "2 lines are thinner than 0.25 pt (the thinnest is 0 pt). They can disappear in "
            "print.");
  EXPECT_EQ(*finding_value(f[0], "thinnest_pt"), FindingValue::number(0));

  // A curve whose tangent turns through the direction of greatest stretch.
  auto arc = std::make_shared<Path>();
  // The tangent is upright at both ends, where the drawn width is 1 pt, and level halfway along,
  // where it is 0.2 pt. Looking at the ends alone would miss the hairline.
  arc->move_to({0, 0});
  arc->cubic_to({0, 100}, {100, 100}, {100, 0});
  DisplayItem curve = stroke({0, 0}, {1, 0}, 1, squeezed, black);
  std::get<StrokeShape>(curve.shape).path = arc;
  curve.bbox = {0, 0, 100, 20};
  f = check(page_of({curve}));
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(*finding_value(f[0], "thinnest_pt"), FindingValue::number(0.2));
}

TEST(PageObjects, SmallTextInks) {
  const struct {
    double size;
    InkVector inks;
    std::optional<Severity> severity;
  } cases[] = {
      {9, ink_pairs({{0, 0.6f}, {1, 0.5f}, {2, 0.5f}, {3, 1}}), Severity::Warning},
      {9, ink_pairs({{0, 0.5f}, {1, 0.5f}}), Severity::Info},
      {9, ink_pairs({{3, 1}}), std::nullopt},
      {9, ink_pairs({{3, 1}, {0, 0.04f}}), std::nullopt},
      {14, ink_pairs({{0, 0.6f}, {1, 0.5f}, {2, 0.5f}, {3, 1}}), std::nullopt},
  };
  for (const auto& c : cases) {
    // The box is the same for each size, so the warning at 9 pt and the pass at 14 pt with equal
    // inks can only come from the glyph's transform.
    auto f = check(page_of({glyph({100, 100, 106, 107}, c.size, c.inks)}));
    if (!c.severity) {
      EXPECT_TRUE(f.empty());
      continue;
    }
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].code, CheckId::RichBlackText);
    EXPECT_EQ(f[0].severity, *c.severity);
    const bool rich = *c.severity == Severity::Warning;
    EXPECT_EQ(*finding_value(f[0], "rich_black"), FindingValue::flag(rich));
    EXPECT_EQ(f[0].message, std::string("1 glyph of text below 12 pt is in ") +
                                (rich ? "rich black (black and other process inks)"
                                      : "more than one process ink") +
                                ". If the plates are not in register, the text is blurred.");
  }
  // The large-format profile does not check small text.
  auto f = check(page_of({glyph({100, 100, 106, 107}, 9, cases[0].inks)}),
                 *find_print_profile("large-format"));
  EXPECT_TRUE(f.empty());
}

TEST(PageObjects, GlyphsAcrossTheTrim) {
  const InkVector black = ink_pairs({{3, 1}});
  // The glyph sticks out by 0.2 pt, then by 0.3 pt, so the tolerance at the edge lies between the
  // two.
  for (const auto& [beyond, outside] : {std::pair{0.2, false}, std::pair{0.3, true}}) {
    Page p = page_of({glyph({480, 100, 500 + beyond, 120}, 20, black)});
    p.boxes.trim = Box{100, 50, 400, 800};  // right edge at 500
    auto f = check(p);
    EXPECT_EQ(f.size(), outside ? 1u : 0u) << beyond;
    if (!outside || f.empty()) continue;
    EXPECT_EQ(f[0].message,
              "1 glyph of text crosses the trim edge or lies in the bleed. It will be cut.");
    EXPECT_EQ(*finding_value(f[0], "trim_box"), FindingValue::flag(true));
  }
}

TEST(PageObjects, SpotsWhiteOverprintAndPatterns) {
  Page p = page_of({});
  ColorantTable& table = p.page.colorants;
  table.find_or_add_colorant("CutContour", {0, 1, 0, 0});
  DisplayItem cut = fill({10, 10, 20, 20}, ink_pairs({{4, 1}}), ColorFamily::Spot);
  // Two kinds of white with overprint on: this one names an ink at 0, the next names none. Both
  // count in the finding, only the second in paint_nothing.
  DisplayItem white = fill({100, 100, 120, 120}, ink_pairs({{0, 0}}));
  white.knockout = false;
  DisplayItem nothing = fill({200, 100, 220, 120}, InkVector{});
  nothing.knockout = false;
  // A tiling pattern: its cell's objects count with the patterned object's box.
  auto tiling = std::make_shared<TilingPaint>();
  // The cell's object is 1 × 1 pt at the origin, but the finding must give 300, 300, 100, 50: a
  // place in the cell does not tell where the pattern lies on the page.
  tiling->cell.items.push_back(fill({0, 0, 1, 1}, ink_pairs({{3, 0.5f}}), ColorFamily::Gray));
  DisplayItem patterned;
  patterned.paint = ItemPaint(std::shared_ptr<const TilingPaint>(tiling));
  patterned.bbox = {300, 300, 400, 350};
  p.page.display_list.items = {cut, white, nothing, patterned};
  auto f = check(p);
  ASSERT_EQ(f.size(), 3u);
  EXPECT_EQ(f[0].code, CheckId::GrayColor);
  EXPECT_EQ(f[0].bbox, (PageBox{300, 300, 100, 50}));
  EXPECT_EQ(f[1].message, "The page uses 1 spot color: CutContour.");
  EXPECT_EQ(*finding_value(f[1], "technical"), FindingValue::text_list({"CutContour"}));
  EXPECT_EQ(f[2].message,
            "2 white objects that paint no ink have overprint on. They disappear in print.");
  EXPECT_EQ(*finding_value(f[2], "paint_nothing"), FindingValue::count(1));
}

}  // namespace
}  // namespace tunsel::preflight
