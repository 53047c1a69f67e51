// The text-to-curves fix: outlines by render mode, the knockout group, text clips, Type 3
// glyphs as forms, annotation appearances, unusable fonts and the refusals of text objects.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/edit_fixtures.h"
#include "support/fix_fixtures.h"
#include "tunsel-pdf/fix/prepress_edit.h"

namespace tunsel::pdf {
namespace {

using testing::count_of;
using testing::file_bytes;
using testing::one_page;
using testing::PdfBuilder;

// A font dictionary entry rather than a whole dictionary, spliced after "/Font <<" by the tests.
// It embeds no font program, so the outlines come from a substitute and a conversion reports
// "standard-font-substituted".
const std::string kHelvetica = "/F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";

// The empty selection converts all the pages. The result comes back unopened, so that refusal
// tests can compare its error.
EditResult<PdfFixOutcome> outline(const std::vector<std::uint8_t>& bytes) {
  return text_to_curves_pdf(bytes, {}, false);
}

// What the tests of successful conversions look at, all for page 1 of the reopened output except
// the summary, which covers the whole run.
struct Outlined {
  std::string content;
  platform::pdf::Object resources;
  PdfFixSummary summary;
};

// For input that must convert. The failed expectation is not fatal in a helper that returns a
// value, so an empty Outlined is returned before the missing bytes could be read. The message
// after EXPECT_TRUE is evaluated on failure alone, which is why error() can stand there.
Outlined outlined(const std::vector<std::uint8_t>& bytes) {
  auto fixed = outline(bytes);
  EXPECT_TRUE(fixed) << fixed.error().message;
  if (!fixed) return {};
  auto out = testing::reopen(*fixed->bytes);
  return {testing::page_content(out, 1), testing::page_resources(out, 1), fixed->summary};
}

// The page content followed by the content of each form it names.
std::string written(const Outlined& result) {
  std::string all = result.content;
  const auto xobjects = result.resources.get("XObject");
  // Goes one level deep: forms named by these forms are not followed. Without an XObject
  // dictionary the size is 0 and the page content is returned alone.
  for (std::size_t i = 0; i < xobjects.size(); ++i)
    all += testing::stream_text(xobjects.value_at(i));
  return all;
}

// The half-transparent fill makes the knockout group necessary: the glyphs go into a form, and the
// page paints that form under a neutral graphics state.
TEST(TextToCurves, TransparentTextBecomesAKnockoutGroupOfOutlines) {
  // The state is set before BT and a rectangle follows ET, so the page content must keep both
  // around the replaced text object.
  const auto result =
      outlined(one_page("/T gs BT /F1 12 Tf 10 10 Td (Hi) Tj ET 0 0 1 1 re f",
                        "/Font << " + kHelvetica + " >> /ExtGState << /T << /ca 0.5 >> >>"));
  EXPECT_EQ(result.summary.pages.at(0).glyphs_outlined, 2u);
  EXPECT_TRUE(result.summary.changed);
  ASSERT_EQ(result.summary.findings.size(), 1u);
  // The one finding comes from the font that is not embedded; the grouping itself reports nothing.
  EXPECT_EQ(result.summary.findings[0].code, "standard-font-substituted");
  // The whole text object must be gone, its state and positioning operators included, not just the
  // operator that shows the glyphs.
  for (const char* gone : {"BT", "ET", "Tf", "Td", "Tj"})
    EXPECT_EQ(result.content.find(gone), std::string::npos) << gone << ": " << result.content;
  // With the text gone no operator names the font, so its resource entry is dropped as well.
  EXPECT_TRUE(result.resources.get("Font").is_null());
  const auto xobjects = result.resources.get("XObject");
  ASSERT_EQ(xobjects.size(), 1u);
  const auto states = result.resources.get("ExtGState");
  // The page's own T and the neutral state added for painting the group.
  ASSERT_EQ(states.size(), 2u);
  // The added key has a generated name, so it is found as the one of the two that is not T: index
  // 1 if T comes first, otherwise 0.
  const std::size_t neutral = states.key_at(0) == "T" ? 1 : 0;
  // rfind with position 0 can match at the very start alone, so this is a "starts with" check. The
  // neutral state is set inside q and Q, so T is in force again for the rectangle that follows.
  EXPECT_EQ(
      result.content.rfind(
          "/T gs\nq\n/" + states.key_at(neutral) + " gs\n/" + xobjects.key_at(0) + " Do\nQ\n", 0),
      0u)
      << result.content;
  const auto group = xobjects.value_at(0);
  EXPECT_TRUE(group.get("Group").get("K").as_bool().value_or(false));
  // A transparency group starts with alpha 1, so the glyphs have to select their own state inside
  // the form; hence the leading name operand. If T also applied to the Do, the opacity would be
  // 0.5 × 0.5 = 0.25 instead of 0.5.
  const std::string glyphs = testing::stream_text(group);
  EXPECT_EQ(glyphs.rfind("/", 0), 0u);
  // One fill for H and one for i. Operators are written on lines of their own, so a newline before
  // the letter tells the fill operator from an f inside a name.
  EXPECT_EQ(count_of(glyphs, "\nf"), 2u) << glyphs;
  // Normal blending and full alpha let the finished group reach the page unchanged.
  EXPECT_TRUE(states.value_at(neutral).get("BM").is_name("Normal"));
  EXPECT_EQ(states.value_at(neutral).get("ca").as_number(), 1.0);
}

// A knockout group changes nothing where every glyph paints opaquely: such text is written as
// plain paths in place; anything that can show the glyphs below keeps the group.
TEST(TextToCurves, OpaqueTextNeedsNoGroup) {
  // `group` tells whether the text must end up in a form; without one, the paths are looked for in
  // the page content itself.
  struct Case {
    std::string text;
    bool group;
  };
  // Alpha, blend mode and overprint each call for the group. /OP without /op sets overprint for
  // fills too, which is why the filled text under OverprintStroke needs it. The state can also
  // change between two Tj operators, so looking at it once at BT would miss the eighth case.
  const Case cases[] = {
      {"BT /F1 12 Tf (Hi) Tj ET", false},
      {"BT 2 Tr /F1 12 Tf (Hi) Tj ET", false},
      {"/Fill gs BT /F1 12 Tf (Hi) Tj ET", true},
      {"/Stroke gs BT 1 Tr /F1 12 Tf (Hi) Tj ET", true},
      {"/Multiply gs BT /F1 12 Tf (Hi) Tj ET", true},
      {"/Overprint gs BT /F1 12 Tf (Hi) Tj ET", true},
      {"/OverprintStroke gs BT /F1 12 Tf (Hi) Tj ET", true},
      {"BT /F1 12 Tf (H) Tj /Fill gs (i) Tj ET", true},  // transparent after the first glyph
      {"/Fill gs BT 3 Tr /F1 12 Tf (Hi) Tj ET", false},  // nothing painted
  };
  const std::string resources =
      "/Font << " + kHelvetica +
      " >> /ExtGState << /Fill << /ca 0.5 >> /Stroke << /CA 0.5 >> /Multiply << /BM /Multiply "
      ">> /Overprint << /op true >> /OverprintStroke << /OP true >> >>";
  for (const Case& c : cases) {
    const auto result = outlined(one_page(c.text, resources));
    // Invisible glyphs are counted as well: mode 3 still gives 2.
    EXPECT_EQ(result.summary.pages.at(0).glyphs_outlined, 2u) << c.text;
    EXPECT_EQ(result.resources.get("XObject").size(), c.group ? 1u : 0u) << c.text;
    if (!c.group) {
      // Two painting operators for the two glyphs, or none in mode 3. Mode 2 fills and strokes
      // with B instead of f, so the sum below covers both ways of painting.
      const std::size_t painted = c.text.find("3 Tr") == std::string::npos ? 2u : 0u;
      EXPECT_EQ(count_of(result.content, "\nf") + count_of(result.content, "\nB"), painted)
          << c.text << ": " << result.content;
      // Each glyph is drawn from its own first point, under a save of its own.
      const bool filled = c.text.find(" Tr") == std::string::npos;
      // Filled glyphs are written in hundredths of a unit: a coordinate of 500 under the scale
      // 0.01 lands at 5. Where the text sets a render mode the matrix is a plain move, because a
      // scale would also shrink the line width of a stroke. In mode 3 neither text appears, which
      // matches painted being 0.
      EXPECT_EQ(count_of(result.content, filled ? "q\n0.01 0 0 0.01 " : "q\n1 0 0 1 "), painted)
          << result.content;
      // Each save has its restore, and no other save is left around the text object.
      EXPECT_EQ(count_of(result.content, "\nQ"), painted) << result.content;
    }
  }
}

// Counts the operators that each render mode leaves, over the page content and its forms together,
// so the numbers do not depend on where the paths are written.
TEST(TextToCurves, RenderModes) {
  struct Case {
    std::string text;
    // Expected operator counts: f, S, and W followed by n. The fills include those of the page's
    // own paths.
    std::size_t fills, strokes, clips;
    bool group;
  };
  // Mode 7 collects the glyphs of a text object into one clip, so two glyphs give one W; its
  // single fill is the rectangle after ET, which the clip limits. Mode 3 paints nothing but its
  // colour must survive, since ET does not restore the graphics state and later content may use
  // it.
  const Case cases[] = {
      {"/GS gs BT /F1 12 Tf (Hi) Tj ET", 2, 0, 0, false},  // no text knockout: in place
      {"BT 3 Tr /F1 12 Tf 1 0 0 rg (Hi) Tj ET", 0, 0, 0, false},
      {"BT 1 Tr /F1 12 Tf (Hi) Tj ET", 0, 2, 0, false},
      {"BT 7 Tr /F1 12 Tf (Hi) Tj ET 0 0 100 100 re f", 1, 0, 1, false},
  };
  for (const Case& c : cases) {
    const auto result = outlined(
        one_page(c.text, "/Font << " + kHelvetica + " >> /ExtGState << /GS << /TK false >> >>"));
    EXPECT_EQ(result.summary.pages.at(0).glyphs_outlined, 2u) << c.text;
    EXPECT_EQ(result.resources.get("XObject").size(), c.group ? 1u : 0u) << c.text;
    const std::string all = written(result);
    EXPECT_EQ(count_of(all, "\nf"), c.fills) << c.text << ": " << all;
    EXPECT_EQ(count_of(all, "\nS"), c.strokes) << c.text << ": " << all;
    EXPECT_EQ(count_of(all, "\nW\nn"), c.clips) << c.text << ": " << all;
  }
  // The colour set inside an invisible text object stays.
  EXPECT_NE(
      outlined(one_page(cases[1].text, "/Font << " + kHelvetica + " >>")).content.find("1 0 0 rg"),
      std::string::npos);
}

// A space has an outline without a segment: it is counted but paints nothing, so no
// degenerate fill reaches the output and a transparent text object of spaces makes no group.
TEST(TextToCurves, GlyphsWithoutSegmentsPaintNothing) {
  // `glyphs` and `fills` differ by the number of spaces in the string.
  struct Case {
    std::string text;
    std::size_t glyphs, fills;
    bool group;
  };
  const Case cases[] = {
      {"/T gs BT /F1 12 Tf ( ) Tj ET", 1, 0, false},
      {"/T gs BT /F1 12 Tf (   ) Tj ET", 3, 0, false},
      {"/T gs BT /F1 12 Tf (H I) Tj ET", 3, 2, true},
  };
  for (const Case& c : cases) {
    const auto result = outlined(
        one_page(c.text, "/Font << " + kHelvetica + " >> /ExtGState << /T << /ca 0.5 >> >>"));
    EXPECT_EQ(result.summary.pages.at(0).glyphs_outlined, c.glyphs) << c.text;
    EXPECT_EQ(result.resources.get("XObject").size(), c.group ? 1u : 0u) << c.text;
    const std::string all = written(result);
    EXPECT_EQ(count_of(all, "\nf"), c.fills) << c.text << ": " << all;
    // A move closed and filled at once is what an outline without a segment would look like if it
    // were written.
    EXPECT_EQ(count_of(all, " m\nh\nf"), 0u) << c.text << ": " << all;
  }
}

// Each refusal is compared with its full message, so changing the wording of an error breaks these
// cases too.
TEST(TextToCurves, RefusesWhatItCannotOutline) {
  // F1 can be outlined, so its cases fail for their structure alone. F2 is not embedded and no
  // usable outlines are found for it.
  const std::string fonts =
      "/Font << " + kHelvetica + " /F2 << /Type /Font /Subtype /TrueType /BaseFont /Arial >> >>";
  struct Case {
    std::string content;
    PdfEditError error;
  };
  // The empty string outside a text object is refused although it shows no glyph: the place of the
  // operator counts, not what it paints. "q BT ET" can be detected no earlier than the end of the
  // content, where the save is still open, while a lone Q fails as soon as it is read.
  const Case cases[] = {
      {"/F1 12 Tf (x) Tj", {"unsupported-content", "Text painting occurs outside a text object."}},
      {"() Tj", {"unsupported-content", "Text painting occurs outside a text object."}},
      {"BT BT ET ET", {"unsupported-content", "Nested PDF text objects."}},
      {"ET", {"unsupported-content", "Unbalanced PDF text object."}},
      {"q BT ET", {"unsupported-content", "Unbalanced PDF graphics or text state."}},
      {"Q", {"unsupported-content", "Unbalanced graphics state in PDF content."}},
      {"BT /F2 12 Tf (x) Tj ET",
       {"font-unavailable",
        "A text run has no usable glyph outlines. Embed the original font before converting "
        "text to curves."}},
  };
  for (const Case& c : cases) {
    auto fixed = outline(one_page(c.content, fonts));
    // Fatal, because error() below needs a failed result; it ends the test at the first case that
    // converts.
    ASSERT_FALSE(fixed) << c.content;
    EXPECT_EQ(fixed.error(), c.error) << c.content;
  }
}

// A font that cannot be loaded stops text to curves only where its glyphs must be outlined; the
// line-width fix needs no font at all.
TEST(TextToCurves, UnusableFontsStopOnlyTheTextTheyShow) {
  // Two unusable fonts: F2 has no embedded program, and F3 is a composite font without the
  // descendant font that would hold its glyphs.
  const std::string fonts =
      "/Font << /F2 << /Type /Font /Subtype /TrueType /BaseFont /Arial >> /F3 << /Type /Font "
      "/Subtype /Type0 /BaseFont /Broken /Encoding /Identity-H >> >>";
  struct Case {
    std::string content;
    // The expected error code, or nothing when the conversion must succeed.
    std::optional<std::string> outline_error;
    std::uint64_t widened;  // by the line-width fix
  };
  // An empty string and a font that is selected but not used both pass, so a font may not be
  // refused at Tf. In the last case the width 0.1 set inside the text object strokes both the text
  // and the line after ET, so two strokes are widened.
  const Case cases[] = {
      {"BT /F2 12 Tf () Tj ET 0.1 w 0 0 m 9 9 l S", std::nullopt, 1},
      {"BT /F3 12 Tf () Tj ET 0.1 w 0 0 m 9 9 l S", std::nullopt, 1},
      {"BT /F2 12 Tf ET 0.1 w 0 0 m 9 9 l S", std::nullopt, 1},
      {"BT /F2 12 Tf (x) Tj ET 0.1 w 0 0 m 9 9 l S", "font-unavailable", 1},
      {"BT /F3 12 Tf <0001> Tj ET 0.1 w 0 0 m 9 9 l S", "font-unavailable", 1},
      {"BT 1 Tr 0.1 w /F2 12 Tf (x) Tj ET 0 0 m 9 9 l S", "font-unavailable", 2},
  };
  for (const Case& c : cases) {
    const auto bytes = one_page(c.content, fonts);
    auto curves = outline(bytes);
    EXPECT_EQ(curves ? std::nullopt : std::optional(curves.error().code), c.outline_error)
        << c.content;
    // 0.25 is the least width asked for, so the strokes at 0.1 are widened. The same bytes are
    // used as above, which shows that the refusal belongs to the conversion and not to the file.
    auto widths = fix_line_widths_pdf(bytes, {}, 0.25, false);
    ASSERT_TRUE(widths) << c.content << ": " << widths.error().message;
    EXPECT_EQ(widths->summary.pages.at(0).strokes_widened, c.widened) << c.content;
  }
}

// A Type 3 font "/T3" with glyph "a" (code 97) drawn by object 5; its FontBBox given by `bbox`.
PdfBuilder type3_page(const std::string& content, const std::string& bbox,
                      const std::string& procedure) {
  // Objects 4 to 6 are referred to here and added below.
  PdfBuilder pdf = PdfBuilder::with_pages(
      {"/MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /Font << /T3 6 0 R >> >>"});
  pdf.stream(4, "", content);
  pdf.stream(5, "", procedure);
  // The FontMatrix maps 100 glyph units to 1 unit of text space, so the width 100 advances 10
  // units at size 10. An empty `bbox` leaves the FontBBox entry out altogether.
  pdf.object(6, "<< /Type /Font /Subtype /Type3 " + bbox +
                    " /FontMatrix [0.01 0 0 0.01 0 0] /CharProcs << /a 5 0 R >> /Encoding << "
                    "/Differences [97 /a] >> /FirstChar 97 /LastChar 97 /Widths [100] >>");
  return pdf;
}

TEST(TextToCurves, Type3GlyphsBecomeForms) {
  // `box` is the expected BBox of the glyph's form, with its numbers cut to integers.
  struct Case {
    std::string bbox;
    std::string procedure;
    std::string box;
  };
  // d1 carries the box in its last four operands, while d0 gives widths alone. In the last case
  // the painted square 0 to 50 therefore decides, and the margin takes it to -6 and 56.
  const Case cases[] = {
      {"/FontBBox [0 0 100 100]", "100 0 d0 0 0 50 50 re f", "[0 0 100 100]"},
      // No area in FontBBox: the d1 box, else what the procedure paints (with a margin).
      {"/FontBBox [0 0 0 0]", "100 0 10 20 90 80 d1 0 0 50 50 re f", "[10 20 90 80]"},
      {"", "100 0 d0 0 0 50 50 re f", "[-6 -6 56 56]"},
  };
  for (const Case& c : cases) {
    auto fixed = outline(file_bytes(type3_page("BT /T3 10 Tf (a) Tj ET", c.bbox, c.procedure)));
    ASSERT_TRUE(fixed) << fixed.error().message;
    EXPECT_EQ(fixed->summary.pages[0].glyphs_outlined, 1u);
    // The glyph's drawing is in the font itself, so no substitute is reported.
    EXPECT_TRUE(fixed->summary.findings.empty());
    auto out = testing::reopen(*fixed->bytes);
    // Two levels of forms: the page names the group, and the group's own resources name the form
    // of the glyph.
    const auto group = testing::page_resources(out, 1).get("XObject").value_at(0);
    const std::string glyphs = testing::stream_text(group);
    const auto glyph_forms = group.get("Resources").get("XObject");
    ASSERT_EQ(glyph_forms.size(), 1u) << glyphs;
    // The scale is the font size times the FontMatrix: 10 × 0.01 = 0.1. The procedure's
    // coordinates can then stay in glyph units.
    EXPECT_NE(glyphs.find("q\n0.1 0 0 0.1 0 0 cm\n/" + glyph_forms.key_at(0) + " Do\nQ"),
              std::string::npos)
        << glyphs;
    const auto box = glyph_forms.value_at(0).get("BBox");
    // The cast cuts towards zero, so a fraction in the margin does not matter; the closing bracket
    // is added in the comparison.
    std::string written = "[";
    for (std::size_t i = 0; i < box.size(); ++i)
      written += (i ? " " : "") + std::to_string(static_cast<int>(box.at(i).as_number().value()));
    EXPECT_EQ(written + "]", c.box);
  }
  // Mode 4 fills and adds to the clip. A Type 3 glyph is a drawing procedure and not an outline,
  // so there is no glyph path to clip with.
  auto clip = outline(file_bytes(type3_page("BT 4 Tr /T3 10 Tf (a) Tj ET", "", "0 0 1 1 re f")));
  ASSERT_FALSE(clip);
  EXPECT_EQ(clip.error().code, "unsupported-text-clip");
  // A procedure showing its own glyph nests without end: refused.
  auto self = outline(
      file_bytes(type3_page("BT /T3 10 Tf (a) Tj ET", "", "100 0 d0 BT /T3 10 Tf (a) Tj ET")));
  ASSERT_FALSE(self);
  EXPECT_EQ(self.error().code, "nesting-too-deep");
}

// Hidden annotations are converted too, and inherited fonts are dropped once no page needs them.
TEST(TextToCurves, AnnotationAppearancesAndPagesResources) {
  PdfBuilder pdf;
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  // The font is found on the Pages node alone; neither page nor the appearance form has resources
  // of its own.
  pdf.object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /Resources << /Font << " +
                    kHelvetica + " >> >> >>");
  // Flag 2 hides the annotation. Its dictionary is written directly in the array, so it has no
  // object number at first.
  pdf.object(3,
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 5 0 R /Annots "
             "[<< /Type /Annot /Subtype /FreeText /Rect [10 10 60 30] /F 2 /AP << /N 6 0 R >> "
             ">>] >>");
  // Shares content stream 5 with the first page, yet each page counts its own glyph.
  pdf.object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 5 0 R >>");
  pdf.stream(5, "", "BT /F1 12 Tf (A) Tj ET");
  pdf.stream(6, "/Type /XObject /Subtype /Form /BBox [0 0 50 20]", "BT /F1 9 Tf (Hidden) Tj ET");
  const auto bytes = file_bytes(pdf);

  auto all = outline(bytes);
  ASSERT_TRUE(all) << all.error().message;
  EXPECT_EQ(all->summary.pages[0].glyphs_outlined, 1u + 6u);  // page and appearance
  EXPECT_EQ(all->summary.pages[1].glyphs_outlined, 1u);
  // The annotation stays an annotation; just the content of its appearance is rewritten.
  EXPECT_EQ(all->summary.pages[0].annotations_flattened, 0u);
  auto out = testing::reopen(*all->bytes);
  // Left in place, the inherited entry would still offer the font to both pages after their text
  // has gone.
  EXPECT_TRUE(out.reference({2, 0}).get("Resources").is_null());
  const auto annots = out.reference({3, 0}).get("Annots");
  ASSERT_EQ(annots.size(), 1u);
  EXPECT_TRUE(annots.at(0).is_reference());  // a direct annotation becomes an object
  const std::string appearance = testing::stream_text(annots.at(0).get("AP").get("N"));
  EXPECT_EQ(appearance.find("Tj"), std::string::npos) << appearance;

  // Page numbers start at 1. The second page is not converted here and still takes its font from
  // the Pages node, so the resources must stay.
  std::vector<std::uint64_t> first{1};
  auto one = text_to_curves_pdf(bytes, first, false);
  ASSERT_TRUE(one) << one.error().message;
  EXPECT_FALSE(testing::reopen(*one->bytes).reference({2, 0}).get("Resources").is_null());
}

}  // namespace
}  // namespace tunsel::pdf
