#include "raster/stroke_outline.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <agg_conv_dash.h>
#include <agg_conv_stroke.h>
#include <agg_path_storage.h>

#include "platform/pdf/limits.h"
#include "raster/coverage_rasterizer.h"
#include "raster/curve_flatten.h"
#include "tunsel/limits.h"

namespace tunsel {
namespace {

agg::line_cap_e agg_cap(LineCap cap) {
  switch (cap) {
    case LineCap::Round: return agg::round_cap;
    case LineCap::Square: return agg::square_cap;
    case LineCap::Butt: break;
  }
  return agg::butt_cap;
}

agg::line_join_e agg_join(LineJoin join) {
  switch (join) {
    case LineJoin::Round: return agg::round_join;
    case LineJoin::Bevel: return agg::bevel_join;
    case LineJoin::Miter: break;
  }
  // A miter past the limit becomes a bevel, as in PDF.
  return agg::miter_join_revert;
}

// AGG's dasher keeps 16 dash-gap pairs and drops further ones without a word (its
// vcgen_dash::max_dashes, private to the class). The period and the offset are taken over
// the entries it draws, so a longer array (the interpreter reads up to the PDF layer's
// kMaxDashEntries) is drawn as its first 32 entries, consistently.
constexpr std::size_t kAggDashEntries = 32;
constexpr std::size_t kDrawnDashEntries =
    std::min(platform::pdf::limits::kMaxDashEntries, kAggDashEntries);

// A dash pattern that AGG can draw: non-negative finite lengths with a positive period, an
// odd count repeated once (PDF repeats the array), at most kDrawnDashEntries entries.
struct DashPattern {
  double lengths[kDrawnDashEntries] = {};
  std::size_t count = 0;
  double period = 0;
};

bool usable_dash(const StrokeStyle& style, DashPattern& out) {
  const std::size_t n = style.dash.size();
  if (n == 0) return false;
  for (double d : style.dash) {
    if (!std::isfinite(d) || d < 0) return false;
  }
  const std::size_t total = n % 2 == 1 ? 2 * n : n;
  out.count = std::min(total, kDrawnDashEntries);
  out.period = 0;
  for (std::size_t i = 0; i < out.count; ++i) {
    out.lengths[i] = style.dash[i % n];
    out.period += out.lengths[i];
  }
  return out.period > 0 && std::isfinite(out.period);
}

}  // namespace

struct StrokeOutliner::Impl {
  agg::path_storage source;
  agg::conv_stroke<agg::path_storage> solid{source};
  agg::conv_dash<agg::path_storage> dasher{source};
  agg::conv_stroke<agg::conv_dash<agg::path_storage>> dashed{dasher};
};

StrokeOutliner::StrokeOutliner() : impl_(std::make_unique<Impl>()) {}
StrokeOutliner::~StrokeOutliner() = default;

namespace {

// Takes the outline's edges as a rasteriser does, keeping only their bounds.
struct BoundsSink {
  double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
  void add_line(Point p0, Point p1) {
    for (const Point& p : {p0, p1}) {
      x0 = std::min(x0, p.x);
      y0 = std::min(y0, p.y);
      x1 = std::max(x1, p.x);
      y1 = std::max(y1, p.y);
    }
  }
};

// Feeds the outline polygons of `gen` into the rasteriser, mapped through m.
template <typename Generator, typename Sink>
void emit_outline(Generator& gen, Sink& raster, const Affine& m) {
  gen.rewind(0);
  double x = 0, y = 0;
  Point start, current;
  bool open = false;
  for (unsigned cmd = gen.vertex(&x, &y); !agg::is_stop(cmd); cmd = gen.vertex(&x, &y)) {
    if (agg::is_move_to(cmd)) {
      if (open) raster.add_line(current, start);
      start = current = m.apply({x, y});
      open = true;
    } else if (agg::is_vertex(cmd)) {
      const Point p = m.apply({x, y});
      if (open)
        raster.add_line(current, p);
      else
        start = p;
      current = p;
      open = true;
    } else if (agg::is_end_poly(cmd)) {
      if (open) raster.add_line(current, start);
      current = start;
    }
  }
  if (open) raster.add_line(current, start);
}

// A dot for a subpath of zero length: PDF draws round and square caps there (the square
// lies along the x axis of the path's space); butt caps draw nothing.
template <typename Sink>
void add_dot(Sink& raster, Point c, double width, LineCap cap, const Affine& m, double tolerance) {
  const double r = width / 2;
  if (cap == LineCap::Square) {
    const Point q[4] = {
        {c.x - r, c.y - r}, {c.x + r, c.y - r}, {c.x + r, c.y + r}, {c.x - r, c.y + r}};
    for (int i = 0; i < 4; ++i) raster.add_line(m.apply(q[i]), m.apply(q[(i + 1) % 4]));
    return;
  }
  if (cap != LineCap::Round || !(r > 0)) return;
  // Chord sagitta r(1 − cos(π/n)) ≤ tolerance.
  const double ratio = std::clamp(1.0 - tolerance / r, -1.0, 1.0);
  const double step = std::acos(ratio);
  const int n =
      std::clamp(static_cast<int>(std::ceil(std::numbers::pi / std::max(step, 1e-9))), 8, 2048);
  Point prev = m.apply({c.x + r, c.y});
  for (int i = 1; i <= n; ++i) {
    const double a = 2 * std::numbers::pi * i / n;
    const Point p = m.apply({c.x + r * std::cos(a), c.y + r * std::sin(a)});
    raster.add_line(prev, p);
    prev = p;
  }
}

}  // namespace

void StrokeOutliner::add_stroke(CoverageRasterizer& raster, const Path& path,
                                const StrokeStyle& style, double width, const Affine& m,
                                double tolerance) {
  outline_into(raster, path, style, width, m, tolerance);
}

std::optional<Rect> StrokeOutliner::outline_bounds(const Path& path, const StrokeStyle& style,
                                                   double width, const Affine& m,
                                                   double tolerance) {
  BoundsSink sink;
  outline_into(sink, path, style, width, m, tolerance);
  if (!(sink.x0 <= sink.x1) || !(sink.y0 <= sink.y1)) return std::nullopt;
  return Rect{sink.x0, sink.y0, sink.x1, sink.y1};
}

template <typename Sink>
void StrokeOutliner::outline_into(Sink& raster, const Path& path, const StrokeStyle& style,
                                  double width, const Affine& m, double tolerance) {
  if (!(width > 0) || !std::isfinite(width) || !(tolerance > 0)) return;
  Impl& s = *impl_;
  s.source.remove_all();

  // Flatten the path in its own space; note the zero-length subpaths that get a cap dot.
  const LineCap cap = style.start_cap;
  double length = 0;
  const std::size_t point_count = path.points.size();
  std::size_t pi = 0;
  Point start, current;
  bool open = false, moved = false, have_current = false;
  auto finish_subpath = [&](bool closed) {
    if (open && !moved) add_dot(raster, start, width, cap, m, tolerance);
    if (open && closed) s.source.close_polygon();
    open = false;
  };
  auto line_to = [&](Point p) {
    if (p.x != current.x || p.y != current.y) moved = true;
    const double dx = p.x - current.x, dy = p.y - current.y;
    length += std::sqrt(dx * dx + dy * dy);
    s.source.line_to(p.x, p.y);
    current = p;
  };
  for (PathVerb verb : path.verbs) {
    const std::size_t need = verb == PathVerb::MoveTo || verb == PathVerb::LineTo ? 1
                             : verb == PathVerb::QuadTo                           ? 2
                             : verb == PathVerb::CubicTo                          ? 3
                                                                                  : 0;
    if (pi + need > point_count) break;
    const Point* pts = path.points.data() + pi;
    if (!open && verb != PathVerb::MoveTo && verb != PathVerb::Close) {
      // A subpath without a move-to starts at the current point (after a close, the start
      // of the closed subpath), or at its own first point.
      start = current = have_current ? current : pts[0];
      s.source.move_to(current.x, current.y);
      open = true;
      moved = false;
      have_current = true;
    }
    switch (verb) {
      case PathVerb::MoveTo:
        finish_subpath(false);
        start = current = pts[0];
        s.source.move_to(current.x, current.y);
        open = true;
        moved = false;
        have_current = true;
        break;
      case PathVerb::LineTo: line_to(pts[0]); break;
      case PathVerb::QuadTo:
      case PathVerb::CubicTo: {
        const Point ctrl[4] = {current, pts[0], pts[1], need == 3 ? pts[2] : pts[1]};
        const int order = static_cast<int>(need);
        const std::uint32_t n = curve_chord_count(ctrl, order, tolerance, limits::kMaxCurveChords);
        for (std::uint32_t j = 1; j < n; ++j) line_to(curve_point(ctrl, order, double(j) / n));
        line_to(ctrl[order]);
        break;
      }
      case PathVerb::Close:
        if (open) {
          finish_subpath(true);
          current = start;  // drawing may go on from the closed subpath's start
        }
        break;
    }
    pi += need;
  }
  finish_subpath(false);

  const double half = width / 2;
  // Round joins and caps: AGG's chord sagitta is 0.125 / approximation scale. Very wide pens
  // get a relative floor so that one join never needs more than a few hundred chords.
  const double arc_tolerance = std::max(tolerance, half * 1e-5);
  const double approx = 0.125 / arc_tolerance;
  const double miter = std::max(1.0, std::isfinite(style.miter_limit) ? style.miter_limit : 10.0);

  DashPattern dash;
  if (usable_dash(style, dash) && length / dash.period <= limits::kMaxDashesPerStroke) {
    s.dasher.remove_all_dashes();
    for (std::size_t i = 0; i + 1 < dash.count; i += 2) {
      s.dasher.add_dash(dash.lengths[i], dash.lengths[i + 1]);
    }
    double offset = std::fmod(style.dash_offset, dash.period);
    if (!std::isfinite(offset)) offset = 0;
    if (offset < 0) offset += dash.period;
    s.dasher.dash_start(offset);
    s.dashed.width(width);
    s.dashed.line_cap(agg_cap(cap));
    s.dashed.line_join(agg_join(style.join));
    s.dashed.inner_join(agg::inner_round);
    s.dashed.miter_limit(miter);
    s.dashed.approximation_scale(approx);
    emit_outline(s.dashed, raster, m);
  } else {
    s.solid.width(width);
    s.solid.line_cap(agg_cap(cap));
    s.solid.line_join(agg_join(style.join));
    s.solid.inner_join(agg::inner_round);
    s.solid.miter_limit(miter);
    s.solid.approximation_scale(approx);
    emit_outline(s.solid, raster, m);
  }
}

}  // namespace tunsel
