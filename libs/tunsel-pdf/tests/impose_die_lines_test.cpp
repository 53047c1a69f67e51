/*
 * Checks how stroked paths are found in PDF and EPS content, offered as cut-line candidates,
 * measured, taken out of a page and mapped onto a sheet. What joins these steps is the path id,
 * such as "p1-o2": page 1, painted by operation 2, counted from zero. A path inside a form also
 * carries the form's name and the operation that drew it, as in "p1-fFm0@3-o4". Collecting yields
 * the ids, and removal and sheet mapping take them back, so both sides must count operations
 * alike. Most tests feed small content strings through the page helpers.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "impose/sticker/eps_length.h"
#include "impose/sticker/save_stack.h"
#include "support/edit_fixtures.h"
#include "tunsel-pdf/content/content_encoder.h"
#include "tunsel-pdf/content/content_tokenizer.h"
#include "tunsel-pdf/edit/page_tree.h"
#include "tunsel-pdf/impose/sticker/cut_line_candidates.h"
#include "tunsel-pdf/impose/sticker/cut_line_removal.h"
#include "tunsel-pdf/impose/sticker/stroked_length.h"
#include "tunsel-pdf/impose/sticker/stroked_paths.h"

namespace tunsel::pdf::impose {
namespace {

using platform::pdf::Object;
using testing::file_bytes;
using testing::PdfBuilder;

// Interprets the content as page 1 of 200 × 200 points with an identity matrix and no resources,
// so coordinates come back as written and layer names are the bare names in the content.
std::vector<StrokedPath> page_paths(const std::string& content) {
  auto ops = parse_content_operations(content);
  EXPECT_TRUE(ops) << content;
  return interpret_path_operators(*ops, WalkFrame{1, {}, 200, 200}, Affine{}, "p1", {}, {});
}

std::string ids_of(const std::vector<StrokedPath>& paths) {
  std::string out;
  for (const auto& p : paths) out += (out.empty() ? "" : " ") + p.id;
  return out;
}

// Items that have an `id` are joined by it and the others are taken as strings, so candidates,
// layer names and resource names share one helper.
template <typename T>
std::string joined(const std::vector<T>& items) {
  std::string out;
  for (const auto& item : items) {
    if constexpr (requires { item.id; }) {
      out += (out.empty() ? "" : " ") + item.id;
    } else {
      out += (out.empty() ? "" : " ") + item;
    }
  }
  return out;
}

// A one-page PDF whose page draws `content`, with extra page entries and extra objects.
std::vector<std::uint8_t> one_page(const std::string& content, const std::string& entries = "",
                                   const std::vector<std::pair<int, std::string>>& forms = {},
                                   const std::string& xobjects = "") {
  // `xobjects` has to refer to the object numbers given in `forms`, because nothing here links the
  // two. Object 9 is taken by the page content, so forms start at 10.
  const std::string resources =
      xobjects.empty() ? "" : " /Resources << /XObject << " + xobjects + " >> >>";
  // Entries passed in replace the default MediaBox instead of adding to it, so a caller that gives
  // any must give the box too.
  PdfBuilder b = PdfBuilder::with_pages(
      {(entries.empty() ? "/MediaBox [0 0 200 200]" : entries) + " /Contents 9 0 R" + resources});
  b.stream(9, "", content);
  for (const auto& [number, body] : forms) b.stream(number, "/Type /XObject /Subtype /Form", body);
  return file_bytes(b);
}

TEST(StrokedPaths, RecordOnlyStrokesWiderAndTallerThanHalfAPoint) {
  struct Case {
    const char* content;
    const char* ids;
  };
  // The number in an id is that of the painting operator: m, l, S makes S operation 2. A level
  // line has no height and is left out, as is a path ended by `n`. Skipped operators still count,
  // so the S after `v`, `re` and `Tf` is operation 3.
  const Case cases[] = {
      {"10 10 m 100 10 l S", ""},
      {"10 10 m 100 100 l S", "p1-o2"},
      {"0 0 50 50 re f", ""},
      {"0 0 50 50 re S", "p1-o1"},
      {"0 0 50 50 re s 0 0 40 40 re b 0 0 30 30 re B*", "p1-o1 p1-o3 p1-o5"},
      {"0 0 50 50 re n 0 0 m S", ""},
      {"0 0 m 0.4 0.4 l S 0 0 m 0.6 0.6 l S", "p1-o5"},
      {"v 0 0 50 50 re /F1 12 Tf S", "p1-o3"},  // malformed and unknown operators are skipped
  };
  for (const Case& c : cases) EXPECT_EQ(ids_of(page_paths(c.content)), c.ids) << c.content;
}

TEST(StrokedPaths, KeepLineWidthMatrixAndLayersOfTheirState) {
  // `Q` brings back the width 2 that was set before `q`, and a negative width is taken as 0.
  auto width = page_paths("2 w q 5 w Q 0 0 10 10 re S -3 w 0 0 10 10 re S");
  ASSERT_EQ(width.size(), 2u);
  EXPECT_EQ(width[0].line_width, 2);
  EXPECT_EQ(width[1].line_width, 0);

  auto rect = page_paths("0 0 50 50 re S");
  ASSERT_EQ(rect.size(), 1u);
  // A rectangle becomes a move, three lines and a close. The fourth side is the close itself.
  EXPECT_EQ(rect[0].segments.size(), 5u);
  EXPECT_EQ(rect[0].segments[4].kind, PathSegmentKind::Close);
  EXPECT_EQ(rect[0].bounds, (Rect{0, 0, 50, 50}));

  // A later `cm` applies to the point first: (10, 10) is doubled to (20, 20) and then moved by 100
  // to (120, 20). The other order would give (220, 20).
  auto scaled = page_paths("1 0 0 1 100 0 cm 2 0 0 2 0 0 cm 0 0 m 10 10 l S");
  ASSERT_EQ(scaled.size(), 1u);
  EXPECT_EQ(scaled[0].segments[1].p[0], (Point{120, 20}));

  // "v" needs a current point; "c" needs six operands.
  auto curves = page_paths("10 0 20 30 v 0 0 m 1 2 3 4 5 c 30 30 l 10 0 20 30 v S");
  ASSERT_EQ(curves.size(), 1u);
  ASSERT_EQ(curves[0].segments.size(), 3u);
  EXPECT_EQ(curves[0].segments[1].kind, PathSegmentKind::Line);
  // `v` uses the current point as its first control point, here the end of the line before it.
  EXPECT_EQ(curves[0].segments[2].p[0], (Point{30, 30}));

  // `/Span` opens a level without a layer name, so its own EMC must not close "Cut". The two
  // surplus EMCs that follow have nothing to close and are ignored.
  auto layers = page_paths(
      "/OC /A BDC /OC /B BDC 0 0 9 9 re S EMC 0 0 9 9 re S EMC 0 0 9 9 re S "
      "/OC << /Name (Cut) >> BDC /Span << >> BDC 0 0 9 9 re S EMC EMC EMC EMC 0 0 9 9 re S");
  ASSERT_EQ(layers.size(), 5u);
  EXPECT_EQ(joined(layers[0].layer_names), "A B");
  EXPECT_EQ(joined(layers[1].layer_names), "A");
  EXPECT_EQ(joined(layers[2].layer_names), "");
  EXPECT_EQ(joined(layers[3].layer_names), "Cut");
  EXPECT_EQ(joined(layers[4].layer_names), "");
}

// Saves past the bound are counted, not kept: the state stays bounded and matched restores still
// come back to the state before the first save.
TEST(StrokedPaths, DeepSavesAreCountedNotKept) {
  // The save past the bound is refused but remembered, so the first restore pairs with it and
  // gives nothing. Only the second restore returns a kept value. Without the count, restores would
  // run ahead of their saves.
  SaveStack<int> stack;
  for (std::size_t i = 0; i < limits::kMaxDieLineSaveDepth; ++i) ASSERT_TRUE(stack.save(1));
  EXPECT_FALSE(stack.save(2));
  EXPECT_FALSE(stack.restore());
  EXPECT_EQ(stack.restore(), 1);

  std::string deep;
  for (int i = 0; i < 5000; ++i) deep += "q /OC /Cut BDC ";
  // This scale is set below the last kept save. After 5000 restores it must be gone, so the final
  // line ends at (10, 10) and not at (20, 20).
  deep += "2 0 0 2 0 0 cm 0 0 40 40 re S ";
  for (int i = 0; i < 5000; ++i) deep += "EMC Q ";
  deep += "0 0 m 10 10 l S";
  auto paths = page_paths(deep);
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[0].bounds, (Rect{0, 0, 80, 80}));
  // Names stop being kept at the same bound, while their EMCs are still paired, so the last path
  // has no layers.
  EXPECT_EQ(paths[0].layer_names.size(), limits::kMaxDieLineSaveDepth);
  EXPECT_EQ(paths[1].segments[1].p[0], (Point{10, 10}));
  EXPECT_TRUE(paths[1].layer_names.empty());
}

TEST(StrokedPaths, EncodedOperationsParseBackToTheSameOperations) {
  const std::string content =
      "q 1 0 0 1 10.5 -3 cm /OC /Cut BDC 0 0 m 10 0 20 30 40 50 c h S EMC "
      "BT /F1 12 Tf [(a) -20 (b)] TJ ET /Fm0 Do Q";
  auto ops = parse_content_operations(content);
  ASSERT_TRUE(ops);
  auto encoded = encode_content_operations(*ops);
  ASSERT_TRUE(encoded);
  auto again = parse_content_operations(*encoded);
  ASSERT_TRUE(again);
  // Asserted before the loop, which reads both lists by the same index.
  ASSERT_EQ(again->size(), ops->size());
  for (std::size_t i = 0; i < ops->size(); ++i) EXPECT_EQ(again->operation(i), ops->operation(i));
}

TEST(CutLineCandidates, PositionsSizesAndIdsInTheChosenBox) {
  struct Case {
    const char* content;
    const char* entries;
    const char* id;
    double x, y, w, h;
  };
  // Positions are millimetres from the box's top left corner, rounded to three places. In the
  // first case the top edge is at 100 of 200 points, and 100 × 25.4 / 72 = 35.278. With a CropBox
  // the distance is taken from its edges: 317 - 70 = 247 points are 87.136 mm. The turned page
  // swaps width and height, and its added `cm` moves the id from o1 to o2.
  const Case cases[] = {
      {"10 10 m 100 100 l S", "/MediaBox [0 0 200 200]", "p1-o2", 3.528, 35.278, 31.75, 31.75},
      // A box off the origin is not baked into the content: the ids stay the file's.
      {"20 20 m 100 100 l S", "/MediaBox [10 10 210 210]", "p1-o2", 3.528, 38.806, 28.222, 28.222},
      {"10 20 100 50 re S", "/MediaBox [0 0 300 400] /CropBox [10 20 210 317]", "p1-o1", 0, 87.136,
       35.278, 17.639},
      // A turned page is baked upright by a leading "cm".
      {"0 0 100 50 re S", "/MediaBox [0 0 100 50] /Rotate 90", "p1-o2", 0, 0, 17.639, 35.278},
  };
  for (const Case& c : cases) {
    auto found = collect_pdf_cut_paths(one_page(c.content, c.entries));
    ASSERT_TRUE(found) << found.error();
    ASSERT_EQ(found->size(), 1u) << c.entries;
    const CutLineCandidate& cand = (*found)[0];
    EXPECT_EQ(cand.id, c.id) << c.entries;
    EXPECT_EQ(cand.confidence, "possible");
    EXPECT_DOUBLE_EQ(cand.x_mm, c.x) << c.entries;
    EXPECT_DOUBLE_EQ(cand.y_mm, c.y) << c.entries;
    EXPECT_DOUBLE_EQ(cand.width_mm, c.w) << c.entries;
    EXPECT_DOUBLE_EQ(cand.height_mm, c.h) << c.entries;
    // The content sets no width, so the PDF default of 1 point applies, 0.353 mm.
    EXPECT_DOUBLE_EQ(*cand.stroke_width_mm, 0.353);
  }
  auto rect = collect_pdf_cut_paths(one_page("0 0 100 50 re S", "/MediaBox [0 0 100 50]"));
  ASSERT_TRUE(rect);
  // y is turned to point down, so the path starts at the page's lower left corner, 50 points or
  // 17.639 mm from the top.
  EXPECT_EQ((*rect)[0].path_data, "M 0 17.639 L 35.278 17.639 L 35.278 0 L 0 0 Z");
}

TEST(CutLineCandidates, NamedLayersAndFormsComeFirstAndEachPageKeepsTwoHundredFifty) {
  auto layered =
      collect_pdf_cut_paths(one_page("0 0 9 9 re S /OC /CutContour BDC 0 0 20 20 re S EMC"));
  ASSERT_TRUE(layered);
  ASSERT_EQ(layered->size(), 2u);
  // The path in the named layer is drawn second but listed first. Its id still tells its place in
  // the content: re, S, BDC, re, S.
  EXPECT_EQ((*layered)[0].id, "p1-o4");
  EXPECT_EQ((*layered)[0].confidence, "high");
  EXPECT_EQ(joined((*layered)[0].layer_names), "CutContour");
  EXPECT_FALSE((*layered)[1].suggested);

  std::string many;
  // Ten of the 300 paths are in a cut layer. They head the list, and the other 240 places go to
  // plain paths in drawing order, starting again at "p1-o1".
  for (int i = 0; i < 300; ++i) {
    const bool cut = i >= 100 && i < 110;
    many += cut ? "/OC /Cut BDC 0 0 9 9 re S EMC\n" : "0 0 9 9 re S\n";
  }
  auto crowded = collect_pdf_cut_paths(one_page(many));
  ASSERT_TRUE(crowded);
  ASSERT_EQ(crowded->size(), 250u);
  for (int i = 0; i < 10; ++i) EXPECT_TRUE((*crowded)[i].suggested) << i;
  EXPECT_FALSE((*crowded)[10].suggested);
  EXPECT_EQ((*crowded)[10].id, "p1-o1");

  // Mixed case, capitals and names with more letters or a suffix are accepted.
  for (const char* name : {"DieLine", "Trimmed", "KISS", "sticker_1"}) {
    EXPECT_TRUE(classify_cut_line_name(name)) << name;
  }
  EXPECT_FALSE(classify_cut_line_name("\xC3\x87UT"));  // Ç is not an ASCII capital
}

TEST(CutLineCandidates, FormsHaveIdsPerDrawingAndNoLayersOfTheirDrawer) {
  auto found = collect_pdf_cut_paths(
      one_page("q Q q Q q /DieLine Do Q /OC /Kiss BDC /Plain Do EMC q /DieLine Do Q", "",
               {{10, "0 0 30 30 re S"}, {11, "0 0 30 30 re S"}}, "/DieLine 10 0 R /Plain 11 0 R"));
  ASSERT_TRUE(found) << found.error();
  // The number after "@" is the operation that draws the form, which keeps the two drawings of
  // DieLine apart. Both are suggested by the form's name and so come before Plain, although Plain
  // is drawn between them.
  EXPECT_EQ(joined(*found), "p1-fDieLine@5-o1 p1-fDieLine@11-o1 p1-fPlain@8-o1");
  EXPECT_TRUE((*found)[1].suggested);
  EXPECT_FALSE((*found)[2].suggested);
  // The Kiss layer is open around the drawing of Plain, but it is not handed down to the paths
  // inside the form.
  EXPECT_EQ(joined((*found)[2].layer_names), "");
  EXPECT_EQ(joined((*found)[0].form_names), "DieLine");
}

TEST(CutLineCandidates, SelfDrawingFormsStopAndNestedDrawingsHaveABudget) {
  PdfBuilder self = PdfBuilder::with_pages(
      {"/MediaBox [0 0 200 200] /Contents 9 0 R /Resources << /XObject << /X 10 0 R >> >>"});
  self.stream(9, "", "/X Do");
  self.stream(10, "/Resources << /XObject << /X 10 0 R >> >>", "0 0 30 30 re S /X Do");
  auto once = collect_pdf_cut_paths(file_bytes(self));
  ASSERT_TRUE(once) << once.error();
  // The form's path is recorded once, and its drawing of itself ends there without an error.
  EXPECT_EQ(joined(*once), "p1-fX@0-o1");

  // Sixteen levels, each drawing the next ten times: 10^16 walks without a bound.
  PdfBuilder deep = PdfBuilder::with_pages(
      {"/MediaBox [0 0 200 200] /Contents 9 0 R /Resources << /XObject << /F 10 0 R >> >>"});
  deep.stream(9, "", "/F Do");
  // Objects 10 to 25 are the sixteen levels. Each names the next object as its own /F, and object
  // 26 ends the chain with a plain path.
  for (int level = 0; level < 16; ++level) {
    const int number = 10 + level;
    std::string body = "0 0 30 30 re S";
    for (int i = 0; i < 10; ++i) body += " /F Do";
    deep.stream(number, "/Resources << /XObject << /F " + std::to_string(number + 1) + " 0 R >> >>",
                body);
  }
  deep.stream(26, "", "0 0 30 30 re S");
  // Here the walk is given up with an error, unlike the self-drawing form, where the paths found
  // so far are returned.
  auto refused = collect_pdf_cut_paths_checked(file_bytes(deep));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "nesting-too-deep");
  EXPECT_EQ(refused.error().message, "PDF page 1: die-line walk exceeds its budget");
}

TEST(CutLineCandidates, PageErrorsEndTheCall) {
  PdfBuilder b = PdfBuilder::with_pages(
      {"/MediaBox [0 0 200 200] /Contents 9 0 R", "/MediaBox [0 0 200 200] /Contents 10 0 R"});
  b.stream(9, "", "0 0 9 9 re S");
  // The string is not closed, so page 2 cannot be parsed. The whole call fails even though page 1
  // has a usable path.
  b.stream(10, "", "0 0 m (open");
  auto found = collect_pdf_cut_paths(file_bytes(b));
  ASSERT_FALSE(found);
  EXPECT_TRUE(found.error().starts_with("Failed to decode PDF page 2: ")) << found.error();
  auto junk = collect_pdf_cut_paths_checked(std::vector<std::uint8_t>{0x89, 'P', 'N', 'G'});
  ASSERT_FALSE(junk);
  EXPECT_EQ(junk.error().code, "unreadable-pdf");
}

TEST(StrokedLength, PdfSumsRecordedPathsOfEveryPage) {
  // Both pages share one content stream. Each counts its 2 × (100 + 50) = 300 points, so the total
  // is 600. The capitals in the type name do not matter.
  PdfBuilder two = PdfBuilder::with_pages(
      {"/MediaBox [0 0 200 200] /Contents 9 0 R", "/MediaBox [0 0 200 200] /Contents 9 0 R"});
  two.stream(9, "", "0 0 100 50 re S");
  auto length = read_cut_line_source(file_bytes(two), "Application/PDF");
  ASSERT_TRUE(length) << length.error();
  EXPECT_DOUBLE_EQ(*length, 600 * kMmPerPoint);

  auto diagonal = read_cut_line_source(one_page("10 10 m 100 100 l S"), "pdf");
  ASSERT_TRUE(diagonal);
  EXPECT_NEAR(*diagonal, 90 * std::sqrt(2.0) * kMmPerPoint, 1e-9);

  // A level line is not recorded as a path, so a file that holds nothing else has no length to
  // report and gives an error instead of 0.
  auto flat = read_cut_line_source(one_page("10 10 m 100 10 l S"), "pdf");
  ASSERT_FALSE(flat);
  EXPECT_EQ(flat.error(), "No stroked vector paths were found in the PDF");
  // The type passed in decides, not the content: these bytes are a PDF and are still refused as
  // "svg".
  auto svg = read_cut_line_source(one_page("0 0 9 9 re S"), "svg");
  ASSERT_FALSE(svg);
  EXPECT_EQ(svg.error(), "Only PDF and EPS files are supported");

  // A quarter circle of radius 100 measures within a hair of its arc.
  EXPECT_NEAR(bezier_length({100, 0}, {100, 55.22847498}, {55.22847498, 100}, {0, 100}), M_PI * 50,
              0.05);
}

TEST(StrokedLength, EpsIsReadAsTokens) {
  // Turns the text into bytes one for one, so the cases can hold control bytes and UTF-8
  // sequences.
  auto eps = [](std::string text) {
    return read_cut_line_source(std::vector<std::uint8_t>(text.begin(), text.end()), "eps");
  };
  struct Case {
    std::string text;
    double mm;  // 0: refused
  };
  const std::string square = "0 0 moveto 72 0 lineto 72 72 lineto 0 72 lineto closepath ";
  // Lengths are in millimetres after the matrix: the square's 4 × 72 = 288 points are 101.6 mm,
  // and 36 points under a scale of 2 count as 72, or 25.4 mm. A comment runs to the end of its
  // line, so the case with "%" loses its moveto and is refused. The header need not come first,
  // but it must be present.
  const Case cases[] = {
      {"%!PS " + square + "stroke", 101.6},
      {"%!PS " + square + "fill", 0},
      {"%!PS [2 0 0 2 0 0] concat 0 0 m 36 0 l S", 25.4},
      {"%!PS 10 20 % comment 30 moveto 72 0 lineto stroke", 0},
      {"%!PS\xC2\xA0"
       "0 0 m\xE3\x80\x80"
       "72 0 l S",
       25.4},  // Unicode spaces split tokens
      {"%!PS 2 2 scale 10 0 translate 0 0 m 36 0 l S", 25.4},
      {"%!PS 0 0 m 36 0 rlineto 0 36 rlineto h S", 12.7 * (2 + std::sqrt(2.0))},
      {"%!PS q 2 2 scale Q 0 0 m 72 0 l s", 25.4},
      {"%!PS 0 0 m 72 0 l b 72 72 l S", 50.8},  // "b" only clears the operands
      {std::string("\xC5\xD0\xD3\xC6 binary header %!PS ") + square + "stroke", 101.6},
      // A control byte or a character other than white space is part of its word: "36…" is
      // no number, so the first lineto has too few operands; an em space splits.
      {"%!PS 0\t0\vmoveto\f72\r0\nlineto stroke", 25.4},
      {"%!PS 0 0 moveto 36\x01 36 lineto 72 0 lineto stroke", 25.4},
      {"%!PS 0 0 moveto 36\xC3\xA9 36 lineto 72 0 lineto stroke", 25.4},
      {"%!PS 0 0 moveto 36\xE2\x80\x99 36 lineto 72 0 lineto stroke", 25.4},
      {"%!PS 0 0 moveto 36\xE2\x80\x83"
       "36 lineto 72 0 lineto stroke",
       25.4 * std::sqrt(2.0)},
      {square + "stroke", 0},
  };
  for (const Case& c : cases) {
    auto length = eps(c.text);
    // An exact comparison works because 0 is written in the table as a marker and is not a
    // measured length.
    if (c.mm == 0) {
      EXPECT_FALSE(length) << c.text;
    } else {
      ASSERT_TRUE(length) << c.text << ": " << length.error();
      EXPECT_NEAR(*length, c.mm, 1e-9) << c.text;
    }
  }
  EXPECT_EQ(eps(square + "stroke").error(),
            "The selected EPS file does not contain a PostScript header");
  EXPECT_EQ(eps("%!PS " + square + "fill").error(),
            "No stroked vector paths were found in the EPS file");
}

// A file of many lines reads as one scan from the start, wherever the reading splits it and
// in whatever pieces its source gives it, words longer than any split included.
TEST(StrokedLength, LongEpsReadsAsOneScan) {
  // The two long words, of 300000 and 2500000 bytes, stand on their own lines between strokes and
  // must add no length. Steps run from 1 to 97 points and start over, so a lost or repeated line
  // changes the sum.
  std::string text = "%!PS\n";
  double points = 0;
  for (int k = 0; k < 40000; ++k) {
    if (k == 20000) text += std::string(300000, 'x') + "\n";
    if (k == 30000) text += std::string(2500000, 'y') + "\n";
    const int step = k % 97 + 1;
    text += "0 0 moveto " + std::to_string(step) + " 0 lineto stroke\n";
    points += step;
  }
  auto length = read_cut_line_source(std::vector<std::uint8_t>(text.begin(), text.end()), "eps");
  ASSERT_TRUE(length) << length.error();
  EXPECT_DOUBLE_EQ(*length, points * kMmPerPoint);
  // One byte at a time, and then a size that is no power of two, so that the pieces end at many
  // different places within the words.
  for (const std::size_t piece : {std::size_t{1}, std::size_t{4093}}) {
    std::size_t at = 0;
    // Stands in for a file read: it copies at most `size` bytes, moves on by what it copied and
    // returns that number, which is 0 once the text is used up.
    auto pieces = read_eps_cut_line_source([&](std::uint8_t* data, std::size_t size) {
      const std::size_t n = std::min({size, piece, text.size() - at});
      std::memcpy(data, text.data() + at, n);
      at += n;
      return n;
    });
    ASSERT_TRUE(pieces) << piece << ": " << pieces.error();
    EXPECT_DOUBLE_EQ(*pieces, points * kMmPerPoint) << piece;
  }
}

// Operands left behind a path operator, cleared by a word or too few for their operator, a
// matrix set part way, and stretches dense with operators, read the same wherever the reading
// splits the file.
TEST(StrokedLength, LongEpsKeepsOperandsAndMatrixAcrossItsReading) {
  std::string text = "%!PS\n";
  double points = 0;
  for (int k = 0; k < 60000; ++k) {
    // The scale is set once and must hold for 20000 lines until the restore, so those lengths
    // count double.
    if (k == 20000) text += "gsave 2 2 scale\n";
    if (k == 40000) text += "grestore\n";
    const double scale = k >= 20000 && k < 40000 ? 2 : 1;
    // The first 3000 of each 10000 lines are unit squares, four points of outline each, with an
    // operator after nearly every pair of numbers.
    if (k % 10000 < 3000) {
      text += "0 0 m 1 0 l 1 1 l 0 1 l h S\n";  // the unit square's edges
      points += 4 * scale;
      continue;
    }
    // Each line draws one stroke from (0, 0) to (3, 4), 5 points long, in a different way. In the
    // first, the 3 survives `closepath` and pairs with the 4. In the second, `foo` clears the 6
    // and the lone 8 is too little for `lineto`. In the third, `rlineto` takes the last two of
    // eight numbers.
    switch (k % 3) {
      case 0: text += "0 0 moveto 3 closepath 4 lineto stroke\n"; break;
      case 1: text += "0 0 moveto 6 foo 8 lineto 3 4 lineto stroke\n"; break;
      default: text += "0 0 moveto 1 2 3 4 5 6 3 4 rlineto 7 stroke\n"; break;
    }
    points += 5 * scale;
  }
  auto length = read_cut_line_source(std::vector<std::uint8_t>(text.begin(), text.end()), "eps");
  ASSERT_TRUE(length) << length.error();
  EXPECT_DOUBLE_EQ(*length, points * kMmPerPoint);
}

TEST(StrokedLength, EpsNumbersHaveOneGrammar) {
  struct Case {
    const char* token;
    std::optional<double> value;
  };
  // The whole token must be a number: an optional sign, digits on at least one side of the point
  // and an exponent with digits. Values too large become infinity and values too small 0, instead
  // of being refused. Hexadecimal, radix and comma forms are not numbers.
  const Case cases[] = {
      {"5", 5},
      {"+5", 5},
      {"-5", -5},
      {".5", 0.5},
      {"5.", 5},
      {"1e3", 1000},
      {"1.5E-2", 0.015},
      {"-.5e+1", -5},
      {"1e400", INFINITY},
      {"1e-400", 0},
      {"inf", INFINITY},
      {"-Infinity", -INFINITY},
      {".", std::nullopt},
      {"e5", std::nullopt},
      {"1e", std::nullopt},
      {"0x1A", std::nullopt},
      {"16#FF", std::nullopt},
      {"1,5", std::nullopt},
      {"", std::nullopt},
      {"++5", std::nullopt},
      {"nan(1)", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(eps_number(c.token), c.value) << c.token;
  // Checked apart from the table because NaN is not equal to itself, so EXPECT_EQ would fail.
  EXPECT_TRUE(std::isnan(*eps_number("NaN")));
}

// The page's content after the removal, and the names of the XObjects it may draw.
struct Stripped {
  std::string content;
  std::vector<std::string> xobjects;
  // Handed back with the result so that a test can look at the objects the removal added.
  platform::pdf::EditDocument doc;
};

// Takes the page as object 3, where the builder puts the first page, decodes its content and
// strips the given ids as page 1. On failure the content and the names stay empty.
Stripped strip(const std::vector<std::uint8_t>& bytes, std::vector<std::string> ids) {
  auto doc = platform::pdf::EditDocument::open_bytes(
      std::make_shared<const std::vector<std::uint8_t>>(bytes));
  EXPECT_TRUE(doc);
  Object page = doc->reference({3, 0});
  auto content = page.get("Contents").decode_stream();
  const std::string text(content->begin(), content->end());
  auto done = strip_cut_lines_from_page(*doc, text, page.get("Resources"), 1, ids);
  EXPECT_TRUE(done) << done.error();
  Stripped out{done ? done->content : "", {}, std::move(*doc)};
  if (done) {
    // Read from the resources the removal returns, not from the page, since they list any form
    // copies it made.
    Object xobjects = done->resources.get("XObject");
    for (std::size_t i = 0; i < xobjects.size(); ++i) out.xobjects.push_back(xobjects.key_at(i));
  }
  return out;
}

TEST(CutLineRemoval, SelectedPathsStopStrokingAndKeepTheirFill) {
  struct Case {
    const char* content;
    const char* id;
    const char* result;
  };
  // Only the painting operator changes: S becomes n, B becomes f and b* becomes f*, which keeps
  // the fill rule. The path itself stays. An id must name the painting operator and the right
  // page, so "p1-o1" for a path painted by operation 2 changes nothing, and neither does "p9-o2".
  const Case cases[] = {
      {"0 0 50 50 re S", "p1-o1", "0 0 50 50 re\nn"},
      {"0 0 50 50 re B", "p1-o1", "0 0 50 50 re\nf"},
      {"0 0 50 50 re b*", "p1-o1", "0 0 50 50 re\nf*"},
      {"0 0 m 9 9 l S", "p1-o2", "0 0 m\n9 9 l\nn"},
      {"0 0 m 9 9 l S", "p1-o1", "0 0 m\n9 9 l\nS"},
      {"0 0 m 9 9 l S", "p9-o2", "0 0 m\n9 9 l\nS"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(strip(one_page(c.content), {c.id}).content, c.result) << c.content << " " << c.id;
  }
}

TEST(CutLineRemoval, RewritesOnlyTheDrawingOfTheSelectedForm) {
  // Drawn by operations 1 and 12: a path under "@12" is no path under "@1".
  const auto bytes = one_page("q /Fm0 Do Q q Q q Q q Q q Q n /Fm0 Do", "", {{10, "0 0 30 30 re S"}},
                              "/Fm0 10 0 R");
  auto second = strip(bytes, {"p1-fFm0@12-o1"});
  // The first drawing keeps the shared form and so its stroke. The second draws a copy, named
  // after the form and the number of the drawing operation. Changing the form itself would alter
  // both drawings.
  EXPECT_EQ(second.content, "q\n/Fm0 Do\nQ\nq\nQ\nq\nQ\nq\nQ\nq\nQ\nn\n/Fm0__dunvey_12 Do");
  EXPECT_EQ(joined(second.xobjects), "Fm0 Fm0__dunvey_12");
  // No drawing matches this id, so no copy is added to the resources.
  auto none = strip(bytes, {"p1-fFm1@1-o1"});
  EXPECT_EQ(joined(none.xobjects), "Fm0");

  // The new form holds the rewritten content, unfiltered.
  Object copy = second.doc.reference({second.doc.next_object_number() - 1, 0});
  ASSERT_TRUE(copy.is_stream());
  EXPECT_TRUE(copy.get("Filter").is_null());
  auto data = copy.decode_stream();
  EXPECT_EQ(std::string(data->begin(), data->end()), "0 0 30 30 re\nn");
}

TEST(CutLinePage, SelectedPathsMappedOntoTheSheet) {
  const auto bytes = one_page("0 0 10 10 re S q /Fm0 Do Q", "/MediaBox [0 0 200 200]",
                              {{10, "1 0 0 1 50 50 cm 0 0 m 4 8 l 10 0 l S"}}, "/Fm0 10 0 R");
  // Scale is applied before offset. The form's own `cm` first moves (4, 8) to (54, 58), and the
  // placement then gives 54 × 2 + 10 = 118 and 58 × 0.5 + 20 = 49.
  CutLinePlacement placement;
  placement.scale_x = 2;
  placement.scale_y = 0.5;
  placement.offset_x = 10;
  placement.offset_y = 20;
  placement.cell_width = 7;
  // The page is passed as a zero-based index, while the id and the `page` of the result count from
  // 1.
  auto paths = read_cut_line_page(bytes, std::vector<std::string>{"p1-fFm0@3-o4"}, 0, placement);
  ASSERT_TRUE(paths) << paths.error();
  ASSERT_EQ(paths->size(), 1u);
  const CutLinePath& path = (*paths)[0];
  EXPECT_EQ(path.id, "p1-fFm0@3-o4");
  EXPECT_EQ(path.page, 1u);
  EXPECT_EQ(path.cell_width, 7);
  EXPECT_EQ(path.segments[1].p[0], (Point{54 * 2 + 10, 58 * 0.5 + 20}));

  // With no ids selected the result is empty and the bytes are not judged: a single "x" is no PDF,
  // yet there is no error.
  EXPECT_TRUE(read_cut_line_page(std::vector<std::uint8_t>{'x'}, {}, 1, placement)->empty());
  auto out_of_range = read_cut_line_page(bytes, std::vector<std::string>{"p5-o1"}, 5, placement);
  ASSERT_FALSE(out_of_range);
  EXPECT_EQ(out_of_range.error(), "Cut-line source page 5 is out of range.");
}

}  // namespace
}  // namespace tunsel::pdf::impose
