// The objects bleed generation writes: the tint program, the edge images' colour space and
// compression, the annotation placement and groups, and the resource names.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "platform/pdf/edit_document.h"
#include "platform/pdf/edit_object.h"
#include "support/pdf_builder.h"
#include "tunsel-pdf/bleed/annotation_forms.h"
#include "tunsel-pdf/bleed/artwork_form.h"
#include "tunsel-pdf/bleed/edge_image_objects.h"
#include "tunsel-pdf/bleed/stream_flate.h"

namespace tunsel::pdf {
namespace {

using platform::pdf::EditDocument;
using platform::pdf::Object;
using platform::pdf::testing::PdfBuilder;

// Puts the four process inks first, in CMYK order, and the spots after them. Tests rely on this
// order: the first spot is at index 4.
std::vector<Colorant> process_and(std::vector<Colorant> spots) {
  std::vector<Colorant> out = {{"Cyan", {1, 0, 0, 0}, false},
                               {"Magenta", {0, 1, 0, 0}, false},
                               {"Yellow", {0, 0, 1, 0}, false},
                               {"Black", {0, 0, 0, 1}, false}};
  out.insert(out.end(), spots.begin(), spots.end());
  return out;
}

// Each output ink is 1 minus the product of (1 - tint * equivalent) over the colorants. With cyan
// at 0.5 and the spot at full tint, the cyan output is 1 - 0.5 * 0.65 = 0.675. Equivalents outside
// 0 to 1 are clamped and NaN becomes 0, since a program containing "nan" could not be parsed.
TEST(BleedTintProgram, FiveColorantsWithClampedAndNonFiniteEquivalents) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const auto colorants = process_and({{"PANTONE 185 C", {0.35f, 1.2f, -0.1f, nan}, true}});
  const std::string program = tint_transform_program(colorants);
  std::string expected = "{ ";
  // One row per colorant, one column per output ink. 0.35f lies just below 0.35, hence 0.34999999
  // at eight decimals.
  const char* v[5][4] = {{"1.00000000", "0.00000000", "0.00000000", "0.00000000"},
                         {"0.00000000", "1.00000000", "0.00000000", "0.00000000"},
                         {"0.00000000", "0.00000000", "1.00000000", "0.00000000"},
                         {"0.00000000", "0.00000000", "0.00000000", "1.00000000"},
                         {"0.34999999", "1.00000000", "0.00000000", "0.00000000"}};
  for (int j = 0; j < 4; ++j) {
    expected += "1 ";
    for (int i = 0; i < 5; ++i) {
      // The tint's depth on the stack grows with j, because each finished ink stays above the
      // tints, and the running product is on top. For j = 0 and i = 0 the stack is five tints and
      // the product, so the first tint is at index 5; for j = 3 it is at 8.
      expected += std::to_string(5 + j - i) + " index " + v[i][j] + " mul 1 exch sub mul ";
    }
    expected += "1 exch sub ";
  }
  // Nine values are on the stack, five tints below four inks. The roll moves the inks underneath,
  // and the five pops then drop the tints.
  expected += "9 4 roll pop pop pop pop pop }";
  EXPECT_EQ(program, expected);
  EXPECT_EQ(program.find("nan"), std::string::npos);
}

TEST(BleedColorants, ProcessInksAreDeviceCmykAndSpotsMakeDeviceN) {
  auto doc = EditDocument::open_bytes(PdfBuilder::with_pages({"/MediaBox [0 0 10 10]"}).bytes());
  ASSERT_TRUE(doc);
  const std::uint32_t before = doc->next_object_number();
  auto cmyk = collect_bleed_colorants(*doc, process_and({}));
  ASSERT_TRUE(cmyk);
  EXPECT_TRUE(cmyk->is_name("DeviceCMYK"));
  // Process inks alone need no tint function, so no object may be added to the document.
  EXPECT_EQ(doc->next_object_number(), before);

  auto devn = collect_bleed_colorants(*doc, process_and({{"PANTONE 185 C", {0, 1, 1, 0}, true}}));
  ASSERT_TRUE(devn);
  ASSERT_TRUE(devn->is_array());
  EXPECT_TRUE(devn->at(0).is_name("DeviceN"));
  EXPECT_EQ(devn->at(1).size(), 5u);
  EXPECT_EQ(devn->at(1).at(4).as_name(), "PANTONE 185 C");
  EXPECT_TRUE(devn->at(2).is_name("DeviceCMYK"));
  const Object function = devn->at(3);
  EXPECT_EQ(function.get("FunctionType").as_int(), 4);
  // Domain and Range hold a pair of bounds per value: 5 inputs give 10 numbers and 4 outputs give
  // 8.
  EXPECT_EQ(function.get("Domain").size(), 10u);
  EXPECT_EQ(function.get("Range").size(), 8u);

  std::vector<Colorant> many = process_and({});
  // Four process inks and 28 spots make 32 colorants, the most that is accepted; the next spot
  // makes 33 and is refused.
  for (int i = 0; i < 28; ++i) many.push_back({"S" + std::to_string(i), {0, 0, 0, 1}, true});
  EXPECT_TRUE(collect_bleed_colorants(*doc, many));
  many.push_back({"S28", {0, 0, 0, 1}, true});
  auto refused = collect_bleed_colorants(*doc, many);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "unsupported-colorant");
  // Five colorants are far below the limit, so this refusal does not come from the count.
  auto lossy = collect_bleed_colorants(*doc, process_and({{"Bad\xEF\xBF\xBD", {}, true}}));
  ASSERT_FALSE(lossy);
  EXPECT_EQ(lossy.error().code, "unsupported-colorant");
}

TEST(BleedFlate, CompressedOnlyWhenItSavesMoreThanNineteenBytes) {
  auto doc = EditDocument::open_bytes(PdfBuilder::with_pages({"/MediaBox [0 0 10 10]"}).bytes());
  ASSERT_TRUE(doc);
  const std::vector<std::uint8_t> pixel = {1, 2, 3, 4, 5};
  // One pixel of five colorants is 5 bytes, too few for compression to save anything, so the
  // stream must have no Filter.
  EdgeImage tiny{pixel, 1, 1, {}};
  auto raw = write_bleed_image_xobject(tiny, *doc, platform::pdf::name_object("DeviceN"));
  ASSERT_TRUE(raw);
  EXPECT_TRUE(doc->reference(*raw).get("Filter").is_null());
  // 100 by 10 pixels of four inks are 4000 equal bytes, which compress far below the threshold.
  EdgeImage flat{std::vector<std::uint8_t>(4000, 7), 100, 10, {}};
  auto packed = write_bleed_image_xobject(flat, *doc, platform::pdf::name_object("DeviceCMYK"));
  ASSERT_TRUE(packed);
  const Object image = doc->reference(*packed);
  EXPECT_TRUE(image.get("Filter").is_name("FlateDecode"));
  EXPECT_EQ(image.get("Width").as_int(), 100);
  EXPECT_EQ(image.get("Interpolate").as_bool(), false);
  auto decoded = image.decode_stream();
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, flat.samples);

  // The rule at its boundary: zeros compress to about a dozen bytes, so lengths around 30
  // cross it; each is kept compressed exactly when zlib's level 9 plus 19 bytes is shorter.
  bool crossed = false;
  for (std::size_t n = 20; n < 60; ++n) {
    const std::vector<std::uint8_t> zeros(n, 0);
    uLongf len = compressBound(n);
    std::vector<std::uint8_t> out(len);
    ASSERT_EQ(compress2(out.data(), &len, zeros.data(), n, 9), Z_OK);
    // The outer result reports whether zlib worked; the inner optional is empty when the data is
    // better left raw.
    auto kept = flate9_when_shorter(zeros);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->has_value(), len + 19 < n) << n;
    if (kept->has_value()) EXPECT_EQ((*kept)->size(), len);
    // At equality the data stays raw: 30 bytes packed into 11 would give 30 < 30, which is false.
    // Recording that such a length occurred shows that the loop tested the strict comparison and
    // not just lengths on either side.
    crossed = crossed || (len + 19 == n);
  }
  EXPECT_TRUE(crossed);
}

// The matrix maps (x, y) to (-y, x), so the 100 by 50 box becomes x from -50 to 0 and y from 0 to
// 100. That is already the 50 by 100 size of the rectangle, so the scale is 1 and the shift is 60,
// 20.
TEST(BleedAnnotations, PlacementPutsTheTurnedBoxOnTheRect) {
  auto placement = annotation_placement({0, 0, 100, 50}, {0, 1, -1, 0, 0, 0}, {10, 20, 60, 120});
  ASSERT_TRUE(placement);
  EXPECT_EQ(*placement, (Affine{1, 0, 0, 1, 60, 20}));
  // A rectangle given by its opposite corners in the other order must be normalised to the same
  // placement.
  auto swapped = annotation_placement({0, 0, 100, 50}, {0, 1, -1, 0, 0, 0}, {60, 120, 10, 20});
  EXPECT_EQ(swapped, placement);
  // No placement exists when the rectangle has no width, or when the matrix collapses the box to a
  // point and leaves no size to scale from.
  EXPECT_FALSE(annotation_placement({0, 0, 10, 10}, {1, 0, 0, 1, 0, 0}, {5, 5, 5, 9}));
  EXPECT_FALSE(annotation_placement({0, 0, 10, 10}, {0, 0, 0, 0, 0, 0}, {0, 0, 5, 9}));
}

// One underscore is not enough once that name is taken too, so the search has to go on until a
// name is free.
TEST(BleedAnnotations, ResourceNamesAppendUnderscoresWhileTaken) {
  auto doc = EditDocument::open_bytes(PdfBuilder::with_pages({"/MediaBox [0 0 10 10]"}).bytes());
  ASSERT_TRUE(doc);
  Object dict = doc->new_dict();
  EXPECT_EQ(unique_resource_name(dict, "TunselBleed0"), "TunselBleed0");
  ASSERT_TRUE(platform::pdf::set_entry(dict, "TunselBleed0", platform::pdf::int_object(1)));
  EXPECT_EQ(unique_resource_name(dict, "TunselBleed0"), "TunselBleed0_");
  ASSERT_TRUE(platform::pdf::set_entry(dict, "TunselBleed0_", platform::pdf::int_object(1)));
  EXPECT_EQ(unique_resource_name(dict, "TunselBleed0"), "TunselBleed0__");
}

// The catalog starts without OCProperties, so flattening a single stamp has to create the whole
// optional content structure. The flag value 4 is the annotation's Print bit, which is why print
// is true and Flags is 4 below.
TEST(BleedAnnotations, OneAppearanceMakesOptionalContentPropertiesFromNothing) {
  PdfBuilder b = PdfBuilder::with_pages({"/MediaBox [0 0 200 200] /Annots [4 0 R]"});
  b.object(4,
           "<< /Type /Annot /Subtype /Stamp /Rect [10 20 60 120] /F 4 /CA 0.5 "
           "/AP << /N 5 0 R /D 5 0 R >> >>");
  b.stream(5, "/Type /XObject /Subtype /Form /BBox [0 0 100 50] /Matrix [0 1 -1 0 0 0]",
           "0 0 m 1 1 l S");
  auto bytes = b.bytes();
  auto input = EditDocument::open_bytes(bytes);
  // The same bytes are parsed twice so that edits go to the run document while the input document
  // stays as read; the last check depends on this.
  auto run = EditDocument::open_bytes(bytes);
  ASSERT_TRUE(input && run);
  RunDocument docs{std::move(*input), std::move(*run)};
  auto appearances = flatten_page_annotations(docs.input, docs.input.page_ids()[0]);
  ASSERT_TRUE(appearances) << appearances.error().message;
  ASSERT_EQ(appearances->size(), 1u);
  EXPECT_TRUE((*appearances)[0].print);
  Object resources = docs.run.new_dict();
  std::string content;
  ASSERT_TRUE(flatten_annotation_appearance(docs, resources, content, std::move(*appearances)));
  // The placement is the 60, 20 shift for the same box, matrix and rectangle as in the placement
  // test. The graphics state must come before Do to apply the opacity, and q and Q keep it from
  // later content.
  EXPECT_EQ(content,
            "q\n/OC /TunselAppearanceUsage BDC\n/TunselAppearanceState gs\n"
            "1 0 0 1 60 20 cm /TunselAppearance Do\nEMC\nQ\n");
  const Object properties = docs.run.catalog().get("OCProperties");
  ASSERT_TRUE(properties.is_dict());
  ASSERT_EQ(properties.get("OCGs").size(), 1u);
  const Object group = properties.get("OCGs").at(0);
  EXPECT_EQ(group.get("TunselAnnotationAppearance").get("Version").as_int(), 1);
  EXPECT_EQ(group.get("TunselAnnotationAppearance").get("Flags").as_int(), 4);
  const Object d = properties.get("D");
  // The group is on by default yet absent from the Order list, which is what a viewer shows in its
  // layers panel.
  EXPECT_EQ(d.get("Order").size(), 0u);
  EXPECT_EQ(d.get("ON").size(), 1u);
  EXPECT_TRUE(d.get("OFF").is_null());
  EXPECT_EQ(d.get("AS").size(), 2u);
  EXPECT_TRUE(d.get("AS").at(0).get("Event").is_name("View"));
  EXPECT_TRUE(d.get("AS").at(1).get("Event").is_name("Print"));
  const Object annotation = docs.run.reference({4, 0});
  EXPECT_EQ(annotation.get("AP").get("N").get("BBox").size(), 4u);
  // The down appearance must stay a reference, not be copied into the annotation.
  EXPECT_TRUE(annotation.get("AP").get("D").is_reference());
  // The annotation's CA of 0.5 has to survive as the fill opacity of the state that the content
  // selects.
  EXPECT_EQ(resources.get("ExtGState").get("TunselAppearanceState").get("ca").as_number(), 0.5);
  // The input parse still reads the file as it is.
  EXPECT_TRUE(docs.input.catalog().get("OCProperties").is_null());
}

}  // namespace
}  // namespace tunsel::pdf

namespace tunsel::pdf {
namespace {

struct IsolationCase {
  const char* name;
  const char* page;
  bool isolated;
};

// Isolation depends on the space the group really blends in. A DefaultRGB entry redefines
// DeviceRGB, so a group that names RGB can still blend in CMYK and need none. A DefaultRGB that
// names DeviceRGB again must end the lookup instead of repeating it, and leaves the group in RGB.
TEST(BleedArtwork, OnlyGroupsBlendingOutsideCmykAreIsolated) {
  const IsolationCase cases[] = {
      {"no group", "/MediaBox [0 0 10 10]", false},
      {"CMYK group", "/MediaBox [0 0 10 10] /Group << /S /Transparency /CS /DeviceCMYK >>", false},
      {"RGB group", "/MediaBox [0 0 10 10] /Group << /S /Transparency /CS /DeviceRGB >>", true},
      {"DefaultRGB is a CMYK profile",
       "/MediaBox [0 0 10 10] /Group << /S /Transparency /CS /DeviceRGB >> "
       "/Resources << /ColorSpace << /DefaultRGB [/ICCBased 4 0 R] >> >>",
       false},
      {"DefaultRGB names itself",
       "/MediaBox [0 0 10 10] /Group << /S /Transparency /CS /DeviceRGB >> "
       "/Resources << /ColorSpace << /DefaultRGB /DeviceRGB >> >>",
       true},
  };
  for (const IsolationCase& c : cases) {
    SCOPED_TRACE(c.name);
    PdfBuilder b = PdfBuilder::with_pages({c.page});
    // Only the profile case refers to this stream. Its body cannot be parsed as a profile, so the
    // component count N = 4 alone has to mark it as CMYK.
    b.stream(4, "/N 4", "not a profile");
    auto doc = EditDocument::open_bytes(b.bytes());
    ASSERT_TRUE(doc);
    EXPECT_EQ(artwork_needs_isolation(*doc, doc->page_ids()[0]).has_value(), c.isolated);
  }
}

// The page's content streams are joined in array order, each followed by a line break so that
// operators at a boundary cannot run together, and enclosed in q and Q.
TEST(BleedArtwork, OperatorsAreGatheredWithinTheirLimit) {
  PdfBuilder b = PdfBuilder::with_pages(
      {"/MediaBox [0 0 10 10] /Group << /S /Transparency /CS /DeviceRGB /K true >> "
       "/Contents [4 0 R 5 0 R]"});
  b.stream(4, "", "A");
  b.stream(5, "", "B");
  auto doc = EditDocument::open_bytes(b.bytes());
  ASSERT_TRUE(doc);
  const auto page = doc->page_ids()[0];
  auto isolation = artwork_needs_isolation(*doc, page);
  ASSERT_TRUE(isolation);
  auto boxes = read_page_boxes(*doc, page);
  ASSERT_TRUE(boxes);
  auto input = build_artwork_input(*doc, page, *isolation, *boxes);
  ASSERT_TRUE(input) << input.error().message;
  EXPECT_EQ(input->content, "q\nA\nB\nQ\n");
  EXPECT_EQ(input->group.get("I").as_bool(), true);
  EXPECT_EQ(input->group.get("K").as_bool(), true);
  EXPECT_TRUE(input->group.get("CS").is_name("DeviceRGB"));

  // A few kilobytes of Flate that decode past 64 MiB.
  const std::string zeros(std::size_t{65} << 20, '\0');
  uLongf packed_len = compressBound(zeros.size());
  std::string packed(packed_len, '\0');
  ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_len,
                      reinterpret_cast<const Bytef*>(zeros.data()), zeros.size(), 9),
            Z_OK);
  // compressBound gives only an upper bound, so the string is cut to the length zlib actually
  // wrote.
  packed.resize(packed_len);
  PdfBuilder bomb = PdfBuilder::with_pages(
      {"/MediaBox [0 0 10 10] /Group << /S /Transparency /CS /DeviceRGB >> /Contents 4 0 R"});
  bomb.stream(4, "/Filter /FlateDecode", packed);
  auto big = EditDocument::open_bytes(bomb.bytes());
  ASSERT_TRUE(big);
  auto big_isolation = artwork_needs_isolation(*big, big->page_ids()[0]);
  ASSERT_TRUE(big_isolation);
  // The boxes of the first document serve here too, as both pages have the same MediaBox. The
  // refusal must depend on the decoded size, since the packed stream is small.
  auto refused = build_artwork_input(*big, big->page_ids()[0], *big_isolation, *boxes);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "content-too-large");
}

}  // namespace
}  // namespace tunsel::pdf
