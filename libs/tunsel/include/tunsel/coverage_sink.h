// The coverage render: a page rendered only to count its ink coverage, for the coverage table
// of the desktop export (with progress and cancel), the viewer's ink list and the ink
// coverage tool (without).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "tunsel/coverage.h"
#include "tunsel/export_progress.h"
#include "tunsel/raster/render.h"

namespace tunsel {

// The desktop export's progress binding of one page.
struct CoverageProgress {
  ExportProgress& progress;
  std::uint64_t position = 0;    // 0-based index of the page in the export
  std::uint32_t height_150 = 0;  // the page's height in pixels at 150 dpi
};

// Adds every band to the accumulator; with a progress binding it then reports progress and
// answers Stop when the user asked to cancel (the band of the request is counted). Never
// fails.
class CoverageSink final : public BandSink<NoSinkError> {
 public:
  explicit CoverageSink(CoverageAccumulator& coverage,
                        std::optional<CoverageProgress> progress = std::nullopt)
      : coverage_(coverage), progress_(progress) {}

  std::expected<BandStep, NoSinkError> on_band(const BandPlanes& band) override;
  // The same for a band of `width` × `rows` pixels given by the counts of its tiles.
  BandStep on_band_counts(std::uint32_t first_row, std::uint32_t rows, std::uint32_t width,
                          std::span<const CoverageCounts> tiles);
  // What the accumulator counts: its inks and its total ink limit.
  std::size_t counted_inks() const { return coverage_.ink_sums.size(); }
  std::uint32_t total_ink_limit() const { return coverage_.total_ink_limit; }

 private:
  BandStep after_band(std::uint64_t rows_done);

  CoverageAccumulator& coverage_;
  std::optional<CoverageProgress> progress_;
};

// A render counted for the coverage sink: Done, or Stopped on a cancel request; a RenderError
// when the driver refuses the render's size. It keeps no band of planes: each tile is counted
// where it was rendered, with the figures `render_bands` with the sink gives.
RenderResult<NoSinkError> render_bands_coverage(const RenderInput& input, CoverageSink& sink);

}  // namespace tunsel
