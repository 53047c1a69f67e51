/*
 * Compares a page's size with the ordered sizes and turns the result into settings for the mark
 * plan. frame_size_mm measures the page's chosen box, match_page_size looks for the order size
 * that fits it as it is, with a margin, at a scale or turned, and apply_size_match writes that
 * into the request and reports findings. Values the user gave are kept over detected ones.
 * size_match_differs tells whether another page's match departs from the first page's, which is
 * the one applied.
 */
#include "tunsel-grommet/size_match.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "platform/text/number_form.h"
#include "tunsel-grommet/mark_plan.h"

namespace tunsel::grommet {
namespace {

using platform::text::shortest_decimal;

constexpr double kMmPerInch = 25.4;
constexpr double kPointsPerInch = 72;
constexpr double kScales[] = {2, 4, 5, 10, 20};

// The tolerance is 0.5 % of the order side but at least 2 mm: a 300 mm side may be off by 2 mm, a
// 1000 mm side by 5 mm.
bool side_fits(double file, double order) {
  return std::fabs(file - order) <= std::max(0.005 * std::fabs(order), 2.0);
}

double rounded_to_micrometre(double value) { return std::round(value * 1000) / 1000; }

struct Fit {
  int kind = 0;  // 0 exact, 1 margin, 2 scaled
  double scale = 1;
  std::optional<double> margin;
};

// Tests run from the closest kind of fit to the loosest, and the first that holds decides. A 620 x
// 420 file for a 600 x 400 order misses the side tolerance, has 10 mm over on each side both ways,
// and so is a margin fit of 10.
std::optional<Fit> try_fit(double w_file, double h_file, double w, double h) {
  if (side_fits(w_file, w) && side_fits(h_file, h)) return Fit{0, 1, std::nullopt};
  const double mx = (w_file - w) / 2, my = (h_file - h) / 2;
  const double mean = (mx + my) / 2;
  // The two margins may differ by 1 mm at most. The lower bound on the mean also rejects a file
  // smaller than the order, whose margins are negative.
  if (std::fabs(mx - my) <= 1 && mean >= 1 && mean <= 50) {
    return Fit{1, 1, rounded_to_micrometre(mean)};
  }
  const double rw = w / w_file, rh = h / h_file;
  // Both sides must grow by nearly the same factor before a scale is tried. A 300 x 200 file for a
  // 3000 x 2000 order gives 10 and 10, which is in the list; a factor of 3 matches no entry and
  // gives no fit.
  if (std::isfinite(rw) && std::isfinite(rh) && std::fabs(rw / rh - 1) <= 0.01) {
    for (double s : kScales) {
      if (std::fabs(rw / s - 1) <= 0.01 && std::fabs(rh / s - 1) <= 0.01) {
        return Fit{2, s, std::nullopt};
      }
    }
  }
  return std::nullopt;
}

// The finite test is needed beside the sign test, since infinity is greater than zero.
bool valid_size(const SizeMm& size) {
  return std::isfinite(size.width) && std::isfinite(size.height) && size.width > 0 &&
         size.height > 0;
}

std::string page_size_text(const SizeMm& size) {
  return fmt::format("{:.1f} x {:.1f} mm", size.width, size.height);
}

std::int64_t micrometres(double mm) {
  const double v = std::round(mm * 1000);
  if (std::isnan(v)) return 0;
  // Casting a double outside the integer range is undefined, so such values are clamped first. The
  // literal rounds up to 2^63, one past the largest integer, which is why equality is clamped too.
  if (v >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (v <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

// The page-space marks of a plan with the given turns, in micrometres and sorted; a plan that
// fails has none.
std::vector<std::pair<std::int64_t, std::int64_t>> turned_marks(GrommetRequest request,
                                                                std::uint8_t turns,
                                                                std::span<const SizeMm> frames) {
  // The request is a copy, so trying a turn here leaves the caller's request alone.
  request.quarter_turns = turns;
  std::vector<SizeMm> scaled;
  scaled.reserve(frames.size());
  for (const SizeMm& f : frames)
    scaled.push_back({f.width * request.scale, f.height * request.scale});
  std::vector<std::pair<std::int64_t, std::int64_t>> out;
  auto plan = plan_grommets(request, scaled);
  if (!plan) return out;
  for (const auto& frame : plan->frames) {
    if (!frame) continue;
    for (const PointMm& p : frame->marks_mm) out.emplace_back(micrometres(p.x), micrometres(p.y));
  }
  // Sorting makes the comparison of two turns independent of the order in which the plan lists its
  // marks.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

std::string_view box_kind_name(BoxKind kind) {
  switch (kind) {
    case BoxKind::Trim: return "trim";
    case BoxKind::Crop: return "crop";
    case BoxKind::Media: return "media";
  }
  return "media";
}

std::string_view size_state_name(SizeState state) {
  switch (state) {
    case SizeState::Match: return "match";
    case SizeState::Margin: return "margin";
    case SizeState::TrimMargin: return "trimMargin";
    case SizeState::Scaled: return "scaled";
    case SizeState::Turned: return "turned";
    case SizeState::NoOrderSize: return "noOrderSize";
    case SizeState::None: return "none";
  }
  return "none";
}

// An absent or invalid box falls through to the next: trim, then crop, then media, which is taken
// without a check.
FrameBox choose_frame_box(const PageRecord& page) {
  if (page.trim_box && box_is_valid(*page.trim_box, page.media_box))
    return {BoxKind::Trim, *page.trim_box};
  if (page.crop_box && box_is_valid(*page.crop_box, page.media_box))
    return {BoxKind::Crop, *page.crop_box};
  return {BoxKind::Media, page.media_box};
}

SizeMm frame_size_mm(const PageRecord& page) {
  const BoxRect box = choose_frame_box(page).box;
  // A box unit is user_unit / 72 inch. With a user unit of 1, a width of 595.276 becomes about 210
  // mm.
  const double factor = (page.user_unit * kMmPerInch) / kPointsPerInch;
  SizeMm size{(box.x1 - box.x0) * factor, (box.y1 - box.y0) * factor};
  // A page shown at 90 or 270 degrees has its width and height exchanged for the viewer, and the
  // order is compared with the page as seen.
  if (page.rotate % 180 == 90) std::swap(size.width, size.height);
  return size;
}

SizeMatch match_page_size(double width_mm, double height_mm, BoxKind kind,
                          std::span<const SizeMm> order_sizes) {
  SizeMatch match;
  match.file_size_mm = {width_mm, height_mm};
  std::optional<std::size_t> first_valid;
  for (std::size_t i = 0; i < order_sizes.size() && !first_valid; ++i) {
    if (valid_size(order_sizes[i])) first_valid = i;
  }
  if (!first_valid) return match;
  const bool file_valid =
      std::isfinite(width_mm) && std::isfinite(height_mm) && width_mm > 0 && height_mm > 0;
  if (file_valid) {
    // Every order size is tried unturned before any is tried turned, so even a scaled upright fit
    // beats an exact turned one.
    for (int turned = 0; turned < 2; ++turned) {
      std::optional<std::pair<Fit, std::size_t>> best;
      for (std::size_t i = 0; i < order_sizes.size(); ++i) {
        const SizeMm& order = order_sizes[i];
        if (!valid_size(order)) continue;
        const double w = turned ? order.height : order.width;
        const double h = turned ? order.width : order.height;
        auto fit = try_fit(width_mm, height_mm, w, h);
        // The strict comparison keeps the earlier order size when two fit equally well; only a
        // closer kind replaces it.
        if (fit && (!best || fit->kind < best->first.kind)) best = std::pair(*fit, i);
      }
      if (!best) continue;
      const Fit& fit = best->first;
      // A turn hides the kind of fit in the state, but scale and margin are still stored below. A
      // 200 x 300 file for a 3000 x 2000 order ends as Turned with scale 10 and one quarter turn.
      if (turned) {
        match.state = SizeState::Turned;
      } else if (fit.kind == 0) {
        match.state = SizeState::Match;
      } else if (fit.kind == 2) {
        match.state = SizeState::Scaled;
      } else {
        match.state = kind == BoxKind::Trim ? SizeState::TrimMargin : SizeState::Margin;
      }
      match.scale = fit.scale;
      match.margin_mm = fit.margin;
      match.expected_index = best->second;
      match.order_size_mm = order_sizes[best->second];
      match.quarter_turns = turned ? 1 : 0;
      match.turn_ambiguous = turned;
      return match;
    }
  }
  match.state = SizeState::None;
  match.order_size_mm = order_sizes[*first_valid];
  return match;
}

bool size_match_differs(const SizeMatch& other, const SizeMatch& first) {
  if (other.state != first.state) return true;
  if (!(other.scale == first.scale)) return true;
  if (other.quarter_turns != first.quarter_turns) return true;
  if (other.expected_index != first.expected_index) return true;
  const auto off = [](double value, double reference) {
    // Written as a negated comparison so that a NaN size counts as different.
    return !(std::fabs(value - reference) <= std::max(2.0, 0.005 * std::fabs(reference)));
  };
  return off(other.file_size_mm.width, first.file_size_mm.width) ||
         off(other.file_size_mm.height, first.file_size_mm.height);
}

// Changes the request in place and returns findings for the user; the only error is a page that
// matches no order size while neither scale nor frame was given.
std::expected<std::vector<GrommetFinding>, GrommetError> apply_size_match(
    const SizeMatch& first, std::span<const SizeMm> frames, GrommetRequest& request,
    const std::optional<SizeMm>& order_size, GivenFlags given) {
  std::vector<GrommetFinding> findings;
  const std::string page_text = page_size_text(first.file_size_mm);
  const std::string order_text =
      order_size ? fmt::format("{} x {} mm", shortest_decimal(order_size->width),
                               shortest_decimal(order_size->height))
                 : std::string();
  switch (first.state) {
    case SizeState::Match: break;
    case SizeState::Margin:
    case SizeState::TrimMargin: {
      if (!given.frame) {
        request.frame = FrameMode::OrderCentered;
        request.order_size_mm = order_size;
      }
      const bool trim = first.state == SizeState::TrimMargin;
      findings.push_back({trim ? "trim-margin" : "order-size-centered", trim ? "warning" : "info",
                          fmt::format("The page ({}) is larger than the order ({}) by the same "
                                      "margin on each side: the marks are planned on the order "
                                      "size in the middle.",
                                      page_text, order_text)});
      break;
    }
    case SizeState::Scaled:
    case SizeState::Turned: {
      if (!given.scale) request.scale = first.scale;
      if (!given.quarter_turns) request.quarter_turns = first.quarter_turns;
      if (first.scale != 1) {
        // The text shows the request's scale, which is the given one if there is one, while the
        // condition looks at the detected scale.
        findings.push_back({"scaled", "warning",
                            fmt::format("The file is drawn at 1:{}: the marks use this scale.",
                                        shortest_decimal(request.scale))});
      }
      if (first.quarter_turns != 0) {
        findings.push_back(
            {"turned", "warning",
             fmt::format("The file is turned against the order: the marks are planned with {} "
                         "clockwise quarter turn(s).",
                         request.quarter_turns)});
      }
      // Runs after the scale is settled, because turned_marks plans with it. Two turns that both
      // fail to plan give equal empty lists and so no warning.
      if (!given.quarter_turns && first.turn_ambiguous &&
          turned_marks(request, 1, frames) != turned_marks(request, 3, frames)) {
        findings.push_back({"turn-ambiguous", "warning",
                            "The file can be turned either way, and the two turns give different "
                            "marks. The marks use one clockwise turn; give 3 turns for the other "
                            "direction."});
      }
      break;
    }
    case SizeState::NoOrderSize:
      findings.push_back(
          {"file-size-used", "info",
           fmt::format("No order size was given: the marks are planned on the file size ({}).",
                       page_text)});
      break;
    case SizeState::None:
      // A given scale or frame already says how to plan, so the mismatch is then accepted without
      // a finding.
      if (!given.scale && !given.frame) {
        return std::unexpected(GrommetError{
            "size-mismatch",
            fmt::format("The page size ({}) matches no order size ({}). Give a scale, or plan on "
                        "the file size or on the order size in the middle.",
                        page_text, order_text),
            nullptr});
      }
      break;
  }
  return findings;
}

}  // namespace tunsel::grommet
