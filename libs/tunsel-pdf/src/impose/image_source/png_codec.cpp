/*
 * Decodes a PNG held in memory to 8- or 16-bit samples through libpng. decode_png owns the state
 * and the output image, and run_png drives libpng, which pulls its input through png_read. An
 * error goes to png_fail, which stores the text and jumps back into run_png, so decode_png can
 * turn it into an ordinary error value. The size check here also guards the TIFF and WebP
 * decoders.
 */
#include <csetjmp>
#include <cstring>

#include <png.h>

#include "image_codecs.h"
#include "tunsel-pdf/limits.h"

namespace tunsel::pdf::impose::detail {

// Both sides are tested against the limit before they are multiplied, which bounds the product.
// Zero sides are refused too.
bool pixel_count_fits(std::uint64_t width, std::uint64_t height) {
  return width > 0 && height > 0 && width <= limits::kMaxRasterPixels &&
         height <= limits::kMaxRasterPixels && width * height <= limits::kMaxRasterPixels;
}

std::vector<std::uint8_t> reduce_to_8_bits(std::span<const std::uint8_t> samples) {
  std::vector<std::uint8_t> out(samples.size() / 2);
  // The first byte of each pair is the high one, so 0x12 0x34 becomes 0x12; this relies on
  // big-endian samples.
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = samples[2 * i];
  return out;
}

namespace {

struct PngState {
  std::span<const std::uint8_t> bytes;
  std::size_t offset = 0;
  char message[256] = {0};
  bool too_large = false;
};

void png_read(png_structp png, png_bytep out, png_size_t length) {
  auto* state = static_cast<PngState*>(png_get_io_ptr(png));
  // Subtracting cannot wrap, because offset grows only by lengths checked here. png_error does not
  // return, so the copy is never reached on short input.
  if (state->bytes.size() - state->offset < length) png_error(png, "the file is truncated");
  std::memcpy(out, state->bytes.data() + state->offset, length);
  state->offset += length;
}

void png_fail(png_structp png, png_const_charp text) {
  auto* state = static_cast<PngState*>(png_get_error_ptr(png));
  // The buffer starts zeroed and its last byte is left alone, so a long text is cut at 255
  // characters and stays terminated.
  std::strncpy(state->message, text, sizeof(state->message) - 1);
  png_longjmp(png, 1);
}

void png_warn(png_structp, png_const_charp) {}

// Runs libpng; no object with a destructor lives in this frame across the jump.
bool run_png(PngState& state, DecodedImage& out) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, png_fail, png_warn);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &state, png_read);
  // Lifts libpng's own default width and height limits, leaving pixel_count_fits to decide before
  // the samples are allocated.
  png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  if (!pixel_count_fits(width, height)) {
    state.too_large = true;
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_palette_to_rgb(png);
  png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  png_set_interlace_handling(png);
  // Channels, depth and row size must be read after this call, since the expansions above change
  // them: a palette image with tRNS becomes four channels.
  png_read_update_info(png, info);
  const int channels = png_get_channels(png, info);
  const int depth = png_get_bit_depth(png, info);
  const png_size_t row_bytes = png_get_rowbytes(png, info);
  png_charp icc_name = nullptr;
  int compression = 0;
  png_bytep icc = nullptr;
  png_uint_32 icc_length = 0;
  // The profile memory belongs to info, so it is copied before the structs are destroyed.
  if (png_get_iCCP(png, info, &icc_name, &compression, &icc, &icc_length) != 0 && icc_length > 0) {
    out.icc.emplace(icc, icc + icc_length);
  }
  out.width = width;
  out.height = height;
  out.channels = static_cast<std::uint8_t>(channels);
  out.bits = static_cast<std::uint8_t>(depth);
  out.samples.resize(row_bytes * height);
  // An interlaced image takes seven passes over the same buffer, each filling in more pixels, so
  // rows must keep what earlier passes wrote.
  for (png_uint_32 pass = 0, passes = static_cast<png_uint_32>(png_set_interlace_handling(png));
       pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < height; ++y) {
      png_read_row(png, out.samples.data() + y * row_bytes, nullptr);
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

std::expected<DecodedImage, std::string> decode_png(std::span<const std::uint8_t> bytes) {
  PngState state;
  state.bytes = bytes;
  DecodedImage out;
  if (!run_png(state, out)) {
    if (state.too_large) return std::unexpected(std::string(kTooLarge));
    // The message can be empty, for instance when libpng's structs could not be created.
    return std::unexpected(std::string(state.message[0] ? state.message : "cannot read the PNG"));
  }
  if (out.bits != 8 && out.bits != 16) {
    return std::unexpected(std::string("unsupported PNG bit depth"));
  }
  return out;
}

}  // namespace tunsel::pdf::impose::detail
