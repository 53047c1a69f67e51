// The grommet request: where and how densely marks go along the frame of each marked page,
// its compact JSON echo, the field checks that run before any planning and the check of one
// frame's size. Every length is in millimetres.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/json.h"
#include "tunsel-grommet/strict/strict_error.h"

namespace tunsel::grommet {

enum class Edge : std::uint8_t { Top, Right, Bottom, Left };
enum class PageSelection : std::uint8_t { All, MirrorEven, First };
enum class FrameMode : std::uint8_t { File, OrderCentered };

// The request texts of each enumeration, indexed by its code.
inline constexpr std::array<std::string_view, 4> kEdgeNames{"top", "right", "bottom", "left"};
inline constexpr std::array<std::string_view, 3> kPageSelectionNames{"all", "mirrorEven", "first"};
inline constexpr std::array<std::string_view, 2> kFrameModeNames{"file", "orderCentered"};

std::string_view edge_name(Edge edge);
std::string_view page_selection_name(PageSelection pages);
std::string_view frame_mode_name(FrameMode frame);

struct SizeMm {
  double width = 0;
  double height = 0;
  bool operator==(const SizeMm&) const = default;
};

// A point in millimetres, origin at the top left of the frame, y downwards.
struct PointMm {
  double x = 0;
  double y = 0;
  bool operator==(const PointMm&) const = default;
};

// Fields in declaration order, which is also the order of the echo and of the array shape.
struct GrommetRequest {
  std::vector<Edge> edges;
  double spacing_mm = 0;
  double start_mm = 0;
  double end_mm = 0;
  double inset_mm = 0;
  double scale = 1;
  std::uint8_t quarter_turns = 0;
  PageSelection pages = PageSelection::All;
  FrameMode frame = FrameMode::File;
  std::optional<SizeMm> order_size_mm;
  double mark_diameter_mm = 6;
};

// {"width", "height"}.
platform::json::Json size_mm_json(const SizeMm& size);
// The echo as a value: all eleven keys in declaration order, camelCase, edges and enumerations
// by name, orderSizeMm null when absent, non-finite numbers null.
platform::json::Json grommet_request_json(const GrommetRequest& request);
// The compact echo (no whitespace; a whole float keeps ".0").
std::string request_json(const GrommetRequest& request);

// The field checks, in their fixed order; the first field that fails is reported as
// `InvalidRequest` with its key as message and as detail "field".
Strict<void> validate_grommet_request(const GrommetRequest& request);
// One frame of the plan: a side zero, negative or not finite is `InvalidRequest` "frames"
// (details "field" = "frames", "index"); a side over `kMaxFrameSideMm` is `LimitExceeded`.
Strict<void> validate_frame_size(std::uint64_t index, double width_mm, double height_mm);

inline constexpr double kMinSpacingMm = 25;
inline constexpr double kMinInsetMm = 5;
inline constexpr double kMaxInsetMm = 100;
inline constexpr double kMinMarkDiameterMm = 2;
inline constexpr double kMaxMarkDiameterMm = 20;
inline constexpr double kMaxFrameSideMm = 200000;

}  // namespace tunsel::grommet
