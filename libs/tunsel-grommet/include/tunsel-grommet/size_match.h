// How a page's frame relates to the order: which box is the frame, its size in millimetres
// (display orientation), and whether it is the order size, larger by an even margin, drawn at a
// reduced scale or turned; then the request adjusted to that match, with a finding for each
// decision.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tunsel-grommet/grommet_request.h"
#include "tunsel-grommet/grommet_request_reader.h"
#include "tunsel-grommet/strict/page_facts.h"

namespace tunsel::grommet {

enum class BoxKind : std::uint8_t { Trim, Crop, Media };
enum class SizeState : std::uint8_t {
  Match,
  Margin,
  TrimMargin,
  Scaled,
  Turned,
  NoOrderSize,
  None
};
std::string_view box_kind_name(BoxKind kind);       // "trim", "crop", "media"
std::string_view size_state_name(SizeState state);  // "match", ..., "noOrderSize", "none"

struct SizeMatch {
  SizeState state = SizeState::NoOrderSize;
  double scale = 1;  // order size / file size, for a scaled fit
  std::uint8_t quarter_turns = 0;
  bool turn_ambiguous = false;
  std::optional<double> margin_mm;  // per side, to 0.001 mm, for a margin fit
  std::optional<std::uint64_t> expected_index;
  SizeMm file_size_mm;
  std::optional<SizeMm> order_size_mm;  // as listed, never swapped
};

struct GrommetFinding {
  std::string code;
  std::string severity;  // "info" or "warning"
  std::string message;
};

struct FrameBox {
  BoxKind kind = BoxKind::Media;
  BoxRect box;
};

// The TrimBox when present and valid within the MediaBox, else the CropBox likewise, else the
// MediaBox.
FrameBox choose_frame_box(const PageRecord& page);
// The frame box times UserUnit x 25.4 / 72, width and height swapped for Rotate 90 and 270.
SizeMm frame_size_mm(const PageRecord& page);
SizeMatch match_page_size(double width_mm, double height_mm, BoxKind kind,
                          std::span<const SizeMm> order_sizes);
// Whether `other` differs from `first`: state, scale (exactly; NaN always differs), turns,
// expected index, or a frame side off by more than max(2 mm, 0.5 % of the first's).
bool size_match_differs(const SizeMatch& other, const SizeMatch& first);

// Applies the first page's match to the request where the user did not set the value; `frames`
// are the frames of every page (for the turn check). Refuses a page that matches no order size
// with "size-mismatch", unless a scale or frame was given.
std::expected<std::vector<GrommetFinding>, GrommetError> apply_size_match(
    const SizeMatch& first, std::span<const SizeMm> frames, GrommetRequest& request,
    const std::optional<SizeMm>& order_size, GivenFlags given);

}  // namespace tunsel::grommet
