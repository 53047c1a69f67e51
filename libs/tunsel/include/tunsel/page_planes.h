// Whole-page planes: one W × H byte plane per ink (0 no ink, 255 full ink, rows from the top),
// filled band by band by a render. The transparency analysis reads the background under each
// image from them, and the preflight's total-ink check adds them up.
//
// Unlike the band renders, these planes hold the whole page, so their size is checked in
// 64 bits against limits::kMaxRenderBytes before anything is allocated: a resolution that a
// caller passed through unchecked fails as a value instead of exhausting memory.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "tunsel/raster/render.h"

namespace tunsel {

struct PagePlanes {
  std::uint32_t width = 0;  // W: the page width in pixels, and the stride of every plane
  std::uint32_t height = 0;
  std::vector<std::vector<std::uint8_t>> planes;  // one per ink, width × height bytes
};

// Zero-filled planes of `ink_count` × W × H bytes, or none when that count overflows 64 bits,
// passes limits::kMaxRenderBytes or cannot be allocated.
std::optional<PagePlanes> make_page_planes(std::uint64_t ink_count, PixelSize size);

// Copies plane k of every band, whole, into page plane k from byte first_row × W (without a
// region the band's width is W). Bytes that would fall past a page plane are dropped. Never
// stops or fails.
class PagePlanesSink final : public BandSink<NoSinkError> {
 public:
  explicit PagePlanesSink(PagePlanes& planes) : planes_(planes) {}
  std::expected<BandStep, NoSinkError> on_band(const BandPlanes& band) override;

 private:
  PagePlanes& planes_;
};

// The page renders into whole-page planes. Each makes planes of the input's page size at its
// resolution (page_pixel_size), one per ink of the input, and renders into them; past the
// size check above it fails with RenderError ("render-failed") before rendering. The region
// of the input should be none.
//
// The transparency analysis passes aliased coverage with threshold 1 and overprint simulated;
// the preflight's total-ink check aliased coverage with threshold 128.
std::expected<PagePlanes, RenderError> render_bands_transparency(const RenderInput& input);
std::expected<PagePlanes, RenderError> render_bands_total_ink(const RenderInput& input);

}  // namespace tunsel
