// The size a JPEG 2000 image declares in its header, checked before the decoder runs (private
// to platform/pdf).
//
// MuPDF decodes a JPEG 2000 image whole, at full resolution, while it loads the image: a
// header of a few bytes that declares a grid of 2^31 x 2^31 samples sends it through
// gigabytes of memory before any cap of ours could look at the result.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/pdf/object.h"

namespace tunsel::platform::pdf::detail {

struct JpxSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t components = 0;
};

// The image size of a JPEG 2000 codestream (its SIZ marker, right after the start of the
// codestream) or of a JP2 file (the SIZ of its codestream box, else its image header box).
// None when neither can be read from `data` (another format, or data cut short before the
// header).
std::optional<JpxSize> jpx_declared_size(std::span<const std::uint8_t> data);

// True when `data` declares an image whose samples (width x height x components) stay within
// limits::kMaxJpxSamples. An image whose size cannot be read is refused: the decoder could not
// decode it either.
bool jpx_size_acceptable(std::span<const std::uint8_t> data);

// What a JPEG 2000 codestream holds of its image, found by walking its tile-parts (SOT
// markers and their lengths) without decoding anything. The decoder refuses a codestream
// whose data stops before its end-of-codestream marker; one that reaches that marker with
// tiles left out is decoded whole, with made-up samples (zeros) where those tiles would be.
struct JpxTiles {
  bool cut = false;               // the data stops before the end-of-codestream marker
  std::uint32_t height = 0;       // the image's rows (SIZ)
  std::uint32_t intact_rows = 0;  // rows from the top whose every tile is in the data whole
};

// The tiles of a codestream, or of the first codestream box of a JP2 file. None when the
// header cannot be read or the markers are not laid out as a codestream's (the decoder is
// then left to judge).
std::optional<JpxTiles> jpx_tiles(std::span<const std::uint8_t> data);

// How an image XObject's JPEG 2000 data stands before MuPDF decodes it while loading it.
struct JpxImageCheck {
  // The image must never reach the reader's image loader: its header (or its soft mask's, or
  // its stencil Mask's) fails jpx_size_acceptable, read from at most
  // limits::kMaxJpxHeaderBytes of its data, or its own codestream is cut (JpxTiles::cut).
  bool refused = false;
  // Rows from the top that its own codestream holds whole, when tiles are missing below them.
  std::optional<std::uint32_t> intact_rows;
};
JpxImageCheck jpx_image_check(const Object& xobject);

}  // namespace tunsel::platform::pdf::detail
