// The minimum-line-width fix: the width rule, the page and what it draws (forms, inline images,
// nesting and the edit's budget), and what the fix leaves alone.
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/edit_fixtures.h"
#include "support/fix_fixtures.h"
#include "tunsel-pdf/content/content_tokenizer.h"
#include "tunsel-pdf/fix/prepress_edit.h"
#include "tunsel-pdf/fix/width_rule.h"
#include "tunsel-pdf/limits.h"

namespace tunsel::pdf {
namespace {

using testing::count_of;
using testing::file_bytes;
using testing::one_page;
using testing::PdfBuilder;

// Runs the fix through the public function, or through run_prepress_edit when a test wants the
// work counters, which the public function does not take.
EditResult<PdfFixOutcome> widen(const std::vector<std::uint8_t>& bytes, double min = 0.25,
                                PrepressEditWork* work = nullptr) {
  if (work == nullptr) return fix_line_widths_pdf(bytes, {}, min, false);
  PrepressEditOptions options;
  options.mode = PrepressMode::LineWidths;
  options.min_width_pt = min;
  return run_prepress_edit(bytes, options, work);
}

// The rule multiplies the width by the smallest scale of the matrix. Below the minimum, the new
// width is the minimum divided by that scale: 0.1 * 2 = 0.2 is under 0.25, so 0.25 / 2 = 0.125.
// With 0.2 * 2 = 0.4 nothing changes.
TEST(WidthRule, Cases) {
  struct Case {
    Affine ctm;
    float width;
    std::optional<float> widened;
  };
  const Case cases[] = {
      {{2, 0, 0, 2, 0, 0}, 0.1f, 0.125f},
      {{3, 0, 0, 1, 0, 0}, 0.25f, std::nullopt},  // not below: s_min is 1
      {{3, 0, 0, 1, 0, 0}, 0.2f, 0.25f},
      {{0, 2, -2, 0, 0, 0}, 0.1f, 0.125f},  // a rotation scales like its scale
      {{1, 0, 0, 1, 0, 0}, 0.0f, 0.25f},    // a zero width always qualifies
      {{2, 0, 0, 2, 0, 0}, 0.2f, std::nullopt},
  };
  for (const Case& c : cases) {
    auto widened = widened_line_width(c.ctm, c.width, 0.25);
    // There are two layers: the outer result fails on an error, and the inner optional is empty
    // when the line is wide enough.
    ASSERT_TRUE(widened);
    EXPECT_EQ(*widened, c.widened) << c.ctm.a << " " << c.width;
  }
  // Rounded up: never below the exact requirement.
  auto third = widened_line_width({3, 0, 0, 3, 0, 0}, 0, 1);
  ASSERT_TRUE(third && *third);
  EXPECT_GE(static_cast<double>(**third), 1.0 / 3.0);
  // One axis collapses to zero, so no width could reach the minimum, and even a width of 5 is
  // refused.
  EXPECT_EQ(widened_line_width({1, 0, 0, 0, 0, 0}, 5, 0.25).error().code, "singular-transform");
  // The requirement would be 1e10 / 1e-30 = 1e40, more than a float can hold.
  EXPECT_EQ(widened_line_width({1e-30, 0, 0, 1e-30, 0, 0}, 0, 1e10).error().code, "invalid-option");
  // Here the quotient 1e-330 is too small even for a double and underflows to zero, which would
  // mean no widening at all.
  auto tiny = widened_line_width({1e30, 0, 0, 1e30, 0, 0}, 0, 1e-300);
  ASSERT_TRUE(tiny && *tiny);
  EXPECT_GT(**tiny, 0.0f);  // 0 becomes the smallest positive value
}

// Four strokes and one fill. The stroke at 0.25 under a smallest scale of 1 meets the minimum
// exactly and is left alone, and the fill is never counted.
TEST(FixLineWidths, WidensThinStrokesOnly) {
  const auto bytes = one_page(
      "q 2 0 0 2 0 0 cm 0.1 w 0 0 m 10 0 l S Q\n"
      "q 3 0 0 1 0 0 cm 0.25 w 0 10 m 10 10 l S 0.2 w 0 20 m 10 20 l S Q\n"
      "0 w 0 30 m 10 30 l S 0 40 m 10 40 l f");
  auto fixed = widen(bytes);
  ASSERT_TRUE(fixed) << fixed.error().message;
  EXPECT_EQ(fixed->schema, "tunsel.fix-line-widths/1");
  ASSERT_EQ(fixed->summary.pages.size(), 1u);
  EXPECT_EQ(fixed->summary.pages[0].strokes_widened, 3u);
  EXPECT_TRUE(fixed->summary.changed);
  EXPECT_EQ(fixed->summary.min_width_pt, 0.25);
  const std::string content = testing::page_content(testing::reopen(*fixed->bytes), 1);
  // The wider value is set directly before the stroke and the old one restored directly after it,
  // so later operators see the width that the content asked for.
  EXPECT_NE(content.find("0.125 w\nS\n0.1 w"), std::string::npos) << content;
  EXPECT_NE(content.find("0.25 w\nS\n0.2 w"), std::string::npos) << content;
  EXPECT_NE(content.find("0.25 w\nS\n0 w"), std::string::npos) << content;
  EXPECT_EQ(count_of(content, " w\n"), 4u + 3u + 3u);  // four set, three widened, three restored
}

// When no stroke needs widening, the input bytes are returned and the file is not written anew.
TEST(FixLineWidths, NothingThinComesBackByteForByte) {
  const auto bytes = one_page("1 w 0 0 m 10 0 l S 0 0 10 10 re f");
  auto fixed = widen(bytes);
  ASSERT_TRUE(fixed);
  EXPECT_FALSE(fixed->summary.changed);
  EXPECT_EQ(*fixed->bytes, bytes);
  // A dry run still counts what would change but returns no bytes.
  auto dry = fix_line_widths_pdf(one_page("0.1 w 0 0 m 1 0 l S"), {}, 0.25, true);
  ASSERT_TRUE(dry);
  EXPECT_FALSE(dry->bytes);
  EXPECT_EQ(dry->summary.pages[0].strokes_widened, 1u);
}

TEST(FixLineWidths, UserUnitCountsAndSingularTransformsRefuse) {
  auto scaled = widen(one_page("0.2 w 0 0 m 1 0 l S", "", "/UserUnit 2"));
  ASSERT_TRUE(scaled);
  EXPECT_EQ(scaled->summary.pages[0].strokes_widened, 0u);
  // The fix refuses the whole file instead of skipping the stroke, although its width of 5 looks
  // ample.
  auto singular = widen(one_page("1 0 0 0 0 0 cm 0 0 1 1 re f 5 w 0 0 m 1 0 l S"));
  ASSERT_FALSE(singular);
  EXPECT_EQ(singular.error().code, "singular-transform");
}

TEST(FixLineWidths, RefusesABadMinimumBeforeReading) {
  // One byte that is no PDF. If the file were read first, the error would be invalid-pdf, so
  // invalid-option proves that the minimum is checked earlier.
  const std::vector<std::uint8_t> not_pdf{'x'};
  for (const double min : {0.0, -0.0, std::nan(""), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::denorm_min()}) {
    auto refused = fix_line_widths_pdf(not_pdf, {}, min, false);
    ASSERT_FALSE(refused);
    EXPECT_EQ(
        refused.error(),
        (PdfEditError{"invalid-option", "min_width_pt must be finite and greater than zero."}));
  }
  // A tiny but positive minimum passes that check, and the failure then comes from reading the
  // file.
  EXPECT_EQ(fix_line_widths_pdf(not_pdf, {}, 1e-300, false).error().code, "invalid-pdf");
}

// The same form is drawn at scale 1, where 0.1 is too thin, and at scale 10, where it comes to 1.
// One shared rewrite could not suit both uses.
TEST(FixLineWidths, EachUseOfAFormIsItsOwnCopy) {
  PdfBuilder pdf = PdfBuilder::with_pages(
      {"/MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /XObject << /Fm 5 0 R >> >>"});
  pdf.stream(4, "", "/Fm Do q 10 0 0 10 0 0 cm /Fm Do Q");
  std::string hex;
  // The form is stored hex encoded so that the fix has to decode it before rewriting. The cast
  // keeps the shift correct for a signed char.
  for (const char c : std::string("0.1 w 0 0 m 1 0 l S")) {
    hex += "0123456789ABCDEF"[static_cast<unsigned char>(c) >> 4];
    hex += "0123456789ABCDEF"[c & 15];
  }
  pdf.stream(5, "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Filter /ASCIIHexDecode",
             hex + ">");
  auto fixed = widen(file_bytes(pdf));
  ASSERT_TRUE(fixed) << fixed.error().message;
  // Only the use at scale 1 counts as widened, yet both uses get a copy.
  EXPECT_EQ(fixed->summary.pages[0].strokes_widened, 1u);
  auto out = testing::reopen(*fixed->bytes);
  const std::string content = testing::page_content(out, 1);
  const auto xobjects = testing::page_resources(out, 1).get("XObject");
  ASSERT_EQ(xobjects.size(), 3u);            // Fm and the two copies
  // Keyed by position, the first entry is the first drawing whatever names the copies received.
  std::map<std::size_t, std::string> forms;  // by place in the page content
  for (std::size_t i = 0; i < xobjects.size(); ++i) {
    const std::string name = xobjects.key_at(i);
    if (name == "Fm") continue;
    EXPECT_EQ(name.rfind("Tunsel", 0), 0u) << name;
    const std::size_t at = content.find("/" + name + " Do");
    ASSERT_NE(at, std::string::npos) << content;
    const auto form = xobjects.get(name);
    // A copy holds decoded content, so keeping the old Filter entry would make it unreadable.
    EXPECT_TRUE(form.get("Filter").is_null());
    forms[at] = testing::stream_text(form);
  }
  ASSERT_EQ(forms.size(), 2u);
  EXPECT_EQ(forms.begin()->second, "0.1 w\n0 0 m\n1 0 l\n0.25 w\nS\n0.1 w");
  // The copy for the enlarged use keeps its width and differs from the source only in line breaks.
  EXPECT_EQ(forms.rbegin()->second, "0.1 w\n0 0 m\n1 0 l\nS");
}

// Strokes can hide in content reached through a graphics state or a pattern, not only through Do.
// GS2 and Sh lead to no such content and serve as counterexamples.
TEST(FixLineWidths, SoftMaskGroupsAndTilingPatternsAreRewrittenForTheirUse) {
  PdfBuilder pdf = PdfBuilder::with_pages(
      {"/MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /ExtGState << /GS1 << /SMask << "
       "/S /Luminosity /G 5 0 R >> >> /GS2 << /SMask /None /CA 0.5 >> >> /Pattern << /P1 6 0 R "
       "/Sh << /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 "
       "0] /Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >> >> >> >>"});
  pdf.stream(4, "",
             "q /GS1 gs 0 0 10 10 re f Q /GS2 gs /Pattern cs /P1 scn 0 0 10 10 re f /Sh scn 0 0 "
             "5 5 re f");
  // The group and the tiling pattern share this content. Both run at scale 1, so each needs 0.25.
  const std::string thin = "0.1 w 0 0 m 1 1 l S";
  pdf.stream(5, "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Group << /S /Transparency >>",
             thin);
  pdf.stream(6, "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 4 4] /XStep 4 /YStep 4",
             thin);
  auto fixed = widen(file_bytes(pdf));
  ASSERT_TRUE(fixed) << fixed.error().message;
  EXPECT_EQ(fixed->summary.pages[0].strokes_widened, 2u);
  auto out = testing::reopen(*fixed->bytes);
  const std::string content = testing::page_content(out, 1);
  const auto resources = testing::page_resources(out, 1);
  EXPECT_NE(content.find("/GS2 gs"), std::string::npos) << content;  // no mask: unchanged
  EXPECT_NE(content.find("/Sh scn"), std::string::npos) << content;  // a shading: unchanged
  const auto states = resources.get("ExtGState");
  const auto patterns = resources.get("Pattern");
  // Each dictionary had two entries and gains one. The new entry is appended, which is why index 2
  // finds it below.
  ASSERT_EQ(states.size(), 3u);
  ASSERT_EQ(patterns.size(), 3u);
  const std::string state_name = states.key_at(2);
  const std::string pattern_name = patterns.key_at(2);
  EXPECT_NE(content.find("/" + state_name + " gs"), std::string::npos) << content;
  EXPECT_NE(content.find("/" + pattern_name + " scn"), std::string::npos) << content;
  const std::string widened = "0.1 w\n0 0 m\n1 1 l\n0.25 w\nS\n0.1 w";
  // The mask hangs off the state, so a new state needs a new mask whose G points to the rewritten
  // group.
  EXPECT_EQ(testing::stream_text(states.get(state_name).get("SMask").get("G")), widened);
  EXPECT_EQ(testing::stream_text(patterns.get(pattern_name)), widened);
  EXPECT_EQ(testing::stream_text(out.reference({5, 0})), thin);  // the used group is unchanged
}

// Render mode 0 fills the first (A), and mode 1 strokes the second. Type 3 glyphs are drawn by
// their own content, so their strokes count even though the mode is back at 0.
TEST(FixLineWidths, StrokedTextAndType3Procedures) {
  PdfBuilder pdf = PdfBuilder::with_pages(
      {"/MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /Font << /F1 << /Type /Font "
       "/Subtype /Type1 /BaseFont /Helvetica >> /T3 6 0 R >> >>"});
  pdf.stream(4, "", "BT 0.01 w /F1 12 Tf (A) Tj 1 Tr (A) Tj 0 Tr /T3 10 Tf (a) Tj (a) Tj ET");
  pdf.stream(5, "", "100 0 d0 0.1 w 0 0 m 50 50 l S");
  pdf.object(6,
             "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 100 100] /FontMatrix [0.01 0 0 0.01 "
             "0 0] /CharProcs << /a 5 0 R >> /Encoding << /Differences [97 /a] >> /FirstChar 97 "
             "/LastChar 97 /Widths [100] >>");
  auto fixed = widen(file_bytes(pdf));
  ASSERT_TRUE(fixed) << fixed.error().message;
  // The stroked text once, the procedure once for each of the two Type 3 runs.
  EXPECT_EQ(fixed->summary.pages[0].strokes_widened, 3u);
  auto out = testing::reopen(*fixed->bytes);
  const std::string content = testing::page_content(out, 1);
  // The width of stroked text follows the page matrix, not the font size, so the value is 0.25
  // despite the 12 point font. The width change surrounds the one stroked string.
  EXPECT_NE(content.find("(A) Tj\n1 Tr\n0.25 w\n(A) Tj\n0.01 w"), std::string::npos) << content;
  const auto fonts = testing::page_resources(out, 1).get("Font");
  // F1, T3, and a copy and a second name for each Type 3 run.
  ASSERT_EQ(fonts.size(), 6u);
  // New names come in pairs after F1 and T3: first the rewritten copy, then a name for the
  // original font.
  const std::string copy = fonts.key_at(2), again = fonts.key_at(3);
  EXPECT_NE(content.find("/" + copy + " 10 Tf\n(a) Tj\n/" + again + " 10 Tf"), std::string::npos)
      << content;
  // After the run the content switches back to the original font, object 6, so text that follows
  // does not inherit the copy.
  EXPECT_EQ(fonts.get(again).id(), (platform::pdf::ObjectId{6, 0}));
  const auto procedure = fonts.get(copy).get("CharProcs").get("a");
  // The glyph matrix is 0.1 only up to rounding: the width is rounded up, never down.
  EXPECT_NE(procedure.id(), (platform::pdf::ObjectId{5, 0}));
  // FontMatrix 0.01 times size 10 gives a scale of about 0.1, so the stroke needs 0.25 / 0.1 =
  // 2.5, and the next float up is written.
  EXPECT_EQ(testing::stream_text(procedure),
            "100 0 d0\n0.1 w\n0 0 m\n50 50 l\n2.5000002 w\nS\n0.1 w");
}

TEST(FixLineWidths, InlineImageBecomesAnImageObject) {
  // The zero-width stroke is there to force a rewrite; without a thin line the file would come
  // back untouched with its inline image.
  const std::string content =
      "q BI /W 5 /H 1 /BPC 8 /CS /G ID \x01\x02\x03\x04\x05\nEI Q 0 w 0 0 m 1 1 l S";
  auto parsed = parse_page_content(content);
  ASSERT_TRUE(parsed);
  // Index 1 is the image, after q. Taking the data from the tokenizer avoids fixing here where the
  // data ends before EI.
  const std::string data = (*parsed)[1].operands[0].stream()->data;  // as the tokenizer reads it
  auto fixed = widen(one_page(content));
  ASSERT_TRUE(fixed) << fixed.error().message;
  auto out = testing::reopen(*fixed->bytes);
  const std::string written = testing::page_content(out, 1);
  const auto xobjects = testing::page_resources(out, 1).get("XObject");
  ASSERT_EQ(xobjects.size(), 1u);
  // The image has to stay between q and Q so that it is drawn under the same graphics state.
  EXPECT_NE(written.find("q\n/" + xobjects.key_at(0) + " Do\nQ"), std::string::npos) << written;
  const auto image = xobjects.value_at(0);
  EXPECT_TRUE(image.get("Subtype").is_name("Image"));
  // The short keys and values allowed inline, such as /CS /G, are written in full because an image
  // object needs the long forms.
  EXPECT_TRUE(image.get("ColorSpace").is_name("DeviceGray"));
  // The raw bytes are compared, so the samples must be moved over without being encoded again.
  auto raw = image.raw_stream();
  ASSERT_TRUE(raw);
  EXPECT_EQ(std::string(raw->begin(), raw->end()), data);
}

// Forms 1..depth, each drawing the next `fan` times; the last one strokes.
std::vector<std::uint8_t> nested_forms(int depth, int fan, bool self = false) {
  // Every form calls its child /F and maps that name in its own Resources, so the same content
  // works at each level.
  PdfBuilder pdf = PdfBuilder::with_pages(
      {"/MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /XObject << /F 5 0 R >> >>"});
  pdf.stream(4, "", "/F Do");
  for (int level = 0; level < depth; ++level) {
    const int number = 5 + level;
    // With `self` the form refers to itself, which gives endless recursion from a single object.
    const int next = self ? number : number + 1;
    std::string content;
    for (int k = 0; k < fan; ++k) content += "/F Do ";
    // The last form strokes instead of drawing. Its /F entry then points to an object that does
    // not exist, which does no harm because nothing uses it.
    if (level + 1 == depth && !self) content = "0 w 0 0 m 1 1 l S";
    pdf.stream(number,
               "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /F " +
                   std::to_string(next) + " 0 R >> >>",
               content);
  }
  return file_bytes(pdf);
}

TEST(FixLineWidths, NestingAndBudgetAreBounded) {
  // The page and 47 forms: 48 streams nested.
  auto deep = widen(nested_forms(47, 1));
  ASSERT_TRUE(deep) << deep.error().message;
  EXPECT_EQ(deep->summary.pages[0].strokes_widened, 1u);
  const PdfEditError too_deep{"nesting-too-deep",
                              "PDF content is recursive or too deeply nested to edit safely."};
  // One more form makes 49 nested streams, just past the limit.
  EXPECT_EQ(widen(nested_forms(48, 1)).error(), too_deep);
  // Recursion is caught by the same depth limit and gives the same error.
  EXPECT_EQ(widen(nested_forms(1, 1, /*self=*/true)).error(), too_deep);
#if !defined(__SANITIZE_ADDRESS__)
  // Doubling at each of 30 levels: refused when the count of rewritten streams passes the
  // budget, long before 2^30 rewrites. A hundred thousand rewrites take seconds in the release
  // build and far too long under the address sanitizer, so only the release run counts them.
  PrepressEditWork work;
  // The page and 30 forms are 31 levels, within the depth limit, so this refusal can only come
  // from the amount of work.
  EXPECT_EQ(widen(nested_forms(30, 2), 0.25, &work).error(), too_deep);
  // The count stops one past the budget, so the edit ended at the first rewrite over it.
  EXPECT_EQ(work.streams_rewritten, limits::kMaxRewrittenStreams + 1);
  // The budget for operations was not reached, which leaves the stream budget as the cause.
  EXPECT_LT(work.operations_interpreted, limits::kMaxInterpretedOperations);
#endif
}

// In a PDF name #20 is a space and #23 is the # sign, so /Im#231 is the name Im#1. Lookups use the
// decoded form and written content needs the escaped one; mixing them would lose the resource.
TEST(FixLineWidths, EscapedNamesKeepTheirResourcesThroughBothFixes) {
  PdfBuilder pdf = PdfBuilder::with_pages(
      {"/MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /ColorSpace << /Spot#20One 6 0 R "
       ">> /XObject << /Im#231 5 0 R >> /Font << /F#231 << /Type /Font /Subtype /Type1 "
       "/BaseFont /Helvetica >> >> >>"});
  pdf.stream(4, "",
             "/Spot#20One CS 1 SCN 0.1 w 0 0 m 1 1 l S /Im#231 Do "
             "BT /F#231 12 Tf /Spot#20One cs 1 scn (A) Tj ET");
  pdf.stream(5,
             "/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 "
             "/ColorSpace /DeviceGray",
             "\x80");
  pdf.object(6,
             "[/Separation /Spot#20One /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 "
             "[0 0 0 0] /C1 [0 1 0 0] /N 1 >>]");
  const auto bytes = file_bytes(pdf);
  // The page holds both a thin stroke and text, so each of the two fixes has something to change.
  for (const bool text : {false, true}) {
    auto fixed = text ? text_to_curves_pdf(bytes, {}, false) : widen(bytes);
    ASSERT_TRUE(fixed) << fixed.error().message;
    EXPECT_TRUE(fixed->summary.changed);
    auto out = testing::reopen(*fixed->bytes);
    const auto resources = testing::page_resources(out, 1);
    EXPECT_TRUE(resources.get("ColorSpace").get("Spot One").is_array());
    EXPECT_TRUE(resources.get("XObject").get("Im#1").is_stream());
    // Outlined text no longer needs its font, so the font is dropped there and kept by the width
    // fix.
    EXPECT_EQ(resources.get("Font").get("F#1").is_dict(), !text);
    const std::string content = testing::page_content(out, 1);
    // These names must be escaped again on output: a bare space would end the name after Spot.
    EXPECT_NE(content.find("/Spot#20One CS"), std::string::npos) << content;
    EXPECT_NE(content.find("/Im#231 Do"), std::string::npos) << content;
    EXPECT_EQ(content.find("/F#231 12 Tf") != std::string::npos, !text) << content;
  }
}

// `file` with an incremental update whose cross-reference section frees object `number`.
std::vector<std::uint8_t> with_object_freed(std::vector<std::uint8_t> file, int number) {
  const std::string text(file.begin(), file.end());
  // The last startxref is the one in force. Adding 10 skips the nine letters and the line break to
  // reach the offset.
  const std::size_t at = text.rfind("startxref");
  const std::string previous = text.substr(at + 10, text.find('\n', at + 10) - (at + 10));
  // The update is appended, so its cross-reference section starts where the old file ends.
  const std::size_t xref = file.size();
  // Each table entry is exactly 20 bytes, counting the space before the line break, as the format
  // requires. Prev links to the older table, so objects not listed here are still found.
  const std::string update = "xref\n0 1\n0000000000 65535 f \n" + std::to_string(number) +
                             " 1\n0000000000 00001 f \ntrailer\n<< /Size 20 /Root 1 0 R /Prev " +
                             previous + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  file.insert(file.end(), update.begin(), update.end());
  return file;
}

// A reference to a freed or absent object stands for null, as PDF reads it: content that is
// no object is empty, a resource that is no object is absent.
TEST(FixLineWidths, ReferencesToNoObjectReadAsNullInBothFixes) {
  const std::string stroke = "0.1 w 0 0 m 9 9 l S";
  const std::string text = stroke + " BT /F1 12 Tf (A) Tj ET";
  const std::string font = "/Font << /F1 6 0 R >>";
  struct Case {
    std::string name;
    std::string page;
    std::string content;  // object 5
    int freed;            // by an update; 0 for none
  };
  const Case cases[] = {
      {"content freed by an update", "/Contents [4 0 R 5 0 R] /Resources << " + font + " >>", text,
       4},
      {"content never written", "/Contents [9 0 R 5 0 R] /Resources << " + font + " >>", text, 0},
      {"resources of no object", "/Contents 5 0 R /Resources 9 0 R", stroke, 0},
      {"a category of no object", "/Contents 5 0 R /Resources << " + font + " /XObject 9 0 R >>",
       text, 0},
      {"a form of no object",
       "/Contents [5 0 R 7 0 R] /Resources << " + font + " /XObject << /X 9 0 R >> >>", text, 0},
  };
  for (const Case& c : cases) {
    PdfBuilder pdf = PdfBuilder::with_pages({"/MediaBox [0 0 200 200] " + c.page});
    // Object 4 is the only content with a rectangle, so finding " re" in the output would mean
    // that freed content was still read.
    pdf.stream(4, "", "0 0 1 rg 0 0 50 50 re f");
    pdf.stream(5, "", c.content);
    pdf.object(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    // Object 7 draws /X, a name whose target was never written. The page has to survive that and
    // lose the drawing.
    pdf.stream(7, "", "/X Do");
    auto bytes = file_bytes(pdf);
    // Only the first case frees an object; the others point to number 9, which no object has.
    if (c.freed != 0) bytes = with_object_freed(std::move(bytes), c.freed);
    for (const bool outline : {false, true}) {
      auto fixed = outline ? text_to_curves_pdf(bytes, {}, false) : widen(bytes);
      ASSERT_TRUE(fixed) << c.name << ": " << fixed.error().message;
      // The case without resources has no font to use, so its content leaves the text out.
      const bool shows_text = c.content.find("Tj") != std::string::npos;
      // The thin stroke is in every case, so the width fix always changes the file. Outlining
      // changes it only when there is text.
      EXPECT_EQ(fixed->summary.changed, !outline || shows_text) << c.name;
      const std::string content = testing::page_content(testing::reopen(*fixed->bytes), 1);
      EXPECT_EQ(content.find(" re"), std::string::npos) << c.name << ": " << content;
      // Text operators remain after the width fix and disappear after outlining.
      EXPECT_EQ(content.find("Tj") != std::string::npos, !outline && shows_text)
          << c.name << ": " << content;
    }
  }
}

TEST(FixLineWidths, ProgressAndPages) {
  PdfBuilder pdf =
      PdfBuilder::with_pages({"/Contents 6 0 R", "/Contents 6 0 R", "/Contents 6 0 R"});
  pdf.stream(6, "", "0.1 w 0 0 m 1 1 l S");
  const auto bytes = file_bytes(pdf);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> seen;
  PrepressEditOptions options;
  options.mode = PrepressMode::LineWidths;
  options.min_width_pt = 0.25;
  // The list is unordered and repeats page 3. The summary comes back sorted with each page once,
  // so two pages are edited.
  options.pages = {3, 1, 3};
  options.progress = [&](std::uint64_t done, std::uint64_t total) {
    seen.emplace_back(done, total);
    return true;
  };
  auto fixed = run_prepress_edit(bytes, options);
  ASSERT_TRUE(fixed) << fixed.error().message;
  ASSERT_EQ(fixed->summary.pages.size(), 2u);
  EXPECT_EQ(fixed->summary.pages[0].page, 1u);
  EXPECT_EQ(fixed->summary.pages[1].page, 3u);
  // This counts the pages of the document, not the two selected ones.
  EXPECT_EQ(fixed->summary.page_count, 3u);
  // Progress is reported once before any page and once after each, with the number of distinct
  // pages as the total.
  const std::vector<std::pair<std::uint64_t, std::uint64_t>> expected{{0, 2}, {1, 2}, {2, 2}};
  EXPECT_EQ(seen, expected);
  // This callback returns false only at the final report, so cancelling still takes effect once
  // all pages are done.
  options.progress = [](std::uint64_t done, std::uint64_t total) { return done < total; };
  EXPECT_EQ(run_prepress_edit(bytes, options).error().code, "cancelled");
  // Page 4 lies outside the three pages, and the message states the valid range.
  options.pages = {4};
  EXPECT_EQ(run_prepress_edit(bytes, options).error(),
            (PdfEditError{"page-range", "Page numbers must be from 1 through 3."}));
}

}  // namespace
}  // namespace tunsel::pdf
