/*
 * Runs real ICC profiles through CmykPreviewTransform. A CMYK profile must convert the same two
 * pixels alike in all three pixel formats, with only the byte order and the alpha byte differing.
 * An RGB profile and a buffer that is no profile must both be refused with an error text.
 */
#include "tunsel/cmyk_preview_transform.h"

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace tunsel {
namespace {

// A profile the setup script installs (icc-profiles-free, and Ghostscript's under ghostscript/).
std::vector<std::uint8_t> read_profile(const char* name) {
  const std::string path = std::string(TUNSEL_ICC_DIR) + "/" + name;
  std::ifstream in(path, std::ios::binary);
  // This does not stop the test: an unreadable file comes back as an empty vector, which is why
  // the callers assert that it is not empty.
  EXPECT_TRUE(in) << "cannot read " << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(CmykPreviewTransform, ConvertsInEveryPixelFormat) {
  const auto profile = read_profile("ghostscript/ps_cmyk.icc");
  ASSERT_FALSE(profile.empty());
  // No ink, then full cyan.
  const std::vector<std::uint8_t> cmyk = {0, 0, 0, 0, 255, 0, 0, 0};
  auto rgb = CmykPreviewTransform::create(profile, PixelFormat::Rgb);
  auto rgba = CmykPreviewTransform::create(profile, PixelFormat::Rgba);
  auto bgra = CmykPreviewTransform::create(profile, PixelFormat::Bgra);
  ASSERT_TRUE(rgb && rgba && bgra);
  // Room for two pixels each, at three or four bytes. The zero fill means that an alpha of 255
  // must have been written by convert.
  std::vector<std::uint8_t> out3(6), out4(8, 0), outb(8, 0);
  ASSERT_TRUE(rgb->convert(cmyk, out3));
  ASSERT_TRUE(rgba->convert(cmyk, out4));
  ASSERT_TRUE(bgra->convert(cmyk, outb));
  EXPECT_GT(out3[0], 240);      // paper is near white
  EXPECT_LT(out3[3], out3[5]);  // cyan has little red and much blue
  for (int p = 0; p < 2; ++p) {
    EXPECT_EQ(out4[p * 4 + 0], out3[p * 3 + 0]);
    EXPECT_EQ(out4[p * 4 + 3], 255);
    EXPECT_EQ(outb[p * 4 + 2], out4[p * 4 + 0]);  // red in byte 2
    EXPECT_EQ(outb[p * 4 + 0], out4[p * 4 + 2]);  // blue in byte 0
    EXPECT_EQ(outb[p * 4 + 3], 255);
  }
}

TEST(CmykPreviewTransform, RefusesProfilesItCannotUse) {
  const auto srgb = read_profile("sRGB.icc");
  ASSERT_FALSE(srgb.empty());
  auto refused = CmykPreviewTransform::create(srgb, PixelFormat::Rgb);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "the preview profile is not a CMYK profile");

  const std::vector<std::uint8_t> garbage(200, 7);
  auto broken = CmykPreviewTransform::create(garbage, PixelFormat::Rgb);
  ASSERT_FALSE(broken);
  // Only the presence of a message is checked, not its wording.
  EXPECT_FALSE(broken.error().empty());
}

}  // namespace
}  // namespace tunsel
