/*
 * Checks command-line parsing, path comparison and unit formatting against tables of inputs, each
 * with the exact text or outcome expected. The tests call free functions and share no state, so
 * their order does not matter. Error texts are compared whole, so rewording one in the parser
 * means changing it here as well.
 */
#include "tunsel-app/launch_arguments.h"

#include <gtest/gtest.h>

#include "tunsel-app/paths_equal.h"
#include "tunsel-app/unit_format.h"

namespace tunsel::app {
namespace {

TEST(LaunchArguments, TheCommandLineCases) {
  const struct {
    std::vector<std::string> words;
    std::string error;  // empty: parses
  } cases[] = {
      {{"--frobnicate"}, "unknown option --frobnicate"},
      {{"--zoom=3"}, "unknown option --zoom=3"},
      {{"--Zoom", "3"}, "unknown option --Zoom"},
      {{"a.pdf", "--zoom"}, "--zoom needs a value"},
      {{"--settings"}, "--settings needs a value"},
      {{"--zoom", "-1"}, "--zoom needs a number of steps"},
      {{"--zoom", "x"}, "--zoom needs a number of steps"},
      {{"--zoom", "18446744073709551616"}, "--zoom needs a number of steps"},
      {{"--zoom", "+"}, "--zoom needs a number of steps"},
      {{"--page", "1.5"}, "--page needs a number"},
      {{"--scale", "inf"}, "--scale needs a number"},
      {{"--scale", "NaN"}, "--scale needs a number"},
      {{"--scale", "-2"}, "--scale needs a number"},
      {{"--zoom", "+2", "--scale", "1.5e0"}, ""},
      {{"--zoom", "18446744073709551615"}, ""},
      {{"-1", "x", "--", "--zoom"}, ""},
  };
  for (const auto& c : cases) {
    auto parsed = parse_launch_arguments(c.words);
    if (c.error.empty()) {
      // The streamed part runs only when the check fails, so error() is not read from a result
      // that holds a value.
      EXPECT_TRUE(parsed) << c.words[0] << ": " << parsed.error();
    } else {
      ASSERT_FALSE(parsed) << c.words[0];
      EXPECT_EQ(parsed.error(), c.error);
    }
  }
  // A word with one dash, such as "-1", is a file. After "--" everything is a file, so the second
  // "--zoom" neither changes the 2 steps nor asks for a value.
  auto parsed = parse_launch_arguments(
      std::vector<std::string>{"--zoom", "+2", "-1", "x", "--", "--zoom", "--settings", "a"});
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->zoom_steps, 2u);
  EXPECT_FALSE(parsed->settings);
  EXPECT_EQ(parsed->files,
            (std::vector<std::filesystem::path>{"-1", "x", "--zoom", "--settings", "a"}));
}

TEST(PathsEqual, ComparesComponents) {
  EXPECT_TRUE(paths_equal("/a/b.pdf", "/a/./b.pdf"));
  EXPECT_TRUE(paths_equal("/a//b.pdf", "/a/b.pdf"));
  EXPECT_FALSE(paths_equal("/a/B.pdf", "/a/b.pdf"));
  EXPECT_FALSE(paths_equal("a/b.pdf", "/a/b.pdf"));
  // ".." is not resolved: the components /, a, .., b.pdf are compared as they stand with /, b.pdf.
  EXPECT_FALSE(paths_equal("/a/../b.pdf", "/b.pdf"));
}

TEST(UnitFormat, LengthsAndSizesInEachUnit) {
  const struct {
    LengthUnit unit;
    double points;
    const char* text;
  } cases[] = {
      {LengthUnit::Millimetres, 255.1181, "90"}, {LengthUnit::Centimetres, 255.1181, "9"},
      {LengthUnit::Inches, 255.1181, "3.54"},    {LengthUnit::Points, 255.1181, "255.1"},
      {LengthUnit::Millimetres, 8.5, "3"},       {LengthUnit::Millimetres, -0.01, "0"},
      {LengthUnit::Points, 0.25, "0.2"},  // an exact tie goes to the even digit
  };
  // 255.1181 points / 72 × 25.4 is 90.00 mm, shown without trailing zeros. -0.01 points rounds to
  // zero and must lose its minus sign.
  for (const auto& c : cases) {
    EXPECT_EQ(format_length_in_unit(c.unit, c.points), c.text) << c.points;
  }
  EXPECT_EQ(format_size_in_unit(LengthUnit::Millimetres, 255.1181, 141.7323), "90 × 50 mm");
}

}  // namespace
}  // namespace tunsel::app
