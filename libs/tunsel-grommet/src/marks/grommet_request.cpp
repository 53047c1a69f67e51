/*
 * Checks a mark request and writes it as JSON. validate_grommet_request covers the request itself
 * and validate_frame_size one frame; plan_grommets calls both before it places marks, so the
 * geometry can count on finite, positive sizes. Both stop at the first bad value and name its
 * field in the error. The JSON side turns enum values into names through tables indexed by the
 * enum value.
 */
#include "tunsel-grommet/grommet_request.h"

#include <cmath>
#include <set>

#include "platform/json/writer.h"

namespace tunsel::grommet {
namespace {

platform::json::Json number_json(double value) {
  // JSON has no form for NaN or infinity, so these become null.
  if (!std::isfinite(value)) return nullptr;
  return value;
}

StrictError invalid_field(std::string_view field) {
  // The field name serves as both the message and the "field" detail, so a caller can find the bad
  // input without parsing text.
  return StrictError::with_text(StrictError(StrictErrorKind::InvalidRequest, std::string(field)),
                                "field", std::string(field));
}

// The finite test is needed because infinity would pass the comparison; NaN fails either way.
bool finite_at_least(double value, double low) { return std::isfinite(value) && value >= low; }
// Needs no finite test: NaN fails both comparisons, and infinity fails against a finite bound.
bool within(double value, double low, double high) { return value >= low && value <= high; }

}  // namespace

// The enum value is the index into the table, here and in the two functions below. Reordering an
// enum without its table would give wrong names.
std::string_view edge_name(Edge edge) { return kEdgeNames[static_cast<std::size_t>(edge)]; }
std::string_view page_selection_name(PageSelection pages) {
  return kPageSelectionNames[static_cast<std::size_t>(pages)];
}
std::string_view frame_mode_name(FrameMode frame) {
  return kFrameModeNames[static_cast<std::size_t>(frame)];
}

platform::json::Json size_mm_json(const SizeMm& size) {
  platform::json::Json out = platform::json::Json::object();
  out["width"] = number_json(size.width);
  out["height"] = number_json(size.height);
  return out;
}

platform::json::Json grommet_request_json(const GrommetRequest& request) {
  platform::json::Json edges = platform::json::Json::array();
  for (Edge edge : request.edges) edges.push_back(std::string(edge_name(edge)));
  platform::json::Json out = platform::json::Json::object();
  out["edges"] = std::move(edges);
  out["spacingMm"] = number_json(request.spacing_mm);
  out["startMm"] = number_json(request.start_mm);
  out["endMm"] = number_json(request.end_mm);
  out["insetMm"] = number_json(request.inset_mm);
  out["scale"] = number_json(request.scale);
  out["quarterTurns"] = request.quarter_turns;
  out["pages"] = std::string(page_selection_name(request.pages));
  out["frame"] = std::string(frame_mode_name(request.frame));
  // The key is written even without an order size, with null as its value.
  out["orderSizeMm"] =
      request.order_size_mm ? size_mm_json(*request.order_size_mm) : platform::json::Json(nullptr);
  out["markDiameterMm"] = number_json(request.mark_diameter_mm);
  return out;
}

std::string request_json(const GrommetRequest& request) {
  return platform::json::write_compact(grommet_request_json(request));
}

// Checks run in a fixed order, so a request with several faults reports the first one. An empty
// edge list passes and leads to a plan without marks.
Strict<void> validate_grommet_request(const GrommetRequest& request) {
  std::set<Edge> seen;
  for (Edge edge : request.edges) {
    // insert reports false for a value already in the set, which is how a repeated edge is found.
    if (!seen.insert(edge).second) return std::unexpected(invalid_field("edges"));
  }
  if (!finite_at_least(request.spacing_mm, kMinSpacingMm))
    return std::unexpected(invalid_field("spacingMm"));
  if (!finite_at_least(request.start_mm, 0)) return std::unexpected(invalid_field("startMm"));
  if (!finite_at_least(request.end_mm, 0)) return std::unexpected(invalid_field("endMm"));
  if (!within(request.inset_mm, kMinInsetMm, kMaxInsetMm))
    return std::unexpected(invalid_field("insetMm"));
  // Scale must be above zero because page_matrix divides by it.
  if (!std::isfinite(request.scale) || !(request.scale > 0))
    return std::unexpected(invalid_field("scale"));
  // Turns from 4 up are refused here, not reduced to an equal turn.
  if (request.quarter_turns >= 4) return std::unexpected(invalid_field("quarterTurns"));
  if (!within(request.mark_diameter_mm, kMinMarkDiameterMm, kMaxMarkDiameterMm))
    return std::unexpected(invalid_field("markDiameterMm"));
  // The order size matters in this mode only; place_frame_marks doesn't read it in others.
  if (request.frame == FrameMode::OrderCentered) {
    const auto side_ok = [](double v) { return std::isfinite(v) && v > 0 && v <= kMaxFrameSideMm; };
    const auto& order = request.order_size_mm;
    if (!order || !side_ok(order->width) || !side_ok(order->height))
      return std::unexpected(invalid_field("orderSizeMm"));
  }
  return {};
}

// Separates two failures: a side that is not a positive finite number is an invalid request, while
// one above the maximum exceeds a limit. A side exactly at the maximum passes. The index in the
// error tells which frame failed.
Strict<void> validate_frame_size(std::uint64_t index, double width_mm, double height_mm) {
  const auto bad = [](double v) { return !std::isfinite(v) || !(v > 0); };
  if (bad(width_mm) || bad(height_mm)) {
    return std::unexpected(StrictError::with_number(invalid_field("frames"), "index", index));
  }
  if (width_mm > kMaxFrameSideMm || height_mm > kMaxFrameSideMm) {
    return std::unexpected(StrictError::with_number(
        StrictError::limit_exceeded("a frame side is longer than the limit"), "index", index));
  }
  return {};
}

}  // namespace tunsel::grommet
