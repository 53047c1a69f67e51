// Images as the content interpreter hands them to devices, and their decoding into samples.
//
// An image reaches a device as a `DrawImage`: the drawing state of the `Do` or inline image
// (BI ... EI) and an opaque handle of the reader's image, valid for the duration of the call.
// A device that wants the samples decodes them during the call with `decode_image_samples`:
// filters (Flate, LZW, RunLength, DCT, JPX, JBIG2, CCITT) run in the reader, bit depths 1-16,
// Decode arrays and colour-key masks are applied here, and an image larger than the caller's
// sample ceiling is decoded reduced by a power of two per axis while streaming, never at full
// size first.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "platform/geometry/path_ops.h"
#include "platform/pdf/graphics_state.h"
#include "platform/pdf/object.h"

namespace tunsel::platform::pdf {

struct DrawImage {
  const void* image = nullptr;  // the reader's image; valid during the device call only
  // The image space matrix: sample (u, v), u in 0..width from the left, v in 0..height from
  // the top row, to device space, for the image's stated Width and Height.
  Affine transform;
  std::uint32_t width = 0;  // the stated Width and Height
  std::uint32_t height = 0;
  bool stencil = false;      // ImageMask true: painted with the fill paint
  bool interpolate = false;  // reported, not used by the recorder
  // The image's colour space object (a name or an array; device spaces by name). Null for
  // stencil masks and for images whose space the reader found elsewhere (JPX).
  ColorSpaceRef space;
  bool has_space = false;
  std::optional<ObjectId> source;  // the image XObject; none for inline images
  bool has_own_soft_mask = false;  // SMask or SMaskInData in the dictionary
  bool has_mask = false;           // Mask (colour key or stencil) in the dictionary
  // Rows of the stated grid, from the top, that the image's data holds, when the reader
  // decodes the image whole while loading it and makes up the rest (a JPEG 2000 codestream
  // with tiles left out); none when nothing is made up. Decoding shows only these rows.
  std::optional<std::uint32_t> intact_rows;
  // The fill paint in force (stencil masks paint with it) and the graphics state facts the
  // image frame needs: fill alpha, soft mask (null when the image's own masks replace it),
  // blend mode, op, OPM, AIS.
  PaintRecord fill;
};

// How decoded values become bytes.
enum class SampleMode : std::uint8_t {
  Components,  // (value − min) / (max − min) × 255 per component, with the ranges given
  Indexed,     // palette index, unscaled, clamped to 0..255
  Coverage,    // stencil: 255 where the decoded value is 0, 0 where it is 1
};

struct DecodedSamples {
  std::vector<std::uint8_t> bytes;  // components bytes per sample, rows from the top
  std::uint32_t width = 0;          // decoded grid
  std::uint32_t height = 0;
  std::uint32_t components = 1;
  float sx = 1;  // width × sx and height × sy give the stated size
  float sy = 1;
};

struct DecodedImage {
  DecodedSamples samples;
  // False when the image's data gave out (or failed) before its last row: the rows from
  // `decoded_rows` down are not the image's (a decoder may have made them up) and show nothing,
  // through the alpha (made for the purpose when the image has none) or, for a stencil, a
  // coverage of 0. The grid keeps its size.
  bool complete = true;
  std::uint32_t decoded_rows = 0;  // rows of `samples` that hold the image's own data
  // The image's own alpha: its SMask (or SMaskInData), a stencil Mask as coverage, or the
  // colour-key mask on the sample grid.
  std::optional<DecodedSamples> alpha;
};

struct ImageDecodeRequest {
  SampleMode mode = SampleMode::Components;
  // (min, max) of each component when the image has no Decode array: the colour space's
  // ranges (0..1 for most, 0..100 and −128..127 for Lab, 0..2^bpc − 1 for Indexed).
  std::span<const std::pair<float, float>> ranges;
  // Most bytes (samples × components, alpha included) this image may decode to; above it the
  // grid is halved per axis until it fits.
  std::uint64_t sample_ceiling = 0;
  // Bytes per sample the caller makes of each decoded sample later (ink samples), when more
  // than the decoded components: the ceiling counts the larger of the two.
  std::uint32_t output_bytes_per_sample = 0;
  // Largest halving tried before the image is given up (2^max_reduction per axis).
  std::uint32_t max_reduction = 10;
};

// Facts of the reader's image needed before decoding.
struct ImageFacts {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t components = 0;  // per sample, as the image stores them (1 for Indexed)
  std::uint32_t bpc = 0;
};
ImageFacts image_facts(const DrawImage& image);

// Decodes the image's samples (and its own alpha) under the request; none when the image
// cannot be decoded or does not fit the ceiling even reduced (a reader warning says so).
// `undecodable`, when given, is set when not one row of the image's data decoded: the image
// is then none, never a grid of made-up samples. The samples and the alpha are each held to the
// ceiling; the caller keeps its page total with `decoded_bytes`.
std::optional<DecodedImage> decode_image_samples(const DrawImage& image,
                                                 const ImageDecodeRequest& request,
                                                 bool* undecodable = nullptr);

// Bytes held by a decoded image (samples and alpha).
std::uint64_t decoded_bytes(const DecodedImage& image);

}  // namespace tunsel::platform::pdf
