/*
 * Renders a page into one full-size byte plane per ink. make_page_planes checks the size against
 * the memory limit and allocates zeroed planes, then PagePlanesSink copies each band into place as
 * render_bands delivers it. The transparency and total ink entry points share this one path.
 */
#include "tunsel/page_planes.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "tunsel/limits.h"

namespace tunsel {
namespace {

std::expected<PagePlanes, RenderError> render_into_page_planes(const RenderInput& input) {
  const PixelSize size = page_pixel_size(input.width_pt, input.height_pt, input.options.dpi);
  auto planes = make_page_planes(input.ink_count, size);
  if (!planes) {
    return std::unexpected(RenderError{"The page planes at " + std::to_string(size.width) + " x " +
                                       std::to_string(size.height) +
                                       " pixels exceed the render memory limit."});
  }
  PagePlanesSink sink(*planes);
  auto outcome = render_bands(input, sink);
  // The sink's on_band returns no error, so the RenderError alternative is the one expected here;
  // std::get would throw on another.
  if (!outcome) return std::unexpected(std::get<RenderError>(outcome.error()));
  return std::move(*planes);
}

}  // namespace

std::optional<PagePlanes> make_page_planes(std::uint64_t ink_count, PixelSize size) {
  const std::uint64_t plane = std::uint64_t{size.width} * size.height;  // < 2^64
  // Dividing the limit avoids a product that could wrap: with a limit of 1000 bytes and 4 inks, a
  // plane may have up to 250 bytes. The zero test keeps the division defined.
  if (ink_count != 0 && plane > limits::kMaxRenderBytes / ink_count) return std::nullopt;
  PagePlanes out;
  out.width = size.width;
  out.height = size.height;
  try {
    out.planes.resize(ink_count);
    for (auto& p : out.planes) p.assign(plane, 0);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  return out;
}

std::expected<BandStep, NoSinkError> PagePlanesSink::on_band(const BandPlanes& band) {
  // Planes are stored row by row without padding: first row 16 on a page 100 pixels wide starts at
  // byte 1600.
  const std::size_t offset = std::size_t{band.first_row} * planes_.width;
  const std::size_t count = std::min(band.planes.size(), planes_.planes.size());
  for (std::size_t k = 0; k < count; ++k) {
    std::vector<std::uint8_t>& page = planes_.planes[k];
    const std::vector<std::uint8_t>& source = band.planes[k];
    if (offset >= page.size()) continue;
    // A band that reaches past the page's end is cut to the bytes that remain.
    const std::size_t n = std::min(source.size(), page.size() - offset);
    if (n != 0) std::memcpy(page.data() + offset, source.data(), n);
  }
  return BandStep::Continue;
}

std::expected<PagePlanes, RenderError> render_bands_transparency(const RenderInput& input) {
  return render_into_page_planes(input);
}

std::expected<PagePlanes, RenderError> render_bands_total_ink(const RenderInput& input) {
  return render_into_page_planes(input);
}

}  // namespace tunsel
