/*
 * Reads TIFF data from memory through libtiff in two ways. decode_tiff converts the image to gray
 * or RGB, with alpha where there is an extra sample, using libtiff's RGBA reader.
 * read_tiff_samples instead keeps the stored samples and ICC profile, and refuses layouts it
 * cannot carry over unchanged. Both open the data with open_tiff, whose callbacks work on a
 * TiffMemory that must outlive the handle; it also collects the error text that failure later
 * reports.
 */
#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include <fmt/format.h>
#include <tiffio.h>

#include "image_codecs.h"

namespace tunsel::pdf::impose::detail {

namespace {

// Serves as both the client handle and the error handler's user data. libtiff keeps its address,
// so it must not move or die before the TIFF is closed; both readers declare it ahead of the
// handle for that reason. The bytes are borrowed.
struct TiffMemory {
  std::span<const std::uint8_t> bytes;
  toff_t offset = 0;
  std::string error;
};

tmsize_t tiff_read(thandle_t handle, void* out, tmsize_t size) {
  auto* m = static_cast<TiffMemory*>(handle);
  // A seek may have gone past the end, so this test must come before the subtraction below, which
  // would wrap.
  if (size <= 0 || m->offset >= m->bytes.size()) return 0;
  // A request reaching past the end gets what is left: with 100 bytes and offset 90, asking for 20
  // returns 10.
  const auto n =
      std::min<std::uint64_t>(static_cast<std::uint64_t>(size), m->bytes.size() - m->offset);
  std::memcpy(out, m->bytes.data() + m->offset, n);
  m->offset += n;
  return static_cast<tmsize_t>(n);
}

tmsize_t tiff_write(thandle_t, void*, tmsize_t) { return 0; }

toff_t tiff_seek(thandle_t handle, toff_t offset, int whence) {
  auto* m = static_cast<TiffMemory*>(handle);
  const toff_t base = whence == SEEK_CUR ? m->offset : whence == SEEK_END ? m->bytes.size() : 0;
  // The position is not clamped here; tiff_read answers a position past the end with zero bytes.
  m->offset = base + offset;
  return m->offset;
}

// Nothing is released on close, because the bytes belong to the caller.
int tiff_close(thandle_t) { return 0; }
toff_t tiff_size(thandle_t handle) { return static_cast<TiffMemory*>(handle)->bytes.size(); }
// Returning 0 says that no mapping is available, so libtiff fetches data through tiff_read.
int tiff_map(thandle_t, void**, toff_t*) { return 0; }
void tiff_unmap(thandle_t, void*, toff_t) {}

int tiff_error(TIFF*, void* user, const char*, const char* format, va_list args) {
  auto* m = static_cast<TiffMemory*>(user);
  // Only the first error is kept, so errors that follow from it do not hide the cause. Texts
  // longer than 511 characters are cut.
  if (m->error.empty()) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    m->error = text;
  }
  // A non-zero result tells libtiff that the error is handled and its global handler need not run.
  return 1;
}

int tiff_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

// Returns an empty handle when opening fails, with any reason left in memory.error. The handlers
// are passed with the open options, so errors raised during the open itself are caught too.
TiffHandle open_tiff(TiffMemory& memory) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options, tiff_error, &memory);
  TIFFOpenOptionsSetWarningHandlerExtR(options, tiff_warning, &memory);
  TIFF* tif = TIFFClientOpenExt("memory", "rm", &memory, tiff_read, tiff_write, tiff_seek,
                                tiff_close, tiff_size, tiff_map, tiff_unmap, options);
  // libtiff has taken over the settings by now, so the options can be freed whether or not the
  // open worked.
  TIFFOpenOptionsFree(options);
  return TiffHandle(tif);
}

std::string failure(const TiffMemory& memory, std::string_view fallback) {
  return memory.error.empty() ? std::string(fallback) : memory.error;
}

template <typename T>
T field_or(TIFF* tif, ttag_t tag, T fallback) {
  // TIFFGetField writes through an untyped variable argument, so T must be exactly the type
  // libtiff uses for the tag; a narrower T would let it write past value.
  T value{};
  return TIFFGetField(tif, tag, &value) == 1 ? value : fallback;
}

}  // namespace

std::expected<DecodedImage, std::string> decode_tiff(std::span<const std::uint8_t> bytes) {
  TiffMemory memory{bytes};
  TiffHandle tif = open_tiff(memory);
  if (!tif) return std::unexpected(failure(memory, "cannot open the TIFF"));
  // A missing dimension tag leaves zero, which pixel_count_fits refuses along with sizes that are
  // too big.
  std::uint32_t width = 0, height = 0;
  TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height);
  if (!pixel_count_fits(width, height)) return std::unexpected(std::string(kTooLarge));
  const auto photometric =
      field_or<std::uint16_t>(tif.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  std::uint16_t extra_count = 0;
  std::uint16_t* extra = nullptr;
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_EXTRASAMPLES, &extra_count, &extra);
  const bool gray = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
  const bool alpha = extra_count > 0;

  // The cast makes the product size_t rather than 32 bits wide. The raster holds one packed RGBA
  // word per pixel.
  std::vector<std::uint32_t> raster(static_cast<std::size_t>(width) * height);
  // Top-left orientation makes the first raster row the top of the picture. The final 0 asks the
  // reader to carry on after a decoding error instead of stopping at the first one.
  if (TIFFReadRGBAImageOriented(tif.get(), width, height, raster.data(), ORIENTATION_TOPLEFT, 0) !=
      1) {
    return std::unexpected(failure(memory, "cannot read the TIFF image"));
  }
  DecodedImage out;
  out.width = width;
  out.height = height;
  out.channels = static_cast<std::uint8_t>((gray ? 1 : 3) + (alpha ? 1 : 0));
  out.samples.resize(raster.size() * out.channels);
  std::uint8_t* dst = out.samples.data();
  for (std::uint32_t pixel : raster) {
    const std::uint8_t a = static_cast<std::uint8_t>(TIFFGetA(pixel));
    // Red, green and blue are equal for gray images, so one of them is enough. Min-is-white data
    // has already been turned the right way round by the reader.
    if (gray) {
      *dst++ = static_cast<std::uint8_t>(TIFFGetR(pixel));
    } else {
      *dst++ = static_cast<std::uint8_t>(TIFFGetR(pixel));
      *dst++ = static_cast<std::uint8_t>(TIFFGetG(pixel));
      *dst++ = static_cast<std::uint8_t>(TIFFGetB(pixel));
    }
    if (alpha) *dst++ = a;
  }
  // The RGBA reader premultiplies associated alpha; colour over white is worked out from the
  // straight values, so undo it.
  if (alpha && extra != nullptr && extra[0] == EXTRASAMPLE_ASSOCALPHA) {
    const std::size_t n = out.channels;
    for (std::size_t i = 0; i + n <= out.samples.size(); i += n) {
      const unsigned a = out.samples[i + n - 1];
      for (std::size_t c = 0; c + 1 < n; ++c) {
        // Adding a / 2 rounds to nearest: a stored 64 at alpha 128 gives (16320 + 64) / 128 = 128.
        // Zero alpha must be kept out of the division, and a colour larger than its alpha is
        // capped at 255.
        out.samples[i + c] = a == 0 ? 0
                                    : static_cast<std::uint8_t>(
                                          std::min(255u, (out.samples[i + c] * 255u + a / 2) / a));
      }
    }
  }
  return out;
}

std::expected<TiffSamples, std::string> read_tiff_samples(std::span<const std::uint8_t> bytes) {
  const auto fail = [](std::string text) { return std::unexpected(std::move(text)); };
  TiffMemory memory{bytes};
  TiffHandle tif = open_tiff(memory);
  if (!tif) return fail("Failed to decode TIFF image: " + failure(memory, "cannot open the TIFF"));
  std::uint16_t planar = 1;
  // Separate planes would put one component in each scanline, while the copy below expects whole
  // pixels side by side.
  if (TIFFGetField(tif.get(), TIFFTAG_PLANARCONFIG, &planar) == 1 && planar != 1) {
    return fail("Planar TIFF files cannot be kept");
  }
  std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
  // Whether the tag was present is kept, because an image without it is treated as gray.
  const bool has_photometric = TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric) == 1;
  std::uint16_t samples = field_or<std::uint16_t>(tif.get(), TIFFTAG_SAMPLESPERPIXEL, 1);
  std::uint16_t bits = field_or<std::uint16_t>(tif.get(), TIFFTAG_BITSPERSAMPLE, 1);
  std::uint16_t format = field_or<std::uint16_t>(tif.get(), TIFFTAG_SAMPLEFORMAT, 1);
  std::uint16_t extra_count = 0;
  std::uint16_t* extra = nullptr;
  TIFFGetField(tif.get(), TIFFTAG_EXTRASAMPLES, &extra_count, &extra);
  std::uint32_t width = 0, height = 0;
  TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height);

  TiffSamples out;
  const bool gray_kind = !has_photometric || photometric == PHOTOMETRIC_MINISBLACK ||
                         photometric == PHOTOMETRIC_MINISWHITE;
  // Whether colour is premultiplied comes from the tag, while out.alpha below comes from the
  // sample count, so an untagged extra sample gives alpha without this flag.
  out.associated_alpha = extra_count > 0 && extra != nullptr && extra[0] == EXTRASAMPLE_ASSOCALPHA;
  std::uint32_t icc_length = 0;
  void* icc = nullptr;
  // The profile memory belongs to the open TIFF and is copied before the handle closes it.
  if (TIFFGetField(tif.get(), TIFFTAG_ICCPROFILE, &icc_length, &icc) == 1 && icc_length > 0) {
    const auto* p = static_cast<const std::uint8_t*>(icc);
    out.image.icc.emplace(p, p + icc_length);
  }
  // Colour type.
  const std::string depth = std::to_string(bits);
  if (photometric == PHOTOMETRIC_PALETTE)
    return fail("TIFF color type Palette(" + depth + ") cannot be kept");
  if (photometric == PHOTOMETRIC_YCBCR)
    return fail("TIFF color type YCbCr(" + depth + ") cannot be kept");
  if (photometric == PHOTOMETRIC_CIELAB || photometric == PHOTOMETRIC_ICCLAB ||
      photometric == PHOTOMETRIC_ITULAB) {
    return fail("TIFF color type Lab(" + depth + ") cannot be kept");
  }
  if (gray_kind) {
    out.colour_components = 1;
  } else if (photometric == PHOTOMETRIC_RGB) {
    out.colour_components = 3;
  } else if (photometric == PHOTOMETRIC_SEPARATED) {
    out.colour_components = 4;
  } else {
    return fail(fmt::format("TIFF color type Multiband({}, {}) cannot be kept", depth, samples));
  }
  // One sample beyond the colours is accepted as alpha: RGB may have 3 or 4 samples per pixel, and
  // 5 is refused.
  if (samples != out.colour_components && samples != out.colour_components + 1) {
    return fail(fmt::format("TIFF color type Multiband({}, {}) cannot be kept", depth, samples));
  }
  out.alpha = samples == out.colour_components + 1;
  // Min-is-white samples are left as stored; this flag tells the caller that they run the other
  // way.
  out.inverted = photometric == PHOTOMETRIC_MINISWHITE && out.colour_components == 1;
  if (bits != 8 && bits != 16) return fail(depth + "-bit TIFF files cannot be kept");
  if (format != SAMPLEFORMAT_UINT) return fail("Unexpected TIFF sample format");
  if (!pixel_count_fits(width, height))
    return fail(std::string("Failed to decode TIFF image: ") + kTooLarge);
  // TIFFReadScanline cannot read tiled images, so they are turned away before the read loop.
  if (TIFFIsTiled(tif.get()))
    return fail("Failed to decode TIFF image: tiled TIFF files are read only converted");

  DecodedImage& image = out.image;
  image.width = width;
  image.height = height;
  image.channels = static_cast<std::uint8_t>(samples);
  image.bits = static_cast<std::uint8_t>(bits);
  // Bytes in one row of interleaved pixels: 100 pixels of 4 samples at 16 bits make 800.
  const std::size_t row = static_cast<std::size_t>(width) * samples * (bits / 8);
  // TIFFReadScanline writes as many bytes as libtiff computes for a row. If that differed from
  // row, lines would overlap or run past the buffer.
  if (static_cast<std::size_t>(TIFFScanlineSize64(tif.get())) != row) {
    return fail("Unexpected TIFF sample format");
  }
  image.samples.resize(row * height);
  // Rows are read in ascending order, as compressed strips have to be decoded from their start.
  for (std::uint32_t y = 0; y < height; ++y) {
    if (TIFFReadScanline(tif.get(), image.samples.data() + y * row, y, 0) != 1) {
      return fail("Failed to decode TIFF image: " + failure(memory, "cannot read a scanline"));
    }
  }
  // The reader hands samples over in the machine's byte order.
  if (bits == 16 && std::endian::native == std::endian::little) {
    // Puts the high byte first, the order reduce_to_8_bits relies on: 0x1234 arrives as 34 12 and
    // leaves as 12 34.
    for (std::size_t i = 0; i + 1 < image.samples.size(); i += 2) {
      std::swap(image.samples[i], image.samples[i + 1]);
    }
  }
  return out;
}

}  // namespace tunsel::pdf::impose::detail
