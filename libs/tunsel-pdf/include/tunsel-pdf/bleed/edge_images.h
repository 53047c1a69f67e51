// The generated edges of a bleed page: a context strip just inside the source area is
// rendered for each edge, extended outward by the fill engine or the mirror fill, and
// returned as an image of ink samples (one byte per colorant of the page, interleaved in
// colorant order, rows from the top) with the rectangle it is drawn in.
//
// The recorded page must show the source area as its visible box, unrotated: pixel (0, 0) is
// the source's top-left corner. Strips are made one after another (left, right, top, bottom),
// each strip's buffers released before the next, within a budget of 32 MiB of ink samples.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/pdf/edit_document.h"
#include "platform/pdf/object.h"
#include "tunsel-fill/fill_features.h"
#include "tunsel-pdf/bleed/bleed_records.h"
#include "tunsel-pdf/edit_error.h"
#include "tunsel/colorant.h"
#include "tunsel/raster/band_sink.h"
#include "tunsel/record_warning.h"
#include "tunsel/recorded_page.h"

namespace tunsel::pdf {

struct EdgeImage {
  std::vector<std::uint8_t> samples;  // width × height × colorants bytes
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  Rect placement;  // page units, the space of the source area
};

struct BleedImages {
  std::array<std::optional<EdgeImage>, 4> edges;  // top, right, bottom, left; none: depth 0
  RecordWarningSet warnings;                      // raised by the strip renders
};

// Errors: "image-too-large" "Bleed depth is too large." or the 32 MiB budget message; those
// of the features ("invalid-profile") and of the render ("render-failed").
EditResult<BleedImages> render_bleed_images(const RecordedPage& page, const Rect& source,
                                            const Rect& target, double user_unit,
                                            const BleedOptions& options,
                                            const fill::FeatureTransform& transform);

// The samples of a pixel region of the page at `dpi`, rows from the top. A tiling pattern
// that reached its limit adds tiling-pattern-limit to `warnings`.
EditResult<std::vector<std::uint8_t>> render_edge_strip(const RecordedPage& page,
                                                        const PixelRegion& region, double dpi,
                                                        RecordWarningSet& warnings);

// The band of `band_rows` beyond an edge, row 0 outermost, from `known_rows` rows of which
// row 0 touches the edge: mirrored for the method mirror, else filled.
EditResult<std::vector<std::uint8_t>> fill_bleed_band(std::span<const std::uint8_t> known,
                                                      std::uint32_t width, std::uint32_t known_rows,
                                                      std::uint32_t band_rows,
                                                      std::uint64_t channels,
                                                      const fill::FeatureTransform& transform,
                                                      BleedMethod method);

// "unsupported-colorant" for more than 32 colorants or a name that was not valid UTF-8.
std::optional<PdfEditError> colorant_limit_error(std::span<const Colorant> colorants);

// A copy of the XObject dictionary of `resources` (a reference followed); an empty one when it
// is absent, dangling or not a dictionary.
platform::pdf::Object xobject_resources(const platform::pdf::EditDocument& doc,
                                        const platform::pdf::Object& resources);

}  // namespace tunsel::pdf
