// The render_preview command: one page as an RGB PNG in the composite, single-ink, total-ink
// or warnings view, optionally a region, with colorants hidden, under a pixel budget; the
// "tunsel.preview/1" report beside the PNG bytes, and the PNG written to `out` on request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/geometry/geometry.h"
#include "platform/json/json.h"
#include "tunsel-cli/report.h"
#include "tunsel-cli/reports/preview_report.h"
#include "tunsel-cli/tools/command_frame.h"
#include "tunsel/raster/band_sink.h"

namespace tunsel::cli {

enum class PreviewView : std::uint8_t { Composite, TotalInk, Warnings };

// Points from the top-left corner of the page.
using PreviewRegion = Box;

struct PreviewToolRequest {
  std::uint64_t page = 1;
  PreviewView view = PreviewView::Composite;
  std::optional<std::string> plane;
  std::vector<std::string> hide;
  std::optional<PreviewRegion> region;
  std::uint64_t max_pixels = 2000000;
  double rich_black_cutoff = 100;  // percent
};

struct PreviewOutcome {
  PreviewReport report;
  std::vector<std::byte> png;
};

// Uses the dpi, the profiles, `limit` and `simulate_overprint` of `options`. An `out` that
// names the input is refused before anything is opened; the PNG takes the name of `out` only
// when it is complete.
std::expected<PreviewOutcome, CliError> run_render_preview(const std::string& path,
                                                           const std::optional<std::string>& out,
                                                           const CommonOptions& options,
                                                           const PreviewToolRequest& request);

// The first colorant whose name equals `name` with ASCII letters compared without case, or
// "unknown-colorant" naming the page's colorants.
std::expected<std::uint16_t, CliError> find_colorant_index(std::span<const std::string> names,
                                                           std::string_view name,
                                                           std::uint64_t page);

// The pixels a region covers at `dpi`: edges rounded outwards, each at least one pixel.
PixelRegion region_to_pixel_rect(const PreviewRegion& region, double dpi);

// The dpi that keeps the image of `width_pt` × `height_pt` within `max_pixels`.
double budget_dpi(double width_pt, double height_pt, double dpi, std::uint64_t max_pixels);

}  // namespace tunsel::cli
