/*
 * Decodes a JPEG in memory into 8-bit gray or RGB samples with libjpeg. The library reports fatal
 * errors through a callback that must not return, so jpeg_fail stores the message and jumps back
 * into run_jpeg, which releases the decompressor. decode_jpeg owns the error record and the output
 * image outside the frame that is jumped to, and turns the outcome into an image or a message.
 */
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "image_codecs.h"

namespace tunsel::pdf::impose::detail {

namespace {

// The manager must stay the first member: libjpeg only keeps a pointer to it, and jpeg_fail casts
// that pointer back to the whole struct.
struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = {0};
};

// The text is formatted into our own buffer before the jump, since the decompressor it describes
// is destroyed afterwards.
void jpeg_fail(j_common_ptr info) {
  auto* error = reinterpret_cast<JpegError*>(info->err);
  (*info->err->format_message)(info, error->message);
  std::longjmp(error->jump, 1);
}

// Drops warnings and trace output. Damage that libjpeg can recover from therefore still ends in
// Done.
void jpeg_quiet(j_common_ptr, int) {}

enum class JpegOutcome { Done, Failed, TooLarge };

// Runs libjpeg; no object with a destructor lives in this frame across the jump.
JpegOutcome run_jpeg(std::span<const std::uint8_t> bytes, JpegError& error, DecodedImage& out) {
  jpeg_decompress_struct info;
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = jpeg_fail;
  error.manager.emit_message = jpeg_quiet;
  // Set before the decompressor is created, because creating it can already raise an error. Every
  // later libjpeg failure lands here too.
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    return JpegOutcome::Failed;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  // The size is known once the header is read; checking it now comes before libjpeg's working
  // buffers and the output are allocated.
  if (!pixel_count_fits(info.image_width, info.image_height)) {
    jpeg_destroy_decompress(&info);
    return JpegOutcome::TooLarge;
  }
  // libjpeg converts YCCK to CMYK but neither of them to RGB, so these files are taken as CMYK and
  // reduced in the row loop.
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  const bool gray = info.jpeg_color_space == JCS_GRAYSCALE;
  info.out_color_space = cmyk ? JCS_CMYK : gray ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_start_decompress(&info);
  const unsigned width = info.output_width, height = info.output_height;
  const int components = info.output_components;
  // Adobe writes CMYK inverted (0 full ink); others plain.
  const bool inverted = info.saw_Adobe_marker != 0;
  out.width = width;
  out.height = height;
  out.channels = gray ? 1 : 3;
  out.bits = 8;
  out.samples.resize(static_cast<std::size_t>(width) * height * out.channels);
  // The row comes from the decompressor's image pool and is freed with it, also after a jump.
  JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                             width * static_cast<unsigned>(components), 1);
  std::uint8_t* dst = out.samples.data();
  // Reading a row advances output_scanline, which ends the loop.
  while (info.output_scanline < height) {
    jpeg_read_scanlines(&info, row, 1);
    const std::uint8_t* src = row[0];
    if (!cmyk) {
      std::memcpy(dst, src, static_cast<std::size_t>(width) * components);
      dst += static_cast<std::size_t>(width) * components;
      continue;
    }
    for (unsigned x = 0; x < width; ++x, src += 4) {
      // Both k and v are brought to 255 = no ink, then multiplied. Inverted C 200 and K 128 give
      // (25600 + 127) / 255 = 100, as do plain 55 and 127.
      const unsigned k = inverted ? src[3] : 255u - src[3];
      for (int c = 0; c < 3; ++c) {
        const unsigned v = inverted ? src[c] : 255u - src[c];
        *dst++ = static_cast<std::uint8_t>((v * k + 127) / 255);
      }
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return JpegOutcome::Done;
}

}  // namespace

std::expected<DecodedImage, std::string> decode_jpeg(std::span<const std::uint8_t> bytes) {
  JpegError error;
  DecodedImage out;
  switch (run_jpeg(bytes, error, out)) {
    case JpegOutcome::Done: return out;
    case JpegOutcome::TooLarge: return std::unexpected(std::string(kTooLarge));
    case JpegOutcome::Failed: break;
  }
  // The buffer starts out empty, so the fixed text covers a failure that left no message.
  return std::unexpected(std::string(error.message[0] ? error.message : "cannot read the JPEG"));
}

}  // namespace tunsel::pdf::impose::detail
