/*
 * Builds the text of the PDF content streams that put grommet marks on a page. write_prefix_stream
 * opens graphics states with q; write_mark_stream writes a comment, closes what is still open and
 * draws the marks inside its own q and Q under a matrix, through write_marks_content and
 * write_circle. The helpers append to one string passed by reference, so the order of calls is the
 * order of the operators. The comment's exact bytes matter elsewhere, because the self-check
 * compares the start of the finished stream with them.
 */
#include "tunsel-grommet/marks_drawing.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/text/number_form.h"

namespace tunsel::grommet {
namespace {

using platform::text::write_real;

// The control distance of a quarter circle by four cubic curves, relative to the radius.
constexpr double kCircleKappa = 0.5522847498;

void append_repeated(std::string& out, std::string_view line, std::uint64_t count) {
  for (std::uint64_t i = 0; i < count; ++i) out += line;
}

}  // namespace

void write_integer(std::string& out, std::uint64_t value) {
  // Twenty digits hold the largest 64-bit value, 18446744073709551615. Digits come out lowest
  // first and are appended backwards; the do loop makes 0 give one digit.
  char digits[20];
  std::size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) out += digits[--n];
}

void write_matrix_numbers(std::string& out, const Affine& matrix) {
  const double numbers[] = {matrix.a, matrix.b, matrix.c, matrix.d, matrix.e, matrix.f};
  for (std::size_t i = 0; i < 6; ++i) {
    if (i > 0) out += ' ';
    write_real(out, numbers[i], i < 4 ? 9 : 6);
  }
}

void write_path_op(std::string& out, std::span<const PointMm> points, char op) {
  for (const PointMm& p : points) {
    write_real(out, p.x, 3);
    out += ' ';
    write_real(out, p.y, 3);
    out += ' ';
  }
  out += op;
  out += '\n';
}

void write_circle(std::string& out, double x, double y, double r) {
  // The four curves run counterclockwise, each starting where the last one ended, so their order
  // is fixed. For r = 5 at the origin, k is about 2.76 and the first curve goes from (5, 0) by (5,
  // 2.76) and (2.76, 5) to (0, 5).
  const double k = r * kCircleKappa;
  const PointMm start[] = {{x + r, y}};
  const PointMm q1[] = {{x + r, y + k}, {x + k, y + r}, {x, y + r}};
  const PointMm q2[] = {{x - k, y + r}, {x - r, y + k}, {x - r, y}};
  const PointMm q3[] = {{x - r, y - k}, {x - k, y - r}, {x, y - r}};
  const PointMm q4[] = {{x + k, y - r}, {x + r, y - k}, {x + r, y}};
  write_path_op(out, start, 'm');
  write_path_op(out, q1, 'c');
  write_path_op(out, q2, 'c');
  write_path_op(out, q3, 'c');
  write_path_op(out, q4, 'c');
  out += "h B\n";
}

std::string_view color_operators(MarkColor color) {
  switch (color) {
    case MarkColor::Cmyk: return "0 0 1 0 k 0 0 0 1 K";
    case MarkColor::Rgb: return "1 1 0 rg 0 0 0 RG";
    case MarkColor::Gray: return "0.85 g 0 G";
  }
  return "0 0 1 0 k 0 0 0 1 K";
}

void write_marks_content(std::string& out, std::span<const PointMm> marks, double diameter_mm,
                         MarkColor color) {
  out += "[] 0 d 10 M 1 J 1 j ";
  write_real(out, 0.3, 3);
  out += " w\n";
  out += color_operators(color);
  out += '\n';
  const double r = diameter_mm * 0.5;
  for (const PointMm& mark : marks) write_circle(out, mark.x, mark.y, r);
}

std::string write_marks_comment(std::uint64_t base_length, const GrommetRequest& request,
                                MarkColor color) {
  std::string edges;
  // Walking the names instead of the request gives a fixed edge order and lists a repeated edge
  // once.
  for (std::size_t e = 0; e < kEdgeNames.size(); ++e) {
    if (std::find(request.edges.begin(), request.edges.end(), static_cast<Edge>(e)) ==
        request.edges.end())
      continue;
    if (!edges.empty()) edges += ',';
    edges += kEdgeNames[e];
  }
  if (edges.empty()) edges = "none";
  std::string out(kMarksCommentPrefix);
  out += "base=";
  write_integer(out, base_length);
  out += " edges=" + edges;
  out += " spacing=";
  write_real(out, request.spacing_mm, 3);
  out += " start=";
  write_real(out, request.start_mm, 3);
  out += " end=";
  write_real(out, request.end_mm, 3);
  out += " inset=";
  write_real(out, request.inset_mm, 3);
  out += " scale=";
  write_real(out, request.scale, 3);
  out += " turns=";
  write_integer(out, request.quarter_turns);
  out += " pages=";
  out += page_selection_name(request.pages);
  out += " frame=";
  out += frame_mode_name(request.frame);
  out += " mark=";
  write_real(out, request.mark_diameter_mm, 3);
  out += " color=";
  out += mark_color_name(color);
  return out;
}

std::string write_prefix_stream(std::uint64_t u) {
  // One q more than u, except at the largest value, where adding 1 would wrap to 0. With u = 2 the
  // result is a newline and three q lines, 7 bytes.
  const std::uint64_t lines = u == std::numeric_limits<std::uint64_t>::max() ? u : u + 1;
  std::string out;
  out.reserve(2 * lines + 1);
  out += '\n';
  append_repeated(out, "q\n", lines);
  return out;
}

std::string write_mark_stream(std::string_view comment, std::span<const std::string> closing_lines,
                              std::uint64_t restores, const Affine& matrix,
                              std::span<const PointMm> marks, double diameter_mm, MarkColor color) {
  std::string out;
  out.reserve(220 * marks.size() + 256);
  out += '\n';
  out += comment;
  out += '\n';
  for (const std::string& line : closing_lines) {
    out += line;
    out += '\n';
  }
  // The open states are closed before the new q and cm, so the matrix does not build on a
  // transform set inside them.
  append_repeated(out, "Q\n", restores);
  out += "q ";
  write_matrix_numbers(out, matrix);
  out += " cm\n";
  write_marks_content(out, marks, diameter_mm, color);
  out += "Q\n";
  return out;
}

}  // namespace tunsel::grommet
