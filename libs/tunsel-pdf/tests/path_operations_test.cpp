// Outline paths as path operations: quadratic curves raised to cubics from the right current
// point, also after a close.
#include "tunsel-pdf/content/path_operations.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "tunsel-pdf/content/content_encoder.h"

namespace tunsel::pdf {
namespace {

std::string encoded(const Path& path) {
  const auto operations = path_to_operations(path);
  return encode_content_operations(operations).value_or("not encoded");
}

TEST(PathOperations, ElementsBecomeOperations) {
  Path path;
  path.move_to({0, 0});
  path.quad_to({3, 3}, {6, 0});
  path.close();
  // After the close the current point is the subpath start (0, 0) again.
  path.quad_to({0, 3}, {3, 3});
  path.line_to({1.5, 2});
  path.cubic_to({1, 2}, {3, 4}, {5, 6});
  EXPECT_EQ(encoded(path), "0 0 m\n2 2 4 2 6 0 c\nh\n0 2 1 3 3 3 c\n1.5 2 l\n1 2 3 4 5 6 c");
  EXPECT_EQ(encoded(Path{}), "");
}

// Rounded and relative to an origin, an outline keeps its shape within half the last place;
// a curve that draws a straight line within that becomes the line, one that turns back or
// leaves the chord stays a curve.
TEST(PathOperations, RoundsToThePlacesFromTheOrigin) {
  struct Case {
    const char* name;
    Path path;
    int places;
    Point origin;
    PlaceForm form;
    const char* text;
  };
  const auto path_of = [](auto&& build) {
    Path path;
    build(path);
    return path;
  };
  const Case cases[] = {
      {"rounded from the origin",
       path_of([](Path& p) {
         p.move_to({85.052734, 702.768});
         p.line_to({83.31325, 700.6706});
         p.close();
       }),
       2,
       {85.05, 702.77},
       PlaceForm::Decimals,
       "0 0 m\n-1.74 -2.1 l\nh"},
      {"straight curve",
       path_of([](Path& p) {
         p.move_to({0, 0});
         p.cubic_to({1, 1.004}, {2, 1.996}, {3, 3});
       }),
       2,
       {0, 0},
       PlaceForm::Decimals,
       "0 0 m\n3 3 l"},
      {"curve off its chord",
       path_of([](Path& p) {
         p.move_to({0, 0});
         p.cubic_to({1, 1.01}, {2, 2}, {3, 3});
       }),
       2,
       {0, 0},
       PlaceForm::Decimals,
       "0 0 m\n1 1.01 2 2 3 3 c"},
      {"curve turning back along its chord",
       path_of([](Path& p) {
         p.move_to({0, 0});
         p.cubic_to({4, 0}, {-1, 0}, {3, 0});
       }),
       2,
       {0, 0},
       PlaceForm::Decimals,
       "0 0 m\n4 0 -1 0 3 0 c"},
      {"quadratic raised first",
       path_of([](Path& p) {
         p.move_to({0, 0});
         p.quad_to({3, 3}, {6, 0});
       }),
       0,
       {1, 1},
       PlaceForm::Decimals,
       "-1 -1 m\n1 1 3 1 5 -1 c"},
      {"whole units of the last place",
       path_of([](Path& p) {
         p.move_to({85.052734, 702.768});
         p.line_to({83.31325, 700.6706});
         p.line_to({85.0512, 702.7749});
       }),
       2,
       {85.05, 702.77},
       PlaceForm::Units,
       "0 0 m\n-174 -210 l\n0 0 l"},
  };
  for (const Case& c : cases) {
    ContentOperationList list;
    append_path_operations(list, c.path, c.places, c.origin, c.form);
    const std::string text = encode_content_operations(list).value_or("not encoded");
    EXPECT_EQ(text, c.text) << c.name;
  }
  EXPECT_EQ(rounded_point({-0.001, 2.345}, 2).x, 0.0);
  EXPECT_FALSE(std::signbit(rounded_point({-0.001, 2.345}, 2).x));
}

}  // namespace
}  // namespace tunsel::pdf
