// Hand-built display lists and a collecting band sink for the rasteriser tests.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "tunsel/display_list.h"
#include "tunsel/raster/render.h"

namespace tunsel::testing {

InkVector ink_pairs(std::initializer_list<InkPair> pairs);

std::shared_ptr<const Path> rect_path(const Rect& r);

// A filled rectangle (page space) painting `inks`; knockout 1 replaces every ink, 0 overprints.
DisplayItem fill_rect_item(const Rect& r, InkVector inks, std::uint8_t knockout = 1,
                           std::optional<std::uint32_t> clip = std::nullopt);

// A clip entry of a rectangle, its box cut by the parent's.
ClipEntry rect_clip(const Rect& r, const ClipTable& table,
                    std::optional<std::uint32_t> parent = std::nullopt);

// A page of `count` pseudo-random items (fills, circles, dashed and solid strokes, clipped and
// overprinting items) over a page of w × h points with `inks` inks, from `seed`.
DisplayList random_page(std::uint32_t seed, int count, double w, double h, std::uint16_t inks);

// A page of images over flat fills, w × h points, 5 inks: images of process inks, of one
// channel for every colorant and of a spot ink, with and without their own alpha and an item
// soft mask, alpha-is-shape or not, in separable and non-separable blend modes, on the page
// and inside isolated, non-isolated and knockout groups.
DisplayList image_transparency_page(double w, double h);

// Keeps every band it is handed as whole-area planes, and the band geometry.
class CollectingSink : public BandSink<NoSinkError> {
 public:
  struct Band {
    std::uint32_t first_row, rows, width;
  };
  std::expected<BandStep, NoSinkError> on_band(const BandPlanes& band) override;

  std::vector<Band> bands;
  std::vector<std::vector<std::uint8_t>> planes;  // width × rows so far, per ink
  std::optional<std::size_t> stop_after;          // answer Stop after this many bands
};

RenderInput render_input(const DisplayList& list, std::uint64_t inks, double w, double h,
                         const RenderOptions& options,
                         std::optional<PixelRegion> region = std::nullopt);

// Renders and returns the collected planes (expects Done).
std::vector<std::vector<std::uint8_t>> render_planes(const RenderInput& input);

// Renders the page with tile sides 256, 16, 52 and 100 on pools of 1, 3 and 8 threads and
// expects every result byte-identical to the first, which must paint some ink.
void expect_same_planes_for_any_tiling(const DisplayList& list, std::uint64_t inks, double w,
                                       double h, RenderOptions options);

}  // namespace tunsel::testing
