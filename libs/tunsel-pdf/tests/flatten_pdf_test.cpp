// Flattening whole documents: option and structure refusals, the page records and findings,
// the new page content and where it places the raster, what the catalog keeps, printable
// annotations, progress and cancel, and the memory a long document holds until the save.
#include "tunsel-pdf/flatten/flatten_pdf.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/edit_fixtures.h"
#include "support/fix_fixtures.h"
#include "tunsel-pdf/edit/page_tree.h"
#include "tunsel-pdf/flatten/printable_annotations.h"

namespace tunsel::pdf {
namespace {

using testing::file_bytes;
using testing::PdfBuilder;

// A spot with a CMYK alternate, so flattened pages need a fifth ink beside the process ones.
constexpr const char* kSpot =
    "[/Separation /Gold /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] "
    "/C1 [0.1 0.5 0 0.2] /N 1 >>]";

// Pages of the given MediaBox texts, each drawing a cyan square and a gold one.
PdfBuilder pages_with_boxes(const std::vector<std::string>& boxes,
                            const std::string& catalog_extra = "") {
  std::vector<std::string> pages;
  for (const std::string& box : boxes) {
    // The box goes in as raw text, so a test can pass a malformed one. All the pages share content
    // 90 and colour space 91.
    pages.push_back("/MediaBox " + box +
                    " /Contents 90 0 R /Resources << /ColorSpace << /Spot 91 0 R >> >>");
  }
  PdfBuilder b = PdfBuilder::with_pages(pages);
  // Carries the extra entries a test asks for. The page tree has to stay object 2, where the
  // builder puts it.
  b.object(1, "<< /Type /Catalog /Pages 2 0 R " + catalog_extra + " >>");
  // Both squares lie within the first 100 units, so they fall inside the boxes of every size used
  // with this builder.
  b.stream(90, "", "1 0 0 0 k 10 10 50 50 re f /Spot cs 1 scn 70 70 30 30 re f");
  b.object(91, kSpot);
  return b;
}

std::vector<std::uint8_t> letter_pages(std::size_t count, const std::string& catalog_extra = "") {
  return file_bytes(
      pages_with_boxes(std::vector<std::string>(count, "[0 0 612 792]"), catalog_extra));
}

RecordOptions record_options() { return RecordOptions{}; }

// Leaves the page selection and the pixel limit at their defaults.
FlattenOptions at_dpi(double dpi) {
  FlattenOptions o;
  o.dpi = dpi;
  return o;
}

TEST(FlattenPdf, RefusesUnusableOptionsBeforeReadingTheInput) {
  // Not a PDF, so reading the input first would give another error than the one expected.
  const std::vector<std::uint8_t> not_a_pdf = {'n', 'o'};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The first four pairs have an unusable resolution, the last a good one with a pixel limit of 0.
  // All share one message.
  for (const auto& [dpi, pixels] : std::vector<std::pair<double, std::uint64_t>>{
           {0, 1000}, {-72, 1000}, {nan, 1000}, {inf, 1000}, {300, 0}}) {
    FlattenOptions o = at_dpi(dpi);
    o.max_pixels = pixels;
    auto outcome = flatten_pdf_report_job(not_a_pdf, o, record_options());
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), (PdfEditError{"invalid-option",
                                             "DPI and max_pixels must be finite positive values."}))
        << dpi;
  }
}

// Follows one page from its size in points to its bands, their placement and their ink space.
TEST(FlattenPdf, LetterPageWithASpotBecomesThirteenBandsInItsInks) {
  auto outcome = flatten_pdf_report_job(letter_pages(1), at_dpi(300), record_options());
  ASSERT_TRUE(outcome) << outcome.error().message;
  EXPECT_EQ(outcome->schema, "tunsel.flatten-pdf/1");
  const PdfFixSummary& s = outcome->summary;
  EXPECT_TRUE(s.changed);
  EXPECT_EQ(s.page_count, 1u);
  EXPECT_EQ(s.dpi, 300.0);
  ASSERT_EQ(s.pages.size(), 1u);
  // 612 / 72 × 300 = 2550 and 792 / 72 × 300 = 3300.
  EXPECT_EQ(s.pages[0].width_px, 2550u);
  EXPECT_EQ(s.pages[0].height_px, 3300u);
  ASSERT_FALSE(s.findings.empty());
  EXPECT_EQ(s.findings.back().code, "page-rasterized");
  // Page numbers start at 1, so 0 marks a finding about the document and not about one page.
  EXPECT_EQ(s.findings.back().page, 0u);

  ASSERT_TRUE(outcome->bytes);
  const auto doc = testing::reopen(*outcome->bytes);
  std::string content = testing::page_content(doc, 1);
  while (content.ends_with('\n')) content.pop_back();
  // Four lines for each band (q, cm, Do, Q) and 13 bands make 52. The trailing newlines are cut
  // first, so lines are one more than newlines.
  EXPECT_EQ(testing::count_of(content, "\n") + 1, 52u);
  // A band of 256 rows is 256 × 72 / 300 = 61.44 points high. Bands run from the top down: the
  // first starts at 792 − 61.44 = 730.56, the second at 669.12. The search ends at Ink1 because
  // Ink10 and above come later in the content.
  EXPECT_EQ(content.substr(0, content.find("\n/Ink1")),
            "q\n612 0 0 61.44 0 730.56 cm\n/Ink0 Do\nQ\nq\n612 0 0 61.44 0 669.12 cm");
  // The last band holds the rest, 3300 − 12 × 256 = 228 rows or 54.72 points, and must end exactly
  // at the bottom of the box.
  EXPECT_NE(content.find("612 0 0 54.72 0 0 cm\n/Ink12 Do\nQ"), std::string::npos);
  const auto xobjects = testing::page_resources(doc, 1).get("XObject");
  ASSERT_EQ(xobjects.size(), 13u);
  const auto last = xobjects.get("Ink12").resolve();
  EXPECT_EQ(last.get("Width").as_int(), 2550);
  EXPECT_EQ(last.get("Height").as_int(), 228);
  const auto space = last.get("ColorSpace");
  ASSERT_TRUE(space.is_array());
  EXPECT_TRUE(space.at(0).is_name("DeviceN"));
  // Four process inks and the spot, which comes last.
  EXPECT_EQ(space.at(1).size(), 5u);
  EXPECT_TRUE(space.at(1).at(4).is_name("Gold"));
}

TEST(FlattenPdf, PlacesTheRasterByTheBoxCornersWhateverTheirOrder) {
  // The same box written lower-left first, upper-right first, and with mixed corners.
  for (const char* box : {"[0 0 612 792]", "[612 792 0 0]", "[612 0 0 792]"}) {
    // At 72 DPI a pixel is a point, so the first band is 256 high and starts at 792 − 256 = 536. A
    // height taken as the second corner minus the first would be negative for the reversed box.
    auto outcome =
        flatten_pdf_report_job(file_bytes(pages_with_boxes({box})), at_dpi(72), record_options());
    ASSERT_TRUE(outcome) << box << ": " << outcome.error().message;
    const std::string content = testing::page_content(testing::reopen(*outcome->bytes), 1);
    EXPECT_EQ(content.substr(0, content.find("\n/Ink0")), "q\n612 0 0 256 0 536 cm") << box;
  }
}

TEST(FlattenPdf, RefusesStructureItCannotPlaceOrSize) {
  // An error with an empty code stands for a case that must succeed.
  struct Case {
    std::vector<std::string> boxes;
    FlattenOptions options;
    PdfEditError error;
  };
  // A Letter page at 300 DPI has 2550 × 3300 = 8,415,000 pixels, far above this limit.
  FlattenOptions tiny = at_dpi(300);
  tiny.max_pixels = 1000;
  FlattenOptions second = at_dpi(300);
  // Selects the second of two pages, to show that the selection itself is accepted.
  second.pages = {2};
  // In the fourth box "91 0 R" is one element, a reference, so the count of four is right and the
  // type check is what refuses it.
  const std::vector<Case> cases = {
      {{"[0 0 612 792]"},
       tiny,
       {"image-too-large",
        "Page 1 exceeds max_pixels at 300 DPI. Lower the DPI or raise max_pixels."}},
      // The resolution is written out in full, never with an exponent.
      {{"[0 0 612 792]"},
       at_dpi(1e16),
       {"image-too-large",
        "Page 1 exceeds max_pixels at 10000000000000000 DPI. Lower the DPI or "
        "raise max_pixels."}},
      {{"[0 0 612 792 5]"}, at_dpi(72), {"invalid-pdf", "MediaBox must have four coordinates."}},
      {{"[0 0 612 91 0 R]"},
       at_dpi(72),
       {"invalid-pdf",
        "object has wrong type; expected type Integer or Real but found type Reference"}},
      {{"[0 0 612 792]", "[0 0 612 792]"}, second, {}},
  };
  for (const Case& c : cases) {
    auto outcome =
        flatten_pdf_report_job(file_bytes(pages_with_boxes(c.boxes)), c.options, record_options());
    // Success cases leave the loop body here, since error() below is for failures.
    if (c.error.code.empty()) {
      EXPECT_TRUE(outcome) << outcome.error().message;
      continue;
    }
    ASSERT_FALSE(outcome) << c.boxes[0];
    EXPECT_EQ(outcome.error(), c.error) << outcome.error().message;
  }
  // A dry run renders nothing, so a box it cannot place does not stop it.
  FlattenOptions dry = at_dpi(72);
  dry.dry_run = true;
  auto outcome = flatten_pdf_report_job(file_bytes(pages_with_boxes({"[0 0 612 792 5]"})), dry,
                                        record_options());
  ASSERT_TRUE(outcome) << outcome.error().message;
  EXPECT_FALSE(outcome->bytes);
  // A dry run reports what would happen: changed is set and the page finding is there, although no
  // bytes are returned.
  EXPECT_TRUE(outcome->summary.changed);
  EXPECT_EQ(outcome->summary.findings.back().code, "page-rasterized");

  // A selected page without any MediaBox fails before a page is recorded.
  PdfBuilder no_box = PdfBuilder::with_pages({"/Contents 90 0 R"});
  no_box.stream(90, "", "0 0 1 0 0 k 10 10 50 50 re f");
  auto missing = flatten_pdf_report_job(file_bytes(no_box), dry, record_options());
  // Unlike the malformed box, a missing one stops a dry run too.
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), (PdfEditError{"invalid-pdf", "Missing MediaBox."}));
}

// Forms and tags describe page content; once all the pages are images there is nothing left for
// them to describe, whereas an unselected page still needs them.
TEST(FlattenPdf, AllPagesDropTheDocumentStructureAndASelectionKeepsIt) {
  const std::string extra = "/AcroForm << /Fields [] >> /StructTreeRoot << >> /MarkInfo << >>";
  for (const bool all : {true, false}) {
    FlattenOptions o = at_dpi(36);
    // Selects one page of two; without a selection both are flattened.
    if (!all) o.pages = {1};
    auto outcome = flatten_pdf_report_job(letter_pages(2, extra), o, record_options());
    ASSERT_TRUE(outcome) << outcome.error().message;
    const auto doc = testing::reopen(*outcome->bytes);
    for (const char* key : {"AcroForm", "StructTreeRoot", "MarkInfo"}) {
      // One comparison serves both runs: the key must be absent exactly when all the pages were
      // flattened.
      EXPECT_EQ(doc.catalog().get(key).is_null(), all) << key;
    }
    EXPECT_EQ(outcome->summary.pages.size(), all ? 2u : 1u);
    // The unselected page keeps its vector content.
    if (!all) EXPECT_NE(testing::page_content(doc, 2).find("re f"), std::string::npos);
  }
}

TEST(FlattenPdf, DesktopProgressCountsPagesAndCancelStopsWithNoOutput) {
  ExportProgress progress;
  // The caller supplies the total; the job advances the page and the fraction.
  progress.page_total = 3;
  auto outcome = flatten_pdf_job(letter_pages(3), at_dpi(36), record_options(), progress);
  ASSERT_TRUE(outcome) << outcome.error().message;
  EXPECT_EQ(progress.current_page.load(), 3u);
  // The fraction is counted in millionths, so 1000000 means complete.
  EXPECT_EQ(progress.fraction.load(), 1000000u);

  ExportProgress cancelled;
  // Set before the call, so the job has to notice it by itself and return an error instead of a
  // partial document.
  cancelled.cancel_requested = true;
  auto stopped = flatten_pdf_job(letter_pages(3), at_dpi(36), record_options(), cancelled);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error(),
            (PdfEditError{"cancelled", "Flattening cancelled. No output was written."}));
}

// Band images are held compressed while later pages render: what a long document keeps until
// the save grows with its compressed size, not with pages × pixels × inks.
TEST(FlattenPdf, ManyPagesHoldOnlyCompressedBandImages) {
  // Counters filled in by the job, which let the test check what is held without measuring memory.
  FlattenWork work;
  auto outcome = flatten_pdf_report_job(letter_pages(24), at_dpi(100), record_options(), &work);
  ASSERT_TRUE(outcome) << outcome.error().message;
  EXPECT_EQ(work.pages_rendered, 24u);
  // 1100 = 4 × 256 + 76, so each page has five bands.
  EXPECT_EQ(work.images_stored, 24u * 5);  // 1100 rows in bands of 256
  // Pages × width × height × inks at one byte a sample: 112,200,000 bytes in all.
  EXPECT_EQ(work.sample_bytes, 24ull * 850 * 1100 * 5);
  // The stored images must stay under a hundredth of the samples, 1,122,000 bytes. The flat
  // squares of these pages compress well enough for that.
  EXPECT_LT(work.stored_image_bytes * 100, work.sample_bytes);
  EXPECT_LT(outcome->bytes->size(), work.sample_bytes / 100);
}

// Annotations: which ones print, and what a printable one must carry.
TEST(PrintableAnnotations, CountsPrintingAnnotationsAndRefusesOnesWithoutAppearance) {
  const std::string ap = "/AP << /N 20 0 R >>";
  const std::string states = "/AP << /N << /On 20 0 R /Off 20 0 R >> >>";
  // For an annotation with no normal appearance at all; the message below is for one that is there
  // but cannot be resolved to something to paint.
  const std::string no_saved =
      "A printable annotation has no saved appearance. Save its appearance in the source editor "
      "before flattening.";
  const std::string unresolved = "A printable annotation has an unresolved normal appearance.";
  // `count` is compared for successful cases alone. `skipped` lists the subtypes left out, in the
  // order of the annotations.
  struct Case {
    std::string annots;  // the annotation dictionaries' entries
    std::uint64_t count;
    std::string error;  // empty: counted
    std::vector<std::string> skipped = {};
  };
  // Bit 4 of /F means print and bit 2 hidden, so 6 is not counted while 5, which adds the
  // invisible bit, is. A real 4.0 does not count as a flag. An unknown /AS state is counted where
  // /N offers On and Off, but refused where its sole entry is Down. A link is passed over for
  // lacking an appearance, not for having a broken one.
  const std::vector<Case> cases = {
      {"", 0, ""},
      {"<< /F 4 " + ap + " >>", 1, ""},
      {"<< /F 6 " + ap + " >>", 0, ""},
      {"<< /F 5 " + ap + " >> << /F 4.0 >> << /F 2 >> << >>", 1, ""},
      {"<< /F 4 >>", 0, no_saved},
      {"<< /F 4 /AP << /D 20 0 R >> >>", 0, no_saved},
      {"<< /F 4 /AS /On " + states + " >>", 1, ""},
      {"<< /F 4 /AS /Missing " + states + " >>", 1, ""},
      {"<< /F 4 /AS /On /AP << /N << /Down 20 0 R >> >> >>", 0, unresolved},
      {"<< /F 4 /AP << /N 7 >> >>", 0, unresolved},
      // A link or pop-up without an appearance paints nothing: skipped, not refused.
      {"<< /Subtype /Link /F 4 /Border [0 0 0] >> << /Subtype /Popup /F 4 /AP << >> >>",
       0,
       "",
       {"Link", "Popup"}},
      {"<< /Subtype /Link /F 4 " + ap + " >> << /Subtype /Link /F 6 >>", 1, ""},
      {"<< /Subtype /Link /F 4 /AP << /N 7 >> >>", 0, unresolved},
      {"<< /Subtype /Text /F 4 >>", 0, no_saved},
  };
  for (const Case& c : cases) {
    // Without annotations the /Annots entry is left out, which must count as none.
    const std::string entries = c.annots.empty() ? "" : "/Annots [" + c.annots + "]";
    PdfBuilder b = PdfBuilder::with_pages({"/MediaBox [0 0 100 100] " + entries});
    // An empty form is enough, because counting does not depend on what the appearance paints.
    b.stream(20, "/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "");
    const auto doc = testing::open_edit(b);
    auto count = collect_printable_annotations(doc, collect_page_ids(doc).at(0));
    if (c.error.empty()) {
      ASSERT_TRUE(count) << c.annots << ": " << count.error().message;
      EXPECT_EQ(count->count, c.count) << c.annots;
      EXPECT_EQ(count->skipped, c.skipped) << c.annots;
    } else {
      ASSERT_FALSE(count) << c.annots;
      EXPECT_EQ(count.error(), (PdfEditError{"annotation-appearance-missing", c.error}));
    }
  }
  // The flatten of a page with an invisible link is written, the link a finding of its page.
  PdfBuilder b = PdfBuilder::with_pages(
      {"/MediaBox [0 0 100 100] /Annots [<< /Subtype /Link /F 4 /Rect [0 0 9 9] >>]"});
  auto flat = flatten_pdf_report_job(file_bytes(b), at_dpi(72), record_options());
  ASSERT_TRUE(flat) << flat.error().message;
  ASSERT_TRUE(flat->bytes);
  // The link was left out, so it does not count as flattened even though its print flag is set.
  EXPECT_EQ(flat->summary.pages.at(0).annotations_flattened, 0u);
  // The finding about the annotation comes first, on page 1; the one about the document closes the
  // list.
  ASSERT_EQ(flat->summary.findings.size(), 2u);
  EXPECT_EQ(flat->summary.findings[0],
            (Finding{"annotation-skipped", "info", 1,
                     "A Link annotation without an appearance paints nothing. It was left out."}));
  EXPECT_EQ(flat->summary.findings[1].code, "page-rasterized");
}

}  // namespace
}  // namespace tunsel::pdf
