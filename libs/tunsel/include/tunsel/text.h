// Page text: the readable text of one page as lines with their position, size and angle, and
// how much of it could be read (glyphs shown, glyphs without a Unicode value).
//
// The page runs through the content interpreter with a text device, the content first and
// then, by the annotation mode, the annotation appearances, placed by the interpreter's own
// annotation loop (the same rule as recording). Positions are page space: points from the
// top-left corner of the visible box, after UserUnit, y downwards.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "platform/geometry/geometry.h"
#include "tunsel/core_error.h"
#include "tunsel/source_document.h"

namespace tunsel {

// One glyph kept by the text device.
struct TextGlyph {
  bool has_advance = false;  // the advance is known and above 0
  double advance = 0;        // along the baseline, points
  std::string text;          // UTF-8
  Point origin;
  Point direction;     // unit vector along the baseline
  double size = 0;     // page length of the glyph's 1000-unit vertical axis
  double run_gap = 0;  // smallest gap between neighbours of the same shown string; 0 if none
};

struct TextLine {
  std::string text;
  double x = 0;  // origin of the line's first glyph
  double y = 0;
  double size = 0;   // size of the first glyph
  double angle = 0;  // degrees; text running down the page has 90
};

struct ExtractedText {
  std::vector<TextLine> lines;  // reading order of the content
  std::uint64_t glyph_count = 0;
  std::uint64_t glyphs_without_unicode = 0;
};

// The lines of page `index` (from 0). Annotation mode: 0 the content only, 1 also the
// appearances of printing annotations, any other value those of every annotation that is
// not hidden. Fails only with CoreError::PageMissing.
std::expected<ExtractedText, CoreError> extract_page_text(const SourceDocument& document,
                                                          std::size_t index,
                                                          std::uint8_t annotation_mode);

// The glyphs in order joined into lines (a space where the gap to the previous glyph is a
// word gap, a new line where the baseline moves or turns).
std::vector<TextLine> assemble_text_lines(std::span<const TextGlyph> glyphs);

// What dedup_text_lines did: the distance tests it made against kept lines.
struct DedupStats {
  std::uint64_t comparisons = 0;
};

// `lines` without the lines that repeat an earlier kept line of the same text within 0.1 ×
// their size in x and in y (fake bold, text repeated by an annotation). Kept lines are
// looked up by text and height, so distinct lines cost one lookup each.
std::vector<TextLine> dedup_text_lines(std::vector<TextLine> lines, DedupStats* stats = nullptr);

// The line texts joined with "\n", nothing after the last.
std::string join_text_lines(std::span<const TextLine> lines);

// True when `text` is empty or holds only Unicode white space.
bool is_white_space_text(std::string_view text);

}  // namespace tunsel
