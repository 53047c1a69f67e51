// The mark plan: along every requested edge of every frame, marks between the start and end
// margins at an even pitch of at least 25 mm and, unless that floor forbids it, at most the
// request's spacing; marks two edges share at a corner are merged and marks too close to an
// earlier one dropped; then each frame's marks are turned, centred and mirrored into page space
// (millimetres, origin at the top left of the frame, y downwards). Pure computation.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "tunsel-grommet/grommet_request.h"

namespace tunsel::grommet {

struct EdgePlan {
  std::optional<double> pitch_mm;  // regular spacing only
  std::uint64_t count = 0;         // marks produced minus those lost as too close
};

struct FramePlan {
  std::array<std::optional<EdgePlan>, 4> edges;  // top, right, bottom, left
  std::vector<PointMm> marks_mm;                 // page space, in placement order
  std::vector<Issue> issues;
  std::uint64_t index = 0;
  SizeMm frame_mm;
  PointMm offset_mm;
  SizeMm area_mm;
  std::uint64_t count = 0;
  bool mirrored = false;
};

struct FrameFlags {
  std::uint64_t too_close = 0;
  std::array<bool, 4> edge_too_short{}, short_edge{}, pitch_above_spacing{};
  bool corners_only = false;
};

struct GrommetPlan {
  std::vector<std::optional<FramePlan>> frames;  // empty slots: frames the selection skips
  std::vector<Issue> issues;
  std::uint64_t total_count = 0;
};

// The request checks, every frame's size check, then each frame in order; more than
// `limits::kMaxPlanGrommets` marks in total is `LimitExceeded` "the plan has too many grommets".
Strict<GrommetPlan> plan_grommets(const GrommetRequest& request, std::span<const SizeMm> frames);
struct PlacedFrame {
  FramePlan plan;
  FrameFlags flags;
};
PlacedFrame place_frame_marks(const GrommetRequest& request, std::uint64_t index, double width_mm,
                              double height_mm);
// edgeTooShort, shortEdge, pitchAboveSpacing, cornersOnly, tooClose, each when it applies.
std::vector<Issue> plan_warnings(const FrameFlags& flags, double spacing_mm);

}  // namespace tunsel::grommet
