#include "jpx_sizes.h"

#include <cstddef>

#include "platform/pdf/limits.h"
#include "stream_read.h"

namespace tunsel::platform::pdf::detail {
namespace {

std::optional<std::uint64_t> big_endian(std::span<const std::uint8_t> data, std::size_t at,
                                        std::size_t bytes) {
  if (at > data.size() || bytes > data.size() - at) return std::nullopt;
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < bytes; ++i) v = (v << 8) | data[at + i];
  return v;
}

// SIZ (ISO/IEC 15444-1 A.5.1): the reference grid's extent and the image's offset in it, then
// the component count. The image is the part of the grid past the offset.
std::optional<JpxSize> codestream_size(std::span<const std::uint8_t> data) {
  // SOC, then SIZ with its length.
  if (big_endian(data, 0, 2) != 0xff4fu || big_endian(data, 2, 2) != 0xff51u) return std::nullopt;
  const auto x = big_endian(data, 8, 4);
  const auto y = big_endian(data, 12, 4);
  const auto x0 = big_endian(data, 16, 4);
  const auto y0 = big_endian(data, 20, 4);
  const auto components = big_endian(data, 40, 2);
  if (!x || !y || !x0 || !y0 || !components) return std::nullopt;
  // An offset past the extent declares no image; the decoder refuses it.
  if (*x0 >= *x || *y0 >= *y || *components == 0) return std::nullopt;
  return JpxSize{static_cast<std::uint32_t>(*x - *x0), static_cast<std::uint32_t>(*y - *y0),
                 static_cast<std::uint32_t>(*components)};
}

constexpr std::uint32_t box_type(const char (&name)[5]) {
  return std::uint32_t{static_cast<std::uint8_t>(name[0])} << 24 |
         std::uint32_t{static_cast<std::uint8_t>(name[1])} << 16 |
         std::uint32_t{static_cast<std::uint8_t>(name[2])} << 8 |
         std::uint32_t{static_cast<std::uint8_t>(name[3])};
}

struct Box {
  std::uint32_t type = 0;
  std::span<const std::uint8_t> contents;  // cut at the end of the data
};

// The boxes of `data` in order (ISO/IEC 15444-1 I.4): a 32-bit length and type, a 64-bit
// length when the first is 1, the rest of the data when it is 0. Ends at the first box whose
// header is cut short or whose length is impossible.
template <typename Visit>
void for_each_box(std::span<const std::uint8_t> data, Visit&& visit) {
  std::size_t at = 0;
  while (at < data.size()) {
    const auto length = big_endian(data, at, 4);
    const auto type = big_endian(data, at + 4, 4);
    if (!length || !type) return;
    std::uint64_t header = 8;
    std::uint64_t size = *length;
    if (size == 1) {
      const auto wide = big_endian(data, at + 8, 8);
      if (!wide) return;
      header = 16;
      size = *wide;
    } else if (size == 0) {
      size = data.size() - at;
    }
    if (size < header) return;
    const std::size_t begin = at + static_cast<std::size_t>(header);
    const std::uint64_t available = data.size() - begin;
    const std::size_t count =
        static_cast<std::size_t>(size - header < available ? size - header : available);
    if (!visit(Box{static_cast<std::uint32_t>(*type), data.subspan(begin, count)})) return;
    if (size - header >= available) return;
    at = begin + count;
  }
}

}  // namespace

std::optional<JpxSize> jpx_declared_size(std::span<const std::uint8_t> data) {
  if (auto size = codestream_size(data)) return size;
  // A JP2 file starts with its signature box.
  static constexpr std::uint8_t kSignature[12] = {0,   0,   0,    12,   'j',  'P',
                                                  ' ', ' ', 0x0d, 0x0a, 0x87, 0x0a};
  if (data.size() < sizeof kSignature) return std::nullopt;
  for (std::size_t i = 0; i < sizeof kSignature; ++i) {
    if (data[i] != kSignature[i]) return std::nullopt;
  }
  std::optional<JpxSize> header;
  std::optional<JpxSize> codestream;
  for_each_box(data, [&](const Box& box) {
    if (box.type == box_type("jp2h")) {
      for_each_box(box.contents, [&](const Box& inner) {
        if (inner.type != box_type("ihdr")) return true;
        const auto h = big_endian(inner.contents, 0, 4);
        const auto w = big_endian(inner.contents, 4, 4);
        const auto n = big_endian(inner.contents, 8, 2);
        if (h && w && n && *h > 0 && *w > 0 && *n > 0) {
          header = JpxSize{static_cast<std::uint32_t>(*w), static_cast<std::uint32_t>(*h),
                           static_cast<std::uint32_t>(*n)};
        }
        return false;
      });
    } else if (box.type == box_type("jp2c")) {
      // The decoder reads the first codestream; its SIZ is what it allocates by.
      codestream = codestream_size(box.contents);
      return false;
    }
    return true;
  });
  return codestream ? codestream : header;
}

bool jpx_size_acceptable(std::span<const std::uint8_t> data) {
  const std::optional<JpxSize> size = jpx_declared_size(data);
  if (!size) return false;
  const std::uint64_t samples =
      std::uint64_t{size->width} * size->height;  // at most 2^64 - 2^33 + 1
  if (samples > limits::kMaxJpxSamples) return false;
  return samples * size->components <= limits::kMaxJpxSamples;
}

namespace {

bool has_jpx_filter(const Object& stream) {
  const Object filter = stream.get("Filter");
  if (filter.is_name("JPXDecode")) return true;
  for (std::size_t i = 0; i < filter.size(); ++i) {
    if (filter.at(i).is_name("JPXDecode")) return true;
  }
  return false;
}

// The header of one JPEG 2000 stream: a first small read serves nearly every file; the larger
// one only a JP2 file whose boxes before the codestream are long.
bool jpx_stream_refused(const Object& stream) {
  constexpr std::size_t kFirstRead = std::size_t{64} << 10;
  auto prefix = read_stream_prefix(stream.raw(), kFirstRead);
  if (!prefix) return true;
  if (!prefix->whole && !jpx_declared_size(prefix->bytes)) {
    prefix = read_stream_prefix(stream.raw(), limits::kMaxJpxHeaderBytes);
    if (!prefix) return true;
  }
  return !jpx_size_acceptable(prefix->bytes);
}

}  // namespace

bool jpx_image_refused(const Object& xobject) {
  if (!xobject.is_stream() || !xobject.get("Subtype").is_name("Image")) return false;
  if (has_jpx_filter(xobject) && jpx_stream_refused(xobject)) return true;
  // The loader decodes the soft mask (or a stencil Mask) with the image.
  for (const char* key : {"SMask", "Mask"}) {
    const Object mask = xobject.get(key);
    if (mask.is_stream() && has_jpx_filter(mask) && jpx_stream_refused(mask)) return true;
  }
  return false;
}

}  // namespace tunsel::platform::pdf::detail
