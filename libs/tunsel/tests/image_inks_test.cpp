/*
 * Checks the conversion of raw image samples into ink bytes, one byte per colorant and pixel. A
 * table of cases feeds image_samples_to_inks a converter, samples, a component count, value ranges
 * and an indexed flag, then compares both the colorant set and the bytes. Some rows can pass their
 * samples straight through, while others need a real conversion or a palette lookup. Two further
 * tests cover a converter that paints nothing and the reuse of the caller's buffer.
 */
#include "tunsel/ink/image_inks.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "tunsel/ink/ink_context.h"

namespace tunsel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds a palette of two colours, full cyan at index 0 and full black at index 1. The base
// converter has to exist first, because build_indexed_palette runs the lookup bytes through it.
ColorConverter cmyk_indexed() {
  auto base = std::make_shared<ColorSpaceDesc>();
  base->kind = ColorSpaceKind::DeviceCMYK;
  ColorSpaceDesc idx;
  idx.kind = ColorSpaceKind::Indexed;
  idx.base = base;
  // The highest valid index; in the table below, sample 7 therefore takes entry 1.
  idx.hival = 1;
  idx.lookup = {255, 0, 0, 0, 0, 0, 0, 255};
  ColorConverter base_conv = converter::Cmyk{};
  auto palette =
      std::make_shared<const std::array<InkVector, 256>>(build_indexed_palette(idx, base_conv));
  return converter::Indexed{ColorantSet::list({0, 1, 2, 3}), palette};
}

// Gray goes to the Black plane inverted: sample 100 gives 255 − 100 = 155. Luminosity does the
// same on its single plane, so 55 gives 200. Bytes that do not fill a last pixel are dropped.
TEST(ImageSamplesToInks, ConvertsByConverter) {
  struct Case {
    const char* name;
    ColorConverter conv;
    Bytes samples;
    std::uint32_t components;
    // A low and high value per component that the full byte range maps to: 255 under {0, 0.5}
    // becomes 0.5, or 127.5 as a byte, stored as 128.
    std::vector<std::pair<float, float>> ranges;
    bool indexed;
    ColorantSet set;
    Bytes expected;
  };
  // The default transform moves the shared darkness into black: red leaves magenta and yellow full
  // with no black, while RGB black becomes black ink alone.
  RgbTransform formula;
  auto formula_ptr = std::make_shared<const RgbTransform>(formula);
  std::vector<Case> cases = {
      {"CMYK passes through",
       converter::Cmyk{},
       {1, 2, 3, 4, 5, 6, 7, 8},
       4,
       {},
       false,
       ColorantSet::list({0, 1, 2, 3}),
       {1, 2, 3, 4, 5, 6, 7, 8}},
      {"CMYK passes through whole pixels only",
       converter::Cmyk{},
       {1, 2, 3, 4, 5, 6},
       4,
       {},
       false,
       ColorantSet::list({0, 1, 2, 3}),
       {1, 2, 3, 4}},
      {"gray",
       converter::Gray{},
       {0, 255, 100},
       1,
       {},
       false,
       ColorantSet::list({0, 1, 2, 3}),
       {0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 155}},
      {"luminosity from gray",
       converter::Luminosity{converter::LuminositySource::Gray, nullptr},
       {0, 255, 55},
       1,
       {},
       false,
       ColorantSet::list({0}),
       {255, 0, 200}},
      {"RGB, 7 bytes give 2 pixels",
       converter::Rgb{formula_ptr},
       {255, 0, 0, 0, 0, 0, 9},
       3,
       {},
       false,
       ColorantSet::list({0, 1, 2, 3}),
       {0, 255, 255, 0, 0, 0, 0, 255}},
      {"DeviceN with None",
       converter::Spots{{0, kNoColorant, 4}},
       {10, 20, 30},
       3,
       {},
       false,
       ColorantSet::list({0, 4}),
       {10, 30}},
      {"fully named DeviceN passes through",
       converter::Spots{{5, 4}},
       {10, 20, 30, 40},
       2,
       {},
       false,
       ColorantSet::list({5, 4}),
       {10, 20, 30, 40}},
      {"indexed over CMYK, past hival repeats it",
       cmyk_indexed(),
       {0, 1, 7},
       1,
       {{0, 1}},
       true,
       ColorantSet::list({0, 1, 2, 3}),
       {255, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 255}},
      {"every colorant",
       converter::EveryColorant{},
       {0, 51, 255},
       1,
       {},
       false,
       ColorantSet::every(),
       {0, 51, 255}},
      {"ranges apply on the general path",
       converter::EveryColorant{},
       {255},
       1,
       {{0, 0.5f}},
       false,
       ColorantSet::every(),
       {128}},
      {"CMYK with 3 components takes the general path",
       converter::Cmyk{},
       {255, 0, 0},
       3,
       {},
       false,
       ColorantSet::list({0, 1, 2, 3}),
       {255, 0, 0, 0}},
  };
  for (Case& c : cases) {
    auto out = image_samples_to_inks(c.conv, c.samples, c.components, c.ranges, c.indexed);
    ASSERT_TRUE(out.has_value()) << c.name;
    EXPECT_EQ(out->set, c.set) << c.name;
    EXPECT_EQ(out->bytes, c.expected) << c.name;
  }
}

// The result is an absent value, not a present one with an empty buffer.
TEST(ImageSamplesToInks, NothingGivesNone) {
  EXPECT_FALSE(image_samples_to_inks(converter::Nothing{}, {1, 2, 3}, 3, {}, false).has_value());
}

// The pass-through keeps the caller's buffer: no copy for the most common images.
TEST(ImageSamplesToInks, PassThroughMovesTheBuffer) {
  Bytes samples(4000, 7);
  // The address is noted before the move, after which samples no longer owns the buffer.
  const std::uint8_t* data = samples.data();
  auto out = image_samples_to_inks(converter::Cmyk{}, std::move(samples), 4, {}, false);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(out->bytes.data(), data);
}

}  // namespace
}  // namespace tunsel
