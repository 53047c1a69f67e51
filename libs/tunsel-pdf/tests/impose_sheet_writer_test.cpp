/*
 * Builds small imposition jobs, writes one sheet side with them and checks the text and resources
 * of the resulting page. The tests describe a job with one_item_job, add stand-alone forms to the
 * document with forms, and pass both to write, which derives the slots and placement from the job,
 * calls write_imposed_sheet and hands back the decoded content stream with the page dictionary.
 * The document has to outlive the returned Sheet's use, since the page object is looked up through
 * it. Expected strings are literal PDF operators, so a change in number formatting or line breaks
 * shows up here too.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/pdf/edit_document.h"
#include "tunsel-pdf/impose/sheet_writer.h"

namespace tunsel::pdf::impose {
namespace {

using platform::pdf::EditDocument;
using platform::pdf::Object;

// A 1 × 1 grid of a 100 × 50 pt item on a 300 × 200 pt sheet.
ImpositionJob one_item_job() {
  ImpositionJob job;
  job.sheet_width_pt = 300;
  job.sheet_height_pt = 200;
  job.item_width_pt = 100;
  job.item_height_pt = 50;
  job.columns = 1;
  job.rows = 1;
  job.bleed_type = BleedType::NoBleed;
  return job;
}

struct Sheet {
  std::string content;
  Object page;
};

Sheet write(EditDocument& doc, const ImpositionJob& job, const SheetSide& side,
            const std::vector<PlacedForm>& forms, bool back, bool registration) {
  const std::vector<SlotPosition> slots = grid_slots(job);
  SheetSideInput input{2, &job, slots, &side, forms, grid_placement(job), back, {registration}};
  auto page = write_imposed_sheet(doc, input);
  EXPECT_TRUE(page) << page.error();
  const Object dict = doc.reference(*page);
  auto bytes = dict.get("Contents").decode_stream();
  EXPECT_TRUE(bytes);
  return {std::string(bytes->begin(), bytes->end()), dict};
}

std::size_t count(const std::string& text, const std::string& needle) {
  std::size_t n = 0;
  // The search resumes one character on, not behind the match, because neighbouring matches can
  // share a newline: "\nS\nS\n" holds two strokes.
  for (std::size_t at = text.find(needle); at != std::string::npos;
       at = text.find(needle, at + 1)) {
    ++n;
  }
  return n;
}

// The forms are empty dictionaries with the item's size of 100 × 50 pt. That is enough here, as
// the sheet refers to a form by name and does not need its drawing.
std::vector<PlacedForm> forms(EditDocument& doc, std::size_t n) {
  std::vector<PlacedForm> out;
  for (std::size_t i = 0; i < n; ++i)
    out.push_back({std::nullopt, *doc.add_object(doc.new_dict()), 100, 50});
  return out;
}

TEST(SheetWriter, DrawsEveryCropMarkOfALoneItemInBothPasses) {
  auto doc = *EditDocument::create();
  ImpositionJob job = one_item_job();
  job.crop_marks = true;
  const Sheet sheet = write(doc, job, {0}, forms(doc, 1), false, true);
  // Eight lines, the four vertical ones twice: twelve strokes a pass, two passes.
  EXPECT_EQ(count(sheet.content, "\nS\n"), 24u);
  EXPECT_NE(sheet.content.find("/Registration CS\n1 SCN"), std::string::npos);
  const Object spaces = sheet.page.get("Resources").get("ColorSpace");
  // In a Separation array, element 1 is the colorant name, and All stands for every colorant of
  // the output device.
  EXPECT_TRUE(spaces.get("Registration").at(1).is_name("All"));
  // Without registration marks: white under black RGB lines and no colour space.
  const Sheet rgb = write(doc, job, {0}, forms(doc, 1), false, false);
  EXPECT_NE(rgb.content.find("1 1 1 RG"), std::string::npos);
  EXPECT_TRUE(rgb.page.get("Resources").get("ColorSpace").is_null());
}

TEST(SheetWriter, ListsFormsInByteOrderOfTheirNames) {
  auto doc = *EditDocument::create();
  ImpositionJob job = one_item_job();
  job.columns = 2;
  job.sheet_width_pt = 400;
  // Eleven forms are needed so that page index 10 exists. The names carry the index, and "Fm10"
  // sorts before "Fm2" because bytes are compared, not numbers.
  const Sheet sheet = write(doc, job, {2, 10}, forms(doc, 11), false, false);
  const Object xobjects = sheet.page.get("Resources").get("XObject");
  ASSERT_EQ(xobjects.size(), 2u);
  EXPECT_EQ(xobjects.key_at(0), "Fm10");
  EXPECT_EQ(xobjects.key_at(1), "Fm2");
  EXPECT_TRUE(sheet.page.get("Resources").get("Font").is_null());
}

TEST(SheetWriter, TurnsBackSidesAsTheRequestAsks) {
  auto doc = *EditDocument::create();
  ImpositionJob job = one_item_job();
  job.duplex_mode = "DUPLEX_LONG_EDGE";
  job.back_page_rotation = "ROTATION_180";
  job.mirror_back = true;
  // Turned 180° and flipped left to right: a vertical flip about the item's centre (150, 100).
  const Sheet back = write(doc, job, {0}, forms(doc, 1), true, false);
  EXPECT_NE(back.content.find("1 0 0 -1 100 125 cm"), std::string::npos) << back.content;
  // The same job leaves the front unturned: the item's lower left corner is at ((300 - 100) / 2,
  // (200 - 50) / 2) = (100, 75). On the back, y runs down from 125, so the form covers the same
  // rectangle.
  const Sheet front = write(doc, job, {0}, forms(doc, 1), false, false);
  EXPECT_NE(front.content.find("1 0 0 1 100 75 cm"), std::string::npos) << front.content;
}

}  // namespace
}  // namespace tunsel::pdf::impose
