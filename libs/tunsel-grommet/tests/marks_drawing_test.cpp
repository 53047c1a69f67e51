// The number writers, the marks comment and the layout of the prefix and mark streams.
#include "tunsel-grommet/marks_drawing.h"

#include <cmath>

#include <gtest/gtest.h>

namespace tunsel::grommet {
namespace {

TEST(MarksDrawing, IntegerAndMatrixNumbers) {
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
  // Edges are written in plan order and once each, however they were listed, and 33.33333 is cut
  // to three decimals.
  request.edges = {Edge::Bottom, Edge::Top, Edge::Bottom};
  request.spacing_mm = 33.33333;
  request.pages = PageSelection::MirrorEven;
  request.frame = FrameMode::OrderCentered;
  EXPECT_EQ(write_marks_comment(0, request, MarkColor::Gray),
            "%DNVY-GrommetMarks v1 base=0 edges=top,bottom spacing=33.333 start=0 end=0 "
            "inset=12.5 scale=1 turns=0 pages=mirrorEven frame=orderCentered mark=6 color=gray");
  // An empty edge list is written as a word, so the field never lacks a value.
  request.edges.clear();
  EXPECT_NE(write_marks_comment(1, request, MarkColor::Rgb).find(" edges=none "),
            std::string::npos);
}

TEST(MarksDrawing, CircleAndColours) {
  std::string circle;
  // Four Bezier quarters start at the rightmost point, 10 + 3 = 13. Their control points lie about
  // 0.5523 * 3 = 1.657 from the axes, and B fills and strokes the closed path.
  write_circle(circle, 10, 20, 3);
  EXPECT_EQ(circle,
            "13 20 m\n"
            "13 21.657 11.657 23 10 23 c\n"
            "8.343 23 7 21.657 7 20 c\n"
            "7 18.343 8.343 17 10 17 c\n"
            "11.657 17 13 18.343 13 20 c\n"
            "h B\n");
  std::string none;
  // Line style and colours are written even without marks; lower-case rg sets the fill and
  // upper-case RG the stroke.
  write_marks_content(none, {}, 6, MarkColor::Rgb);
  EXPECT_EQ(none, "[] 0 d 10 M 1 J 1 j 0.3 w\n1 1 0 rg 0 0 0 RG\n");
  EXPECT_EQ(color_operators(MarkColor::Gray), "0.85 g 0 G");
  EXPECT_EQ(color_operators(MarkColor::Cmyk), "0 0 1 0 k 0 0 0 1 K");
}

TEST(MarksDrawing, PrefixAndMarkStreams) {
  EXPECT_EQ(write_prefix_stream(0), "\nq\n");
  // The prefix saves one state more than the number passed, so 2 here pairs with the 3 restores
  // given to the mark stream below.
  EXPECT_EQ(write_prefix_stream(2), "\nq\nq\nq\n");
  const PointMm marks[] = {{10, 20}};
  const std::string comment = "%DNVY-GrommetMarks v1 base=7";
  const std::string plain =
      write_mark_stream(comment, {}, 1, {1, 0, 0, -1, 0, 100}, marks, 6, MarkColor::Cmyk);
  std::string drawing;
  write_marks_content(drawing, marks, 6, MarkColor::Cmyk);
  // The comment needs its own line, because a PDF comment runs to the line end and would swallow
  // the Q. The last Q closes only the q opened for the marks.
  EXPECT_EQ(plain, "\n" + comment + "\nQ\nq 1 0 0 -1 0 100 cm\n" + drawing + "Q\n");
  const std::string closing[] = {"ET", "EMC"};
  // Closing operators come before the restores, so the open text object and marked content end
  // inside the states they were opened in.
  const std::string open =
      write_mark_stream(comment, closing, 3, {1, 0, 0, -1, 0, 100}, marks, 6, MarkColor::Cmyk);
  EXPECT_EQ(open, "\n" + comment + "\nET\nEMC\nQ\nQ\nQ\nq 1 0 0 -1 0 100 cm\n" + drawing + "Q\n");
}

}  // namespace
}  // namespace tunsel::grommet
