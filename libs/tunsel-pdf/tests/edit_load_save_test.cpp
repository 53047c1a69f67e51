#include <gtest/gtest.h>

#include "platform/pdf/edit_object.h"
#include "support/edit_fixtures.h"
#include "tunsel-pdf/edit/decoded_stream.h"
#include "tunsel-pdf/edit/load_save.h"
#include "tunsel-pdf/edit/object_lookup.h"

namespace tunsel::pdf {
namespace {

using platform::pdf::ObjectId;
using testing::file_bytes;
using testing::open_edit;
using testing::PdfBuilder;

TEST(LoadPdfForEdit, RefusesWhatCannotBeEdited) {
  PdfBuilder no_leaves;
  no_leaves.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  no_leaves.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  // An encryption dictionary makes the file encrypted before its pages count.
  PdfBuilder encrypted = no_leaves;
  encrypted.object(3, "<< /Filter /Standard /V 1 /R 2 /O (x) /U (y) /P -4 >>");
  std::string encrypted_text = encrypted.build(1, "/Encrypt 3 0 R /ID [<00> <00>]");
  struct Case {
    std::string name;
    std::vector<std::uint8_t> bytes;
    std::string code;
  };
  const Case cases[] = {
      {"not a pdf", {'h', 'i'}, "invalid-pdf"},
      {"no pages", file_bytes(no_leaves), "no-pages"},
      {"encrypted", {encrypted_text.begin(), encrypted_text.end()}, "encrypted"},
  };
  for (const Case& c : cases) {
    auto doc = load_pdf_for_edit(c.bytes);
    ASSERT_FALSE(doc) << c.name;
    EXPECT_EQ(doc.error().code, c.code) << c.name << ": " << doc.error().message;
    if (c.code == "encrypted") {
      EXPECT_EQ(doc.error().message, "Remove PDF password protection before editing.");
    }
    if (c.code == "no-pages") {
      EXPECT_EQ(doc.error().message, "The PDF has no pages.");
    }
  }
}

TEST(SavePdfForEdit, PrunesCompressesAndParsesAgain) {
  PdfBuilder b = PdfBuilder::with_pages({"/Contents 5 0 R"});
  b.stream(5, "", std::string(200, 'x'));
  b.object(6, "<< /Orphan true >>");
  auto doc = load_pdf_for_edit(file_bytes(b));
  ASSERT_TRUE(doc);
  auto saved = save_pdf_for_edit(*doc);
  ASSERT_TRUE(saved) << saved.error().message;
  auto again = load_pdf_for_edit(*saved);
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->has_object(6));
  EXPECT_TRUE(again->reference({5, 0}).get("Filter").is_name("FlateDecode"));
}

TEST(SelectPages, SortsDeduplicatesAndRefusesNumbersOutside) {
  using Pages = std::vector<std::size_t>;
  struct Case {
    Pages requested;
    Pages expected;  // empty with an error
  };
  const Case cases[] = {
      {{3, 1, 3}, {1, 3}}, {{}, {1, 2, 3, 4, 5}}, {{0}, {}}, {{6}, {}}, {{2, 7, 0}, {}}};
  for (const Case& c : cases) {
    auto pages = select_pages(c.requested, 5);
    if (c.expected.empty()) {
      ASSERT_FALSE(pages);
      EXPECT_EQ(pages.error(),
                (PdfEditError{"page-range", "Page numbers must be from 1 through 5."}));
    } else {
      ASSERT_TRUE(pages);
      EXPECT_EQ(*pages, c.expected);
    }
  }
  auto none = select_pages({}, 0);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST(ObjectLookup, FollowsReferencesAndNamesWrongTypes) {
  PdfBuilder b = PdfBuilder::with_pages({"/Contents 5 0 R /Rotate 8 0 R"});
  b.stream(5, "", "q Q");
  b.object(6, "7 0 R");
  b.object(7, "<< /Deep true >>");
  b.object(8, "90");
  b.object(9, "9 0 R");
  auto doc = open_edit(b);

  auto deep = get_dictionary(doc, doc.reference({6, 0}));
  ASSERT_TRUE(deep) << deep.error().message;
  EXPECT_EQ(deep->get("Deep").as_bool(), true);
  ASSERT_TRUE(platform::pdf::set_entry(*deep, "Deep", platform::pdf::bool_object(false)));
  EXPECT_EQ(doc.reference({7, 0}).get("Deep").as_bool(), true);  // a copy

  struct Case {
    ObjectId id;
    std::string message;
  };
  const Case failures[] = {
      {{5, 0}, "object has wrong type; expected type Dictionary but found type Stream"},
      {{8, 0}, "object has wrong type; expected type Dictionary but found type Integer"},
      {{40, 0}, "object has wrong type; expected type Dictionary but found type Null"},
      {{9, 0}, "dereferencing object reached limit, may indicate a reference cycle"},
  };
  for (const Case& c : failures) {
    auto result = get_dictionary(doc, doc.reference(c.id));
    ASSERT_FALSE(result) << c.id.number;
    EXPECT_EQ(result.error(), (PdfEditError{"invalid-pdf", c.message}));
  }

  EXPECT_EQ(pdf_number(platform::pdf::int_object(3)), 3.0);
  EXPECT_EQ(pdf_number(platform::pdf::int_object(16777217)), 16777216.0);
  EXPECT_EQ(pdf_number(platform::pdf::real_object(0.5f)), 0.5);
  auto reference = pdf_number(doc.reference({8, 0}));
  ASSERT_FALSE(reference);
  EXPECT_EQ(reference.error().message,
            "object has wrong type; expected type Integer or Real but found type Reference");
}

TEST(LookupInheritedEntry, WalksParentsAndStopsAtCycles) {
  PdfBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /Rotate 90 >>");
  b.object(3, "<< /Type /Page /Parent 2 0 R >>");
  b.object(4, "<< /Type /Page /Parent 6 0 R >>");
  b.object(6, "<< /Type /Pages /Parent 4 0 R >>");
  b.object(5, "<< /Type /Page /Parent << /Rotate 180 >> >>");
  auto doc = open_edit(b);
  auto rotate = lookup_inherited_entry(doc, {3, 0}, "Rotate");
  ASSERT_TRUE(rotate && *rotate);
  EXPECT_EQ((*rotate)->as_int(), 90);
  auto cycle = lookup_inherited_entry(doc, {4, 0}, "Rotate");
  ASSERT_FALSE(cycle);
  EXPECT_EQ(cycle.error(), (PdfEditError{"invalid-pdf", "The page tree contains a cycle."}));
  auto direct_parent = lookup_inherited_entry(doc, {5, 0}, "Rotate");
  ASSERT_TRUE(direct_parent);
  EXPECT_FALSE(*direct_parent);
}

TEST(DecodedStreamContent, DecodesFiltersAndCapsTheBytes) {
  PdfBuilder b = PdfBuilder::with_pages({""});
  b.stream(5, "/Filter /ASCIIHexDecode", "414243>");
  b.stream(6, "/DecodeParms << /Predictor 12 >>", "414243>");
  auto doc = open_edit(b);
  auto hex = decoded_stream_content(doc.reference({5, 0}));
  ASSERT_TRUE(hex);
  EXPECT_EQ(std::string(hex->begin(), hex->end()), "ABC");
  auto plain = decoded_stream_content(doc.reference({6, 0}));
  ASSERT_TRUE(plain);
  EXPECT_EQ(std::string(plain->begin(), plain->end()), "414243>");

  // Two streams of three bytes each pass a budget of five only once.
  DecodeBudget budget{5};
  EXPECT_TRUE(decoded_stream_content(doc.reference({5, 0}), budget));
  auto over = decoded_stream_content(doc.reference({5, 0}), budget);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().code, "unsupported-content");
  EXPECT_EQ(over.error().message.rfind("Cannot decode PDF content: ", 0), 0u);
}

}  // namespace
}  // namespace tunsel::pdf
