// The preflight runner over small PDF fixtures (fixtures/preflight/make_fixtures.py): each
// fixture gives exactly the findings its content calls for, in sorted order.
#include <gtest/gtest.h>

#include "support/fixture_pages.h"
#include "tunsel/preflight/runner.h"

namespace tunsel::preflight {
namespace {

// Opens a named PDF fixture, runs the preflight over it and compares the findings, the ink
// measurements and the page numbers in the result. The tests go through run, which returns either
// a result or an error, so they assert which of the two they have before they read it.
// expect_findings then compares the list position by position; the values checked afterwards are
// read by the same positions, so a change in the sort order breaks both.
std::expected<PreflightResult, CoreError> run(
    const std::string& name, const std::string& profile = "offset",
    std::optional<std::pair<std::uint64_t, std::uint64_t>> pages = std::nullopt) {
  auto document = testing::open_fixture_document("preflight", name);
  EXPECT_TRUE(document.has_value()) << name;
  PreflightOptions options;
  options.profile = *find_print_profile(profile);
  options.pages = pages;
  return run_preflight_checks(*document, options);
}

// One expected finding, compared at its own position in the list. An empty page stands for a
// finding about the file as a whole. The message is read without a null test, so leaving it out
// means "", not a null pointer.
struct Expected {
  CheckId code;
  Severity severity;
  std::optional<std::uint64_t> page;
  const char* message;  // empty: not compared
};

void expect_findings(const PreflightResult& result, std::initializer_list<Expected> expected) {
  // A failed ASSERT returns from this helper, not from the calling test. It has to come first,
  // because the loop reads one finding for each expected entry and would run past the end of a
  // shorter list.
  ASSERT_EQ(result.findings.size(), expected.size());
  std::size_t i = 0;
  for (const Expected& e : expected) {
    const PreflightFinding& f = result.findings[i++];
    SCOPED_TRACE(f.message);
    EXPECT_EQ(f.code, e.code);
    EXPECT_EQ(f.severity, e.severity);
    EXPECT_EQ(f.page, e.page);
    if (*e.message != '\0') {
      EXPECT_EQ(f.message, e.message);
    }
  }
}

using enum CheckId;
constexpr Severity kError = Severity::Error;
constexpr Severity kWarning = Severity::Warning;
constexpr Severity kInfo = Severity::Info;

TEST(PreflightRunner, BleedOnTwoSides) {
  auto result = run("bleed-sides.pdf");
  ASSERT_TRUE(result.has_value());
  expect_findings(*result, {{MissingBleed, kWarning, 1,
                             "Ink reaches the trim edge at the right, bottom sides. The bleed "
                             "there is less than 3 mm."}});
  // The sides run left, top, right, bottom, so the two zeros are the right and bottom sides named
  // in the message. 4.23 mm is 12 pt: 12 * 25.4 / 72 = 4.233.
  EXPECT_EQ(*finding_value(result->findings[0], "bleed_mm"),
            FindingValue::number_list({4.23, 4.23, 0, 0}));
}

TEST(PreflightRunner, FullPageWithoutBoxes) {
  auto result = run("no-boxes-ink.pdf");
  ASSERT_TRUE(result.has_value());
  expect_findings(*result,
                  {{MissingBleed, kWarning, 1,
                    "Ink reaches the trim edge at the left, top, right, bottom sides. The file "
                    "has no trim box and no bleed box: the page is the finished size, without "
                    "bleed."},
                   {TotalInk, kWarning, 1,
                    "The total ink reaches 400% on 75.0% of the page (1935 mm²). The offset "
                    "profile allows 300%."}});
  ASSERT_EQ(result->ink.size(), 1u);
  EXPECT_EQ(result->ink[0].sample_dpi, 50);
  // Ink is a fraction of full coverage: 4 here is the 400% of the message.
  EXPECT_EQ(result->ink[0].max_total_ink, 4);
  // 108 × 144 pt is 15552 pt², or about 1935 mm² as in the message. As that is 75% of the page,
  // the page has 20736 pt².
  EXPECT_EQ(result->findings[1].bbox, (PageBox{0, 0, 108, 144}));
}

TEST(PreflightRunner, UnembeddedStandardFont) {
  auto result = run("helvetica-rich-black.pdf");
  ASSERT_TRUE(result.has_value());
  expect_findings(*result, {{FontNotEmbedded, kError, 1,
                             "The font Helvetica is not embedded (2 glyphs). The RIP uses another "
                             "font, so the text can change its shape and width."}});
  const PreflightFinding& f = result->findings[0];
  EXPECT_EQ(*finding_value(f, "standard_14"), FindingValue::flag(true));
  EXPECT_EQ(*finding_value(f, "subtype"), FindingValue::text("Type1"));
  ASSERT_EQ(result->ink.size(), 1u);
  // 2.4 is 240%, within the 300% that the offset profile allows. The page therefore has no total
  // ink finding, but its measurement is still reported.
  EXPECT_NEAR(result->ink[0].max_total_ink, 2.4, 1e-9);
}

TEST(PreflightRunner, FontsFileReferencesAndFormGroups) {
  // Unembedded fonts are reported only when used, by name with a six-letter subset prefix
  // dropped; Type 3 and embedded fonts never are. Two references share one name; of two
  // form groups only the one blending in RGB (ICCBased with N 3) counts.
  auto result = run("document-objects.pdf");
  ASSERT_TRUE(result.has_value());
  // Findings about the file come before those of a page whatever their severity, so the Info on
  // transparency stands ahead of two errors on page 1. The attachment count is of references,
  // while the shared name is listed once. "AB+" has two letters, not six, and so stays in the font
  // name.
  expect_findings(
      *result,
      {{FileAttachments, kWarning, std::nullopt,
        "The file has 2 attached or linked files: same.pdf. "
        "A print file must contain everything that prints."},
       {Transparency, kInfo, std::nullopt,
        "1 form transparency group blend in rgb. No transparency was recorded on the checked "
        "pages."},
       {FontNotEmbedded, kError, 1,
        "The font AB+Frutiger is not embedded (2 glyphs). The RIP uses another font, so the "
        "text can change its shape and width."},
       {FontNotEmbedded, kError, 1,
        "The font Helvetica is not embedded (1 glyph). The RIP uses another font, so the text "
        "can change its shape and width."}});
  EXPECT_EQ(*finding_value(result->findings[2], "standard_14"), FindingValue::flag(false));
  EXPECT_EQ(*finding_value(result->findings[3], "standard_14"), FindingValue::flag(true));
}

TEST(PreflightRunner, HairlinesAndWhiteOverprint) {
  auto lines = run("hairlines.pdf");
  ASSERT_TRUE(lines.has_value());
  expect_findings(*lines, {{Hairline, kWarning, 1,
                            "3 lines are thinner than 0.25 pt (the thinnest is 0 pt). They can "
                            "disappear in print."}});
  auto white = run("white-overprint.pdf");
  ASSERT_TRUE(white.has_value());
  expect_findings(*white, {{WhiteOverprint, kWarning, 1,
                            "2 white objects that paint no ink have overprint on. They disappear "
                            "in print."}});
  EXPECT_EQ(*finding_value(white->findings[0], "paint_nothing"), FindingValue::count(1));
}

TEST(PreflightRunner, FourPagesInSortedOrder) {
  auto result = run("four-pages.pdf");
  ASSERT_TRUE(result.has_value());
  // After the findings about the file come the pages in ascending order, and within a page Error,
  // then Warning, then Info. Three spot names give only two pairs: PANTONE 185C differs from
  // PANTONE 185U in the last letter alone and from pantone 185-c in case and hyphen alone, while
  // the other two differ in both ways at once.
  expect_findings(
      *result,
      {{SimilarSpotNames, kWarning, std::nullopt,
        "The spot colors \"PANTONE 185C\" and \"PANTONE 185U\" have similar names. They print on "
        "two plates, but they are possibly the same ink."},
       {SimilarSpotNames, kWarning, std::nullopt,
        "The spot colors \"PANTONE 185C\" and \"pantone 185-c\" have similar names. They print "
        "on two plates, but they are possibly the same ink."},
       {FileAttachments, kWarning, std::nullopt,
        "The file has 3 attached or linked files: "
        "notes.txt, logo.png, cafe.txt. A print file must contain everything that prints."},
       {Transparency, kWarning, std::nullopt,
        "1 form transparency group blend in rgb. The checked pages use transparency. Some RIPs "
        "can change CMYK colors in these groups."},
       {ImageResolution, kError, 1,
        "An image has 96 ppi on the page (32 x 32 pixels). The offset profile asks for 300 ppi."},
       {ImageResolution, kWarning, 1,
        "An image has 192 ppi on the page (32 x 32 pixels). The offset profile asks for 300 "
        "ppi."},
       {RgbColor, kWarning, 1,
        "4 objects (1 image, 3 glyphs) are in RGB. The RIP converts them to CMYK, and the colors "
        "can change."},
       {RichBlackText, kWarning, 2, ""},
       {GrayColor, kInfo, 2, "1 object is in gray. They print with black ink only."},
       {SpotColors, kInfo, 2,
        "The page uses 3 spot colors: PANTONE 185C, PANTONE 185U, CutContour."},
       {RichBlackText, kInfo, 2, ""},
       {ContentOutsideTrim, kWarning, 3,
        "1 glyph of text crosses the trim edge or lies in the bleed. It will be cut."},
       {PrintingAnnotations, kWarning, 3,
        "A Square annotation has the Print flag. Flatten it if it belongs to the artwork, or "
        "remove it."},
       {PrintingAnnotations, kWarning, 3,
        "A form field has the Print flag. Flatten it if it belongs to the artwork, or remove "
        "it."},
       {Transparency, kWarning, 3,
        "The page uses transparency and blends in RGB. Some RIPs convert the colors of the page "
        "through RGB."},
       {SpotColors, kInfo, 3, "The page uses 1 spot color: pantone 185-c."},
       {Transparency, kInfo, 4,
        "The page uses transparency (1 object). The blending space is CMYK."}});
  const auto& f = result->findings;
  EXPECT_EQ(*finding_value(f[4], "object"), FindingValue::text("6 0 R"));
  EXPECT_EQ(*finding_value(f[5], "object"), FindingValue::text("7 0 R"));
  // The message of this finding was not compared above, so the glyph count is what pins it down.
  EXPECT_EQ(*finding_value(f[7], "glyphs"), FindingValue::count(2));
  EXPECT_EQ(*finding_value(f[9], "technical"), FindingValue::text_list({"CutContour"}));
  EXPECT_EQ(*finding_value(f[13], "form_field"), FindingValue::flag(true));
  EXPECT_EQ(result->page_count, 4u);
  EXPECT_EQ(result->first_page, 1u);
  EXPECT_EQ(result->last_page, 4u);
  EXPECT_EQ(result->ink.size(), 4u);
  EXPECT_FALSE(preflight_passed(f));
  EXPECT_EQ(preflight_next_steps(f).size(), 1u);

  // The last two pages alone: the similar pair needs page 2, and the first page's findings go.
  auto tail = run("four-pages.pdf", "offset", std::pair<std::uint64_t, std::uint64_t>{2, 4});
  ASSERT_TRUE(tail.has_value());
  // The pair counts from 0 and excludes its end, so {2, 4} is pages 3 and 4, while the result
  // counts from 1.
  EXPECT_EQ(tail->first_page, 3u);
  // Two findings about the file, five on page 3 and one on page 4. Attachments and form groups
  // belong to the file and stay although fewer pages are checked.
  EXPECT_EQ(tail->findings.size(), 8u);
  EXPECT_EQ(tail->findings[0].code, FileAttachments);
}

TEST(PreflightRunner, RangesPastTheFileFail) {
  // A range that runs past the last page is an error and is not cut to the pages that exist: {0,
  // 5} on four pages names page 5 and gives no result.
  const struct {
    std::uint64_t start, end;
    const char* message;
  } cases[] = {{0, 5, "page 5 does not exist; the file has 4 pages"},
               {3, 3, "page 4 does not exist; the file has 4 pages"},
               {4, 2, "page 5 does not exist; the file has 4 pages"}};
  for (const auto& c : cases) {
    auto result = run("four-pages.pdf", "offset", std::pair{c.start, c.end});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message(), c.message);
  }
  // An end equal to the page count is allowed because the end is excluded: {3, 4} is page 4 alone.
  auto last = run("four-pages.pdf", "offset", std::pair<std::uint64_t, std::uint64_t>{3, 4});
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(last->last_page, 4u);
}

}  // namespace
}  // namespace tunsel::preflight
