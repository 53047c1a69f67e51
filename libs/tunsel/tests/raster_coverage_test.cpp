// Shape coverage masks against an exact-area reference, and the byte rules of coverage.
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "raster/shape_coverage.h"
#include "support/raster_reference.h"

namespace tunsel {
namespace {

using testing::Polygon;

constexpr std::uint32_t kSide = 64;
constexpr double kKappa = 0.5522847498307936;  // cubic control distance of a quarter circle

std::shared_ptr<const Path> polygon_path(const std::vector<Polygon>& polys) {
  auto path = std::make_shared<Path>();
  for (const Polygon& p : polys) {
    path->move_to(p[0]);
    for (std::size_t i = 1; i < p.size(); ++i) path->line_to(p[i]);
    path->close();
  }
  return path;
}

std::shared_ptr<const Path> circle_path(Point c, double r) {
  auto path = std::make_shared<Path>();
  const double k = r * kKappa;
  path->move_to({c.x + r, c.y});
  path->cubic_to({c.x + r, c.y + k}, {c.x + k, c.y + r}, {c.x, c.y + r});
  path->cubic_to({c.x - k, c.y + r}, {c.x - r, c.y + k}, {c.x - r, c.y});
  path->cubic_to({c.x - r, c.y - k}, {c.x - k, c.y - r}, {c.x, c.y - r});
  path->cubic_to({c.x + k, c.y - r}, {c.x + r, c.y - k}, {c.x + r, c.y});
  path->close();
  return path;
}

Polygon circle_polygon(Point c, double r) {
  const double k = r * kKappa;
  Polygon p{{c.x + r, c.y}};
  testing::append_cubic(p, p.back(), {c.x + r, c.y + k}, {c.x + k, c.y + r}, {c.x, c.y + r}, 1000);
  testing::append_cubic(p, p.back(), {c.x - k, c.y + r}, {c.x - r, c.y + k}, {c.x - r, c.y}, 1000);
  testing::append_cubic(p, p.back(), {c.x - r, c.y - k}, {c.x - k, c.y - r}, {c.x, c.y - r}, 1000);
  testing::append_cubic(p, p.back(), {c.x + k, c.y - r}, {c.x + r, c.y - k}, {c.x + r, c.y}, 1000);
  return p;
}

std::shared_ptr<const Path> line_path(Point a, Point b) {
  auto path = std::make_shared<Path>();
  path->move_to(a);
  path->line_to(b);
  return path;
}

std::vector<std::uint8_t> render_shape(const ItemShape& shape, const Affine& device = {},
                                       CoverageSettings settings = {},
                                       PixelRect rect = {0, 0, kSide, kSide}) {
  RasterScratch scratch(kSide);
  std::vector<std::uint8_t> mask(kSide * kSide, 7);  // 7 marks bytes outside the rectangle
  shape_coverage_mask(scratch, shape, device, settings, kSide, rect, mask.data());
  return mask;
}

int max_difference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  int worst = 0;
  for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
  return worst;
}

StrokeShape stroke_of(std::shared_ptr<const Path> path, double width, std::vector<double> dash = {},
                      double offset = 0, LineCap cap = LineCap::Butt) {
  StrokeShape s;
  s.path = std::move(path);
  s.stroke.width = width;
  for (double d : dash) s.stroke.dash.push_back(d);
  s.stroke.dash_offset = offset;
  s.stroke.start_cap = s.stroke.end_cap = cap;
  return s;
}

// Straight edges within one step of their exact area, curved ones within the chord
// tolerance's 1/16 of a pixel (17 steps).
TEST(ShapeCoverage, AgreesWithExactArea) {
  struct Case {
    std::string name;
    ItemShape shape;
    std::vector<Polygon> reference;
    int steps = 1;
  };
  const Polygon rect{{3.3, 5.7}, {41.6, 5.7}, {41.6, 30.25}, {3.3, 30.25}};
  const Point a{4.2, 3.1}, b{58.7, 49.9};
  std::vector<Case> cases;
  cases.push_back(
      {"rectangle", FillShape{polygon_path({rect}), {}, FillRule::NonZero, nullptr}, {rect}});
  cases.push_back({"circle",
                   FillShape{circle_path({31.4, 30.2}, 22.7), {}, FillRule::NonZero, nullptr},
                   {circle_polygon({31.4, 30.2}, 22.7)},
                   17});
  // A circle drawn in a space half the size and scaled up by the item transform.
  cases.push_back(
      {"scaled circle",
       FillShape{circle_path({15.7, 15.1}, 11.35), {2, 0, 0, 2, 0, 0}, FillRule::NonZero, nullptr},
       {circle_polygon({31.4, 30.2}, 22.7)},
       17});
  cases.push_back({"thin diagonal line",
                   stroke_of(line_path(a, b), 1.3),
                   {testing::segment_rectangle(a, b, 1.3)}});
  cases.push_back({"dashed diagonal stroke", stroke_of(line_path(a, b), 2.5, {7, 3.5}, 2.25),
                   testing::dashed_segment(a, b, 2.5, {7, 3.5}, 2.25)});
  cases.push_back({"odd dash array repeats", stroke_of(line_path(a, b), 2, {5}, 0),
                   testing::dashed_segment(a, b, 2, {5, 5}, 0)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto ours = render_shape(c.shape);
    const auto reference = testing::exact_area_mask(c.reference, kSide);
    EXPECT_LE(max_difference(ours, reference), c.steps);
  }
}

TEST(ShapeCoverage, ByteRulesAndFillRules) {
  // Half a pixel gives 128; two same-direction squares overlap to 255 (non-zero) or 0
  // (even-odd).
  {
    const auto mask = render_shape(FillShape{
        polygon_path({{{2, 2}, {2.5, 2}, {2.5, 3}, {2, 3}}}), {}, FillRule::NonZero, nullptr});
    EXPECT_EQ(mask[2 * kSide + 2], 128);
    EXPECT_EQ(mask[2 * kSide + 3], 0);
  }
  const std::vector<Polygon> overlap{{{0, 0}, {20, 0}, {20, 20}, {0, 20}},
                                     {{10, 10}, {30, 10}, {30, 30}, {10, 30}}};
  const auto nonzero =
      render_shape(FillShape{polygon_path(overlap), {}, FillRule::NonZero, nullptr});
  const auto evenodd =
      render_shape(FillShape{polygon_path(overlap), {}, FillRule::EvenOdd, nullptr});
  EXPECT_EQ(nonzero[15 * kSide + 15], 255);
  EXPECT_EQ(evenodd[15 * kSide + 15], 0);
  EXPECT_EQ(evenodd[5 * kSide + 5], 255);
  EXPECT_EQ(evenodd[25 * kSide + 25], 255);
}

TEST(ShapeCoverage, OnlyTheRectangleIsWritten) {
  const Polygon big{{-10, -10}, {100, -10}, {100, 100}, {-10, 100}};
  const auto mask = render_shape(FillShape{polygon_path({big}), {}, FillRule::NonZero, nullptr}, {},
                                 {}, {8, 4, 20, 30});
  for (std::uint32_t y = 0; y < kSide; ++y) {
    for (std::uint32_t x = 0; x < kSide; ++x) {
      const bool inside = x >= 8 && x < 20 && y >= 4 && y < 30;
      ASSERT_EQ(mask[y * kSide + x], inside ? 255 : 7) << x << "," << y;
    }
  }
  const auto empty = render_shape(EmptyShape{}, {}, {}, {8, 4, 20, 30});
  EXPECT_EQ(empty[4 * kSide + 8], 0);
  EXPECT_EQ(empty[0], 7);
}

TEST(CoverageRasterizer, RowsKeptGetTheBytesOfTheWholeMask) {
  // Curves wholly above, below and across the rows kept, and slanted edges through them.
  Path path = *circle_path({30.3, 31.7}, 21.4);
  for (const auto& curve : {std::vector<Point>{{2, 1}, {40, 3}, {60, 9.5}},
                            std::vector<Point>{{5, 60}, {33, 50}, {61, 63.5}}}) {
    path.move_to({curve[0].x, curve[0].y + 0.5});
    path.quad_to(curve[1], curve[2]);
    path.close();
  }
  path.move_to({-20, 0.25});
  path.line_to({70, 41.6});
  path.line_to({13.1, 63.9});
  path.close();
  const CoverageRule rule{FillRule::EvenOdd, false, 1};
  CoverageRasterizer raster(kSide);
  std::vector<std::uint8_t> whole(kSide * kSide, 7);
  raster.begin({0, 0, kSide, kSide});
  raster.add_path(path, {});
  raster.write_mask(whole.data(), kSide, rule);
  const std::pair<std::uint32_t, std::uint32_t> rows[] = {{0, 64},  {10, 11}, {13, 40},
                                                          {63, 64}, {20, 20}, {50, 90}};
  for (const auto& [y0, y1] : rows) {
    SCOPED_TRACE(::testing::PrintToString(std::pair{y0, y1}));
    std::vector<std::uint8_t> kept(kSide * kSide, 7);
    raster.begin({0, 0, kSide, kSide});
    raster.keep_rows(y0, y1);
    raster.add_path(path, {});
    raster.write_mask(kept.data(), kSide, rule);
    for (std::uint32_t y = 0; y < kSide; ++y) {
      for (std::uint32_t x = 0; x < kSide; ++x) {
        const std::size_t i = std::size_t{y} * kSide + x;
        ASSERT_EQ(kept[i], y >= y0 && y < y1 ? whole[i] : 7) << x << "," << y;
      }
    }
  }
  // Nothing of a shape's rows left over for the next shape with every row kept.
  std::vector<std::uint8_t> again(kSide * kSide, 7);
  raster.begin({0, 0, kSide, kSide});
  raster.add_path(path, {});
  raster.write_mask(again.data(), kSide, rule);
  EXPECT_EQ(again, whole);
}

TEST(CoverageRasterizer, AShapeOfManyEdgesGetsTheBytesOfItsRowsDrawnApart) {
  // A star of thin spikes with more edges than a shape keeps: drawn whole it spills into the
  // whole-tile accumulator; drawn four rows at a time every piece keeps its edges.
  Polygon star;
  const int points = 3000;
  for (int i = 0; i < 2 * points; ++i) {
    const double a = std::numbers::pi * i / points;
    const double r = i % 2 == 0 ? 29.7 : 9.3;
    star.push_back({32.2 + r * std::cos(a), 31.9 + r * std::sin(a)});
  }
  const auto path = polygon_path({star});
  const CoverageRule rule{FillRule::NonZero, false, 1};
  CoverageRasterizer raster(kSide);
  std::vector<std::uint8_t> whole(kSide * kSide, 7);
  raster.begin({0, 0, kSide, kSide});
  raster.add_path(*path, {});
  raster.write_mask(whole.data(), kSide, rule);
  EXPECT_TRUE(raster.has_tile_accumulator());

  CoverageRasterizer pieces_raster(kSide);
  std::vector<std::uint8_t> pieces(kSide * kSide, 7);
  for (std::uint32_t y = 0; y < kSide; y += 4) {
    pieces_raster.begin({0, 0, kSide, kSide});
    pieces_raster.keep_rows(y, y + 4);
    pieces_raster.add_path(*path, {});
    pieces_raster.write_mask(pieces.data(), kSide, rule);
  }
  EXPECT_FALSE(pieces_raster.has_tile_accumulator());
  EXPECT_EQ(pieces, whole);

  // A spilled shape begun and never written leaves nothing for the next one.
  std::vector<std::uint8_t> again(kSide * kSide, 7);
  raster.begin({0, 0, kSide, kSide});
  raster.add_path(*path, {});
  raster.begin({0, 0, kSide, kSide});
  raster.add_path(*path, {});
  raster.write_mask(again.data(), kSide, rule);
  EXPECT_EQ(again, whole);
}

TEST(ShapeCoverage, HairlinesAndPenWidths) {
  // Vertical strokes centred on x = 10.5 in device space; the covered width shows in row 5.
  auto row_sum = [](const std::vector<std::uint8_t>& m) {
    int sum = 0;
    for (std::uint32_t x = 0; x < kSide; ++x) sum += m[5 * kSide + x];
    return sum;
  };
  struct Case {
    const char* name;
    double width;
    Affine device;
    int expected_sum;  // 255 per device pixel of width
  };
  const Case cases[] = {
      {"width 0 at scale 2 is one pixel", 0, {2, 0, 0, 2, 0, 0}, 255},
      {"width 0.5 at scale 1 is one pixel", 0.5, {}, 255},
      {"width 1 at scale 1 keeps its width", 1, {}, 255},
      {"width 3 at scale 1", 3, {}, 765},
      {"width 0.25 at scale 2 is one pixel", 0.25, {2, 0, 0, 2, 0, 0}, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double x = 10.5 / c.device.a;
    const auto mask = render_shape(stroke_of(line_path({x, 0}, {x, 40}), c.width), c.device);
    EXPECT_NEAR(row_sum(mask), c.expected_sum, 2);
  }
  // A transform that collapses everything covers nothing.
  const auto collapsed =
      render_shape(stroke_of(line_path({1, 1}, {30, 30}), 2), {0, 0, 0, 0, 10, 10});
  EXPECT_EQ(row_sum(collapsed), 0);
}

TEST(ShapeCoverage, AliasedThresholds) {
  // A rectangle covering 0.3 of the pixels of column 4: plain fills use the threshold as
  // given, glyph fills never less than 128.
  const auto path = polygon_path({{{4.7, 0}, {10, 0}, {10, 10}, {4.7, 10}}});
  auto glyph = std::make_shared<GlyphRef>();
  const CoverageSettings low{true, 10};
  EXPECT_EQ(render_shape(FillShape{path, {}, FillRule::NonZero, nullptr}, {}, low)[4], 255);
  EXPECT_EQ(render_shape(FillShape{path, {}, FillRule::NonZero, glyph}, {}, low)[4], 0);
  EXPECT_EQ(render_shape(FillShape{path, {}, FillRule::NonZero, nullptr}, {}, {true, 200})[4], 0);
  EXPECT_EQ(render_shape(FillShape{path, {}, FillRule::NonZero, nullptr}, {}, {true, 200})[5], 255);
}

TEST(ShapeCoverage, RoundCapsAndJoinsStayInsideThePen) {
  // A round-capped zero-length subpath is a dot of the pen's diameter.
  auto dot = std::make_shared<Path>();
  dot->move_to({20, 20});
  dot->close();
  const auto mask = render_shape(stroke_of(dot, 10, {}, 0, LineCap::Round));
  const auto reference = testing::exact_area_mask({circle_polygon({20, 20}, 5)}, kSide);
  EXPECT_LE(max_difference(mask, reference), 18);  // the chord tolerance and one step
  const auto butt = render_shape(stroke_of(dot, 10));
  EXPECT_EQ(butt[20 * kSide + 20], 0);
}

TEST(ShapeCoverage, HostileGeometryStaysBounded) {
  // Each shape must finish quickly and write only the rectangle.
  auto nan_path = std::make_shared<Path>();
  nan_path->move_to({1, 1});
  nan_path->line_to({NAN, 5});
  nan_path->line_to({30, 30});
  auto huge_curve = std::make_shared<Path>();
  huge_curve->move_to({-1e300, 10});
  huge_curve->cubic_to({1e300, -1e300}, {1e308, 1e308}, {20, 20});
  auto broken = std::make_shared<Path>();  // a curve verb without its points
  broken->move_to({1, 1});
  broken->verbs.push_back(PathVerb::CubicTo);
  std::vector<ItemShape> shapes;
  shapes.push_back(FillShape{nan_path, {}, FillRule::NonZero, nullptr});
  shapes.push_back(FillShape{huge_curve, {}, FillRule::NonZero, nullptr});
  shapes.push_back(FillShape{broken, {}, FillRule::NonZero, nullptr});
  shapes.push_back(FillShape{polygon_path({{{0, 0}, {10, 0}, {10, 10}}}),
                             {INFINITY, 0, 0, 1, 0, 0},
                             FillRule::NonZero,
                             nullptr});
  shapes.push_back(stroke_of(huge_curve, 3));
  shapes.push_back(stroke_of(line_path({1, 1}, {60, 60}), 1e12));
  shapes.push_back(stroke_of(line_path({1, 1}, {60, 60}), 2, {1e-9, 1e-9}, 1e300));
  shapes.push_back(stroke_of(line_path({1, 1}, {60, 60}), 2, {-1, 3}));
  shapes.push_back(stroke_of(line_path({1, 1}, {60, 60}), NAN));
  shapes.push_back(ImageRectShape{{NAN, 0, 0, 1, 0, 0}, 10, 10});
  for (const ItemShape& shape : shapes) {
    const auto mask = render_shape(shape, {}, {}, {2, 2, 40, 40});
    EXPECT_EQ(mask[0], 7);
    EXPECT_EQ(mask[63 * kSide + 63], 7);
  }
  // A dash pattern far finer than the budget allows is drawn solid; a negative entry too.
  const auto solid = render_shape(stroke_of(line_path({1, 1}, {60, 60}), 2));
  EXPECT_EQ(render_shape(stroke_of(line_path({1, 1}, {60, 60}), 2, {1e-9, 1e-9})), solid);
  EXPECT_EQ(render_shape(stroke_of(line_path({1, 1}, {60, 60}), 2, {-1, 3})), solid);
}

// The interpreter keeps up to 64 dash entries, AGG's dasher 32 (16 dash-gap pairs). A longer
// array is drawn as its first 32 entries, its offset taken over their period: the entries past
// them are not drawn, and the offset must not be reduced by a period the drawing lacks.
TEST(ShapeCoverage, DashArraysPastWhatTheDasherKeepsDrawTheirFirstEntries) {
  std::vector<double> first;  // 16 pairs of unequal dashes: the pattern shows where it starts
  for (int i = 1; i <= 16; ++i) {
    first.push_back(i);
    first.push_back(1);
  }
  std::vector<double> forty = first;  // 8 entries more: a period of 152 + 80
  for (int i = 0; i < 8; ++i) forty.push_back(10);
  const auto line = line_path({2, 32}, {62, 32});
  const double offset = 300;  // past both periods: 300 mod 152 = 148, 300 mod 232 = 68
  const auto drawn = render_shape(stroke_of(line, 4, forty, offset));
  EXPECT_EQ(drawn, render_shape(stroke_of(line, 4, first, offset)));
  // Reduced over the forty entries' period it would start elsewhere in the pattern.
  EXPECT_NE(drawn, render_shape(stroke_of(line, 4, first, 68)));
}

TEST(MultiplyCoverage, ProductTable) {
  struct Case {
    std::uint8_t m, o, expected;
  };
  const Case cases[] = {{255, 255, 255}, {128, 128, 64}, {77, 0, 0}, {255, 91, 91}, {0, 255, 0}};
  for (const Case& c : cases) {
    std::vector<std::uint8_t> mask(16, c.m), other(16, c.o);
    multiply_coverage(mask.data(), other.data(), nullptr, 4, {0, 0, 4, 4});
    EXPECT_EQ(mask[5], c.expected) << int(c.m) << " × " << int(c.o);
  }
  // Every pair agrees with the integer division.
  for (unsigned m = 0; m < 256; ++m) {
    std::vector<std::uint8_t> mask(256, static_cast<std::uint8_t>(m)), other(256);
    for (unsigned o = 0; o < 256; ++o) other[o] = static_cast<std::uint8_t>(o);
    multiply_coverage(mask.data(), other.data(), nullptr, 16, {0, 0, 16, 16});
    for (unsigned o = 0; o < 256; ++o) ASSERT_EQ(mask[o], (m * o + 127) / 255);
  }
}

}  // namespace
}  // namespace tunsel
