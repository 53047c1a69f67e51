// The render driver: a display list rendered over the whole page or a region into one 8-bit
// plane per ink, handed to a band sink one band of rows at a time, from the top down.
//
// The driver bins the items into square tiles, renders the tiles of a few bands at once on the
// data-parallel pool (each pool thread with its own tile renderer), assembles each band and
// calls the sink on the calling thread, in band order. Only a strip of the page is in memory.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <variant>

#include "tunsel/coverage.h"
#include "tunsel/display_list.h"
#include "tunsel/raster/band_sink.h"

namespace tunsel {

// What one render draws; the references must outlive the call.
struct RenderInput {
  const DisplayList* display_list = nullptr;
  std::uint64_t item_limit = std::numeric_limits<std::uint64_t>::max();  // first n items
  std::uint64_t ink_count = 0;                                           // planes per band
  double width_pt = 0;                                                   // page size in points
  double height_pt = 0;
  RenderOptions options;
  std::optional<PixelRegion> region;  // none: the whole page
  // Set (never cleared) when a tiling pattern had more cells than a tile may draw.
  std::atomic<bool>* pattern_limit = nullptr;
  // How many renders of this kind run at once on the pool (the pages of a multi-page run):
  // each keeps only its share of the bands in flight, so the run touches less fresh memory.
  // It changes no byte of what is rendered.
  std::uint32_t concurrent_renders = 1;
};

// A failed render: the driver's own error, or the sink's error unchanged.
template <typename E>
using RenderFailure = std::variant<RenderError, E>;

template <typename E>
using RenderResult = std::expected<RenderOutcome, RenderFailure<E>>;

namespace detail {

enum class Delivery : std::uint8_t { Continue, Stop, Failed };

// What a delivery that takes only ink coverage counts wants counted.
struct TileCounting {
  std::size_t counted_inks = 0;       // planes whose sums and inked pixels are counted
  std::uint32_t total_ink_limit = 0;  // 8-bit units
};

class BandDelivery {
 public:
  virtual Delivery deliver(const BandPlanes& band) = 0;
  // Set: the driver keeps no band planes. Each tile is counted by the thread that rendered it
  // and `deliver_counts` gets the counts of a band's tiles (left to right) in place of
  // `deliver`, in band order; the counts are exact, so they equal those of the band's planes.
  virtual std::optional<TileCounting> tile_counting() const { return std::nullopt; }
  virtual Delivery deliver_counts(std::uint32_t /*first_row*/, std::uint32_t /*rows*/,
                                  std::uint32_t /*width*/,
                                  std::span<const CoverageCounts> /*tiles*/) {
    return Delivery::Failed;
  }

 protected:
  ~BandDelivery() = default;
};

// The driver itself; Failed from the delivery ends the render like Stop.
std::expected<RenderOutcome, RenderError> drive_render(const RenderInput& input,
                                                       BandDelivery& delivery);

}  // namespace detail

// Frees the tile renderers that threads keep from one render to the next (megabytes each),
// all but those rendering a tile now; the next render makes them afresh. For a program done
// rendering for a while, such as a viewer whose document was closed. The number freed.
std::size_t release_idle_tile_renderers();

// Renders `input` into `sink`. Done when every band was delivered (also when the rendered area
// is empty: then the sink is never called), Stopped when the sink answered Stop, the sink's
// error when it failed, or RenderError ("render-failed") when the render's buffers would
// pass limits::kMaxRenderBytes. With TUNSEL_TIMING set, a completed render prints one timing
// line to standard error.
template <typename E>
RenderResult<E> render_bands(const RenderInput& input, BandSink<E>& sink) {
  static_assert(!std::is_same_v<E, RenderError>, "a sink error must be its own type");
  struct Adapter final : detail::BandDelivery {
    explicit Adapter(BandSink<E>& s) : sink(s) {}
    detail::Delivery deliver(const BandPlanes& band) override {
      auto step = sink.on_band(band);
      if (!step) {
        error.emplace(std::move(step.error()));
        return detail::Delivery::Failed;
      }
      return *step == BandStep::Stop ? detail::Delivery::Stop : detail::Delivery::Continue;
    }
    BandSink<E>& sink;
    std::optional<E> error;
  } adapter(sink);
  auto outcome = detail::drive_render(input, adapter);
  if (!outcome) {
    return std::unexpected(RenderFailure<E>(std::in_place_index<0>, std::move(outcome.error())));
  }
  if (adapter.error) {
    return std::unexpected(RenderFailure<E>(std::in_place_index<1>, std::move(*adapter.error)));
  }
  return *outcome;
}

}  // namespace tunsel
