/*
 * Embeds an image in a PDF at its own depth and, where usable, with its own colour profile. A JPEG
 * is checked by walk_jpeg and its bytes become the stream unchanged. PNG, WebP and TIFF are
 * decoded into a PreparedImage with colour and alpha apart, which write_image_xobject turns into
 * an image object and, if needed, a soft mask. All routes share icc_profile_stream, which falls
 * back to a device colour space when the profile does not fit.
 */
#include "tunsel-pdf/impose/original_image.h"

#include <algorithm>
#include <cstring>

#include "../writer/pdf_objects.h"
#include "image_codecs.h"
#include "tunsel-pdf/impose/image_source.h"

namespace tunsel::pdf::impose {

using namespace detail;
using platform::pdf::StreamBytes;

namespace {

using Failure = std::unexpected<std::string>;

// A decoded image ready to be written with its own depth.
struct PreparedImage {
  // Colour samples only, interleaved without alpha or row padding.
  std::vector<std::uint8_t> samples;
  // One sample per pixel at the same depth as the colour; empty when the source has no alpha
  // channel.
  std::optional<std::vector<std::uint8_t>> alpha;
  std::optional<std::vector<std::uint8_t>> icc;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // The colours are already multiplied by alpha, which the mask has to declare through Matte.
  bool associated_alpha = false;
  // Stored values run the other way, with 0 as full intensity; undone by a Decode array, not by
  // changing samples.
  bool inverted = false;
  // Colour components without alpha.
  std::uint8_t components = 1;
  std::uint8_t bits = 8;
};

// The JPEG facts the embedding needs, read strictly.
struct JpegFacts {
  std::uint32_t width = 0, height = 0;
  std::uint8_t components = 0;
  // Profile pieces in file order; assemble_icc_profile sorts and checks them.
  std::vector<IccChunk> chunks;
  bool adobe = false;
};

// Stricter than read_jpeg_frame, because the file goes into the PDF untouched: a stray byte
// between segments, a segment running past the end or a coding outside C0 to C2 is an error here.
std::expected<JpegFacts, std::string> walk_jpeg(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) {
    return Failure("Invalid JPEG signature");
  }
  JpegFacts facts;
  bool frame = false;
  std::size_t at = 2;
  while (bytes.size() - at >= 4) {
    if (bytes[at] != 0xFF) return Failure("Invalid JPEG marker");
    const std::uint8_t marker = bytes[at + 1];
    // Fill bytes may precede a marker. Stepping by one makes the last 0xFF the start of the real
    // marker.
    if (marker == 0xFF) {
      at += 1;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    const std::size_t length = (bytes[at + 2] << 8) | bytes[at + 3];
    // The two marker bytes come off the remainder, since the length counts itself but not them.
    if (length < 2 || length > bytes.size() - at - 2) return Failure("Truncated JPEG segment");
    const std::uint8_t* data = bytes.data() + at + 4;
    const std::size_t size = length - 2;
    if (marker >= 0xC0 && marker <= 0xC2) {
      if (size < 6) return Failure("Truncated JPEG frame");
      // The image dictionary for a JPEG is written with 8 bits per component.
      if (data[0] != 8) return Failure("Only 8-bit JPEG files can be kept");
      facts.height = (data[1] << 8) | data[2];
      facts.width = (data[3] << 8) | data[4];
      facts.components = data[5];
      frame = true;
    } else if (marker == 0xC3 || (marker >= 0xC5 && marker <= 0xC7) ||
               (marker >= 0xC9 && marker <= 0xCB) || (marker >= 0xCD && marker <= 0xCF)) {
      // Lossless, differential and arithmetic codings, which the PDF DCT filter does not cover.
      return Failure("This JPEG coding cannot be kept");
    } else if (marker == 0xDA) {
      // Frame, profile and Adobe facts have to come before the first scan; nothing after it is
      // examined.
      break;
    } else if (marker == 0xE2 && size >= 15 && std::memcmp(data, "ICC_PROFILE\0", 12) == 0) {
      // After the 12-byte tag come the sequence number, the chunk count and then profile data, of
      // which the size test demands at least one byte.
      facts.chunks.push_back(
          {data[12], data[13], std::vector<std::uint8_t>(data + 14, data + size)});
    } else if (marker == 0xEE && size >= 5 && std::memcmp(data, "Adobe", 5) == 0) {
      facts.adobe = true;
    }
    at += 2 + length;
  }
  if (!frame) return Failure("JPEG metadata is missing image dimensions");
  if (facts.width == 0 || facts.height == 0 ||
      (facts.components != 1 && facts.components != 3 && facts.components != 4)) {
    return Failure("Unsupported JPEG frame");
  }
  return facts;
}

// Callers pass 1, 3 or 4 components; anything except 1 and 4 ends up as RGB.
Object device_color_space(std::uint8_t components) {
  return pdf_name(components == 1 ? "DeviceGray" : components == 4 ? "DeviceCMYK" : "DeviceRGB");
}

// The profile must declare the colour space that matches the component count, or readers would
// interpret the samples wrongly.
bool profile_usable(std::span<const std::uint8_t> icc, std::uint8_t components) {
  if (icc.size() < 4) return false;
  const std::uint64_t size =
      (static_cast<std::uint32_t>(icc[0]) << 24) | (icc[1] << 16) | (icc[2] << 8) | icc[3];
  // An ICC header is 128 bytes. This test has to come before the reads at 16 and 36, which it
  // keeps inside the buffer.
  if (size < 128 || size > icc.size()) return false;
  if (std::memcmp(icc.data() + 36, "acsp", 4) != 0) return false;
  const char* space = reinterpret_cast<const char*>(icc.data() + 16);
  return (components == 4 && std::memcmp(space, "CMYK", 4) == 0) ||
         (components == 3 && std::memcmp(space, "RGB ", 4) == 0) ||
         (components == 1 && std::memcmp(space, "GRAY", 4) == 0);
}

// Returns the value for ColorSpace: an ICCBased array with its profile stream added to doc, or the
// plain device name when there is no usable profile. An unfit profile is therefore no error.
std::expected<Object, std::string> icc_profile_stream(
    EditDocument& doc, std::uint8_t components,
    const std::optional<std::vector<std::uint8_t>>& icc) {
  if (!icc || !profile_usable(*icc, components)) return device_color_space(components);
  // Only the length the profile declares is embedded, so padding after it is left out.
  // profile_usable has shown that it fits in the vector.
  const std::size_t size = (static_cast<std::uint32_t>((*icc)[0]) << 24) | ((*icc)[1] << 16) |
                           ((*icc)[2] << 8) | (*icc)[3];
  auto dict =
      pdf_dict(doc, {{"N", pdf_int(components)}, {"Alternate", device_color_space(components)}});
  if (!dict) return Failure(dict.error());
  auto id = doc.add_stream(*dict, std::span(icc->data(), size), StreamBytes::Decoded);
  if (!id) return Failure(id.error().message);
  Object array = doc.new_array();
  (void)platform::pdf::push_item(array, pdf_name("ICCBased"));
  (void)platform::pdf::push_item(array, doc.reference(*id));
  return array;
}

// Holds the entries that an image and its soft mask have in common; colour space, decode and
// filter are added by the callers.
std::expected<Object, std::string> image_xobject_dict(const EditDocument& doc, std::uint32_t width,
                                                      std::uint32_t height, std::uint8_t bits) {
  return pdf_dict(doc, {{"Type", pdf_name("XObject")},
                        {"Subtype", pdf_name("Image")},
                        {"Width", pdf_int(width)},
                        {"Height", pdf_int(height)},
                        {"BitsPerComponent", pdf_int(bits)}});
}

std::expected<EmbeddedImage, std::string> embed_jpeg(EditDocument& doc,
                                                     std::span<const std::uint8_t> bytes) {
  auto facts = walk_jpeg(bytes);
  if (!facts) return Failure(std::move(facts.error()));
  auto dict = image_xobject_dict(doc, facts->width, facts->height, 8);
  if (!dict) return Failure(dict.error());
  // Missing or inconsistent profile chunks give no profile, and the image then gets its device
  // colour space.
  auto space = icc_profile_stream(doc, facts->components, assemble_icc_profile(facts->chunks));
  if (!space) return Failure(space.error());
  if (auto set = put(*dict, "ColorSpace", *space); !set) return Failure(set.error());
  // Adobe files store CMYK inverted, with 0 as full ink. The Decode pairs, one per component, flip
  // it at display time, so the JPEG data needs no change.
  if (facts->components == 4 && facts->adobe) {
    if (auto set = put(*dict, "Decode", pdf_reals(doc, {1, 0, 1, 0, 1, 0, 1, 0})); !set) {
      return Failure(set.error());
    }
  }
  if (auto set = put(*dict, "Filter", pdf_name("DCTDecode")); !set) return Failure(set.error());
  // The bytes are already compressed as the Filter entry says, hence Encoded; raw samples
  // elsewhere in this code go in as Decoded.
  auto id = doc.add_stream(*dict, bytes, StreamBytes::Encoded);
  if (!id) return Failure(id.error().message);
  return EmbeddedImage{*id, facts->width, facts->height};
}

// Colour and alpha samples apart; a trailing incomplete pixel is dropped.
void split_alpha(PreparedImage& image, std::span<const std::uint8_t> interleaved) {
  // All sizes are in bytes: 16-bit RGB has 2 per sample, 6 of colour and a stride of 8.
  const std::size_t sample = image.bits / 8;
  const std::size_t colour = image.components * sample;
  const std::size_t stride = colour + sample;
  const std::size_t pixels = interleaved.size() / stride;
  image.samples.resize(pixels * colour);
  image.alpha.emplace(pixels * sample);
  for (std::size_t p = 0; p < pixels; ++p) {
    std::memcpy(image.samples.data() + p * colour, interleaved.data() + p * stride, colour);
    std::memcpy(image.alpha->data() + p * sample, interleaved.data() + p * stride + colour, sample);
  }
}

// Called for PNG and WebP only; any format other than PNG goes to the WebP decoder.
std::expected<PreparedImage, std::string> decode_for_embedding(std::span<const std::uint8_t> bytes,
                                                               ImageFormat format) {
  auto decoded = format == ImageFormat::Png ? decode_png(bytes) : decode_webp(bytes);
  if (!decoded) return Failure("Failed to decode image: " + decoded.error());
  PreparedImage image;
  image.width = decoded->width;
  image.height = decoded->height;
  image.bits = decoded->bits;
  image.icc = std::move(decoded->icc);
  image.components = decoded->channels >= 3 ? 3 : 1;
  if (decoded->channels == 2 || decoded->channels == 4) {
    // split_alpha takes its stride from bits and components, so both must be set before this call.
    split_alpha(image, decoded->samples);
  } else {
    image.samples = std::move(decoded->samples);
  }
  return image;
}

// Passes the reader's message on without a prefix, unlike decode_for_embedding.
std::expected<PreparedImage, std::string> prepare_tiff(std::span<const std::uint8_t> bytes) {
  auto tiff = read_tiff_samples(bytes);
  if (!tiff) return Failure(std::move(tiff.error()));
  PreparedImage image;
  image.width = tiff->image.width;
  image.height = tiff->image.height;
  image.bits = tiff->image.bits;
  image.icc = std::move(tiff->image.icc);
  image.components = tiff->colour_components;
  image.inverted = tiff->inverted;
  // The association only matters when there is an alpha channel, so it is cleared otherwise.
  image.associated_alpha = tiff->alpha && tiff->associated_alpha;
  if (tiff->alpha) {
    split_alpha(image, tiff->image.samples);
  } else {
    image.samples = std::move(tiff->image.samples);
  }
  return image;
}

std::expected<EmbeddedImage, std::string> write_image_xobject(EditDocument& doc,
                                                              const PreparedImage& image) {
  // Computed in 64 bits: 100 × 50 pixels of 16-bit RGB need 100 × 50 × 3 × 2 = 30000 bytes. A
  // stream of another length would not match the dictionary, so a mismatch is an error.
  const std::uint64_t expected =
      std::uint64_t{image.width} * image.height * image.components * (image.bits / 8);
  if (expected != image.samples.size()) return Failure("Image data has an unexpected size");
  auto dict = image_xobject_dict(doc, image.width, image.height, image.bits);
  if (!dict) return Failure(dict.error());
  // Fully opaque alpha needs no mask. Looking at single bytes works for 16 bits too, since the
  // opaque value is 0xFFFF.
  const bool translucent = image.alpha && std::any_of(image.alpha->begin(), image.alpha->end(),
                                                      [](std::uint8_t v) { return v != 0xFF; });
  std::optional<ObjectId> mask;
  // The mask is added before the image, because the image dictionary refers to it by its object
  // id.
  if (translucent) {
    auto mask_dict = image_xobject_dict(doc, image.width, image.height, image.bits);
    if (!mask_dict) return Failure(mask_dict.error());
    if (auto set = put(*mask_dict, "ColorSpace", pdf_name("DeviceGray")); !set) {
      return Failure(set.error());
    }
    if (image.associated_alpha) {
      // Associated alpha means the colours were blended with black. Matte names that colour, one
      // zero per component, so that a reader can undo the blending.
      const std::vector<double> zeros(image.components, 0.0);
      if (auto set = put(*mask_dict, "Matte", real_array(doc, zeros)); !set) {
        return Failure(set.error());
      }
    }
    auto id = doc.add_stream(*mask_dict, *image.alpha, StreamBytes::Decoded);
    if (!id) return Failure(id.error().message);
    mask = *id;
  }
  auto space = icc_profile_stream(doc, image.components, image.icc);
  if (!space) return Failure(space.error());
  if (auto set = put(*dict, "ColorSpace", *space); !set) return Failure(set.error());
  // Maps a stored 0 to full intensity and the highest value to 0, leaving the samples as they are.
  if (image.inverted) {
    if (auto set = put(*dict, "Decode", pdf_reals(doc, {1, 0})); !set) return Failure(set.error());
  }
  if (mask) {
    if (auto set = put(*dict, "SMask", doc.reference(*mask)); !set) return Failure(set.error());
  }
  auto id = doc.add_stream(*dict, image.samples, StreamBytes::Decoded);
  if (!id) return Failure(id.error().message);
  return EmbeddedImage{*id, image.width, image.height};
}

}  // namespace

// Joins the pieces of a profile that was split over several JPEG segments. The vector is taken by
// value because it gets sorted.
std::optional<std::vector<std::uint8_t>> assemble_icc_profile(std::vector<IccChunk> chunks) {
  if (chunks.empty()) return std::nullopt;
  const std::uint8_t count = chunks.front().count;
  // The count stored in the first chunk must equal the number found, so a lost or surplus chunk
  // rejects the whole profile.
  if (chunks.size() != count) return std::nullopt;
  std::stable_sort(chunks.begin(), chunks.end(),
                   [](const IccChunk& a, const IccChunk& b) { return a.sequence < b.sequence; });
  std::vector<std::uint8_t> profile;
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    // Numbers start at 1 and must be gapless after sorting: 2, 1 becomes 1, 2 and passes, while 1,
    // 1 fails at the second chunk. The chunks must also agree on the count.
    if (chunks[i].sequence != i + 1 || chunks[i].count != count) return std::nullopt;
    profile.insert(profile.end(), chunks[i].bytes.begin(), chunks[i].bytes.end());
  }
  return profile;
}

// The route depends on the content type alone; bytes that do not match it fail in the chosen
// reader.
std::expected<EmbeddedImage, std::string> embed_original_image(EditDocument& doc,
                                                               std::span<const std::uint8_t> bytes,
                                                               std::string_view content_type) {
  auto format = image_format(content_type);
  if (!format) return Failure(std::move(format.error()));
  switch (*format) {
    case ImageFormat::Jpeg: return embed_jpeg(doc, bytes);
    case ImageFormat::Png:
    case ImageFormat::WebP: {
      auto image = decode_for_embedding(bytes, *format);
      if (!image) return Failure(std::move(image.error()));
      return write_image_xobject(doc, *image);
    }
    case ImageFormat::Tiff: {
      auto image = prepare_tiff(bytes);
      if (!image) return Failure(std::move(image.error()));
      return write_image_xobject(doc, *image);
    }
  }
  // Reached only by a format value that has no case above.
  return Failure("Unsupported image content type");
}

}  // namespace tunsel::pdf::impose
