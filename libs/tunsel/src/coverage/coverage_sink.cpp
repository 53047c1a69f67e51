#include "tunsel/coverage_sink.h"

namespace tunsel {

std::expected<BandStep, NoSinkError> CoverageSink::on_band(const BandPlanes& band) {
  coverage_.add_band(band);
  if (!progress_) return BandStep::Continue;
  const bool cancel =
      report_band_progress(progress_->progress, progress_->position,
                           std::uint64_t{band.first_row} + band.rows, progress_->height_150);
  return cancel ? BandStep::Stop : BandStep::Continue;
}

RenderResult<NoSinkError> render_bands_coverage(const RenderInput& input, CoverageSink& sink) {
  return render_bands(input, sink);
}

}  // namespace tunsel
