// The records of one add-bleed run: its options, the colour options of the recordings, and
// the summary that the run returns (the report "tunsel.bleed/1" writes it in field order).
// Rectangles are x0, y0, x1, y1 in the page's default user space, before UserUnit.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/geometry/geometry.h"
#include "tunsel/ink/icc_profile.h"

namespace tunsel::pdf {

// auto reuses artwork beyond the trim and fills the rest; fill fills every edge; mirror
// mirrors every edge.
enum class BleedMethod : std::uint8_t { Auto = 0, Fill = 1, Mirror = 2 };

struct BleedOptions {
  std::vector<std::uint64_t> pages;  // page numbers from 1; empty: every page
  double mm = 3.0;                   // bleed on every side of the trim
  double dpi = 300.0;                // resolution of the generated edge images
  double context_mm = 12.0;          // depth of artwork inside the source area the fill reads
  bool dry_run = false;              // compute and render everything, write nothing
  BleedMethod method = BleedMethod::Auto;
};

// The colour options of the page recordings, in the order of the recorder's options.
struct ProfileOptions {
  SharedIccProfile cmyk_profile;  // none: the output intent's profile when it has one
  SharedIccProfile rgb_profile;
  std::uint8_t annotation_mode = 1;
  bool further_flag = true;  // the recorder's black point compensation
  bool convert_spots = false;
};

// One edge of a page, in page-space order top, right, bottom, left.
struct BleedEdge {
  std::string edge;  // the side it is shown on after Rotate: "top", "right", "bottom", "left"
  std::string code;  // "hidden-content", "fill" or "mirror-fallback"
  double reused_mm = 0;
  double generated_mm = 0;
  std::uint32_t width_px = 0;  // the edge image, 0 × 0 without one
  std::uint32_t height_px = 0;
  friend bool operator==(const BleedEdge&, const BleedEdge&) = default;
};

struct BleedPage {
  std::uint64_t page = 0;  // from 1
  bool changed = false;
  bool isolated_artwork = false;            // the content went into the artwork form
  std::uint64_t preserved_appearances = 0;  // annotation appearances moved with it
  Rect trim_box;
  Rect bleed_box;  // the new BleedBox
  double user_unit = 1;
  std::int64_t rotate = 0;
  std::vector<std::string> colorants;  // of the recorded page; empty when nothing rendered
  std::array<BleedEdge, 4> edges;
};

struct BleedFinding {
  std::string code;
  std::string severity;  // "warning"
  std::uint64_t page = 0;
  std::string message;
  friend bool operator==(const BleedFinding&, const BleedFinding&) = default;
};

struct BleedSummary {
  double mm = 0, dpi = 0, context_mm = 0;
  BleedMethod method = BleedMethod::Auto;
  bool mirror_gate = true;  // false for mirror
  bool changed = false;     // some processed page changed
  std::uint64_t original_bytes = 0;
  std::vector<BleedPage> pages;
  std::vector<BleedFinding> findings;
};

// What a run returns: the summary and, unless it was a dry run, the output file (the input
// bytes, followed by one incremental update when a page changed).
struct BleedOutcome {
  BleedSummary summary;
  std::optional<std::vector<std::uint8_t>> bytes;
};

}  // namespace tunsel::pdf
