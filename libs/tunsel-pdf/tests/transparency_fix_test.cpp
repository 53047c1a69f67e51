// The transparency analysis and fix over small documents: which images and groups are at risk,
// placements, form groups, the blending-space edits as an incremental update, the pre-blend of
// images on solid backgrounds and the reasons images are left, and the errors.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/edit_fixtures.h"
#include "support/fix_fixtures.h"
#include "tunsel-pdf/edit/decoded_stream.h"
#include "tunsel-pdf/transparency/fix_transparency.h"
#include "tunsel-pdf/transparency/preblend.h"
#include "tunsel-pdf/transparency/transparency_scan.h"

namespace tunsel::pdf {
namespace {

using testing::file_bytes;
using testing::PdfBuilder;

// A 2 × 2 image (object 10) with a soft mask (object 11) of the given hex alpha bytes.
struct ImageSpec {
  std::string space = "/DeviceRGB";
  // Four RGB pixels of three bytes: red, green, blue and white. A test that changes the space must
  // give samples to match, 16 bytes for DeviceCMYK.
  std::string samples = "FF000000FF000000FFFFFFFF";
  std::string alpha = "80808080";  // empty: no soft mask
  std::string extra;               // more image dictionary entries
};

// Pages drawing `contents[i]` with /Im1 = the image; `page_extra` goes into every page.
PdfBuilder image_pages(const std::vector<std::string>& contents, const ImageSpec& image = {},
                       const std::string& page_extra = "") {
  std::vector<std::string> pages;
  // The content of page i is object 40 + i. Every page names the same image object 10, which lets
  // the tests count its uses across pages.
  for (std::size_t i = 0; i < contents.size(); ++i) {
    pages.push_back(
        "/MediaBox [0 0 200 200] /Resources << /XObject << /Im1 10 0 R >> "
        "/ExtGState << /Half << /ca 0.5 >> /Near << /ca 0.9985 >> /Almost << /ca 0.9995 >> "
        "/Mul << /BM /Multiply >> >> >> /Contents " +
        std::to_string(40 + i) + " 0 R " + page_extra);
  }
  PdfBuilder b = PdfBuilder::with_pages(pages);
  std::string dict =
      "/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 "
      "/ColorSpace " +
      image.space + " /Filter /ASCIIHexDecode " + image.extra;
  // An empty alpha leaves out both the SMask entry and object 11, so the image itself is opaque.
  if (!image.alpha.empty()) dict += " /SMask 11 0 R";
  // The ">" ends the ASCIIHexDecode data.
  b.stream(10, dict, image.samples + ">");
  if (!image.alpha.empty()) {
    b.stream(11,
             "/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 "
             "/ColorSpace /DeviceGray /Filter /ASCIIHexDecode",
             image.alpha + ">");
  }
  for (std::size_t i = 0; i < contents.size(); ++i) b.stream(40 + i, "", contents[i]);
  return b;
}

// Paints the image over the square from (50, 50) to (150, 150) of the 200 x 200 page.
constexpr const char* kDraw = "q 100 0 0 100 50 50 cm /Im1 Do Q";
// Fills the whole page with 20 % cyan and 50 % black. The trailing space lets a test append
// further operators directly.
constexpr const char* kCyanKeyBackground = "0.2 0 0 0.5 k 0 0 200 200 re f ";

// A failed scan is recorded with its error text and yields an empty analysis.
TransparencyAnalysis analyze(const PdfBuilder& b, TransparencyScanOptions o = {}) {
  auto analysis = analyze_transparency(file_bytes(b), o);
  EXPECT_TRUE(analysis) << (analysis ? "" : fix_transparency_error(analysis.error()));
  return analysis ? *analysis : TransparencyAnalysis{};
}

FixTransparencyResult fix(const std::vector<std::uint8_t>& bytes, FixTransparencyOptions o) {
  auto result = fix_transparency_in_pdf(bytes, o);
  EXPECT_TRUE(result) << (result ? "" : fix_transparency_error(result.error()));
  return result ? std::move(*result) : FixTransparencyResult{};
}

TEST(TransparencyScan, RgbSoftMaskImageOnWhiteIsAtRiskUnlessThePageBlendsInCmyk) {
  struct Case {
    std::string group;
    const char* blending_name;
    bool at_risk;
  };
  // Only a CMYK blending space takes the risk away. A group without a CS entry counts as "not
  // set", the same as no group at all.
  for (const Case& c : std::vector<Case>{
           {"", "not set", true},
           {"/Group << /S /Transparency /CS /DeviceRGB >>", "RGB", true},
           {"/Group << /S /Transparency >>", "not set", true},
           {"/Group << /S /Transparency /CS /DeviceCMYK >>", "CMYK", false},
       }) {
    const TransparencyAnalysis a = analyze(image_pages({kDraw}, {}, c.group));
    ASSERT_EQ(a.pages.size(), 1u);
    const TransparencyPageInfo& page = a.pages[0];
    EXPECT_TRUE(page.transparency);
    EXPECT_EQ(blending_space_name(page.blending_space), c.blending_name) << c.group;
    EXPECT_EQ(transparency_page_at_risk(page), c.at_risk) << c.group;
    EXPECT_EQ(transparency_at_risk(a), c.at_risk) << c.group;
    ASSERT_EQ(page.images.size(), 1u);
    const TransparencyImageInfo& image = page.images[0];
    EXPECT_EQ(image.color, "RGB");
    EXPECT_TRUE(image.soft_mask);
    // Nothing is painted below the image, and the bare page counts as one solid color.
    EXPECT_TRUE(image.solid_background);
    EXPECT_EQ(image.placements, 1u);
    EXPECT_EQ(image.object, (platform::pdf::ObjectId{10, 0}));
  }
}

TEST(TransparencyScan, OpaqueImagesAreNotListedAndPlacementsCountTransparentUses) {
  ImageSpec opaque;
  opaque.alpha.clear();
  // A transparency group on the page is not enough by itself: without a transparent object the
  // page neither uses transparency nor lists its image.
  const TransparencyAnalysis plain =
      analyze(image_pages({kDraw}, opaque, "/Group << /S /Transparency /CS /DeviceRGB >>"));
  EXPECT_FALSE(plain.pages[0].transparency);
  EXPECT_TRUE(plain.pages[0].images.empty());
  EXPECT_FALSE(transparency_at_risk(plain));

  // Drawn with an opacity on three pages: three placements each. A gradient-free but
  // two-coloured backdrop is not solid.
  const std::string half = "q /Half gs 100 0 0 100 50 50 cm /Im1 Do Q";
  // Placements are counted over the whole document, not per page, so each of the three pages
  // reports 3 for the shared image.
  const TransparencyAnalysis three = analyze(image_pages({half, half, half}, opaque));
  for (const TransparencyPageInfo& page : three.pages) {
    ASSERT_EQ(page.images.size(), 1u);
    EXPECT_EQ(page.images[0].placements, 3u);
    EXPECT_FLOAT_EQ(page.images[0].opacity, 0.5f);
  }
  // The second page draws the same image at full opacity. That use is neither listed there nor
  // counted on the first page.
  const TransparencyAnalysis once = analyze(image_pages({half, kDraw}, opaque));
  EXPECT_EQ(once.pages[0].images[0].placements, 1u);
  EXPECT_TRUE(once.pages[1].images.empty());
  // The black fill ends at x = 100 while the image spans 50 to 150, so its left half lies on black
  // and its right half on the bare page.
  const TransparencyAnalysis split =
      analyze(image_pages({"0 0 0 1 k 0 0 100 200 re f " + half}, opaque));
  EXPECT_FALSE(split.pages[0].images[0].solid_background);
}

TEST(TransparencyScan, FormGroupsLeaveOutSoftMaskGroupsAndRiskNeedsTransparency) {
  PdfBuilder b = image_pages({"0 0 1 0 k 0 0 10 10 re f"});
  // Form 20 is the one to be listed. Form 21 has the same group but serves as the soft mask group
  // of graphics state 22, and form 23 already blends in CMYK, so both stay out.
  b.stream(20,
           "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Group << /S /Transparency "
           "/CS /DeviceRGB >>",
           "");
  b.stream(21,
           "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Group << /S /Transparency "
           "/CS /DeviceRGB >>",
           "");
  b.object(22, "<< /Type /ExtGState /SMask << /S /Luminosity /G 21 0 R >> >>");
  b.stream(23,
           "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Group << /S /Transparency "
           "/CS /DeviceCMYK >>",
           "");
  const TransparencyAnalysis quiet = analyze(b);
  ASSERT_EQ(quiet.form_groups.size(), 1u);
  EXPECT_EQ(quiet.form_groups[0].object, (platform::pdf::ObjectId{20, 0}));
  EXPECT_EQ(color_family_label(quiet.form_groups[0].blending_space), "RGB");
  EXPECT_FALSE(transparency_at_risk(quiet));  // no page uses transparency

  // Giving object 40 again replaces the page content with a fill at half opacity. The page now
  // uses transparency, and the file is at risk although no image is drawn.
  b.stream(40, "", "q /Half gs 0 0 1 0 k 0 0 10 10 re f Q");
  EXPECT_TRUE(transparency_at_risk(analyze(b)));
}

TEST(TransparencyScan, BackdropRendersStopAtTheirLimit) {
  ImageSpec opaque;
  opaque.alpha.clear();
  const std::string half = "q /Half gs 100 0 0 100 50 50 cm /Im1 Do Q ";
  TransparencyScanOptions o;
  // Three drawings share a budget of two backdrop renders. The first is rendered and found solid;
  // the third is over the limit and reported as not solid, although it lies on the same bare page.
  o.max_backdrop_renders = 2;
  auto scan = scan_transparency(file_bytes(image_pages({half + half + half}, opaque)), o);
  ASSERT_TRUE(scan);
  EXPECT_EQ(scan->backdrop_renders, 2u);
  const auto& images = scan->analysis.pages[0].images;
  ASSERT_EQ(images.size(), 3u);
  EXPECT_TRUE(images[0].solid_background);
  EXPECT_FALSE(images[2].solid_background);
}

TEST(TransparencyScan, UnreadableInputIsARead) {
  const std::vector<std::uint8_t> junk = {'%', 'P', 'D', 'F', 'x'};
  auto result = analyze_transparency(junk, {});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, FixTransparencyError::Kind::Read);
  EXPECT_TRUE(fix_transparency_error(result.error()).starts_with("cannot read the PDF file: "));
  // The text for an encrypted file is fixed and needs no detail message.
  EXPECT_EQ(fix_transparency_error({FixTransparencyError::Kind::Encrypted, ""}),
            "the PDF file is encrypted");
}

TEST(FixTransparency, SetsBlendingSpacesAsAnIncrementalUpdate) {
  const std::vector<std::uint8_t> input = file_bytes(image_pages({kDraw, kDraw}, {}, ""));
  FixTransparencyOptions o;
  const FixTransparencyResult fixed = fix(input, o);
  ASSERT_GT(fixed.bytes.size(), input.size());
  // An incremental update only appends: the input must be an unchanged prefix of the output, and
  // the new part points back to the older cross-reference data with /Prev.
  EXPECT_TRUE(std::equal(input.begin(), input.end(), fixed.bytes.begin()));
  const std::string update(fixed.bytes.begin() + input.size(), fixed.bytes.end());
  EXPECT_NE(update.find("/Prev"), std::string::npos);
  ASSERT_EQ(fixed.changes.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    // One change per page, numbered from 1. The third member is empty because the change concerns
    // the page and not an image object.
    EXPECT_EQ(fixed.changes[i], (FixChange{"page-blending-space-added", i + 1, std::nullopt,
                                           "added a CMYK blending space (the page had none)"}));
  }
  const auto doc = testing::reopen(fixed.bytes);
  EXPECT_TRUE(doc.reference(doc.page_ids()[0]).get("Group").get("CS").is_name("DeviceCMYK"));
  // The returned analysis describes the file before the edits, so it still reports the risk. The
  // effect shows only when the output is analyzed again.
  EXPECT_TRUE(transparency_at_risk(fixed.analysis));
  auto after = analyze_transparency(fixed.bytes, o.scan);
  ASSERT_TRUE(after);
  EXPECT_FALSE(transparency_at_risk(*after));

  // Keeping the blending spaces and not pre-blending changes nothing at all.
  o.keep_blending_space = true;
  EXPECT_EQ(fix(input, o).bytes, input);
}

TEST(FixTransparency, ExistingGroupsAreEditedInPlace) {
  // Both pages point to the same group, object 30. Each page still gets its own change, and the
  // second one names the old RGB space even though the shared object needs just one edit.
  PdfBuilder shared = image_pages({kDraw, kDraw}, {}, "/Group 30 0 R");
  shared.object(30, "<< /Type /Group /S /Transparency /CS /DeviceRGB >>");
  const FixTransparencyResult fixed = fix(file_bytes(shared), {});
  ASSERT_EQ(fixed.changes.size(), 2u);
  EXPECT_EQ(fixed.changes[1].message, "blending space RGB -> CMYK");
  EXPECT_TRUE(testing::reopen(fixed.bytes).reference({30, 0}).get("CS").is_name("DeviceCMYK"));

  // Here the group is a direct dictionary without a CS, so the edit has to happen inside the page
  // object, 3, and must keep the other entries.
  const FixTransparencyResult unset =
      fix(file_bytes(image_pages({kDraw}, {}, "/Group << /S /Transparency /I true >>")), {});
  ASSERT_EQ(unset.changes.size(), 1u);
  EXPECT_EQ(unset.changes[0].message, "blending space not set -> CMYK");
  const auto group = testing::reopen(unset.bytes).reference({3, 0}).get("Group");
  EXPECT_EQ(group.key_at(2), "CS");  // a new CS comes last
  EXPECT_TRUE(group.get("I").as_bool().value_or(false));

  // A group that is no transparency group is left alone.
  const FixTransparencyResult other =
      fix(file_bytes(image_pages({kDraw}, {}, "/Group << /S /Other >>")), {});
  EXPECT_TRUE(other.changes.empty());
}

TEST(FixTransparency, PreblendsACmykImageOntoItsSolidBackground) {
  ImageSpec cmyk;
  cmyk.space = "/DeviceCMYK";
  // One pixel each of pure cyan, magenta, yellow and black, four bytes per pixel.
  cmyk.samples =
      "FF000000"
      "00FF0000"
      "0000FF00"
      "000000FF";
  // The cyan pixel is fully transparent, the magenta one opaque, and the yellow and black ones
  // have alpha 128/255.
  cmyk.alpha = "00FF8080";
  cmyk.extra = "/Interpolate true";
  FixTransparencyOptions o;
  // Leaves the page group alone, so the pre-blend is the only change reported.
  o.keep_blending_space = true;
  o.preblend = true;
  const FixTransparencyResult fixed =
      fix(file_bytes(image_pages({std::string(kCyanKeyBackground) + kDraw}, cmyk)), o);
  ASSERT_EQ(fixed.changes.size(), 1u) << (fixed.skipped.empty() ? "" : fixed.skipped[0].message);
  EXPECT_EQ(fixed.changes[0],
            (FixChange{"image-preblended", 1, platform::pdf::ObjectId{10, 0},
                       "image 10 0 R (CMYK) pre-blended on the solid background C/M/Y/K "
                       "20/0/0/50%; soft mask removed, hard mask added"}));
  const auto doc = testing::reopen(fixed.bytes);
  const auto image = doc.reference({10, 0});
  EXPECT_TRUE(image.get("SMask").is_null());
  EXPECT_TRUE(image.get("ColorSpace").is_name("DeviceCMYK"));
  EXPECT_TRUE(image.get("Interpolate").as_bool().value_or(false));
  ASSERT_TRUE(image.get("Mask").resolve().get("ImageMask").as_bool().value_or(false));
  auto mask = decoded_stream_content(image.get("Mask"));
  ASSERT_TRUE(mask);
  // A 1 bit masks a pixel out, and each row starts on a new byte. Only the first pixel of the top
  // row is fully transparent, which gives 80 for that row and 00 for the bottom one.
  EXPECT_EQ(*mask, (std::vector<std::uint8_t>{0x80, 0x00}));
  auto samples = decoded_stream_content(image);
  ASSERT_TRUE(samples);
  ASSERT_EQ(samples->size(), 16u);
  EXPECT_EQ((*samples)[4], 0);  // opaque magenta pixel: unchanged
  EXPECT_EQ((*samples)[5], 255);
  // Half-transparent yellow over C 20 %: C = 0.2 × (1 − 128/255), Y = 128/255.
  EXPECT_EQ((*samples)[8], 25);
  EXPECT_EQ((*samples)[10], 128);
}

TEST(FixTransparency, PreblendRecordsALaterPageAgainWithTheScansItemIndices) {
  // The scan keeps no recording; the pre-blend records page 2 again and reads the image at
  // the item index the scan found (after two fills here).
  ImageSpec cmyk;
  cmyk.space = "/DeviceCMYK";
  cmyk.samples = "FF000000FF000000FF000000FF000000";
  // Three opaque pixels and a fully transparent one at the end.
  cmyk.alpha = "FFFFFF00";
  FixTransparencyOptions o;
  o.keep_blending_space = true;
  o.preblend = true;
  // The small black fill comes first and is then covered by the full-page background, so the image
  // still lies on one solid color. The first page draws no image, which makes page 2 the only one
  // to pre-blend.
  const std::string second = std::string("0 0 0 1 k 0 0 10 10 re f ") + kCyanKeyBackground + kDraw;
  const FixTransparencyResult fixed =
      fix(file_bytes(image_pages({"0 1 0 0 k 0 0 200 200 re f", second}, cmyk)), o);
  ASSERT_EQ(fixed.changes.size(), 1u) << (fixed.skipped.empty() ? "" : fixed.skipped[0].message);
  EXPECT_EQ(fixed.changes[0].page, 2u);
  EXPECT_TRUE(fixed.skipped.empty());
  auto samples = decoded_stream_content(testing::reopen(fixed.bytes).reference({10, 0}));
  ASSERT_TRUE(samples);
  // The opaque pixels stay pure cyan. The transparent one takes the background color: 0.2 × 255 =
  // 51 for cyan and 0.5 × 255 = 127.5, rounded up to 128, for black.
  EXPECT_EQ(*samples,
            (std::vector<std::uint8_t>{255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 51, 0, 0, 128}));
}

TEST(FixTransparency, LeavesImagesItCannotPreblendWithTheReason) {
  ImageSpec cmyk;
  cmyk.space = "/DeviceCMYK";
  cmyk.samples = "FF000000FF000000FF000000FF000000";
  ImageSpec opaque = cmyk;
  opaque.alpha.clear();
  ImageSpec clear = cmyk;
  clear.alpha = "00000000";
  const std::string on = std::string(kCyanKeyBackground);
  struct Case {
    std::string content;
    ImageSpec image;
    std::string code;
    std::string message;
  };
  // Each case meets one obstacle. The two opacities close to 1 sit on either side of a tolerance:
  // 0.9985 still counts as an opacity, though the message prints it as 1.00, while 0.9995 passes
  // as full opacity, so the missing soft mask becomes the reason. The first image is RGB and
  // neither the options nor the file supply a CMYK profile.
  const std::vector<Case> cases = {
      {kDraw,
       {},
       "needs-cmyk-profile",
       "image 10 0 R is RGB: give a CMYK profile, or add an output intent to the file"},
      {on + kDraw, clear, "fully-transparent", "image 10 0 R is fully transparent"},
      {on + "q /Near gs 100 0 0 100 50 50 cm /Im1 Do Q", cmyk, "opacity",
       "image 10 0 R has an opacity of 1.00; removing it needs a content change"},
      {on + "q /Almost gs 100 0 0 100 50 50 cm /Im1 Do Q", opaque, "no-soft-mask",
       "image 10 0 R has no soft mask"},
      {on + "q /Mul gs 100 0 0 100 50 50 cm /Im1 Do Q", cmyk, "blend-mode",
       "image 10 0 R uses the blend mode Multiply; removing it needs a content change"},
      {on + kDraw + " q 10 0 0 10 5 5 cm /Im1 Do Q", cmyk, "drawn-more-than-once",
       "image 10 0 R is drawn 2 times; each place has its own background"},
      {on + "q /Half gs 10 0 0 10 5 5 cm BI /W 1 /H 1 /CS /G /BPC 8 ID \x80 EI Q", opaque,
       "inline-image", "an inline transparent image was not changed (only image XObjects can be)"},
  };
  FixTransparencyOptions o;
  o.keep_blending_space = true;
  o.preblend = true;
  for (const Case& c : cases) {
    // With the blending spaces kept, a skipped image must leave no change at all.
    const FixTransparencyResult fixed = fix(file_bytes(image_pages({c.content}, c.image)), o);
    EXPECT_TRUE(fixed.changes.empty()) << c.code;
    // Each drawing of an image drawn twice is a candidate of its own.
    ASSERT_EQ(fixed.skipped.size(), c.code == "drawn-more-than-once" ? 2u : 1u) << c.code;
    EXPECT_EQ(fixed.skipped[0].code, c.code);
    EXPECT_EQ(fixed.skipped[0].message, c.message);
    EXPECT_EQ(fixed.skipped[0].page, 1u);
  }
}

TEST(FixTransparency, AFileOpenedByRepairIsCheckedButNotWritten) {
  std::string text = image_pages({kDraw}).build();
  // "startxref" has nine characters; the tenth skips the line break, so the offset is at the first
  // digit of the number.
  const std::size_t offset = text.rfind("startxref") + 10;
  text.replace(offset, text.find('\n', offset) - offset, "12");  // no table there
  const std::vector<std::uint8_t> broken(text.begin(), text.end());
  // Reading copes with the wrong offset, so the analysis succeeds. The fix fails with a Write
  // error rather than a Read error, which tells the caller that the file could be read but not
  // updated.
  EXPECT_TRUE(analyze_transparency(broken, {}));
  auto fixed = fix_transparency_in_pdf(broken, {});
  ASSERT_FALSE(fixed);
  EXPECT_EQ(fixed.error().kind, FixTransparencyError::Kind::Write);
}

TEST(Preblend, CompositesInSinglePrecisionAndMasksFullyTransparentPixels) {
  ImageItemSamples image;
  image.width = 9;  // a mask row of two bytes
  image.height = 1;
  image.samples.assign(9 * 4, 0);
  image.samples[0] = 255;
  // Only the first pixel, pure cyan, is opaque; the other eight are fully transparent.
  image.alpha = ImageAlpha{{255, 0, 0, 0, 0, 0, 0, 0, 0}, 9, 1};
  const PreblendedImage out = preblend_on_background(image, {0.2f, 0, 0, 1});
  EXPECT_EQ(out.transparent_pixels, 8u);
  // The first bit is 0 for the painted pixel and the next seven are 1, giving 7F. The ninth pixel
  // is the top bit of the second byte, and the seven padding bits after it stay 0, giving 80.
  EXPECT_EQ(out.mask, (std::vector<std::uint8_t>{0x7F, 0x80}));
  // The second pixel shows the background instead of its own samples: 0.2 × 255 = 51 for cyan and
  // 255 for full black.
  EXPECT_EQ(std::vector<std::uint8_t>(out.cmyk.begin(), out.cmyk.begin() + 8),
            (std::vector<std::uint8_t>{255, 0, 0, 0, 51, 0, 0, 255}));
  // The count of 4 cuts off the fifth value. Percentages are rounded to whole numbers, so 0.004,
  // or 0.4 %, becomes "0".
  EXPECT_EQ(ink_percent_texts(std::vector<float>{0.2f, 0, 0.004f, 0.5f, 1}, 4),
            (std::vector<std::string>{"20", "0", "0", "50"}));
}

}  // namespace
}  // namespace tunsel::pdf
