/*
 * Imposes small PDFs built in memory and reads the written bytes back, so that object numbers,
 * pruning and sheet counts are checked on real output, and refusals on their code or text. A
 * builder makes the source, a JSON request gives sheet and layout, and the result is reopened as
 * an editable document. The tests of rotated and bleed forms skip the request: they put an item in
 * a fresh document, call the form function and compare the size, trim and drawing operators it
 * gives. The last test compares plain boxes.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/pdf/edit_document.h"
#include "support/edit_fixtures.h"
#include "tunsel-pdf/impose/imposed_document.h"
#include "tunsel-pdf/impose/item_forms.h"
#include "tunsel-pdf/impose/source_geometry.h"

namespace tunsel::pdf::impose {
namespace {

using platform::pdf::EditDocument;
using platform::pdf::Object;
using platform::pdf::ObjectId;
using testing::file_bytes;
using testing::PdfBuilder;

// Four 90 × 50 mm pages of one rectangle each, and an object nothing uses (7).
std::vector<std::uint8_t> card_source() {
  PdfBuilder pdf;
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  // The loop makes two pages, objects 3 and 5, with their content in 4 and 6; 255.118 × 141.732 pt
  // is 90 × 50 mm, the item size that request() asks for.
  for (int i = 0; i < 2; ++i) {
    pdf.object(3 + 2 * i,
               "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 255.118 141.732] /Contents " +
                   std::to_string(4 + 2 * i) + " 0 R >>");
    pdf.stream(4 + 2 * i, "", "0 0 1 0 k 0 0 255.118 141.732 re f");
    kids += std::to_string(3 + 2 * i) + " 0 R ";
  }
  pdf.object(2, "<< /Type /Pages /Kids [" + kids + "] /Count 2 >>");
  pdf.object(7, "(unused)");
  return file_bytes(pdf);
}

// Three columns of 90 mm and eight rows of 50 mm take 270 × 400 mm of the 320 × 450 mm sheet.
// `extra` lands right behind the layout's closing quote, so it has to bring its own leading comma.
std::string request(std::string_view layout, std::string_view extra = "") {
  return std::string(R"({"customSheetSizeWidth": 320, "customSheetSizeHeight": 450,
    "customItemSizeWidth": 90, "customItemSizeHeight": 50, "numItemsHorizontal": 3,
    "numItemsVertical": 8, "spacingHorizontal": "0", "spacingVertical": "0", "bleed": 0,
    "bleedType": "NO_BLEED", "layout": ")") +
         std::string(layout) + "\"" + std::string(extra) + "}";
}

// The bytes are copied into a shared buffer, so the document does not depend on the caller's
// vector.
EditDocument reopen(const std::vector<std::uint8_t>& bytes) {
  auto doc = EditDocument::open_bytes(std::make_shared<const std::vector<std::uint8_t>>(bytes));
  EXPECT_TRUE(doc);
  return std::move(*doc);
}

TEST(ImposedDocument, RenumbersTheSourceAboveTheReservedNumbers) {
  const auto source = card_source();
  auto written = write_imposed_document(request("STEP_AND_REPEAT"), source, "application/pdf", {});
  ASSERT_TRUE(written) << written.error();
  // STEP_AND_REPEAT gives each source page a sheet of its own, so two pages make two sheets; N_UP
  // puts both on one.
  EXPECT_EQ(written->sheet_pages, 2u);
  EXPECT_EQ(written->page_count, 2u);
  EditDocument doc = reopen(written->pdf);
  // Object 1 is the reserved Pages node; the source's objects 1 to 7 become 2 to 8, in their
  // order; the unused string stays when nothing is pruned; the first page's form comes right
  // after them.
  EXPECT_TRUE(doc.reference(ObjectId{1, 0}).get("Type").is_name("Pages"));
  EXPECT_EQ(doc.reference(ObjectId{8, 0}).as_string(), "unused");
  EXPECT_TRUE(doc.reference(ObjectId{2, 0}).get("Type").is_name("Catalog"));
  const Object form = doc.reference(ObjectId{9, 0});
  EXPECT_TRUE(form.get("Subtype").is_name("Form"));
  EXPECT_EQ(form.get("Matrix").size(), 6u);
  EXPECT_TRUE(doc.catalog().get("Pages").get("Type").is_name("Pages"));
  EXPECT_EQ(doc.catalog().size(), 2u);
}

TEST(ImposedDocument, PrunesWhenAFlagOrASelectionAsksForIt) {
  const auto source = card_source();
  ImposeWriteOptions options;
  options.flags.original_images = true;
  auto written =
      write_imposed_document(request("STEP_AND_REPEAT"), source, "application/pdf", options);
  ASSERT_TRUE(written) << written.error();
  // Object 8 is the source's unused object 7 after renumbering. The flag alone makes it go: the
  // same request without options keeps it.
  EXPECT_FALSE(reopen(written->pdf).has_object(8));
}

TEST(ImposedDocument, ChecksTheSelectionBeforeAnyPage) {
  const auto source = card_source();
  struct Case {
    std::vector<std::uint32_t> sheets;
    std::string layout;
    std::string message;
  };
  // Sheet numbers count from 1, so 0 is refused. In {1, 3} the valid 1 does not help: the whole
  // write fails and the message names 3.
  const Case cases[] = {
      {{0}, "STEP_AND_REPEAT", "Sheet page 0 does not exist: the imposition has 2 sheet pages."},
      {{1, 3}, "STEP_AND_REPEAT", "Sheet page 3 does not exist: the imposition has 2 sheet pages."},
      {{2}, "N_UP", "Sheet page 2 does not exist: the imposition has 1 sheet page."},
  };
  for (const Case& c : cases) {
    ImposeWriteOptions options;
    options.sheets = c.sheets;
    auto written = write_imposed_document(request(c.layout), source, "application/pdf", options);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), c.message);
  }
  // A selection that is set but empty means no sheets, while an unset one means all of them. The
  // write succeeds with a page tree whose Count is 0.
  ImposeWriteOptions none;
  none.sheets.emplace();
  auto empty = write_imposed_document(request("STEP_AND_REPEAT"), source, "application/pdf", none);
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_EQ(empty->sheet_pages, 0u);
  EXPECT_EQ(reopen(empty->pdf).catalog().get("Pages").get("Count").as_int(), 0);
}

// Only the pages on the sheets written are imported: a page that cannot be measured fails the
// imposition only when a sheet written shows it, and then names itself.
TEST(ImposedDocument, ImportsOnlyThePagesTheSheetsShow) {
  const std::string good = "/MediaBox [0 0 255.118 141.732]";
  // 4294967496 is 2^32 + 200, so a height cut to 32 bits would pass for 200 pt.
  const auto source = file_bytes(PdfBuilder::with_pages({good, "/MediaBox [0 0 200 4294967496]"}));
  const std::string unmeasured =
      "page 2: the page's MediaBox has a number past 2147483647 points, so no page size can be "
      "measured";
  struct Case {
    std::string layout;
    std::optional<std::vector<std::uint32_t>> sheets;
    std::string error;  // empty: written
  };
  // Sheet 1 of STEP_AND_REPEAT shows page 1 alone and the empty selection shows no page, so both
  // are written. Sheet 2, the unset selection and N_UP, whose one sheet carries both pages, each
  // reach page 2 and fail.
  const Case cases[] = {
      {"STEP_AND_REPEAT", std::vector<std::uint32_t>{1}, ""},
      {"STEP_AND_REPEAT", std::vector<std::uint32_t>{}, ""},
      {"STEP_AND_REPEAT", std::vector<std::uint32_t>{2}, unmeasured},
      {"STEP_AND_REPEAT", std::nullopt, unmeasured},
      {"N_UP", std::nullopt, unmeasured},
  };
  for (const Case& c : cases) {
    ImposeWriteOptions options;
    options.sheets = c.sheets;
    auto outcome = run_imposition(source, request(c.layout), options);
    if (c.error.empty()) {
      ASSERT_TRUE(outcome) << c.layout << ": " << outcome.error().message;
      // The source's page count stays 2 even when one page or none is shown. `sheets` can be
      // dereferenced below because each case without an error sets it.
      EXPECT_EQ(outcome->source.pages, 2u);
      EXPECT_EQ(outcome->sheet_pages, c.sheets->size());
      continue;
    }
    ASSERT_FALSE(outcome) << c.layout;
    EXPECT_EQ(outcome.error().message, c.error);
    EXPECT_EQ(outcome.error().code, "invalid-page");
  }
}

TEST(ImposedDocument, RunImpositionNamesUnknownSources) {
  const std::vector<std::uint8_t> zip{'P', 'K', 3, 4, 0, 0};
  auto outcome = run_imposition(zip, request("N_UP"), {});
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().code, "unsupported-source");
}

struct FormFixture {
  EditDocument doc = *EditDocument::create();
  PlacedForm form;
  // `doc` is initialised before this body adds the item to it. The item is an empty dictionary:
  // its size and trim stand only in `form`, and the tests check what is derived from those
  // numbers.
  FormFixture(double w, double h, std::optional<Rect> trim = {}) {
    auto id = doc.add_object(doc.new_dict());
    form = PlacedForm{trim, *id, w, h};
  }
};

TEST(ItemForms, TurnsAQuarterClockwiseWithTheTrim) {
  FormFixture f(200, 100, Rect{10.0, 10.0, 190.0, 90.0});
  auto turned = make_rotated_form(f.doc, f.form, true);
  ASSERT_TRUE(turned) << turned.error();
  EXPECT_EQ(turned->width, 100);
  EXPECT_EQ(turned->height, 200);
  EXPECT_EQ(turned->trim_box, (Rect{10.0, 10.0, 90.0, 190.0}));
  auto content = f.doc.reference(turned->object).decode_stream();
  ASSERT_TRUE(content);
  // The matrix takes (x, y) to (y, 200 − x): a clockwise quarter turn, moved back above zero by
  // the old width. The trim corners (10, 10) and (190, 90) go to (10, 190) and (90, 10), which
  // span the trim box expected above.
  EXPECT_EQ(std::string(content->begin(), content->end()), "q\n0 -1 1 0 0 200 cm\n/Src Do\nQ");
  auto same = make_rotated_form(f.doc, f.form, false);
  EXPECT_EQ(same->object, f.form.object);
}

TEST(ItemForms, MirrorsTheBleedAroundTheTrim) {
  FormFixture f(240.945, 155.906);
  ImpositionJob job;
  job.bleed_type = BleedType::TwoMmMirror;
  job.bleed_pt = 5.6693;
  job.item_width_pt = 240.945;
  job.item_height_pt = 155.906;
  auto bleed = make_bleed_form(f.doc, f.form, job);
  ASSERT_TRUE(bleed) << bleed.error();
  // The bleed is added on both sides: 240.945 + 2 × 5.6693 = 252.2836, and 155.906 + 2 × 5.6693 =
  // 167.2446.
  EXPECT_NEAR(bleed->width, 252.2836, 1e-9);
  EXPECT_NEAR(bleed->height, 167.2446, 1e-9);
  EXPECT_EQ(bleed->trim_box, (Rect{5.6693, 5.6693, 5.6693 + 240.945, 5.6693 + 155.906}));
  auto content = f.doc.reference(bleed->object).decode_stream();
  ASSERT_TRUE(content);
  const std::string text(content->begin(), content->end());
  // This copy is flipped left to right: x goes to 6.4193 − x, so the item's left edge lands 0.75
  // pt inside the trim edge at 5.6693. The mirrored strip thus overlaps the item instead of only
  // meeting it.
  EXPECT_NE(text.find("-1 0 0 1 6.4193 5.6693 cm"), std::string::npos) << text;
  // Without bleed or scale the drawn form is the item itself.
  job.bleed_type = BleedType::NoBleed;
  // `bleed_pt` still holds 5.6693, so the type alone turns the bleed off. The unchanged next
  // number shows that no object was added.
  const std::uint32_t before = f.doc.next_object_number();
  auto plain = make_bleed_form(f.doc, f.form, job);
  EXPECT_EQ(plain->object, f.form.object);
  EXPECT_EQ(f.doc.next_object_number(), before);
}

TEST(SourceGeometry, DistrustsABoxOnlyWhenTheArtworkIsShiftedAndOverflows) {
  const PageBox box{0, 0, 100, 100};
  struct Case {
    PageBox extent;
    bool distrusted;
  };
  // Boxes are x, y, width, height: {10, 0, 100, 100} ends at 110, past the edge at 100, while {6,
  // 0, 91, 100} ends at 97. Shift and overflow must both be present, but one axis is enough.
  const Case cases[] = {
      {{10, 0, 100, 100}, true},    // 5 pt off centre, 10 pt past the right edge
      {{2, 0, 100, 100}, false},    // 1 pt off centre
      {{-5, -5, 110, 110}, false},  // centred, however far it overflows
      {{6, 0, 91, 100}, false},     // off centre but inside (overflow 0)
      {{0, 8, 100, 100}, true},     // the vertical axis alone
  };
  for (const Case& c : cases) EXPECT_EQ(box_distrusted(box, c.extent), c.distrusted) << c.extent.x;
}

}  // namespace
}  // namespace tunsel::pdf::impose
