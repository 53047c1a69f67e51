/*
 * Checks how object handles read PDF values: lookups through references, key order, bulk array
 * reads, stream decoding and lifetime. The tests build a small file in memory with PdfBuilder,
 * open it and start from the dictionary of page 0. That page is object 3, and the objects a test
 * adds itself start at 10, so the two do not collide. Lookups that find nothing are expected to
 * give null, while failed stream reads return an error with a kind.
 */
#include "platform/pdf/object.h"

#include <gtest/gtest.h>

#include "platform/pdf/document.h"
#include "support/pdf_builder.h"

namespace tunsel::platform::pdf {
namespace {

using testing::PdfBuilder;

Document open(const PdfBuilder& b) {
  auto doc = Document::open_bytes(b.bytes());
  EXPECT_TRUE(doc) << (doc ? "" : doc.error().message);
  return *doc;
}

TEST(ObjectAccess, ResolvesReferencesAndKeepsKeyOrder) {
  PdfBuilder b = PdfBuilder::with_pages({"/MediaBox [0 0 10 10] /Extra 10 0 R"});
  b.object(10, "<< /Zeta 1 /Alpha 2.5 /Mid /Name /S (a\\)b) /Arr [1 11 0 R] /T true >>");
  b.object(11, "42");
  Document doc = open(b);
  Object extra = doc.page(0)->dict.get("Extra");
  // One handle answers for both sides: is_reference and id describe 10 0 R, while is_dict, size
  // and get act on the dictionary it points to.
  EXPECT_TRUE(extra.is_reference());
  EXPECT_EQ(extra.id()->number, 10u);
  ASSERT_TRUE(extra.is_dict());
  ASSERT_EQ(extra.size(), 6u);
  const char* keys[] = {"Zeta", "Alpha", "Mid", "S", "Arr", "T"};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(extra.key_at(i), keys[i]);
  EXPECT_EQ(extra.get("Zeta").as_int(), 1);
  // 2.5 is not whole, so as_int gives no value instead of cutting it to 2.
  EXPECT_FALSE(extra.get("Alpha").as_int());
  EXPECT_DOUBLE_EQ(*extra.get("Alpha").as_number(), 2.5);
  EXPECT_TRUE(extra.get("Mid").is_name("Name"));
  // The file holds (a\)b), where the backslash keeps the parenthesis from ending the string and is
  // not part of the value.
  EXPECT_EQ(*extra.get("S").as_string(), "a)b");
  EXPECT_EQ(extra.get("Arr").at(1).as_int(), 42);
  EXPECT_TRUE(extra.get("Arr").at(9).is_null());
  EXPECT_EQ(extra.get("T").as_bool(), true);
  EXPECT_TRUE(extra.get("Missing").is_null());
  EXPECT_EQ(extra.get("Zeta").size(), 0u);
  EXPECT_TRUE(extra.get("Zeta").get("x").is_null());
}

TEST(ObjectAccess, ArrayItemsReadAsTheirHandlesWould) {
  PdfBuilder b = PdfBuilder::with_pages(
      {"/Arr [(ab) -120 2.5 /N 11 0 R 99 0 R [1] (c)] /Fonts << /F1 12 0 R >> /Extra 10 0 R"});
  b.object(10, "<< /Zeta 1 >>");
  b.object(11, "(via ref)");
  b.object(12, "<< /Type /Font >>");
  Document doc = open(b);
  const Object page = doc.page(0)->dict;
  const Object arr = page.get("Arr");
  using Kind = Object::Item::Kind;
  // Read in runs of three from each start: every element reads as its own handle does.
  for (std::size_t first = 0; first <= arr.size() + 1; ++first) {
    SCOPED_TRACE(first);
    Object::Item items[3];
    const std::size_t read = arr.read_items(first, items);
    // The array has eight elements, so first = 7 leaves one to read and 8 or 9 leave none. The
    // inner min stops the unsigned subtraction from wrapping at 9.
    ASSERT_EQ(read, std::min<std::size_t>(3, arr.size() - std::min(first, arr.size())));
    for (std::size_t i = 0; i < read; ++i) {
      const Object element = arr.at(first + i);
      if (const auto text = element.as_string()) {
        ASSERT_EQ(items[i].kind, Kind::String);
        EXPECT_EQ(items[i].bytes, *text);
      } else if (const auto number = element.as_number()) {
        ASSERT_EQ(items[i].kind, Kind::Number);
        EXPECT_EQ(items[i].number, *number);
      } else {
        // The name, the nested array and the missing object 99 end up here; 11 0 R does not, as it
        // reads as the string it points to.
        EXPECT_EQ(items[i].kind, Kind::Other);
      }
    }
  }
  Object::Item one[1];
  EXPECT_EQ(page.get("Extra").read_items(0, one), 0u);  // not an array
  EXPECT_EQ(Object().read_items(0, one), 0u);

  // The identity is that of object 12 itself, not of the reference to it, hence the resolve() on
  // the handle.
  EXPECT_EQ(page.identity_at("Fonts", "F1"), page.get("Fonts").get("F1").resolve().identity());
  EXPECT_NE(page.identity_at("Fonts", "F1"), nullptr);
  EXPECT_EQ(page.identity_at("Fonts", "F2"), nullptr);
  EXPECT_EQ(page.identity_at("Extra", "Zeta"), page.get("Extra").get("Zeta").identity());
  EXPECT_EQ(page.identity_at("Missing", "F1"), nullptr);
}

TEST(ObjectAccess, BrokenReferenceReadsAsNull) {
  PdfBuilder b = PdfBuilder::with_pages({"/Extra 99 0 R"});
  Document doc = open(b);
  EXPECT_TRUE(doc.page(0)->dict.get("Extra").is_null());
}

TEST(ObjectAccess, StreamsDecodeWithinTheirCap) {
  PdfBuilder b = PdfBuilder::with_pages({"/Contents 10 0 R"});
  b.stream(10, "/Filter /ASCIIHexDecode", "48656C6C6F>");
  Document doc = open(b);
  Object contents = doc.page(0)->dict.get("Contents");
  ASSERT_TRUE(contents.is_stream());
  auto data = contents.decode_stream();
  ASSERT_TRUE(data);
  EXPECT_EQ(std::string(data->begin(), data->end()), "Hello");
  auto raw = contents.raw_stream();
  ASSERT_TRUE(raw);
  EXPECT_EQ(std::string(raw->begin(), raw->end()), "48656C6C6F>");
  // The cap counts decoded bytes and is inclusive: Hello has 5, so 4 fails and 5 passes, although
  // the raw data is 11 bytes long.
  auto capped = contents.decode_stream(4);
  ASSERT_FALSE(capped);
  EXPECT_EQ(capped.error().kind, PdfErrorKind::Limit);
  EXPECT_TRUE(contents.decode_stream(5));
  auto not_stream = doc.page(0)->dict.decode_stream();
  ASSERT_FALSE(not_stream);
  EXPECT_EQ(not_stream.error().kind, PdfErrorKind::Failed);
}

TEST(ObjectAccess, HandlesOutliveTheDocumentHandle) {
  Object page;
  {
    Document doc = open(PdfBuilder::with_pages({"/MediaBox [0 0 7 8]"}));
    page = doc.page(0)->dict;
  }
  // The document handle is gone by now, so the page handle must itself keep the parsed data alive.
  EXPECT_EQ(page.get("MediaBox").at(3).as_number(), 8.0);
}

}  // namespace
}  // namespace tunsel::platform::pdf
