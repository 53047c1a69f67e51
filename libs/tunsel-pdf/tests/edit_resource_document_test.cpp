// Content objects and document objects converted both ways, and resource editing written into
// an editable document through the adapter.
#include "tunsel-pdf/content/edit_resource_document.h"

#include <string>

#include <gtest/gtest.h>

#include "support/edit_fixtures.h"
#include "tunsel-pdf/content/content_encoder.h"
#include "tunsel-pdf/content/content_tokenizer.h"

namespace tunsel::pdf {
namespace {

using platform::pdf::EditDocument;
using testing::open_edit;
using testing::PdfBuilder;

// Serialises an object so tests can compare whole structures, including entry order, as one
// string. A failed write is reported but does not stop the test.
std::string text_of(const ContentObject& object) {
  std::string out;
  EXPECT_TRUE(append_content_object(out, object));
  return out;
}

// Object 10 holds the resources. Object 14 is listed under two names so that one of them can go
// unused, and Misc gathers scalar types, an escaped parenthesis, a hex string and a name
// containing a space.
EditDocument sample() {
  PdfBuilder b = PdfBuilder::with_pages({"/Resources 10 0 R"});
  b.object(
      10,
      "<< /ExtGState << /G0 11 0 R /G1 12 0 R >> /Font << /F0 13 0 R >> "
      "/XObject << /Im0 14 0 R /Unused 14 0 R >> /Misc [true null 1.5 -2 (a\\)b) <41> /A#20B] >>");
  b.object(11, "<< /Type /ExtGState /Font [13 0 R 12] /LW 2 >>");
  b.object(12, "<< /Type /ExtGState /CA 0.5 >>");
  b.object(13, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  b.stream(14, "/Type /XObject /Subtype /Image /Width 1 /Height 1", "x");
  return open_edit(b);
}

TEST(EditResourceDocument, ConvertsBothWaysKeepingReferencesAndOrder) {
  EditDocument doc = sample();
  auto resources = content_object_from(doc.reference({10, 0}).resolve());
  ASSERT_TRUE(resources);
  // Strings come back literal (the document keeps no form); names hold their decoded bytes.
  const std::string text =
      "<</ExtGState <</G0 11 0 R/G1 12 0 R>>/Font <</F0 13 0 R>>/XObject <</Im0 14 0 R/Unused 14 "
      "0 R>>/Misc [true null 1.5 -2 (a\\)b) (A) /A#20B]>>";
  EXPECT_EQ(text_of(*resources), text);
  // The nested reference must still be a reference, not the image it points to.
  EXPECT_EQ(*find_entry(*find_entry(*resources->dict(), "XObject")->dict(), "Im0"),
            (ContentObject{ContentReference{14, 0}}));

  // The text above leaves out anything the encoder drops, so the round trip also compares the
  // objects themselves.
  auto back = edit_object_from(doc, *resources);
  ASSERT_TRUE(back);
  auto again = content_object_from(*back);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *resources);

  // Containers nested past the copy's depth are refused, not recursed into.
  ContentObject deep{ContentArray{}};
  // Each pass wraps the previous array in a new one, giving 301 levels.
  for (int i = 0; i < 300; ++i) deep = ContentObject{ContentArray{std::move(deep)}};
  auto refused = edit_object_from(doc, deep);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "invalid-pdf");
}

TEST(EditResourceDocument, ResourceEditsLandInTheDocument) {
  EditDocument doc = sample();
  EditResourceDocument output(doc);
  auto converted = content_object_from(doc.reference({10, 0}).resolve());
  ASSERT_TRUE(converted);
  // The rewrite works on this copy, so its effect is read from here and not from object 10.
  ContentDict resources = *converted->dict();
  // Taken before the rewrite, because the first object added afterwards gets this number.
  const std::uint32_t first_new = doc.next_object_number();

  // The operations use G0, G1 and Im0 but no font and not the name Unused, and that decides what
  // survives below.
  auto operations = parse_page_content("/G0 gs /G1 gs 100 0 0 100 0 0 cm /Im0 Do");
  ASSERT_TRUE(operations);
  ASSERT_TRUE(rewrite_text_resources(output, resources, *operations));
  ASSERT_TRUE(output.status());
  // G0 sets a Font: it is replaced by a new object of the document without it.
  const ContentObject* g0 = find_entry(*find_entry(resources, "ExtGState")->dict(), "G0");
  ASSERT_NE(g0, nullptr);
  EXPECT_EQ(*g0, (ContentObject{ContentReference{first_new, 0}}));
  auto stored = output.dictionary(*g0);
  ASSERT_TRUE(stored);
  EXPECT_EQ(text_of(ContentObject{*stored}), "<</Type /ExtGState/LW 2>>");
  // The Font category and the Unused entry are gone. G1 sets no font and keeps its object 12, and
  // the unknown Misc category passes through unchanged.
  EXPECT_EQ(text_of(ContentObject{resources}),
            "<</ExtGState <</G0 " + std::to_string(first_new) +
                " 0 R/G1 12 0 R>>/XObject <</Im0 14 0 R>>/Misc [true null 1.5 -2 (a\\)b) (A) "
                "/A#20B]>>");

  // The name is built from the object number and generation, even though Im0 already points to the
  // same object.
  auto name = add_resource_reference(resources, "XObject", output, ContentReference{14, 0});
  EXPECT_EQ(name, "Tunsel14_0");

  // A stream becomes a new stream object with its stored bytes.
  const ContentReference added = output.add_object(ContentObject{ContentStream{
      ContentDict{{"Filter", content_name("ASCIIHexDecode")}}, std::string("414243>")}});
  ASSERT_TRUE(output.status());
  // Decoding 41 42 43 to ABC works only if both the data and its Filter entry reached the
  // document.
  auto data = doc.reference({added.number, added.generation}).decode_stream();
  ASSERT_TRUE(data);
  EXPECT_EQ(std::string(data->begin(), data->end()), "ABC");

  // Errors of the lookups are the document's own.
  EXPECT_EQ(output.dictionary(ContentObject{ContentReference{99, 0}}), ContentDict{});
  EXPECT_EQ(output.dictionary(ContentObject{ContentReference{14, 0}}).error().message,
            "object has wrong type; expected type Dictionary but found type Stream");
  EXPECT_EQ(output.dictionary(content_int(3)).error().message,
            "object has wrong type; expected type Dictionary but found type Integer");
}

// add_object reports failure through status() and returns a default reference, so callers can add
// several objects and check once at the end.
TEST(EditResourceDocument, KeepsTheFirstFailedAdd) {
  EditDocument doc = sample();
  EditResourceDocument output(doc);
  ContentObject deep{ContentArray{}};
  for (int i = 0; i < 300; ++i) deep = ContentObject{ContentArray{std::move(deep)}};
  EXPECT_EQ(output.add_object(deep), ContentReference{});
  // The integer comes after the failure, so it also gets the default reference, and the first
  // error stays in place.
  EXPECT_EQ(output.add_object(content_int(1)), ContentReference{});
  ASSERT_FALSE(output.status());
  EXPECT_EQ(output.status().error().code, "invalid-pdf");
}

}  // namespace
}  // namespace tunsel::pdf
