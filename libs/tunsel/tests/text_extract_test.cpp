#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fixture_pages.h"
#include "tunsel/text.h"

namespace tunsel {
namespace {

ExtractedText extract(std::size_t index, std::uint8_t mode = 1) {
  auto document = testing::open_fixture_document("extract", "lines.pdf");
  EXPECT_TRUE(document);
  auto text = extract_page_text(*document, index, mode);
  EXPECT_TRUE(text);
  return text ? *text : ExtractedText{};
}

std::vector<std::string> texts(const ExtractedText& text) {
  std::vector<std::string> out;
  for (const TextLine& line : text.lines) out.push_back(line.text);
  return out;
}

using Lines = std::vector<std::string>;

TEST(PageText, RenderModes) {
  // Fill and stroke once, invisible text included, clip-only text left out.
  const ExtractedText text = extract(0);
  EXPECT_EQ(texts(text), (Lines{"Fill", "Twice", "Hidden"}));
  EXPECT_EQ(text.glyph_count, 15u);
  EXPECT_EQ(text.glyphs_without_unicode, 0u);
  // Positions in page space: 20 pt from the left, the baseline 50 pt from the top.
  EXPECT_NEAR(text.lines[0].x, 20, 1e-9);
  EXPECT_NEAR(text.lines[0].y, 50, 1e-9);
  EXPECT_NEAR(text.lines[0].size, 20, 1e-9);
  EXPECT_NEAR(text.lines[0].angle, 0, 1e-9);
}

// Each thread keeps the glyph storage of its last page for the next: none of its glyphs may
// reach the next page.
TEST(PageText, AnEarlierPageLeavesNothingBehind) {
  const ExtractedText first = extract(0);
  const ExtractedText other = extract(1);
  const ExtractedText again = extract(0);
  EXPECT_NE(texts(first), texts(other));
  EXPECT_EQ(texts(again), texts(first));
  EXPECT_EQ(again.glyph_count, first.glyph_count);
}

TEST(PageText, WordGapsAndLetterSpacing) {
  EXPECT_EQ(texts(extract(1)), (Lines{"A B", "CD", "Spaced", "Under"}));
}

TEST(PageText, RepeatedLinesNearbyAreListedOnce) {
  EXPECT_EQ(texts(extract(2)), (Lines{"Bold words", "Two words", "Two words"}));
}

TEST(PageText, TextDownThePageAndGlyphsWithoutUnicode) {
  const ExtractedText text = extract(3);
  ASSERT_EQ(texts(text), (Lines{"Down"}));
  EXPECT_NEAR(text.lines[0].angle, 90, 1e-9);
  EXPECT_NEAR(text.lines[0].x, 200, 1e-9);
  EXPECT_NEAR(text.lines[0].y, 50, 1e-9);
  EXPECT_EQ(text.glyphs_without_unicode, 3u);
  EXPECT_EQ(text.glyph_count, 7u);
}

TEST(PageText, AnnotationModes) {
  struct Case {
    std::uint8_t mode;
    Lines lines;
  };
  for (const Case& c : {Case{0, {}}, Case{1, {"Printed"}}, Case{2, {"Printed", "Screen"}}}) {
    EXPECT_EQ(texts(extract(4, c.mode)), c.lines) << "mode " << int(c.mode);
  }
  // The Rect given by its upper corner first is normalised and the BBox starting at
  // (10, 10) lands on it: the text at (12, 14) of the form starts 2 pt into the Rect.
  const ExtractedText text = extract(4, 1);
  ASSERT_EQ(text.lines.size(), 1u);
  EXPECT_NEAR(text.lines[0].x, 202, 1e-9);
  EXPECT_NEAR(text.lines[0].y, 400 - 104, 1e-9);
  EXPECT_NEAR(text.lines[0].size, 10, 1e-9);
}

TEST(PageText, PageMissing) {
  auto document = testing::open_fixture_document("extract", "lines.pdf");
  ASSERT_TRUE(document);
  auto text = extract_page_text(*document, 5, 1);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().message(), "page 6 does not exist; the file has 5 pages");
}

TextGlyph glyph(std::string text, double x, double y = 100, double size = 10, double advance = 5) {
  TextGlyph g;
  g.text = std::move(text);
  g.origin = {x, y};
  g.direction = {1, 0};
  g.size = size;
  g.has_advance = advance > 0;
  g.advance = advance;
  return g;
}

TEST(PageText, AssembledLines) {
  struct Case {
    const char* name;
    std::vector<TextGlyph> glyphs;
    Lines lines;
  };
  const std::vector<Case> cases = {
      {"a space glyph makes a space", {glyph("A", 0), glyph(" ", 5), glyph("B", 10)}, {"A B"}},
      {"a gap of 0.3 x the size", {glyph("A", 0), glyph("B", 8)}, {"A B"}},
      {"a gap of 0.1 x the size", {glyph("A", 0), glyph("B", 6)}, {"AB"}},
      {"0.6 x the size lower", {glyph("A", 0), glyph("B", 5, 106)}, {"A", "B"}},
      {"far before the previous end", {glyph("A", 50), glyph("B", 30)}, {"A", "B"}},
      {"without advances: 0.7 x the size",
       {glyph("A", 0, 100, 10, 0), glyph("B", 11, 100, 10, 0), glyph("C", 30, 100, 10, 0)},
       {"AB C"}},
      {"only white space", {glyph(" ", 0), glyph("\xC2\xA0", 5)}, {}},
      {"a leading space makes no space", {glyph(" ", 0), glyph("A", 5)}, {"A"}},
  };
  for (const Case& c : cases) {
    Lines got;
    for (const TextLine& line : assemble_text_lines(c.glyphs)) got.push_back(line.text);
    EXPECT_EQ(got, c.lines) << c.name;
  }
}

TEST(PageText, RunGapIsSubtracted) {
  // Every glyph of one string 3 pt (0.3 x the size) after the previous one's end.
  std::vector<TextGlyph> glyphs = {glyph("S", 0), glyph("p", 8), glyph("a", 16)};
  for (TextGlyph& g : glyphs) g.run_gap = 3;
  const auto lines = assemble_text_lines(glyphs);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "Spa");
}

TEST(PageText, DedupLimitsIncluded) {
  const auto line = [](const char* text, double x, double y) {
    return TextLine{text, x, y, 10, 0};
  };
  const auto kept = dedup_text_lines(
      {line("a", 0, 0), line("a", 1, 1), line("a", 1.5, 0), line("b", 0, 0), line("a", 0, -1)});
  Lines got;
  for (const TextLine& l : kept) got.push_back(l.text);
  EXPECT_EQ(got, (Lines{"a", "a", "b"}));
}

TEST(PageText, DedupOfDistinctLinesStaysLinear) {
  std::vector<TextLine> lines;
  const std::size_t count = 200'000;
  for (std::size_t i = 0; i < count; ++i) {
    lines.push_back(TextLine{"line " + std::to_string(i), 10, double(i % 700), 10, 0});
  }
  DedupStats stats;
  const auto kept = dedup_text_lines(std::move(lines), &stats);
  EXPECT_EQ(kept.size(), count);
  EXPECT_EQ(stats.comparisons, 0u);
  // The same text on many lines far apart: each is compared with the text's first line and
  // the lines at its own height only, not with every earlier one.
  std::vector<TextLine> same;
  for (std::size_t i = 0; i < count; ++i) same.push_back(TextLine{"-", 10, double(i) * 5, 10, 0});
  const auto kept_same = dedup_text_lines(std::move(same), &stats);
  EXPECT_EQ(kept_same.size(), count);
  EXPECT_EQ(stats.comparisons, count - 1);
}

TEST(PageText, JoinAndWhiteSpace) {
  EXPECT_EQ(join_text_lines(std::vector<TextLine>{{"a"}, {"b"}}), "a\nb");
  EXPECT_EQ(join_text_lines({}), "");
  EXPECT_TRUE(is_white_space_text(""));
  EXPECT_TRUE(is_white_space_text(" \t\xE3\x80\x80"));
  EXPECT_FALSE(is_white_space_text(" x"));
}

}  // namespace
}  // namespace tunsel
