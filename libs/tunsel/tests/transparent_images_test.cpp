// The transparency analysis: which images are listed and with what, the background under
// them, and the samples of one image item.
#include "tunsel/transparent_images.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "support/raster_pages.h"

namespace tunsel {
namespace {

using testing::fill_rect_item;
using testing::ink_pairs;

// A 2 × 2 one-ink image item over `r` (page space), with alpha when asked.
DisplayItem image_item(const Rect& r, bool own_alpha = false, bool alpha_samples = false) {
  // Builds the four samples for colorant 1 only, with the same object reference each time, which
  // the tests later compare against. The flag has_own_soft_mask and the alpha samples are set by
  // separate arguments so that a test can give one without the other.
  auto paint = std::make_shared<ImagePaint>();
  paint->width = paint->height = 2;
  paint->inks.set = ColorantSet::list(ColorantList{1});
  paint->inks.bytes = {10, 20, 30, 40};
  paint->source = ObjectRef{12, 0};
  paint->has_own_soft_mask = own_alpha;
  if (alpha_samples) paint->alpha = ImageAlpha{{255, 0, 0, 255}, 2, 2};
  DisplayItem item;
  item.paint = ItemPaint(std::shared_ptr<const ImagePaint>(paint));
  // The transform maps the 2 × 2 sample grid, not a unit square, onto `r`, hence the division by
  // 2. For r = {10, 10, 30, 30} each scale is (30 − 10) / 2 = 10 and the offset is (10, 10), the
  // {10, 0, 0, 10, 10, 10} expected below.
  item.shape = ImageRectShape{Affine{(r.x1 - r.x0) / 2, 0, 0, (r.y1 - r.y0) / 2, r.x0, r.y0}, 2, 2};
  item.bbox = r;
  return item;
}

// The bbox is fixed at the default page size, whatever the children cover, so keep children within
// 100 × 100.
DisplayItem group_of(std::vector<DisplayItem> children, float opacity = 1,
                     BlendMode mode = BlendMode::Normal) {
  auto group = std::make_shared<GroupPaint>();
  group->items = std::move(children);
  DisplayItem item;
  item.paint = ItemPaint(std::shared_ptr<const GroupPaint>(group));
  item.bbox = {0, 0, 100, 100};
  item.opacity = opacity;
  item.blend_mode = mode;
  return item;
}

// At 72 dpi the default page is 100 × 100 pixels, one per point, so item coordinates in the
// backdrop tests can be read as pixels.
RecordedPage page_of(std::vector<DisplayItem> items, double w = 100, double h = 100) {
  RecordedPage page;
  page.width_pt = w;
  page.height_pt = h;
  page.display_list.items = std::move(items);
  return page;
}

// Each item differs from the plain image in one way, or nests such an image in a group. Results
// are matched by position and by top-level item index, so inserting an item in the middle means
// renumbering the expected table.
TEST(TransparentImages, ListsWhatDrawsWithTransparency) {
  const Rect r{10, 10, 30, 30};
  DisplayItem faint = image_item(r);
  faint.opacity = 0.99f;
  DisplayItem multiply = image_item(r);
  multiply.blend_mode = BlendMode::Multiply;
  DisplayItem half = image_item(r);
  half.opacity = 0.5f;
  DisplayItem masked = image_item(r);
  // The mask is left default-made: having one at all is enough for the image to be listed.
  masked.soft_mask = std::make_shared<SoftMask>();
  DisplayItem multiply_in_screen = image_item(r);
  multiply_in_screen.blend_mode = BlendMode::Multiply;
  const RecordedPage page = page_of({
      image_item(r),                                                   // 0: plain, opaque
      faint,                                                           // 1
      multiply,                                                        // 2
      group_of({image_item(r)}),                                       // 3: any group
      group_of({fill_rect_item(r, ink_pairs({{0, 1}})), half}, 0.5f),  // 4
      group_of({image_item(r)}, 1, BlendMode::Screen),                 // 5
      group_of({multiply_in_screen}, 1, BlendMode::Screen),            // 6
      masked,                                                          // 7
      image_item(r, true, true),                                       // 8: its own SMask
      image_item(r, true, false),                                      // 9: flag, no samples
      image_item(r, false, true),                                      // 10: samples, no flag
      fill_rect_item(r, ink_pairs({{0, 0.5f}})),                       // 11: not an image
  });
  // Items 0, 9, 10 and 11 must be left out: alpha counts only when the flag and the samples are
  // both there. A nested image carries its group's index and the product of the opacities, so item
  // 4 gives 0.5 × 0.5 = 0.25. A Normal image in a Screen group reports Screen (item 5), while one
  // with its own Multiply keeps it (item 6).
  const auto images = collect_transparent_images(page);
  struct Expected {
    std::uint64_t item;
    float opacity;
    BlendMode mode;
    bool in_group, soft_mask, has_alpha;
  } expected[] = {
      {1, 0.99f, BlendMode::Normal, false, false, false},
      {2, 1, BlendMode::Multiply, false, false, false},
      {3, 1, BlendMode::Normal, true, false, false},
      {4, 0.25f, BlendMode::Normal, true, false, false},
      {5, 1, BlendMode::Screen, true, false, false},
      {6, 1, BlendMode::Multiply, true, false, false},
      {7, 1, BlendMode::Normal, false, true, false},
      {8, 1, BlendMode::Normal, false, false, true},
  };
  // This has to be an ASSERT: the loop indexes `expected` by the size of `images`, so a longer
  // list would read past the array.
  ASSERT_EQ(images.size(), std::size(expected));
  for (std::size_t i = 0; i < images.size(); ++i) {
    const TransparentImage& image = images[i];
    const Expected& e = expected[i];
    EXPECT_EQ(image.item_index, e.item) << i;
    EXPECT_FLOAT_EQ(image.opacity, e.opacity) << i;
    EXPECT_EQ(image.blend_mode, e.mode) << i;
    EXPECT_EQ(image.in_group, e.in_group) << i;
    EXPECT_EQ(image.soft_mask, e.soft_mask) << i;
    EXPECT_EQ(image.has_alpha, e.has_alpha) << i;
    EXPECT_EQ(image.width, 2u);
    EXPECT_EQ(image.object, (ObjectRef{12, 0}));
    EXPECT_EQ(image.transform, (Affine{10, 0, 0, 10, 10, 10}));
  }
}

// The backdrop of the first listed image of a page of `items` at 72 dpi.
std::optional<std::vector<float>> backdrop(RecordedPage page, double dpi = 72) {
  // The page must hold exactly one transparent image. EXPECT_EQ does not stop the function, so
  // at(0) throws on an empty list instead of reading outside it.
  const auto images = collect_transparent_images(page);
  EXPECT_EQ(images.size(), 1u);
  return image_backdrop_inks(page, images.at(0), dpi);
}

// The opacity of 0.5 is what gets the image listed; an opaque one would leave backdrop() with
// nothing to ask about.
DisplayItem faint_image(const Rect& r) {
  DisplayItem item = image_item(r);
  item.opacity = 0.5f;
  return item;
}

TEST(ImageBackdrop, SolidBackgroundsGiveTheirInks) {
  // Flat 40 % cyan.
  auto flat = backdrop(page_of(
      {fill_rect_item({0, 0, 100, 100}, ink_pairs({{0, 0.4f}})), faint_image({20, 20, 60, 60})}));
  // The result goes through 8-bit planes: 0.4 × 255 = 102, so the value comes back as 102 / 255.
  ASSERT_TRUE(flat);
  ASSERT_EQ(flat->size(), 4u);
  EXPECT_FLOAT_EQ((*flat)[0], 102 / 255.0f);
  EXPECT_EQ((*flat)[1] + (*flat)[2] + (*flat)[3], 0.0f);

  // One step of 255 between two halves still counts as solid.
  auto steps = backdrop(page_of({fill_rect_item({0, 0, 40, 100}, ink_pairs({{0, 0.4f}})),
                                 fill_rect_item({40, 0, 100, 100}, ink_pairs({{0, 103 / 255.0f}})),
                                 faint_image({20, 20, 60, 60})}));
  // The image spans x = 20 to 60 and the tint changes from 102 to 103 at x = 40. The answer is one
  // of the two levels, 102, and not their mean of 102.5.
  ASSERT_TRUE(steps);
  EXPECT_FLOAT_EQ((*steps)[0], 102 / 255.0f);

  // Half over white, half over a tint.
  EXPECT_FALSE(backdrop(page_of(
      {fill_rect_item({0, 0, 40, 100}, ink_pairs({{0, 0.4f}})), faint_image({20, 20, 60, 60})})));

  // Smaller than a pixel: the pixel under its centre (a magenta square around it).
  auto tiny = backdrop(page_of({fill_rect_item({0, 0, 100, 100}, ink_pairs({{0, 0.4f}})),
                                fill_rect_item({50, 50, 60, 60}, ink_pairs({{1, 1.0f}})),
                                faint_image({55.1, 55.1, 55.4, 55.4})}));
  // The centre is (55.25, 55.25), inside the 50 to 60 square. Cyan reads 0 there because the later
  // opaque fill replaces the 40 % beneath it.
  ASSERT_TRUE(tiny);
  EXPECT_EQ(*tiny, (std::vector<float>{0, 1, 0, 0}));

  // Items painted after the image's own take no part.
  auto before_only = backdrop(page_of({fill_rect_item({0, 0, 100, 100}, ink_pairs({{2, 1.0f}})),
                                       faint_image({20, 20, 60, 60}),
                                       fill_rect_item({0, 0, 100, 100}, ink_pairs({{3, 1.0f}}))}));
  ASSERT_TRUE(before_only);
  EXPECT_EQ(*before_only, (std::vector<float>{0, 0, 1, 0}));
}

TEST(ImageBackdrop, SpotPagesGiveOneValuePerColorant) {
  RecordedPage page = page_of({fill_rect_item({0, 0, 100, 100}, ink_pairs({{0, 0.2f}, {4, 0.5f}})),
                               faint_image({20, 20, 60, 60})});
  // The fill above already uses index 4, so the order of these calls matters: after the four
  // process inks, Orange becomes 4 and Green 5. Green is never painted yet still gets a 0, making
  // six values. Orange's 0.5 × 255 = 127.5 is stored as 128.
  page.colorants.find_or_add_colorant("Orange", {0, 0.5f, 1, 0});
  page.colorants.find_or_add_colorant("Green", {1, 0, 1, 0});
  auto inks = backdrop(page);
  ASSERT_TRUE(inks);
  EXPECT_EQ(*inks, (std::vector<float>{51 / 255.0f, 0, 0, 0, 128 / 255.0f, 0}));
}

TEST(ImageBackdrop, PlanesPastTheMemoryCeilingGiveNoAnswer) {
  // The same content gets an answer at 72 dpi in the flat case above, so only the resolution can
  // cause the refusal here.
  const RecordedPage page = page_of(
      {fill_rect_item({0, 0, 100, 100}, ink_pairs({{0, 0.4f}})), faint_image({20, 20, 60, 60})});
  // 100 pt at 100000 dpi: 138889² pixels × 4 inks, far past the ceiling.
  EXPECT_FALSE(backdrop(page, 100000));
}

TEST(ImageItemSamples, CopiesImagesOnly) {
  const RecordedPage page = page_of(
      {fill_rect_item({0, 0, 10, 10}, ink_pairs({{0, 1}})), image_item({0, 0, 4, 4}, true, true)});
  EXPECT_FALSE(image_item_samples(page, 0));  // not an image
  EXPECT_FALSE(image_item_samples(page, 2));  // out of range
  auto samples = image_item_samples(page, 1);
  ASSERT_TRUE(samples);
  // Colorants and samples are those image_item() put in the paint: one colorant, so one byte per
  // pixel of the 2 × 2 grid.
  EXPECT_EQ(samples->colorants, (std::vector<std::uint16_t>{1}));
  EXPECT_EQ(samples->samples, (std::vector<std::uint8_t>{10, 20, 30, 40}));
  ASSERT_TRUE(samples->alpha);
  EXPECT_EQ(samples->alpha->width, 2u);
  EXPECT_EQ(samples->width, 2u);
}

TEST(ImageItemSamples, AlphaIsTheNearestSampleOfItsGrid) {
  ImageItemSamples image;
  image.width = image.height = 4;
  struct Case {
    std::uint32_t x, y;
    std::uint8_t alpha;
  };
  // Without alpha: 255 everywhere.
  for (const Case& c : {Case{0, 0, 255}, Case{3, 3, 255}}) {
    EXPECT_EQ(transparency_map_sample(image, c.x, c.y), c.alpha);
  }
  // The alpha grid is half the image's size, so each alpha sample serves 2 × 2 pixels. Pixel (3,
  // 0) falls in column 3 × 2 / 4 = 1 of row 0, which holds 2; (0, 3) falls in column 0 of row 1,
  // which holds 3. Coordinates past the edge, such as (100, 100), take the last sample, 4.
  image.alpha = ImageAlpha{{1, 2, 3, 4}, 2, 2};
  for (const Case& c :
       {Case{1, 1, 1}, Case{2, 2, 4}, Case{3, 0, 2}, Case{0, 3, 3}, Case{100, 100, 4}}) {
    EXPECT_EQ(transparency_map_sample(image, c.x, c.y), c.alpha) << c.x << "," << c.y;
  }
  // The alpha grid is still set, so the 255 comes from the zero width and not from missing alpha.
  image.width = 0;  // an empty grid reads as opaque
  EXPECT_EQ(transparency_map_sample(image, 0, 0), 255);
}

TEST(SampleInks, ReadOneColorantRangeOfAPixel) {
  // One plane per colorant, each 2 × 2 in row order. The arguments after the planes are width, x,
  // y, first colorant and count: pixel (1, 0) is index 0 × 2 + 1 = 1, giving 255, 51, 0. The
  // result keeps the asked count even when the pixel or a colorant lies outside.
  const std::vector<std::vector<std::uint8_t>> planes{{0, 255, 0, 0}, {0, 51, 0, 0}, {0, 0, 0, 9}};
  EXPECT_EQ(sample_ink_bytes(planes, 2, 1, 0, 0, 3), (std::vector<std::uint8_t>{255, 51, 0}));
  EXPECT_EQ(sample_ink_bytes(planes, 2, 1, 1, 2, 1), (std::vector<std::uint8_t>{9}));
  // The same lookup scaled to 0–1: plane 1 holds 51 at this pixel, and 51 / 255 = 0.2.
  EXPECT_EQ(sample_ink_values(planes, 2, 1, 0, 1, 1), (std::vector<float>{0.2f}));
  // Outside the planes: 0.
  EXPECT_EQ(sample_ink_bytes(planes, 2, 5, 5, 2, 2), (std::vector<std::uint8_t>{0, 0}));
}

}  // namespace
}  // namespace tunsel
