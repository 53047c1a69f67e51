/*
 * Checks how image files are read, kept as they are or decoded, and embedded in a PDF document.
 * The JPEG inputs are put together by jpeg() from segment() calls and carry markers but no
 * decodable picture. That makes the outcome telling: success proves that the markers were enough,
 * and a codec message proves that decoding was tried. The embedding tests also watch the
 * document's object counter, since a refused image must leave nothing behind.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/pdf/edit_document.h"
#include "tunsel-pdf/impose/image_source.h"
#include "tunsel-pdf/impose/original_image.h"

namespace tunsel::pdf::impose {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes one JPEG segment. The big-endian length counts its own two bytes but not the marker, so
// the 14 data bytes of the JFIF segment below give 16. Data beyond 65533 bytes would wrap the
// 16-bit field.
void segment(Bytes& out, std::uint8_t marker, const Bytes& data) {
  out.push_back(0xFF);
  out.push_back(marker);
  const std::size_t length = data.size() + 2;
  out.push_back(static_cast<std::uint8_t>(length >> 8));
  out.push_back(static_cast<std::uint8_t>(length));
  out.insert(out.end(), data.begin(), data.end());
}

// Markers only: a JFIF segment at 300 dpi, one frame, the start of a scan.
Bytes jpeg(std::uint8_t frame, std::uint8_t precision, std::uint16_t width, std::uint16_t height,
           std::uint8_t components) {
  Bytes out{0xFF, 0xD8};
  // The density unit 1 means dots per inch, and the byte pair 1, 44 is 256 + 44 = 300 for each
  // axis.
  segment(out, 0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, 1, 1, 44, 1, 44, 0, 0});
  // A frame header stores the height before the width, the reverse of this function's parameters.
  // A width of 600 becomes the bytes 2 and 88.
  Bytes sof{precision,
            static_cast<std::uint8_t>(height >> 8),
            static_cast<std::uint8_t>(height),
            static_cast<std::uint8_t>(width >> 8),
            static_cast<std::uint8_t>(width),
            components};
  // Each component has a number from 1, sampling 1 × 1 and quantisation table 0. The tables
  // themselves are absent, which is one reason why a codec cannot decode the file.
  for (std::uint8_t c = 0; c < components; ++c)
    sof.insert(sof.end(), {std::uint8_t(c + 1), 0x11, 0});
  segment(out, frame, sof);
  Bytes sos{components};
  for (std::uint8_t c = 0; c < components; ++c) sos.insert(sos.end(), {std::uint8_t(c + 1), 0});
  sos.insert(sos.end(), {0, 63, 0});
  segment(out, 0xDA, sos);
  // Two zero bytes take the place of the scan data, and the end marker follows.
  out.insert(out.end(), {0x00, 0x00, 0xFF, 0xD9});
  return out;
}

TEST(JpegSource, ReadsSizeResolutionAndColourFromTheMarkers) {
  auto header = read_jpeg_dimensions(jpeg(0xC2, 8, 600, 300, 3));
  ASSERT_TRUE(header) << header.error();
  EXPECT_EQ(header->width, 600u);
  EXPECT_EQ(header->height, 300u);
  EXPECT_EQ(header->dpi_x, 300);
  EXPECT_EQ(header->color, ImageColor::Rgb);
  // Start and end markers with no frame between them: the signature is good, but there is no size
  // to read.
  EXPECT_EQ(read_jpeg_dimensions(Bytes{0xFF, 0xD8, 0xFF, 0xD9}).error(),
            "JPEG metadata is missing image dimensions");
  EXPECT_EQ(read_jpeg_dimensions(Bytes{0x89, 'P', 'N', 'G'}).error(), "Invalid JPEG signature");
}

TEST(JpegSource, KeepsOnlyFramesThatReadersDecode) {
  // Baseline, extended and progressive 8-bit frames of one or three components stay JPEG.
  for (std::uint8_t frame : {0xC0, 0xC1, 0xC2}) {
    auto item = decode_image_item(jpeg(frame, 8, 600, 300, 3), "image/jpeg");
    ASSERT_TRUE(item) << item.error();
    EXPECT_EQ(item->kind, ImageItemKind::Jpeg);
    // 600 pixels at 300 dpi are 2 inches, or 144 points.
    EXPECT_DOUBLE_EQ(item->width_pt, 144);
  }
  // 12-bit, lossless, hierarchical, arithmetic and two-component files are decoded instead:
  // these marker-only files then fail in the codec, with its message.
  const Bytes others[] = {jpeg(0xC1, 12, 600, 300, 3), jpeg(0xC3, 8, 600, 300, 3),
                          jpeg(0xC5, 8, 600, 300, 3), jpeg(0xC9, 8, 600, 300, 3),
                          jpeg(0xC0, 8, 600, 300, 2)};
  for (const Bytes& file : others) {
    auto item = decode_image_item(file, "image/jpeg");
    ASSERT_FALSE(item);
    // The rest of the message is the codec's own, so only the prefix is pinned.
    EXPECT_TRUE(item.error().starts_with("Failed to decode image: ")) << item.error();
  }
}

TEST(JpegSource, RefusesHugeImagesBeforeDecoding) {
  // The header announces 20000 × 20000 × 3 bytes, about 1.2 GB, so the refusal has to come from
  // the declared size before a buffer is requested.
  auto pixels = image_item_pixels(jpeg(0xC0, 8, 20000, 20000, 3), "image/jpeg");
  ASSERT_FALSE(pixels);
  EXPECT_EQ(pixels.error(), "Failed to decode image: the image is too large");
}

TEST(ImageSource, ReadsPngFactsFromItsChunks) {
  // IHDR 600 × 300 RGB and pHYs 11811 pixels per metre: 299.9994 dpi.
  const Bytes png{0x89, 'P',  'N',  'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0,   0,   13,  'I', 'H',
                  'D',  'R',  0,    0,   2,    88,   0,    0,    1, 44,  8,   2,   0,   0,
                  0,    0,    0,    0,   0,    0,    0,    0,    9, 'p', 'H', 'Y', 's', 0,
                  0,    0x2E, 0x23, 0,   0,    0x2E, 0x23, 1,    0, 0,   0,   0,   0,   0,
                  0,    0,    'I',  'E', 'N',  'D',  0,    0,    0, 0};
  // The chunk checksums in this file are all zero, so the header reader has to take size,
  // resolution and colour without verifying them. 11811 × 0.0254 gives the 299.9994 dpi.
  auto header = read_image_header(png, "image/png");
  ASSERT_TRUE(header) << header.error();
  EXPECT_EQ(header->width, 600u);
  EXPECT_EQ(header->height, 300u);
  EXPECT_NEAR(header->dpi_x, 299.9994, 1e-9);
  EXPECT_EQ(header->color, ImageColor::Rgb);
  // Content types are compared with their case.
  EXPECT_EQ(read_image_header(png, "image/PNG").error(),
            "Unsupported image content type: image/PNG");
  auto sources = describe_imposition_sources(png, "image/png");
  ASSERT_TRUE(sources);
  EXPECT_TRUE(sources->ends_with(",\"widthPx\":600,\"heightPx\":300}]")) << *sources;
}

TEST(OriginalImage, RefusesJpegCodingsItCannotKeepWithoutAddingObjects) {
  auto doc = platform::pdf::EditDocument::create();
  ASSERT_TRUE(doc);
  const std::uint32_t before = doc->next_object_number();
  struct Case {
    Bytes file;
    const char* message;
  };
  // The truncated file announces a segment of 0x40 = 64 bytes and ends right after the length. The
  // last one has 0x00 where a marker must begin with 0xFF.
  const Case cases[] = {
      {jpeg(0xC1, 12, 8, 8, 3), "Only 8-bit JPEG files can be kept"},
      {jpeg(0xC9, 8, 8, 8, 3), "This JPEG coding cannot be kept"},
      {jpeg(0xC0, 8, 8, 8, 2), "Unsupported JPEG frame"},
      {Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x40}, "Truncated JPEG segment"},
      {Bytes{0xFF, 0xD8, 0x00, 0x00, 0x00, 0x00}, "Invalid JPEG marker"},
  };
  for (const Case& c : cases) {
    auto kept = embed_original_image(*doc, c.file, "image/jpeg");
    ASSERT_FALSE(kept);
    EXPECT_EQ(kept.error(), c.message);
  }
  // An unchanged counter shows that the files were checked before any object was allocated;
  // otherwise each refusal would leave an orphan in the document.
  EXPECT_EQ(doc->next_object_number(), before);
  auto kept = embed_original_image(*doc, jpeg(0xC0, 8, 8, 4, 1), "image/jpg");
  ASSERT_TRUE(kept) << kept.error();
  EXPECT_EQ(kept->width, 8u);
  const platform::pdf::Object image = doc->reference(kept->object);
  // The JPEG data stays in its own coding, which PDF reads through DCTDecode, and the single
  // component maps to gray.
  EXPECT_TRUE(image.get("Filter").is_name("DCTDecode"));
  EXPECT_TRUE(image.get("ColorSpace").is_name("DeviceGray"));
}

TEST(OriginalImage, AssemblesOnlyCompleteIccChunkSets) {
  const IccChunk one{1, 2, {'a', 'b'}}, two{2, 2, {'c'}};
  // Chunks are joined by their number, not by the order in which they arrive.
  EXPECT_EQ(assemble_icc_profile({two, one}), (Bytes{'a', 'b', 'c'}));
  EXPECT_EQ(assemble_icc_profile({one}), std::nullopt);
  // Two chunks are present, as the total says, but number 3 cannot stand in for the missing number
  // 2. A check of the count alone would accept this set.
  EXPECT_EQ(assemble_icc_profile({one, IccChunk{3, 2, {}}}), std::nullopt);
  EXPECT_EQ(assemble_icc_profile({}), std::nullopt);
}

}  // namespace
}  // namespace tunsel::pdf::impose
