// What a picture of the page view depends on, and the key of one 512-pixel tile of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "tunsel-app/view/view_render.h"

namespace tunsel::app {

struct OutputPreview {
  std::uint16_t ink_limit_percent = 300;
  std::uint8_t rich_black_k_percent = 100;
  bool total_ink_view = false;
  bool simulate_overprint = true;
  bool warn_overprint = false;
  bool warn_white_overprint = false;
  bool warn_rich_black = false;
  friend bool operator==(const OutputPreview&, const OutputPreview&) = default;
};

struct ViewRequest {
  std::optional<std::uint32_t> ink;  // none: the composite
  std::uint64_t hidden_inks = 0;     // always 0 for a single ink
  OutputPreview preview;
  std::uint64_t page = 0;
  double dpi = 72;
  friend bool operator==(const ViewRequest&, const ViewRequest&) = default;
};

struct TileCacheKey {
  std::optional<std::uint32_t> ink;
  std::uint64_t hidden_inks = 0;
  OutputPreview preview;
  std::uint64_t page = 0;
  std::int64_t dpi_millis = 0;  // round(dpi × 1000)
  std::uint32_t column = 0;
  std::uint32_t row = 0;
  friend bool operator==(const TileCacheKey&, const TileCacheKey&) = default;
};

TileCacheKey tile_cache_key(const ViewRequest& request, std::uint32_t column, std::uint32_t row);

struct TileCacheKeyHash {
  std::size_t operator()(const TileCacheKey& key) const;
};

// The render of `request` (with the region, when given) as the page view asks for it.
ViewRenderRequest to_render_request(const ViewRequest& request, std::optional<PixelRegion> region);

}  // namespace tunsel::app
