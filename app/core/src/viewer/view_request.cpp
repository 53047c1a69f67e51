/*
 * Converts what the viewer wants to show into the two forms its work needs: a key that identifies
 * one tile in the cache, and a request for the renderer. Both carry the same view settings, so a
 * change in any of them leads to a new key.
 */
#include "tunsel-app/viewer/view_request.h"

#include <cmath>
#include <functional>

namespace tunsel::app {

TileCacheKey tile_cache_key(const ViewRequest& request, std::uint32_t column, std::uint32_t row) {
  TileCacheKey key;
  key.ink = request.ink;
  key.hidden_inks = request.hidden_inks;
  key.preview = request.preview;
  key.page = request.page;
  // Whole thousandths make the resolution comparable as an integer: 144.0004 and 144 both give
  // 144000.
  key.dpi_millis = static_cast<std::int64_t>(std::llround(request.dpi * 1000));
  key.column = column;
  key.row = row;
  return key;
}

std::size_t TileCacheKeyHash::operator()(const TileCacheKey& key) const {
  std::size_t h = std::hash<std::uint64_t>{}(key.page);
  const auto mix = [&h](std::uint64_t v) {
    h ^= std::hash<std::uint64_t>{}(v) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  };
  // Zero stands for no single ink, so ink 0 hashes as 1. The 64-bit constant keeps the addition
  // from wrapping.
  mix(key.ink ? *key.ink + 1ULL : 0);
  mix(key.hidden_inks);
  mix(static_cast<std::uint64_t>(key.dpi_millis));
  // Column and row share one word without overlap: column 1, row 2 gives 4294967298.
  mix((static_cast<std::uint64_t>(key.column) << 32) | key.row);
  const OutputPreview& p = key.preview;
  mix((static_cast<std::uint64_t>(p.ink_limit_percent) << 16) | p.rich_black_k_percent);
  // Each switch has its own bit, so different combinations give different numbers.
  mix((p.total_ink_view ? 1u : 0u) | (p.simulate_overprint ? 2u : 0u) |
      (p.warn_overprint ? 4u : 0u) | (p.warn_white_overprint ? 8u : 0u) |
      (p.warn_rich_black ? 16u : 0u));
  return h;
}

ViewRenderRequest to_render_request(const ViewRequest& request, std::optional<PixelRegion> region) {
  ViewRenderRequest r;
  r.ink = request.ink;
  r.ink_limit_percent = request.preview.ink_limit_percent;
  r.rich_black_k_percent = request.preview.rich_black_k_percent;
  r.total_ink_view = request.preview.total_ink_view;
  r.simulate_overprint = request.preview.simulate_overprint;
  r.overlay_overprint = request.preview.warn_overprint;
  r.overlay_white_overprint = request.preview.warn_white_overprint;
  r.overlay_rich_black = request.preview.warn_rich_black;
  r.page = static_cast<std::uint32_t>(request.page);
  r.dpi = request.dpi;
  // With a single ink on show the hidden inks have no effect, so they are cleared.
  r.hidden_inks = request.ink ? 0 : request.hidden_inks;
  r.region = region;
  return r;
}

}  // namespace tunsel::app
