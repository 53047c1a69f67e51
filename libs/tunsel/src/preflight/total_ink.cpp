/*
 * Renders one recorded page to a coarse raster of its ink planes and checks two things on it:
 * pixels whose summed process inks pass the profile's limit, and artwork that reaches the trim
 * edge without enough bleed. check_total_ink_and_bleed picks a resolution with analysis_dpi,
 * renders once, and builds the frame that maps page points to pixels. measure_total_ink then scans
 * the planes directly, while check_bleed samples them through an InkProbe. Both append findings to
 * the caller's vector, and the ink summary is the return value. A check without a severity in the
 * profile does not run.
 */
#include "tunsel/preflight/total_ink.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include <fmt/format.h>

#include "platform/text/number_form.h"
#include "tunsel/preflight/runner.h"
#include "tunsel/preflight/spot_names.h"

namespace tunsel::preflight {
namespace {

using platform::text::shortest_decimal;

// One point is 25.4 / 72 = 0.3528 mm, so 3 mm is about 8.504 pt.
constexpr double kMmPerPt = 25.4 / 72;
// A bleed this close to the minimum passes: layout programs commonly write 3 mm as 8.5 pt
// (2.9986 mm). The bleed values are given to the same step, so that a side reported too small
// never shows the minimum itself.
constexpr double kBleedToleranceMm = 0.01;
// A counted plane holds ink at a pixel from this byte on.
constexpr std::uint8_t kInkThreshold = 3;

// Where page points land on the analysis raster: column x × s, row y × s + o, with the
// page's bottom edge on the raster's bottom row.
struct RasterFrame {
  // Pixels per page point, dpi / 72: 50 dpi gives 0.694.
  double s = 1;
  double o = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Turns a pixel coordinate into an index from 0 to `limit`. The negated test sends NaN to 0 along
// with negative values, and the cap comes before the cast because converting a double outside the
// 32-bit range is undefined.
std::uint32_t clamp_pixel(double v, std::uint32_t limit) {
  if (!(v > 0)) return 0;
  const double capped = std::min(v, 4294967295.0);
  return std::min(static_cast<std::uint32_t>(capped), limit);
}

// Whether the counted planes hold ink at page point (x, y).
class InkProbe {
 public:
  // The planes are held by reference and must outlive the probe; the frame is copied.
  InkProbe(const PagePlanes& planes, const RasterFrame& frame, std::vector<std::size_t> counted)
      : planes_(planes), frame_(frame), counted_(std::move(counted)) {}

  // Rounds down to the pixel that contains the point and asks whether one of the counted planes
  // reaches the threshold there. A point off the raster has no ink, which check_bleed relies on
  // when its outer probe falls outside the page.
  bool has_ink(double x, double y) const {
    const double col = std::floor(x * frame_.s);
    const double row = std::floor(y * frame_.s + frame_.o);
    // The negated comparisons also reject NaN, so the casts below get values that fit.
    if (!(col >= 0) || !(row >= 0) || col >= frame_.width || row >= frame_.height) return false;
    const std::size_t at =
        static_cast<std::size_t>(row) * frame_.width + static_cast<std::size_t>(col);
    // A plane index or pixel position past the end counts as no ink. This covers the empty planes
    // that stand in for a failed render.
    for (std::size_t k : counted_) {
      if (k < planes_.planes.size() && at < planes_.planes[k].size() &&
          planes_.planes[k][at] >= kInkThreshold)
        return true;
    }
    return false;
  }

 private:
  const PagePlanes& planes_;
  RasterFrame frame_;
  std::vector<std::size_t> counted_;
};

// Sums the first four planes at the pixels of `area`, keeps the highest sum, and tracks the count
// and bounding box of the pixels over the limit. The summary comes back even when nothing is over;
// a finding is added only when at least one pixel is.
PageInk measure_total_ink(const PagePlanes& planes, const RasterFrame& f, const Rect& area,
                          const Profile& profile, std::uint64_t page_number, double dpi,
                          std::vector<PreflightFinding>& findings, Severity severity) {
  // A pixel belongs to the area when its centre does. A left edge at 10.3 gives ceil(9.8) = 10, as
  // centre 10.5 is inside; a right edge at 20.6 gives floor(20.1) + 1 = 21, an exclusive end, so
  // pixel 20 is the last.
  const std::uint32_t x0 = clamp_pixel(std::ceil(area.x0 * f.s - 0.5), f.width);
  const std::uint32_t y0 = clamp_pixel(std::ceil(area.y0 * f.s + f.o - 0.5), f.height);
  const std::uint32_t x1 = clamp_pixel(std::floor(area.x1 * f.s - 0.5) + 1, f.width);
  const std::uint32_t y1 = clamp_pixel(std::floor(area.y1 * f.s + f.o - 0.5) + 1, f.height);
  // The limit in byte sums, where a full plane is 255: 300% becomes 765. The comparison below is
  // strict, so a pixel exactly at the limit passes.
  const double threshold = profile.total_ink_percent / 100 * 255;
  // Planes after the fourth do not add to the total.
  const std::size_t process = std::min<std::size_t>(planes.planes.size(), 4);
  std::uint32_t highest = 0;
  std::uint64_t count = 0;
  std::uint32_t px0 = 0, py0 = 0, px1 = 0, py1 = 0;
  for (std::uint32_t y = y0; y < y1; ++y) {
    const std::size_t row = std::size_t{y} * planes.width;
    for (std::uint32_t x = x0; x < x1; ++x) {
      std::uint32_t sum = 0;
      // No bounds check here: the ranges are clamped to the frame, whose size is that of the
      // planes. After a failed render that size is zero and the loops do not run.
      for (std::size_t k = 0; k < process; ++k) sum += planes.planes[k][row + x];
      highest = std::max(highest, sum);
      if (sum > threshold) {
        if (count == 0) {
          px0 = px1 = x;
          py0 = py1 = y;
        }
        // The upper edges are exclusive, hence x + 1 and y + 1: a single pixel gives a box one
        // pixel wide and high.
        px0 = std::min(px0, x);
        px1 = std::max(px1, x + 1);
        py0 = std::min(py0, y);
        py1 = std::max(py1, y + 1);
        ++count;
      }
    }
  }
  // The comparisons come before the subtractions because an unsigned difference would wrap for an
  // inverted area. An empty area counts as one pixel to avoid dividing by zero; its share is still
  // 0.
  std::uint64_t area_px = std::uint64_t{x1 > x0 ? x1 - x0 : 0} * (y1 > y0 ? y1 - y0 : 0);
  if (area_px == 0) area_px = 1;
  PageInk ink;
  ink.page = page_number;
  ink.max_total_ink = highest / 255.0;
  ink.area_over_limit = static_cast<double>(count) / static_cast<double>(area_px);
  // A pixel is 25.4 / dpi mm a side: at 50 dpi that is 0.508 mm, or about 0.258 mm² per counted
  // pixel.
  ink.area_over_limit_mm2 = static_cast<double>(count) * (25.4 / dpi) * (25.4 / dpi);
  ink.sample_dpi = dpi;
  if (count == 0) return ink;

  const double max_percent = round_to_step(ink.max_total_ink * 100, 0.1);
  // Without this case a tiny share such as 0.0004 would be printed as 0.0%.
  const std::string area_text = ink.area_over_limit < 0.001
                                    ? std::string("less than 0.1%")
                                    : fmt::format("{:.1f}%", ink.area_over_limit * 100);
  PreflightFinding& f_out = append_finding(
      findings, CheckId::TotalInk, severity, page_number,
      fmt::format(
          "The total ink reaches {}% on {} of the page ({} mm²). The {} profile allows {}%.",
          shortest_decimal(max_percent), area_text,
          shortest_decimal(std::round(ink.area_over_limit_mm2)), profile.name,
          shortest_decimal(profile.total_ink_percent)));
  // The inverse of the frame mapping, from pixel edges back to page points.
  f_out.bbox = rounded_page_box(px0 / f.s, (py0 - f.o) / f.s, px1 / f.s, (py1 - f.o) / f.s);
  f_out.values.emplace_back("max_percent", FindingValue::number(max_percent));
  f_out.values.emplace_back("limit_percent", FindingValue::number(profile.total_ink_percent));
  f_out.values.emplace_back("area",
                            FindingValue::number(round_to_step(ink.area_over_limit, 0.0001)));
  f_out.values.emplace_back("area_mm2", FindingValue::number(std::round(ink.area_over_limit_mm2)));
  f_out.values.emplace_back("dpi", FindingValue::number(round_to_step(dpi, 0.1)));
  return ink;
}

// This order is the side index of every four-element array in check_bleed and of its switches.
constexpr const char* kSideNames[4] = {"left", "top", "right", "bottom"};

// Walks along each trim edge with pairs of probes, one pixel inside the edge and `d` outside it.
// Where the boxes leave too little bleed, ink inside is enough to flag the side; elsewhere the ink
// must also be missing at the outer probe. The flagged sides become one finding with a united box.
void check_bleed(const InkProbe& probe, const RasterFrame& f, const TrimBleedBoxes& boxes,
                 const Profile& profile, std::uint64_t page_number,
                 std::vector<PreflightFinding>& findings, Severity severity) {
  const Rect page = rect_of(boxes.page);
  const Rect trim = boxes.trim ? rect_of(*boxes.trim) : page;
  Rect bleed = page;
  // A bleed box counts only as far as the page reaches; without one, the page itself is the bleed
  // area.
  if (boxes.bleed) {
    const Rect b = rect_of(*boxes.bleed);
    bleed = {std::max(b.x0, page.x0), std::max(b.y0, page.y0), std::min(b.x1, page.x1),
             std::min(b.y1, page.y1)};
  }
  // Clipping a bleed box that lies off the page leaves an inverted rectangle, which is collapsed
  // to zero size here.
  bleed.x1 = std::max(bleed.x1, bleed.x0);
  bleed.y1 = std::max(bleed.y1, bleed.y0);
  const double available[4] = {std::max(trim.x0 - bleed.x0, 0.0), std::max(trim.y0 - bleed.y0, 0.0),
                               std::max(bleed.x1 - trim.x1, 0.0),
                               std::max(bleed.y1 - trim.y1, 0.0)};
  // The minimum in points. A minimum of zero or NaN fails the next test and ends the check.
  const double m = profile.min_bleed_mm / 25.4 * 72;
  if (!(m > 0)) return;
  const double p = 1 / f.s;
  // The outer probe stands one pixel short of the required bleed, so that rounding to pixels does
  // not miss artwork ending right there. With 3 mm at 50 dpi, p is 1.44 pt and d is 8.504 - 1.44 =
  // 7.064 pt. It never comes closer than one pixel.
  const double d = std::max(m - p, p);

  bool flagged[4] = {};
  bool too_small[4] = {};
  Rect areas[4];
  for (int side = 0; side < 4; ++side) {
    const bool vertical = side == 0 || side == 2;
    const double lo = vertical ? trim.y0 : trim.x0;
    const double hi = vertical ? trim.y1 : trim.x1;
    // The tolerance is 0.01 / 0.3528 = 0.028 pt, so 8.5 pt available counts as 8.528 and passes a
    // minimum of 8.504.
    too_small[side] = available[side] + kBleedToleranceMm / kMmPerPt < m;
    std::uint64_t hits = 0;
    double first = 0, last = 0;
    // Probe positions step by one analysis pixel; the page is at most 16,384 pixels a side.
    for (std::uint64_t i = 0;; ++i) {
      // Computed from the index rather than by repeated addition, so rounding errors do not build
      // up along the edge. An empty edge ends the loop at once.
      const double t = lo + p / 2 + static_cast<double>(i) * p;
      if (!(t < hi)) break;
      double ix = 0, iy = 0, ox = 0, oy = 0;
      switch (side) {
        case 0: ix = trim.x0 + p, iy = t, ox = trim.x0 - d, oy = t; break;
        case 1: ix = t, iy = trim.y0 + p, ox = t, oy = trim.y0 - d; break;
        case 2: ix = trim.x1 - p, iy = t, ox = trim.x1 + d, oy = t; break;
        default: ix = t, iy = trim.y1 - p, ox = t, oy = trim.y1 + d; break;
      }
      const bool inside = probe.has_ink(ix, iy);
      const bool hit = too_small[side] ? inside : inside && !probe.has_ink(ox, oy);
      if (!hit) continue;
      if (hits == 0) first = t;
      last = t;
      ++hits;
    }
    // A single hit is not enough to flag a side; it takes two positions, which need not be
    // neighbours.
    if (hits < 2) continue;
    flagged[side] = true;
    const double along0 = first, along1 = last + p;
    switch (side) {
      // The box runs from the outer limit of the available bleed to one pixel inside the trim
      // edge.
      case 0: areas[side] = {trim.x0 - available[0], along0, trim.x0 + p, along1}; break;
      case 1: areas[side] = {along0, trim.y0 - available[1], along1, trim.y0 + p}; break;
      case 2: areas[side] = {trim.x1 - p, along0, trim.x1 + available[2], along1}; break;
      default: areas[side] = {along0, trim.y1 - p, along1, trim.y1 + available[3]}; break;
    }
  }

  std::vector<std::string> sides;
  bool all_too_small = true;
  std::optional<Rect> united;
  for (int side = 0; side < 4; ++side) {
    if (!flagged[side]) continue;
    sides.emplace_back(kSideNames[side]);
    // Looks at flagged sides only, so a short side without ink at its edge does not affect the
    // wording.
    all_too_small = all_too_small && too_small[side];
    const Rect& a = areas[side];
    if (!united) {
      united = a;
    } else {
      united = Rect{std::min(united->x0, a.x0), std::min(united->y0, a.y0),
                    std::max(united->x1, a.x1), std::max(united->y1, a.y1)};
    }
  }
  // Past this point at least one side is flagged, so `united` holds a value.
  if (sides.empty()) return;
  // The outer max on the far edges keeps the box from inverting when it lies off the page.
  const double x0 = std::max(united->x0, page.x0);
  const double y0 = std::max(united->y0, page.y0);
  const double x1 = std::max(std::min(united->x1, page.x1), x0);
  const double y1 = std::max(std::min(united->y1, page.y1), y0);

  const std::string min_text = shortest_decimal(round_to_step(profile.min_bleed_mm, 0.1));
  std::string sentence;
  if (!boxes.trim && !boxes.bleed) {
    sentence =
        "The file has no trim box and no bleed box: the page is the finished size, without "
        "bleed.";
  } else if (all_too_small) {
    sentence = "The bleed there is less than " + min_text + " mm.";
  } else {
    sentence = "The artwork stops before " + min_text + " mm of bleed.";
  }
  std::string names;
  for (std::size_t i = 0; i < sides.size(); ++i) names += (i ? ", " : "") + sides[i];

  PreflightFinding& out =
      append_finding(findings, CheckId::MissingBleed, severity, page_number,
                     "Ink reaches the trim edge at the " + names + " " +
                         (sides.size() == 1 ? "side" : "sides") + ". " + sentence);
  out.bbox = rounded_page_box(x0, y0, x1, y1);
  std::vector<double> bleed_mm;
  for (double a : available) bleed_mm.push_back(round_to_step(a * kMmPerPt, kBleedToleranceMm));
  // `sides` is moved away here, after the message above has used its names and size.
  out.values.emplace_back("sides", FindingValue::text_list(std::move(sides)));
  out.values.emplace_back("bleed_mm", FindingValue::number_list(std::move(bleed_mm)));
  out.values.emplace_back("min_bleed_mm", FindingValue::number(profile.min_bleed_mm));
  out.values.emplace_back("trim_box", FindingValue::flag(boxes.trim.has_value()));
  out.values.emplace_back("bleed_box", FindingValue::flag(boxes.bleed.has_value()));
}

}  // namespace

// Starts from a pixel budget and lowers the resolution until the page fits. Up to 16 planes get
// 4,000,000 pixels; 32 planes get 64,000,000 / 32 = 2,000,000. The cap is 50 dpi, which a square
// page of up to 16 planes keeps until 2,880 pt a side, 2,000 × 2,000 pixels.
double analysis_dpi(double width_pt, double height_pt, std::size_t colorants) {
  const double n = static_cast<double>(std::max<std::size_t>(colorants, 4));
  const double budget = std::min(64'000'000.0 / n, 4'000'000.0);
  double dpi = std::min(72 * std::sqrt(budget / std::max(width_pt * height_pt, 1.0)), 50.0);
  // 1,179,648 is 16,384 × 72, so neither side passes 16,384 pixels. The max with 1 avoids dividing
  // by zero on an empty page.
  dpi = std::min(
      {dpi, 1'179'648.0 / std::max(width_pt, 1.0), 1'179'648.0 / std::max(height_pt, 1.0)});
  return dpi;
}

std::optional<PageInk> check_total_ink_and_bleed(const RecordedPage& page,
                                                 const TrimBleedBoxes& boxes,
                                                 const Profile& profile, std::uint64_t page_number,
                                                 std::vector<PreflightFinding>& findings) {
  const auto ink_severity = profile.severity_of(CheckId::TotalInk);
  const auto bleed_severity = profile.severity_of(CheckId::MissingBleed);
  if (!ink_severity && !bleed_severity) return std::nullopt;

  const double dpi = analysis_dpi(page.width_pt, page.height_pt, page.colorants.size());
  RenderOptions options;
  options.dpi = dpi;
  options.tile_size = 256;
  options.aliasing_threshold = 128;
  options.antialias = false;
  options.simulate_overprint = true;
  auto rendered = render_page_planes(page, options);
  // Past the render memory limit (which the resolution rule keeps far away) the page reads
  // as blank rather than failing the run.
  PagePlanes planes = rendered ? std::move(*rendered) : PagePlanes{};
  // Zero size and one empty plane per colorant let both checks run without finding ink: the pixel
  // ranges clamp to nothing and the probes answer no.
  if (!rendered) {
    planes.width = planes.height = 0;
    planes.planes.assign(page.colorants.size(), {});
  }
  RasterFrame frame;
  frame.s = dpi / 72;
  frame.width = planes.width;
  frame.height = planes.height;
  // The raster has whole rows while the scaled page height may not be whole. At 50 dpi a page of
  // 842 pt is 584.72 pixels high; on 585 rows the offset is 0.28.
  frame.o = planes.height - page.height_pt * frame.s;

  std::optional<PageInk> ink;
  if (ink_severity) {
    // Ink outside the bleed box is trimmed from the measurement; without that box the whole page
    // counts.
    const Rect area = boxes.bleed ? rect_of(*boxes.bleed) : rect_of(boxes.page);
    ink =
        measure_total_ink(planes, frame, area, profile, page_number, dpi, findings, *ink_severity);
  }
  if (bleed_severity) {
    const InkProbe probe(planes, frame, non_technical_colorants(page.colorants));
    check_bleed(probe, frame, boxes, profile, page_number, findings, *bleed_severity);
  }
  // Empty when only the bleed check ran.
  return ink;
}

}  // namespace tunsel::preflight
