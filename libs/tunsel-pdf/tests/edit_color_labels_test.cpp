#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "support/edit_fixtures.h"
#include "tunsel-pdf/edit/color_labels.h"

namespace tunsel::pdf {
namespace {

using platform::pdf::Object;
using platform::pdf::ObjectId;
using testing::open_edit;
using testing::PdfBuilder;

// A profile the setup script installs with Ghostscript.
std::string system_profile(const char* name) {
  std::ifstream in(std::string(TUNSEL_ICC_DIR) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(OutputIntentProfile, TakesTheFirstCmykProfileInArrayOrder) {
  const std::string rgb = system_profile("ghostscript/default_rgb.icc");
  const std::string cmyk = system_profile("ghostscript/default_cmyk.icc");
  ASSERT_FALSE(rgb.empty() || cmyk.empty());
  struct Case {
    std::string name;
    std::string intents;  // the catalog's OutputIntents entry
    bool found;
  };
  const Case cases[] = {
      {"rgb then cmyk", "[<< /DestOutputProfile 5 0 R >> << /DestOutputProfile 6 0 R >>]", true},
      // The filter fails to decode, but the stored bytes are a profile.
      {"undecodable filter", "[<< /DestOutputProfile 7 0 R >>]", true},
      {"rgb only", "[<< /S /GTS_PDFX /DestOutputProfile 5 0 R >>]", false},
      {"a dictionary", "<< /DestOutputProfile 6 0 R >>", false},
      {"no profile stream", "[<< /DestOutputProfile 8 0 R >> 9]", false},
  };
  for (const Case& c : cases) {
    PdfBuilder b = PdfBuilder::with_pages({""});
    b.object(1, "<< /Type /Catalog /Pages 2 0 R /OutputIntents " + c.intents + " >>");
    b.stream(5, "/N 3", rgb);
    b.stream(6, "/N 4", cmyk);
    b.stream(7, "/N 4 /Filter /FlateDecode", cmyk);
    b.object(8, "<< /N 4 >>");
    auto doc = open_edit(b);
    auto profile = output_intent_profile(doc);
    EXPECT_EQ(profile != nullptr, c.found) << c.name;
    if (profile) {
      EXPECT_EQ(profile->data_space(), IccDataSpace::Cmyk);
    }
  }
  EXPECT_FALSE(output_intent_profile(open_edit(PdfBuilder::with_pages({""}))));
}

TEST(ImageColorLabel, LabelsEveryKindOfSpace) {
  PdfBuilder b = PdfBuilder::with_pages({""});
  b.stream(20, "/N 4", "");
  b.stream(21, "/N 2", "");
  b.stream(22, "/N 3", "");
  b.object(23, "[/ICCBased 20 0 R]");
  struct Case {
    std::string image;  // the image dictionary's entries
    std::string label;
    bool rgb_or_lab;
  };
  const Case cases[] = {
      {"/ColorSpace /CalCMYK", "CMYK", false},
      {"/CS /CMYK", "CMYK", false},
      {"/ColorSpace /DeviceRGB", "RGB", true},
      {"/ColorSpace [/CalRGB << >>]", "RGB", true},
      {"/CS /G", "Gray", false},
      {"/ColorSpace [/ICCBased 20 0 R]", "CMYK", false},
      {"/ColorSpace [/ICCBased 21 0 R]", "ICCBased", false},
      {"/ColorSpace [/ICCBased 22 0 R]", "RGB", true},
      {"/ColorSpace /ICCBased", "ICCBased", false},
      {"/ColorSpace [/Indexed /DeviceRGB 1 <000000ffffff>]", "Indexed RGB", false},
      {"/ColorSpace [/Indexed 23 0 R 1 <00>]", "Indexed CMYK", false},
      {"/ColorSpace [/Indexed]", "Indexed", false},
      {"/ColorSpace [/Separation /Gold /DeviceCMYK 4 0 R]", "Separation", false},
      {"/ColorSpace [/Lab << >>]", "Lab", true},
      {"/ColorSpace 99 0 R", "unreadable", false},
      {"/ColorSpace 7", "unknown", false},
      {"/ColorSpace [7 /DeviceRGB]", "unknown", false},
      {"/ImageMask true", "stencil mask", false},
      {"/ImageMask false", "unknown (JPX)", false},
      {"", "unknown (JPX)", false},
  };
  int number = 30;
  for (const Case& c : cases) b.object(number++, "<< /Subtype /Image " + c.image + " >>");
  auto doc = open_edit(b);
  number = 30;
  for (const Case& c : cases) {
    Object image = doc.reference({static_cast<std::uint32_t>(number++), 0}).resolve();
    EXPECT_EQ(image_color_label(doc, image), c.label) << c.image;
    EXPECT_EQ(is_rgb_or_lab_image(doc, image), c.rgb_or_lab) << c.image;
  }
}

TEST(TransparencyGroups, SoftMaskGroupsAreFoundInsideOtherDictionaries) {
  PdfBuilder b = PdfBuilder::with_pages(
      {"/Resources << /ExtGState << /G0 << /SMask << /S /Luminosity /G 10 0 R >> >> >> >>"});
  b.stream(10, "/Subtype /Form /Group << /S /Transparency >>", "");
  b.object(11, "<< /Type /Mask /S /Alpha /G 12 0 R >>");
  b.object(12, "<< /S 13 0 R >>");
  b.object(13, "/Transparency");
  b.object(14, "<< /S /Alpha /G << /Direct true >> >>");
  auto doc = open_edit(b);
  const ObjectIdSet ids = soft_mask_group_ids(doc);
  EXPECT_EQ(ids, (ObjectIdSet{{10, 0}, {12, 0}}));
  EXPECT_TRUE(is_transparency_group(doc.reference({10, 0}).get("Group")));
  EXPECT_FALSE(is_transparency_group(doc.reference({12, 0})));  // S is a reference
}

}  // namespace
}  // namespace tunsel::pdf
