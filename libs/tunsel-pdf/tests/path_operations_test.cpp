// Outline paths as path operations: quadratic curves raised to cubics from the right current
// point, also after a close.
#include "tunsel-pdf/content/path_operations.h"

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

}  // namespace
}  // namespace tunsel::pdf
