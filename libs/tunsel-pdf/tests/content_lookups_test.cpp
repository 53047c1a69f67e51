// The content editors' lookups: form matrices, named resources (decoded names looked up as
// they are), dictionaries taken over, arrays, and soft masks with their group forms.
#include "tunsel-pdf/content/content_lookups.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "platform/pdf/edit_object.h"
#include "support/edit_fixtures.h"
#include "tunsel-pdf/content/edit_resource_document.h"
#include "tunsel-pdf/edit/object_lookup.h"

namespace tunsel::pdf {
namespace {

using platform::pdf::EditDocument;
using platform::pdf::Object;
using testing::open_edit;
using testing::PdfBuilder;

// Page 3 with `entries`; object 10 a form stream, 11 a dictionary, 12 an array.
EditDocument document_with(const std::string& entries) {
  PdfBuilder b = PdfBuilder::with_pages({entries});
  b.stream(10, "/Subtype /Form /BBox [0 0 1 1]", "");
  b.object(11, "<< /S /Luminosity /G 10 0 R >>");
  b.object(12, "[1 0 0 1 5 6]");
  return open_edit(b);
}

Object page_of(const EditDocument& doc) { return doc.reference({3, 0}); }

TEST(ReadPdfMatrix, SixNumbersOrTheIdentity) {
  struct Case {
    std::string entries;
    EditResult<Affine> expected;
  };
  const auto mismatch = [](const char* expected, const char* found) {
    return std::unexpected(type_mismatch_error(expected, found));
  };
  const Case cases[] = {
      {"", Affine{1, 0, 0, 1, 0, 0}},
      {"/Matrix [2 0 0 2.5 -10 20]", Affine{2, 0, 0, 2.5, -10, 20}},
      {"/Matrix [1 0 0 1 10]", edit_failure("invalid-pdf", "A matrix must contain six numbers.")},
      {"/Matrix [1 0 0 1 10 /N]", mismatch("Integer or Real", "Name")},
      // The sixth element is a reference: elements are not followed either.
      {"/Matrix [1 0 0 1 10 12 0 R]", mismatch("Integer or Real", "Reference")},
      {"/Matrix 12 0 R", mismatch("Array", "Reference")},
      {"/Matrix /Identity", mismatch("Array", "Name")},
  };
  for (const Case& c : cases) {
    const EditDocument doc = document_with(c.entries);
    EXPECT_EQ(read_pdf_matrix(page_of(doc)), c.expected) << c.entries;
  }

  const EditDocument doc = document_with("");
  Object dict = doc.new_dict();
  Object array = doc.new_array();
  for (float v : {1.0f, 0.0f, 0.0f, 1.0f, INFINITY, 0.0f}) {
    ASSERT_TRUE(platform::pdf::push_item(array, platform::pdf::real_object(v)));
  }
  ASSERT_TRUE(platform::pdf::set_entry(dict, "Matrix", array));
  EXPECT_EQ(read_pdf_matrix(dict), edit_failure("invalid-pdf", "Nonfinite PDF matrix."));
}

TEST(NamedResource, StoredValueOrNothing) {
  EditDocument doc = document_with(
      "/Resources << /XObject << /Fm0 10 0 R /A#23B 11 0 R /Inline << /A 1 >> >> "
      "/ExtGState 12 0 R /Pattern 30 0 R >>");
  EditResourceDocument resources_doc(doc);
  auto converted = content_object_from(page_of(doc).get("Resources").resolve());
  ASSERT_TRUE(converted);
  const ContentDict& resources = *converted->dict();

  struct Case {
    std::string category;
    std::string name;
    EditResult<std::optional<ContentObject>> expected;
  };
  const ContentObject ref10{ContentReference{10, 0}};
  const ContentObject ref11{ContentReference{11, 0}};
  const Case cases[] = {
      {"XObject", "Fm0", std::optional(ref10)},
      // "/A#23B" names the bytes A#B; they are looked up as they are, never decoded again.
      {"XObject", "A#B", std::optional(ref11)},
      {"XObject", "A#23B", std::optional<ContentObject>()},
      {"XObject", "Inline", std::optional(ContentObject{ContentDict{{"A", content_int(1)}}})},
      {"XObject", "Missing", std::optional<ContentObject>()},
      {"Shading", "Sh0", std::optional<ContentObject>()},
      {"ExtGState", "G0", std::unexpected(type_mismatch_error("Dictionary", "Array"))},
      {"Pattern", "P0", std::optional<ContentObject>()},  // a category of no object is empty
  };
  for (const Case& c : cases) {
    EXPECT_EQ(named_resource(resources_doc, resources, c.category, c.name), c.expected)
        << c.category << " " << c.name;
  }
}

TEST(ContentLookups, DictionariesArraysAndSoftMasks) {
  const EditDocument doc = document_with(
      "/G1 << /SMask 11 0 R >> /G2 << /SMask /None >> /G3 << /SMask << /S /Alpha /G 11 0 R >> >> "
      "/Items 12 0 R /Name /N");
  const Object page = page_of(doc);

  auto taken = take_dictionary(doc, doc.reference({11, 0}));
  ASSERT_TRUE(taken);
  EXPECT_TRUE(taken->get("S").is_name("Luminosity"));
  EXPECT_EQ(take_dictionary(doc, doc.reference({10, 0})).error(),
            type_mismatch_error("Dictionary", "Stream"));

  auto items = object_as_array(page.get("Items"));
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 6u);
  EXPECT_EQ((*items)[5].as_int(), 6);
  EXPECT_FALSE(object_as_array(page.get("Name")));
  EXPECT_FALSE(object_as_array(page.get("G1")));

  auto mask = soft_mask_entry(page.get("G1"));
  ASSERT_TRUE(mask);
  auto group = soft_mask_group(*mask);
  ASSERT_TRUE(group);
  EXPECT_EQ(group->id()->number, 10u);
  EXPECT_FALSE(soft_mask_entry(page.get("G2")));
  EXPECT_FALSE(soft_mask_entry(page.get("Name")));
  // A group that is a dictionary, not a stream, is no group form.
  auto direct = soft_mask_entry(page.get("G3"));
  ASSERT_TRUE(direct);
  EXPECT_FALSE(soft_mask_group(*direct));
}

}  // namespace
}  // namespace tunsel::pdf
