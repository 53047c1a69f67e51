/*
 * Places grommet marks along the requested edges of each frame. place_frame_marks spaces them in
 * plan space, the upright layout before quarter turns, passes them through MarkMerge to drop
 * duplicates and crowded ones, then turns, shifts and mirrors the survivors into frame space. On
 * the way it sets flags that plan_warnings turns into issues. plan_grommets validates first, runs
 * this per frame, and combines counts and flags for the whole plan.
 */
#include "tunsel-grommet/mark_plan.h"

#include <cmath>
#include <limits>
#include <map>

#include "tunsel-grommet/limits.h"

namespace tunsel::grommet {
namespace {

constexpr double kMinPitchMm = 25;
constexpr double kCellMm = 25;
// Marks this close are the same mark (a corner two edges share); closer than the pitch floor
// (less a hair for rounding) one is dropped.
constexpr double kSameMarkMm = 0.5;
constexpr double kTooCloseMm = 24.999999;

std::uint64_t to_count(double value) {
  if (!(value > 0)) return 0;  // negatives and NaN
  // The literal is 2^64; casting a double this large to uint64 would be undefined, so the result
  // stops at the maximum.
  if (value >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(value);
}

std::int64_t to_cell(double value) {
  if (std::isnan(value)) return 0;
  // As a double this literal rounds to 2^63, the first value that doesn't fit, so >= is the right
  // test.
  if (value >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (value <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

// Stays at the limit instead of stepping past it, since signed overflow is undefined.
std::int64_t neighbour(std::int64_t v, int d) {
  if (d < 0 && v == std::numeric_limits<std::int64_t>::min()) return v;
  if (d > 0 && v == std::numeric_limits<std::int64_t>::max()) return v;
  return v + d;
}

// Accepted marks in plan space, filed in 25 mm cells so a new point looks at nine cells only.
class MarkMerge {
 public:
  enum class Verdict { Accepted, Same, TooClose };
  // Measures the distance to the nearest accepted mark and files the point only if it is far
  // enough away. Rejected points are not stored, so of two crowded marks the one offered first
  // wins.
  Verdict offer(PointMm p) {
    const std::int64_t cx = to_cell(std::floor(p.x / kCellMm));
    const std::int64_t cy = to_cell(std::floor(p.y / kCellMm));
    double d = std::numeric_limits<double>::infinity();
    // Cells are 25 mm wide and the closeness limit lies just below that, so a conflicting mark
    // can't be outside these nine. A point at x = 30 is in cell 1, and cells 0 to 2 cover 0 up to
    // 75.
    for (int dx = -1; dx <= 1; ++dx) {
      for (int dy = -1; dy <= 1; ++dy) {
        const std::int64_t kx = neighbour(cx, dx), ky = neighbour(cy, dy);
        if ((dx != 0 && kx == cx) || (dy != 0 && ky == cy)) continue;  // clamped twice
        auto found = cells_.find({kx, ky});
        if (found == cells_.end()) continue;
        for (const PointMm& q : found->second) d = std::min(d, std::hypot(p.x - q.x, p.y - q.y));
      }
    }
    if (d <= kSameMarkMm) return Verdict::Same;
    if (d < kTooCloseMm) return Verdict::TooClose;
    cells_[{cx, cy}].push_back(p);
    accepted_.push_back(p);
    return Verdict::Accepted;
  }
  const std::vector<PointMm>& accepted() const { return accepted_; }

 private:
  std::map<std::pair<std::int64_t, std::int64_t>, std::vector<PointMm>> cells_;
  std::vector<PointMm> accepted_;
};

std::string edge_list(const std::array<bool, 4>& flags) {
  std::string out;
  for (std::size_t e = 0; e < 4; ++e) {
    if (!flags[e]) continue;
    if (!out.empty()) out += ',';
    out += kEdgeNames[e];
  }
  return out;
}

bool any(const std::array<bool, 4>& flags) { return flags[0] || flags[1] || flags[2] || flags[3]; }

bool has_edge(const GrommetRequest& request, std::size_t e) {
  for (Edge edge : request.edges) {
    if (static_cast<std::size_t>(edge) == e) return true;
  }
  return false;
}

}  // namespace

PlacedFrame place_frame_marks(const GrommetRequest& request, std::uint64_t index, double width_mm,
                              double height_mm) {
  PlacedFrame placed;
  FramePlan& plan = placed.plan;
  FrameFlags& flags = placed.flags;
  const unsigned turns = request.quarter_turns % 4;
  const bool odd = turns % 2 == 1;
  double pw = 0, ph = 0;
  // The plan takes the order's size and is centred on the frame. The offset is negative when the
  // order is larger: a 1200 mm order on a 1000 mm frame starts at -100.
  if (request.frame == FrameMode::OrderCentered && request.order_size_mm) {
    pw = request.order_size_mm->width;
    ph = request.order_size_mm->height;
    plan.area_mm = odd ? SizeMm{ph, pw} : SizeMm{pw, ph};
    plan.offset_mm = {(width_mm - plan.area_mm.width) / 2, (height_mm - plan.area_mm.height) / 2};
  } else {
    // Without an order size the plan fills the frame, so an odd turn swaps the sides. A 3000 by
    // 1000 frame turned once is planned as 1000 by 3000.
    pw = odd ? height_mm : width_mm;
    ph = odd ? width_mm : height_mm;
    plan.area_mm = {width_mm, height_mm};
  }
  plan.index = index;
  plan.frame_mm = {width_mm, height_mm};

  const double inset = request.inset_mm;
  // Marks can't start or end nearer to the corner than the inset, so smaller margins are raised to
  // it.
  const double s = std::max(request.start_mm, inset);
  const double e = std::max(request.end_mm, inset);
  MarkMerge merge;
  bool any_regular = false, all_regular_corners = true;
  // Edges are handled in index order whatever their order in the request, which keeps the merge
  // result independent of that order.
  for (std::size_t edge = 0; edge < 4; ++edge) {
    if (!has_edge(request, edge)) continue;
    const bool along_width = edge == 0 || edge == 2;
    const double a = along_width ? pw : ph;
    const double o = along_width ? ph : pw;
    EdgePlan edge_plan;
    std::vector<double> positions;
    const double l = (a - e) - s;
    // When the opposite side is shorter than two insets, the mark lines of facing edges would
    // cross.
    if (o < 2 * inset || l < 0) {
      flags.edge_too_short[edge] = true;
    } else if (l < kMinPitchMm) {
      // There is no room for two marks at the minimum pitch, so one goes in the middle: a = 100
      // with margins of 40 puts it at 50.
      positions.push_back(((a - e) + s) / 2);
      flags.short_edge[edge] = true;
    } else {
      // cs is the fewest gaps that keep the pitch within the spacing, cf the most that keep it at
      // 25 mm or more. For l = 900 and spacing 400, 2.25 rounds up to 3 and cf is 36, so the pitch
      // is 300. The tiny offsets stop rounding noise from adding or losing a gap.
      const std::uint64_t cs = to_count(std::ceil(l / request.spacing_mm - 0.000000001));
      const std::uint64_t cf = to_count(std::floor(l / kMinPitchMm + 0.000000001));
      const std::uint64_t n =
          std::min(std::max<std::uint64_t>(cs, 1), std::max<std::uint64_t>(cf, 1));
      const double pitch = l / static_cast<double>(n);
      for (std::uint64_t k = 0; k < n; ++k) positions.push_back(s + static_cast<double>(k) * pitch);
      // The last mark is set directly, not summed from the pitch, so it lands exactly on the end
      // margin.
      positions.push_back(a - e);
      // The minimum pitch won over the spacing: l = 40 with spacing 30 wants 2 gaps but gets 1, at
      // a pitch of 40.
      flags.pitch_above_spacing[edge] = cs > std::max<std::uint64_t>(cf, 1);
      edge_plan.pitch_mm = pitch;
      any_regular = true;
      all_regular_corners = all_regular_corners && cs < 2;
    }
    std::uint64_t lost = 0;
    for (double p : positions) {
      PointMm point;
      switch (edge) {
        case 0: point = {p, inset}; break;
        case 1: point = {pw - inset, p}; break;
        case 2: point = {p, ph - inset}; break;
        default: point = {inset, p}; break;
      }
      // Same is not counted as lost, because the edge still has a mark there. Four edges with
      // marks at shared corners count 2 each, yet the frame holds 4 marks.
      if (merge.offer(point) == MarkMerge::Verdict::TooClose) {
        ++flags.too_close;
        ++lost;
      }
    }
    edge_plan.count = positions.size() - lost;
    plan.edges[edge] = edge_plan;
  }
  flags.corners_only = any_regular && all_regular_corners;
  // index starts at 0, so odd indices are the even pages.
  plan.mirrored = request.pages == PageSelection::MirrorEven && index % 2 == 1;

  plan.marks_mm.reserve(merge.accepted().size());
  for (const PointMm& p : merge.accepted()) {
    double u = 0, v = 0;
    // Turns the point clockwise, with y pointing down. After one turn of a 1000 by 3000 plan, (50,
    // 50) lands at (2950, 50).
    switch (turns) {
      case 0: u = p.x, v = p.y; break;
      case 1: u = ph - p.y, v = p.x; break;
      case 2: u = pw - p.x, v = ph - p.y; break;
      default: u = p.y, v = pw - p.x; break;
    }
    u += plan.offset_mm.x;
    // Mirrors across the full frame width, so the offset has to be in u already.
    if (plan.mirrored) u = width_mm - u;
    v += plan.offset_mm.y;
    plan.marks_mm.push_back({u, v});
  }
  plan.count = plan.marks_mm.size();
  plan.issues = plan_warnings(flags, request.spacing_mm);
  return placed;
}

// Serves single frames and the combined plan alike, adding issues in a fixed order and leaving out
// flags that aren't set.
std::vector<Issue> plan_warnings(const FrameFlags& flags, double spacing_mm) {
  std::vector<Issue> out;
  if (any(flags.edge_too_short))
    out.push_back(
        Issue::with_list(Issue("edgeTooShort"), "edges", edge_list(flags.edge_too_short)));
  if (any(flags.short_edge))
    out.push_back(Issue::with_list(Issue("shortEdge"), "edges", edge_list(flags.short_edge)));
  if (any(flags.pitch_above_spacing)) {
    Issue issue =
        Issue::with_list(Issue("pitchAboveSpacing"), "edges", edge_list(flags.pitch_above_spacing));
    out.push_back(Issue::with_real(std::move(issue), "spacingMm", spacing_mm));
  }
  if (flags.corners_only) out.push_back(Issue("cornersOnly"));
  if (flags.too_close > 0)
    out.push_back(Issue::with_number(Issue("tooClose"), "count", flags.too_close));
  return out;
}

Strict<GrommetPlan> plan_grommets(const GrommetRequest& request, std::span<const SizeMm> frames) {
  if (auto checked = validate_grommet_request(request); !checked)
    return std::unexpected(checked.error());
  // Frames are checked before placement starts, including those that a first-page request skips
  // later.
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (auto checked = validate_frame_size(i, frames[i].width, frames[i].height); !checked)
      return std::unexpected(checked.error());
  }
  GrommetPlan plan;
  plan.frames.resize(frames.size());
  FrameFlags combined;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    // Skipped frames keep their default entry, so plan.frames still lines up with the input.
    if (request.pages == PageSelection::First && i > 0) continue;
    PlacedFrame placed = place_frame_marks(request, i, frames[i].width, frames[i].height);
    plan.total_count += placed.plan.count;
    // Checked after each frame, so an excessive plan stops early instead of being built in full.
    if (plan.total_count > limits::kMaxPlanGrommets) {
      return std::unexpected(StrictError::limit_exceeded("the plan has too many grommets"));
    }
    combined.too_close += placed.flags.too_close;
    // An edge is flagged for the plan as soon as one frame flags it; corners_only below follows
    // the same rule.
    for (std::size_t e = 0; e < 4; ++e) {
      combined.edge_too_short[e] = combined.edge_too_short[e] || placed.flags.edge_too_short[e];
      combined.short_edge[e] = combined.short_edge[e] || placed.flags.short_edge[e];
      combined.pitch_above_spacing[e] =
          combined.pitch_above_spacing[e] || placed.flags.pitch_above_spacing[e];
    }
    combined.corners_only = combined.corners_only || placed.flags.corners_only;
    plan.frames[i] = std::move(placed.plan);
  }
  plan.issues = plan_warnings(combined, request.spacing_mm);
  return plan;
}

}  // namespace tunsel::grommet
