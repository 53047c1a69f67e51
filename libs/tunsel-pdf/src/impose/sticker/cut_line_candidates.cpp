/*
 * Lists the stroked paths of a PDF that may serve as cut lines. For each page, the die-line walk
 * hands its paths to a PageKeeper, which puts those with a telling form or layer name first and
 * limits how many stay; the kept ones are then rated into candidates measured in millimetres from
 * the top left of the page box. Names decide the rating, not the shape of the path. The first page
 * that can't be read ends the whole listing with its error.
 */
#include "tunsel-pdf/impose/sticker/cut_line_candidates.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "impose/sticker/die_line_pages.h"
#include "tunsel-pdf/edit/page_tree.h"

namespace tunsel::pdf::impose {

namespace {

// A page keeps this many candidates, chosen after the suggested ones were put first, so that
// ordinary strokes never crowd out a named die line.
constexpr std::size_t kCandidatesPerPage = 250;

// One number of the path data: three decimals, without trailing zeros or point.
std::string path_number(double millimetres) {
  const double r = std::round(millimetres * 1000) / 1000;
  // Catches minus zero too: -0.0002 rounds to -0, which would otherwise be written with a sign.
  if (std::fabs(r) < 0.0005) return "0";
  if (std::fabs(r - std::trunc(r)) < 0.0005) return fmt::format("{}", static_cast<long long>(r));
  // 2.5 becomes "2.500" here and leaves the loop below as "2.5".
  std::string text = fmt::format("{:.3f}", r);
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

// Writes the segments as SVG-style path data with absolute coordinates, such as "M 0 0 L 10 0 Z".
std::string path_data(const StrokedPath& path) {
  std::string out;
  auto point = [&](Point p) {
    out += ' ';
    out += path_number(p.x * kMmPerPoint);
    out += ' ';
    // PDF counts y upwards and the path data counts it downwards: with a box height of 100 points,
    // y = 30 is written as 70 points, in millimetres.
    out += path_number((path.box_height - p.y) * kMmPerPoint);
  };
  for (const PathSegment& s : path.segments) {
    if (!out.empty()) out += ' ';
    switch (s.kind) {
      case PathSegmentKind::Move:
        out += 'M';
        point(s.p[0]);
        break;
      case PathSegmentKind::Line:
        out += 'L';
        point(s.p[0]);
        break;
      case PathSegmentKind::Curve:
        out += 'C';
        for (const Point& p : s.p) point(p);
        break;
      case PathSegmentKind::Close: out += 'Z'; break;
    }
  }
  return out;
}

bool is_suggested(const StrokedPath& path) {
  return std::ranges::any_of(path.form_names, classify_cut_line_name) ||
         std::ranges::any_of(path.layer_names, classify_cut_line_name);
}

}  // namespace

// Lowers ASCII letters and looks for the words anywhere in the name, so "KissCut_2" matches. Other
// bytes, such as those of UTF-8 letters, stay as they are.
bool classify_cut_line_name(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  static constexpr std::string_view kWords[] = {"cut", "kiss", "trim", "contour", "die", "sticker"};
  return std::ranges::any_of(
      kWords, [&](std::string_view w) { return lower.find(w) != std::string::npos; });
}

double mm_of_points(double points) { return std::round(points * kMmPerPoint * 1000) / 1000; }

// Gives one candidate for each path, in the order received; sorting and limiting are left to
// PageKeeper.
std::vector<CutLineCandidate> rate_cut_line_candidates(std::span<const StrokedPath> paths) {
  std::vector<CutLineCandidate> out;
  out.reserve(paths.size());
  for (const StrokedPath& path : paths) {
    CutLineCandidate c;
    c.id = path.id;
    c.page = path.page;
    c.suggested = is_suggested(path);
    c.confidence = c.suggested ? "high" : "possible";
    c.x_mm = mm_of_points(path.bounds.x0);
    // The upper edge of the bounds, measured from the top: y1 = 150 in a box 200 high gives 50
    // points, in millimetres.
    c.y_mm = mm_of_points(path.box_height - path.bounds.y1);
    c.width_mm = mm_of_points(path.bounds.x1 - path.bounds.x0);
    c.height_mm = mm_of_points(path.bounds.y1 - path.bounds.y0);
    c.stroke_width_mm = mm_of_points(path.line_width);
    c.layer_names = path.layer_names;
    c.form_names = path.form_names;
    c.path_data = path_data(path);
    c.box_width_mm = mm_of_points(path.box_width);
    c.box_height_mm = mm_of_points(path.box_height);
    c.operation_index = path.operation_index;
    out.push_back(std::move(c));
  }
  return out;
}

namespace {

// The paths a page keeps while they arrive: suggested first, each kind in the walk's order
// (page paths before form paths), no more than a page can list, so that a page of a million
// strokes holds a few hundred.
class PageKeeper {
 public:
  // Every group may fill the page's list by itself, because what the others will hold is not known
  // until the walk ends. A named die line thus finds room even after 250 ordinary strokes.
  void add(StrokedPath&& path, PathOrigin origin) {
    auto& group = kept_[is_suggested(path) ? 0 : 1][origin == PathOrigin::Page ? 0 : 1];
    if (group.size() < kCandidatesPerPage) group.push_back(std::move(path));
  }
  // With 100 suggested and 250 other page paths, returns the 100 and the first 150 of the others.
  // The paths are moved out, so call it once, after the walk of the page.
  std::vector<StrokedPath> take() {
    std::vector<StrokedPath> out;
    for (auto& kind : kept_) {
      for (auto& group : kind) {
        for (StrokedPath& path : group) {
          if (out.size() == kCandidatesPerPage) return out;
          out.push_back(std::move(path));
        }
      }
    }
    return out;
  }

 private:
  std::vector<StrokedPath> kept_[2][2];  // [suggested, other][page, form]
};

}  // namespace

std::expected<std::vector<CutLineCandidate>, std::string> collect_pdf_cut_paths(
    std::span<const std::uint8_t> bytes) {
  auto doc = open_die_line_source(bytes);
  if (!doc) return std::unexpected(doc.error());
  static constexpr PageBoxKind kKinds[] = {PageBoxKind::CropBox, PageBoxKind::MediaBox,
                                           PageBoxKind::TrimBox, PageBoxKind::BleedBox,
                                           PageBoxKind::ArtBox};
  DieLineWalk walk(*doc);
  std::vector<CutLineCandidate> out;
  std::uint32_t number = 0;
  for (platform::pdf::ObjectId id : collect_page_ids(*doc)) {
    PageKeeper keeper;
    // The number counts pages from 1 in document order and goes up before the read, so errors name
    // the right page.
    auto page = read_die_line_page(
        walk, id, ++number, kKinds,
        [&](StrokedPath&& path, PathOrigin origin) { keeper.add(std::move(path), origin); });
    if (!page) return std::unexpected(page.error());
    // Rating page by page lets the segments of one page go before the next is read; the candidates
    // hold their own copies of what they need.
    auto candidates = rate_cut_line_candidates(keeper.take());
    std::move(candidates.begin(), candidates.end(), std::back_inserter(out));
  }
  return out;
}

std::expected<std::vector<CutLineCandidate>, ImpositionError> collect_pdf_cut_paths_checked(
    std::span<const std::uint8_t> bytes) {
  auto candidates = collect_pdf_cut_paths(bytes);
  if (!candidates) return std::unexpected(imposition_error_message(candidates.error()));
  return std::move(*candidates);
}

}  // namespace tunsel::pdf::impose
