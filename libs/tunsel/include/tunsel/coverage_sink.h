// The coverage render: a page rendered only to count its ink coverage, for the coverage table
// of the desktop export (with progress and cancel), the viewer's ink list and the ink
// coverage tool (without).
#pragma once

#include <cstdint>
#include <optional>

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

 private:
  CoverageAccumulator& coverage_;
  std::optional<CoverageProgress> progress_;
};

// `render_bands` with a coverage sink: Done, or Stopped on a cancel request; a RenderError
// when the driver refuses the render's size.
RenderResult<NoSinkError> render_bands_coverage(const RenderInput& input, CoverageSink& sink);

}  // namespace tunsel
