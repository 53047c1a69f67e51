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

// True when `xobject` is an image that MuPDF would decode as JPEG 2000 while loading it (its
// own data or its soft mask's has the JPXDecode filter) and whose header fails
// jpx_size_acceptable, read from at most limits::kMaxJpxHeaderBytes of its data. Such an image
// must never reach the reader's image loader.
bool jpx_image_refused(const Object& xobject);

}  // namespace tunsel::platform::pdf::detail
