// Image samples as decode_image_samples gives them: every bit depth, Decode arrays, rows wider
// than one read, and grids reduced to fit the caller's ceiling, against each sample's value
// mapped onto its byte.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/pdf/image.h"
#include "platform/pdf/interpreter.h"
#include "support/pdf_builder.h"

namespace tunsel::platform::pdf {
namespace {

using testing::PdfBuilder;

// Decodes every image it is handed, as the recorder would, and keeps the result.
struct DecodeDevice : ContentDevice {
  ImageDecodeRequest request;
  std::optional<DecodedImage> decoded;
  void draw_image(const DrawImage& image) override {
    // Decoding happens inside the callback, while the image is being delivered; a later image
    // would replace the result.
    decoded = decode_image_samples(image, request);
  }
};

// Computes a sample from its position, so the packer and the check agree without a stored image.
// The mask keeps the low bits: x = 2, y = 1, c = 0 gives 120569, which is 249 at 8 bits and 9 at
// 4.
std::uint32_t raw_sample(std::uint32_t x, std::uint32_t y, std::uint32_t c, std::uint32_t bpc) {
  return (x * 7919u + y * 104729u + c * 31u + (x * y) % 13u) & ((1u << bpc) - 1);
}

// Rows of raw samples packed at `bpc` bits, each row padded to a whole byte.
std::string packed(std::uint32_t w, std::uint32_t h, std::uint32_t n, std::uint32_t bpc) {
  std::string out;
  for (std::uint32_t y = 0; y < h; ++y) {
    std::uint64_t acc = 0;
    std::uint32_t bits = 0;
    for (std::uint32_t x = 0; x < w; ++x) {
      for (std::uint32_t c = 0; c < n; ++c) {
        // Bits already written stay in the upper part of acc and may run off its top; the mask on
        // output takes just the eight that are due.
        acc = acc << bpc | raw_sample(x, y, c, bpc);
        bits += bpc;
        while (bits >= 8) {
          bits -= 8;
          out += static_cast<char>((acc >> bits) & 0xff);
        }
      }
    }
    // A row of 37 one-bit samples fills 4 bytes and leaves 5 bits, which move up by 3 so that the
    // padding is at the low end.
    if (bits > 0) out += static_cast<char>((acc << (8 - bits)) & 0xff);
  }
  return out;
}

TEST(ImageDecode, EveryBitDepthGivesEachSampleItsMappedByte) {
  struct Case {
    const char* what;
    std::uint32_t w, h, bpc;
    const char* space;
    std::uint32_t n;
    std::vector<float> decode;  // empty: none
    std::uint64_t ceiling;      // 0: room for the whole grid
    std::uint32_t step;         // the reduction the ceiling asks for
  };
  // The ceilings of the last two cases are exactly the size of the reduced grid. Halving 37 x 5
  // gives 19 x 3 with 3 components, 171 samples; quartering 37 x 9 gives 10 x 3.
  const Case cases[] = {
      {"1 bit", 37, 5, 1, "/DeviceGray", 1, {}, 0, 1},
      {"2 bits", 37, 5, 2, "/DeviceGray", 1, {}, 0, 1},
      {"4 bits, inverted", 37, 5, 4, "/DeviceGray", 1, {1, 0}, 0, 1},
      {"8 bits RGB", 37, 5, 8, "/DeviceRGB", 3, {}, 0, 1},
      {"8 bits RGB, a Decode array", 37, 5, 8, "/DeviceRGB", 3, {0, 1, 1, 0, 0.25f, 0.75f}, 0, 1},
      {"16 bits CMYK", 37, 5, 16, "/DeviceCMYK", 4, {}, 0, 1},
      {"16 bits gray, inverted", 37, 5, 16, "/DeviceGray", 1, {1, 0}, 0, 1},
      // Rows of 90,000 and 75,002 bytes: each read in two pieces.
      {"an 8-bit row wider than one read", 30000, 3, 8, "/DeviceRGB", 3, {}, 0, 1},
      {"a 4-bit row wider than one read", 50001, 2, 4, "/DeviceRGB", 3, {}, 0, 1},
      {"halved to fit", 37, 5, 4, "/DeviceRGB", 3, {}, 19 * 3 * 3, 2},
      {"quartered to fit", 37, 9, 8, "/DeviceGray", 1, {}, 10 * 3, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string dict = "/Subtype /Image /Width " + std::to_string(c.w) + " /Height " +
                       std::to_string(c.h) + " /ColorSpace " + c.space + " /BitsPerComponent " +
                       std::to_string(c.bpc);
    if (!c.decode.empty()) {
      dict += " /Decode [";
      for (float v : c.decode) dict += " " + std::to_string(v);
      dict += "]";
    }
    PdfBuilder b = PdfBuilder::with_pages(
        {"/MediaBox [0 0 100 100] /Contents 9 0 R /Resources << /XObject << /Im 10 0 R >> >>"});
    b.stream(9, "", "q 100 0 0 100 0 0 cm /Im Do Q");
    b.stream(10, dict, packed(c.w, c.h, c.n, c.bpc));
    auto doc = Document::open_bytes(b.bytes());
    ASSERT_TRUE(doc);
    DecodeDevice device;
    const std::vector<std::pair<float, float>> ranges(c.n, {0.0f, 1.0f});
    device.request.ranges = ranges;
    // 2^30 is far above the largest grid here, 50001 x 2 x 3 = 300,006 samples, so no reduction
    // sets in.
    device.request.sample_ceiling = c.ceiling != 0 ? c.ceiling : std::uint64_t{1} << 30;
    Interpreter interp(*doc, device, Affine{}, Rect{0, 0, 100, 100}, {});
    const auto status = interp.run_page(*doc->page(0));
    ASSERT_TRUE(status) << status.error().message;
    ASSERT_TRUE(device.decoded);
    const DecodedSamples& s = device.decoded->samples;
    EXPECT_TRUE(device.decoded->complete);
    // A reduced side rounds up, so a partial block at the edge keeps a sample: 37 at step 4 gives
    // (37 + 3) / 4 = 10.
    ASSERT_EQ(s.width, (c.w + c.step - 1) / c.step);
    ASSERT_EQ(s.height, (c.h + c.step - 1) / c.step);
    ASSERT_EQ(s.components, c.n);
    ASSERT_EQ(s.bytes.size(), std::size_t{s.width} * s.height * c.n);
    const double max_raw = (1u << c.bpc) - 1;
    std::size_t wrong = 0;
    for (std::uint32_t y = 0; y < s.height; ++y) {
      for (std::uint32_t x = 0; x < s.width; ++x) {
        for (std::uint32_t k = 0; k < c.n; ++k) {
          // Each component has its own pair in the Decode array, at 2k and 2k + 1; without an
          // array the range is 0 to 1.
          const double lo = c.decode.empty() ? 0 : c.decode[2 * k];
          const double hi = c.decode.empty() ? 1 : c.decode[2 * k + 1];
          // Reduction picks the first sample of each block and does not average: at step 2, output
          // (1, 1) is source (2, 2).
          const std::uint32_t raw = raw_sample(x * c.step, y * c.step, k, c.bpc);
          // With 4 bits and the range 1 to 0, raw 3 gives 1 - 3 / 15 = 0.8, and 0.8 x 255 rounds
          // to 204.
          const double value = lo + raw * (hi - lo) / max_raw;
          const auto expected = static_cast<std::uint8_t>(std::floor(value * 255 + 0.5));
          // Mismatches are counted and checked once per case, so a wrong row does not print a
          // failure for each of its samples.
          wrong += s.bytes[(std::size_t{y} * s.width + x) * c.n + k] != expected;
        }
      }
    }
    EXPECT_EQ(wrong, 0u);
  }
}

}  // namespace
}  // namespace tunsel::platform::pdf
