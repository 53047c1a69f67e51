/*
 * Measures the total length of the stroked paths of a PDF or EPS file in millimetres.
 * read_cut_line_source picks the reader by the kind text; for a PDF, one DieLineWalk goes through
 * the pages and its sink adds up path lengths as they arrive, so no list of paths is kept. Both
 * readers answer in points, and only the two public read functions convert.
 */
#include "tunsel-pdf/impose/sticker/stroked_length.h"

#include <cmath>
#include <memory>

#include "impose/sticker/die_line_pages.h"
#include "impose/sticker/eps_length.h"
#include "tunsel-pdf/edit/page_tree.h"
#include "tunsel-pdf/impose/sticker/stroked_length.h"

namespace tunsel::pdf::impose {

namespace {

double distance(Point a, Point b) { return std::hypot(b.x - a.x, b.y - a.y); }

// The length of one recorded path: its segments from a current point, closes back to the
// start of their subpath.
double path_length(const StrokedPath& path) {
  double length = 0;
  Point current, start;
  // Move (0,0), Line (3,0), Line (3,4), Close gives 3 + 4 + 5 = 12. A path that begins with a Line
  // only sets its current point there, and without a Move a Close adds nothing.
  bool has_current = false, has_start = false;
  for (const PathSegment& s : path.segments) {
    switch (s.kind) {
      case PathSegmentKind::Move:
        current = start = s.p[0];
        has_current = has_start = true;
        break;
      case PathSegmentKind::Line:
        if (has_current) length += distance(current, s.p[0]);
        current = s.p[0];
        has_current = true;
        break;
      case PathSegmentKind::Curve:
        if (has_current) length += bezier_length(current, s.p[0], s.p[1], s.p[2]);
        current = s.p[2];
        has_current = true;
        break;
      case PathSegmentKind::Close:
        if (has_start && has_current) {
          length += distance(current, start);
          // A segment after the close continues from the start of the subpath, and a second Close
          // adds zero.
          current = start;
        }
        break;
    }
  }
  return length;
}

// The PDF as the file has it (not turned upright; a UserUnit is not applied), TrimBox first.
std::expected<double, std::string> pdf_stroked_length_pt(std::span<const std::uint8_t> bytes) {
  // The span only borrows the bytes while the document takes shared ownership of a buffer, hence
  // the copy.
  auto doc = platform::pdf::EditDocument::open_bytes(
      std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end()));
  if (!doc) return std::unexpected("Failed to parse PDF: " + doc.error().message);
  static constexpr PageBoxKind kKinds[] = {PageBoxKind::TrimBox, PageBoxKind::BleedBox,
                                           PageBoxKind::CropBox, PageBoxKind::MediaBox,
                                           PageBoxKind::ArtBox};
  // One walk serves the whole document, so a form drawn on several pages is parsed once.
  DieLineWalk walk(*doc);
  double total = 0;
  std::uint32_t number = 0;
  // The origin is ignored: strokes inside forms count like those of the page.
  const PathSink sum = [&](StrokedPath&& path, PathOrigin) { total += path_length(path); };
  for (platform::pdf::ObjectId id : collect_page_ids(*doc)) {
    if (auto page = read_die_line_page(walk, id, ++number, kKinds, sum); !page) {
      return std::unexpected(page.error());
    }
  }
  // The negated comparison also catches NaN, and an overflowed sum is refused as well.
  if (!(total > 0) || !std::isfinite(total)) {
    return std::unexpected("No stroked vector paths were found in the PDF");
  }
  return total;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

// Adds 32 chords at equal steps of t, so the result does not exceed the true length apart from
// rounding. Control points at x = 0, 1, 2, 3 on a line give 32 chords of 3/32, exactly 3.
double bezier_length(Point p0, Point p1, Point p2, Point p3) {
  double length = 0;
  Point previous = p0;
  for (int i = 1; i <= 32; ++i) {
    const double t = i / 32.0, u = 1 - t;
    const double w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
    const Point p{w0 * p0.x + w1 * p1.x + w2 * p2.x + w3 * p3.x,
                  w0 * p0.y + w1 * p1.y + w2 * p2.y + w3 * p3.y};
    length += distance(previous, p);
    previous = p;
  }
  return length;
}

std::expected<double, std::string> read_cut_line_source(std::span<const std::uint8_t> bytes,
                                                        std::string_view kind) {
  const std::string k = ascii_lower(kind);
  std::expected<double, std::string> points = std::unexpected(std::string());
  if (k == "pdf" || k == "application/pdf" || k == "application/x-pdf") {
    points = pdf_stroked_length_pt(bytes);
  } else if (k == "eps" || k == "application/eps" || k == "application/postscript" ||
             k == "image/x-eps") {
    // The bytes are viewed as characters in place, without a copy.
    points = eps_stroked_length_pt(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  } else {
    return std::unexpected("Only PDF and EPS files are supported");
  }
  if (!points) return std::unexpected(points.error());
  return *points * kMmPerPoint;
}

std::expected<double, std::string> read_eps_cut_line_source(const ByteSource& source) {
  auto points = eps_stroked_length_pt(source);
  if (!points) return std::unexpected(points.error());
  return *points * kMmPerPoint;
}

}  // namespace tunsel::pdf::impose
