// The text the marker adds to a page: the marks comment that records how the marks were made,
// the drawing of the marks (filled and stroked circles), the prefix stream put in front of the
// page's content and the mark stream put after it, and the integer writer every text of the
// update uses (its reals are platform/text's `write_real`). Everything appends ASCII to a
// caller's buffer; nothing fails.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/geometry/geometry.h"
#include "tunsel-grommet/document_checks.h"
#include "tunsel-grommet/grommet_request.h"

namespace tunsel::grommet {

// The 22 bytes every marks comment starts with; a mark stream starts with a line feed and them.
inline constexpr std::string_view kMarksCommentPrefix = "%DNVY-GrommetMarks v1 ";

// Decimal, no sign, no leading zeros.
void write_integer(std::string& out, std::uint64_t value);
// a b c d with 9 decimals, e f with 6, separated by single spaces.
void write_matrix_numbers(std::string& out, const Affine& matrix);
// "x y " for each point (3 decimals), then the operator letter and a line feed.
void write_path_op(std::string& out, std::span<const PointMm> points, char op);
// One closed circle: a move and four Bezier curves counter-clockwise from the rightmost point,
// then "h B".
void write_circle(std::string& out, double x, double y, double r);
// The graphics state line, the colour operators and one circle per mark, in millimetres.
void write_marks_content(std::string& out, std::span<const PointMm> marks, double diameter_mm,
                         MarkColor color);
// "fill stroke" colour operators: yellow (light grey for gray) outlined in black.
std::string_view color_operators(MarkColor color);
// The comment line (no line end): the prefix, then base, edges, spacing, start, end, inset,
// scale, turns, pages, frame, mark and color as key=value pairs.
std::string write_marks_comment(std::uint64_t base_length, const GrommetRequest& request,
                                MarkColor color);
// A line feed and u + 1 lines "q".
std::string write_prefix_stream(std::uint64_t u);
// LF, comment, LF, the closing lines, `restores` lines "Q", "q {matrix} cm", the drawing, "Q".
std::string write_mark_stream(std::string_view comment, std::span<const std::string> closing_lines,
                              std::uint64_t restores, const Affine& matrix,
                              std::span<const PointMm> marks, double diameter_mm, MarkColor color);

}  // namespace tunsel::grommet
