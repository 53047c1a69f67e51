/*
 * Feeds rendered bands into a coverage accumulator and reports progress, which can stop the
 * render. render_bands_coverage wraps the sink in an adapter for drive_render, which can deliver
 * either planes or finished tile counts; both ways end in after_band.
 */
#include "tunsel/coverage_sink.h"

namespace tunsel {

std::expected<BandStep, NoSinkError> CoverageSink::on_band(const BandPlanes& band) {
  coverage_.add_band(band);
  return after_band(std::uint64_t{band.first_row} + band.rows);
}

BandStep CoverageSink::on_band_counts(std::uint32_t first_row, std::uint32_t rows,
                                      std::uint32_t width, std::span<const CoverageCounts> tiles) {
  // Tiles add their counts with 0 pixels, and the band's area is added once below, so the divisor
  // does not depend on the tiling.
  for (const CoverageCounts& counts : tiles) coverage_.add_counts(counts, 0);
  coverage_.pixel_count += std::uint64_t{width} * rows;
  return after_band(std::uint64_t{first_row} + rows);
}

// `rows_done` is the end row of the band just counted, not the band's height. Without progress
// reporting the render is never stopped here.
BandStep CoverageSink::after_band(std::uint64_t rows_done) {
  if (!progress_) return BandStep::Continue;
  const bool cancel = report_band_progress(progress_->progress, progress_->position, rows_done,
                                           progress_->height_150);
  return cancel ? BandStep::Stop : BandStep::Continue;
}

RenderResult<NoSinkError> render_bands_coverage(const RenderInput& input, CoverageSink& sink) {
  struct Counting final : detail::BandDelivery {
    explicit Counting(CoverageSink& s) : sink(s) {}
    detail::Delivery deliver(const BandPlanes& band) override {
      // on_band returns the step from after_band and never an error, so it can be dereferenced
      // unchecked.
      return to_delivery(*sink.on_band(band));
    }
    std::optional<detail::TileCounting> tile_counting() const override {
      // Tiles must be counted with the sink's own ink number and limit for their counts to merge.
      return detail::TileCounting{sink.counted_inks(), sink.total_ink_limit()};
    }
    detail::Delivery deliver_counts(std::uint32_t first_row, std::uint32_t rows,
                                    std::uint32_t width,
                                    std::span<const CoverageCounts> tiles) override {
      return to_delivery(sink.on_band_counts(first_row, rows, width, tiles));
    }
    static detail::Delivery to_delivery(BandStep step) {
      return step == BandStep::Stop ? detail::Delivery::Stop : detail::Delivery::Continue;
    }
    CoverageSink& sink;
  } counting(sink);
  auto outcome = detail::drive_render(input, counting);
  if (!outcome) {
    return std::unexpected(
        RenderFailure<NoSinkError>(std::in_place_index<0>, std::move(outcome.error())));
  }
  return *outcome;
}

}  // namespace tunsel
