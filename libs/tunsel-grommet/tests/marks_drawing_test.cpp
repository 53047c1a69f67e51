// The number writers, the marks comment and the layout of the prefix and mark streams.
#include "tunsel-grommet/marks_drawing.h"

#include <cmath>

#include <gtest/gtest.h>

namespace tunsel::grommet {
namespace {

std::string real(double value, std::uint8_t decimals) {
  std::string out;
  write_real(out, value, decimals);
  return out;
}

TEST(MarksDrawing, WriteRealTable) {
  struct Case {
    double value;
    std::uint8_t decimals;
    std::string_view text;
  } cases[] = {
      {6, 3, "6"},
      {12.5, 3, "12.5"},
      {1.0625, 3, "1.063"},
      {2.0001, 3, "2"},
      {-1.5, 3, "-1.5"},
      {0.1 + 0.2, 3, "0.3"},
      {1e20, 3, "100000000000000000000"},
      {72 / 25.4, 9, "2.834645669"},
      {12.3456789, 9, "12.3456789"},
      {12.3456789, 6, "12.345679"},
      {std::nan(""), 3, "0"},
      {-INFINITY, 9, "0"},
      {-0.0004, 3, "0"},
      {-0.0000000001, 9, "0"},
      {1e-9, 9, "0.000000001"},
      {1e-9, 12, "0.000000001"},
      {33.33333, 3, "33.333"},
      {100.0004, 3, "100"},
      {0.05, 3, "0.05"},
      {-2.5e15, 3, "-2500000000000000"},
      {123456789.123, 9, "123456789.123"},
  };
  for (const Case& c : cases) EXPECT_EQ(real(c.value, c.decimals), c.text) << c.value;
  std::string integer;
  write_integer(integer, 0);
  integer += ' ';
  write_integer(integer, 18446744073709551615u);
  EXPECT_EQ(integer, "0 18446744073709551615");
  std::string matrix;
  write_matrix_numbers(matrix, {72 / 25.4, 0, 0, -72 / 25.4, 0, 841.89});
  EXPECT_EQ(matrix, "2.834645669 0 0 -2.834645669 0 841.89");
}

TEST(MarksDrawing, CommentRecordsTheRequest) {
  GrommetRequest request;
  request.edges = {Edge::Left, Edge::Top};
  request.spacing_mm = 100;
  request.inset_mm = 12.5;
  EXPECT_EQ(write_marks_comment(4821, request, MarkColor::Cmyk),
            "%DNVY-GrommetMarks v1 base=4821 edges=top,left spacing=100 start=0 end=0 inset=12.5 "
            "scale=1 turns=0 pages=all frame=file mark=6 color=cmyk");
  request.edges = {Edge::Bottom, Edge::Top, Edge::Bottom};
  request.spacing_mm = 33.33333;
  request.pages = PageSelection::MirrorEven;
  request.frame = FrameMode::OrderCentered;
  EXPECT_EQ(write_marks_comment(0, request, MarkColor::Gray),
            "%DNVY-GrommetMarks v1 base=0 edges=top,bottom spacing=33.333 start=0 end=0 "
            "inset=12.5 scale=1 turns=0 pages=mirrorEven frame=orderCentered mark=6 color=gray");
  request.edges.clear();
  EXPECT_NE(write_marks_comment(1, request, MarkColor::Rgb).find(" edges=none "),
            std::string::npos);
}

TEST(MarksDrawing, CircleAndColours) {
  std::string circle;
  write_circle(circle, 10, 20, 3);
  EXPECT_EQ(circle,
            "13 20 m\n"
            "13 21.657 11.657 23 10 23 c\n"
            "8.343 23 7 21.657 7 20 c\n"
            "7 18.343 8.343 17 10 17 c\n"
            "11.657 17 13 18.343 13 20 c\n"
            "h B\n");
  std::string none;
  write_marks_content(none, {}, 6, MarkColor::Rgb);
  EXPECT_EQ(none, "[] 0 d 10 M 1 J 1 j 0.3 w\n1 1 0 rg 0 0 0 RG\n");
  EXPECT_EQ(color_operators(MarkColor::Gray), "0.85 g 0 G");
  EXPECT_EQ(color_operators(MarkColor::Cmyk), "0 0 1 0 k 0 0 0 1 K");
}

TEST(MarksDrawing, PrefixAndMarkStreams) {
  EXPECT_EQ(write_prefix_stream(0), "\nq\n");
  EXPECT_EQ(write_prefix_stream(2), "\nq\nq\nq\n");
  const PointMm marks[] = {{10, 20}};
  const std::string comment = "%DNVY-GrommetMarks v1 base=7";
  const std::string plain =
      write_mark_stream(comment, {}, 1, {1, 0, 0, -1, 0, 100}, marks, 6, MarkColor::Cmyk);
  std::string drawing;
  write_marks_content(drawing, marks, 6, MarkColor::Cmyk);
  EXPECT_EQ(plain, "\n" + comment + "\nQ\nq 1 0 0 -1 0 100 cm\n" + drawing + "Q\n");
  const std::string closing[] = {"ET", "EMC"};
  const std::string open =
      write_mark_stream(comment, closing, 3, {1, 0, 0, -1, 0, 100}, marks, 6, MarkColor::Cmyk);
  EXPECT_EQ(open, "\n" + comment + "\nET\nEMC\nQ\nQ\nQ\nq 1 0 0 -1 0 100 cm\n" + drawing + "Q\n");
}

}  // namespace
}  // namespace tunsel::grommet
