/*
 * Changes new and parsed documents through EditDocument and the free functions on Object, then
 * checks them in place or after a save and a second parse. The open and reopen helpers carry a
 * document from builder to bytes and back, so a test can compare what was set with what a reader
 * finds. The copy tests work with two documents and check which of them a copied reference belongs
 * to. An ImportMap passed to several imports carries the numbers already given out from one call
 * to the next.
 */
#include "platform/pdf/edit_document.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/pdf/edit_object.h"
#include "support/pdf_builder.h"

namespace tunsel::platform::pdf {
namespace {

using testing::PdfBuilder;

// Wraps the bytes in the shared constant buffer that open_bytes takes.
std::shared_ptr<const std::vector<std::uint8_t>> shared(std::vector<std::uint8_t> bytes) {
  return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

EditDocument open(const PdfBuilder& builder) {
  auto doc = EditDocument::open_bytes(builder.bytes());
  // The ASSERT macros need a function that returns void, so the helpers that return a value use
  // EXPECT.
  EXPECT_TRUE(doc) << doc.error().message;
  return std::move(*doc);
}

// Saves whole and parses the result again.
EditDocument reopen(EditDocument& doc) {
  auto bytes = doc.write_whole();
  EXPECT_TRUE(bytes) << bytes.error().message;
  auto again = EditDocument::open_bytes(shared(*bytes));
  EXPECT_TRUE(again) << again.error().message;
  return std::move(*again);
}

// Gives the keys in the order the dictionary stores them, which is what the entry order test
// compares.
std::vector<std::string> keys_of(const Object& dict) {
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < dict.size(); ++i) keys.push_back(dict.key_at(i));
  return keys;
}

// A failed result becomes a visible marker instead of being dereferenced.
std::string text_of(const PdfResult<std::vector<std::uint8_t>>& bytes) {
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<error>");
}

TEST(EditDocument, NewDocumentTakesObjectsAndKeepsEntryOrder) {
  auto doc = EditDocument::create();
  ASSERT_TRUE(doc);
  EXPECT_TRUE(doc->page_ids().empty());
  // Read before anything is added, so the number that add_object gives can be foretold. The
  // dictionary and the array made below take no number of their own: only add_object moves the
  // counter, by one.
  const std::uint32_t first = doc->next_object_number();

  Object dict = doc->new_dict();
  ASSERT_TRUE(set_entry(dict, "B", int_object(1)));
  ASSERT_TRUE(set_entry(dict, "A", name_object("X Y")));
  ASSERT_TRUE(set_entry(dict, "B", real_object(2.5f)));  // keeps its place
  // The explicit length of 3 keeps the zero byte; from the bare literal the string would end after
  // "a".
  ASSERT_TRUE(set_entry(dict, "C", string_object(std::string("a\0b", 3))));
  ASSERT_TRUE(remove_entry(dict, "A"));
  ASSERT_TRUE(set_entry(dict, "A", bool_object(true)));  // a new key comes last
  Object array = doc->new_array();
  ASSERT_TRUE(push_item(array, int_object(7)));
  ASSERT_TRUE(set_entry(dict, "D", array));
  auto id = doc->add_object(dict);
  ASSERT_TRUE(id);
  EXPECT_EQ(id->number, first);
  EXPECT_EQ(doc->next_object_number(), first + 1);
  // A whole save drops what cannot be reached, so the new object has to hang on the catalog to be
  // found again.
  ASSERT_TRUE(set_entry(doc->catalog(), "Extra", doc->reference(*id)));

  EditDocument again = reopen(*doc);
  Object read = again.catalog().get("Extra");
  // B and A go in, B is overwritten in place, C follows, A is removed and added again at the end,
  // then D: B, C, A, D.
  EXPECT_EQ(keys_of(read), (std::vector<std::string>{"B", "C", "A", "D"}));
  EXPECT_EQ(read.get("B").as_number(), 2.5);
  EXPECT_EQ(read.get("C").as_string(), std::string("a\0b", 3));
  EXPECT_EQ(read.get("D").at(0).as_int(), 7);
  EXPECT_EQ(read.get("A").as_bool(), true);
}

TEST(EditDocument, RefusesAContainerOfAnotherDocument) {
  auto a = EditDocument::create();
  auto b = EditDocument::create();
  ASSERT_TRUE(a && b);
  Object foreign = b->new_dict();
  EXPECT_FALSE(set_entry(a->catalog(), "X", foreign));
  // A reference belongs to a document just as a container does. One made by b is refused in a's
  // array, whatever object its number would name there.
  EXPECT_FALSE(push_item(a->new_array(), b->reference(ObjectId{1, 0})));
  // A number is no dictionary, so there is nothing to put an entry in.
  EXPECT_FALSE(set_entry(int_object(1), "X", int_object(2)));
}

TEST(EditDocument, ListsObjectsAndPagesOfAParsedFile) {
  PdfBuilder b = PdfBuilder::with_pages({"/MediaBox [0 0 10 10]", ""});
  // Nothing refers to object 7, and the numbers 5 and 6 stay free. The list has to show the first
  // and leave out the others.
  b.object(7, "<< /Unused true >>");
  EditDocument doc = open(b);
  std::vector<std::uint32_t> numbers;
  for (ObjectId id : doc.object_ids()) numbers.push_back(id.number);
  // The builder gives the catalog number 1, the page tree node 2 and the pages 3 and 4.
  EXPECT_EQ(numbers, (std::vector<std::uint32_t>{1, 2, 3, 4, 7}));
  // The next number is one past the highest in use, 7 + 1 = 8; the gap at 5 and 6 is not filled.
  EXPECT_EQ(doc.next_object_number(), 8u);
  EXPECT_TRUE(doc.has_object(7));
  EXPECT_FALSE(doc.has_object(5));
  EXPECT_EQ(doc.page_ids(), (std::vector<ObjectId>{{3, 0}, {4, 0}}));
}

TEST(EditDocument, SetObjectReplacesAndGrowsTheTable) {
  EditDocument doc = open(PdfBuilder::with_pages({""}));
  ASSERT_TRUE(doc.set_object(3, int_object(5)));
  // 12 lies well past the four entries from 0 to 3, so the table has to grow, and the next free
  // number moves to 13.
  ASSERT_TRUE(doc.set_object(12, name_object("Far")));
  EXPECT_EQ(doc.next_object_number(), 13u);
  EXPECT_EQ(doc.reference({3, 0}).as_int(), 5);
  EXPECT_TRUE(doc.reference({12, 0}).is_name("Far"));
  ASSERT_TRUE(doc.delete_object(12));
  EXPECT_FALSE(doc.has_object(12));
}

TEST(EditDocumentSave, WholeSaveDropsUnreachableObjectsAndKeepsNumbers) {
  PdfBuilder b = PdfBuilder::with_pages({""});
  b.object(5, "<< /Kept 1 >>");
  b.object(6, "<< /Orphan 1 >>");
  // This second definition of object 1 stands in for the catalog of with_pages and makes object 5
  // reachable; nothing leads to object 6.
  b.object(1, "<< /Type /Catalog /Pages 2 0 R /Keep 5 0 R >>");
  EditDocument doc = open(b);
  EditDocument again = reopen(doc);
  EXPECT_TRUE(again.has_object(5));
  EXPECT_EQ(again.reference({5, 0}).get("Kept").as_int(), 1);
  EXPECT_FALSE(again.has_object(6));
}

TEST(EditDocumentSave, CompressesOnlyStreamsThatGainMoreThanTheMargin) {
  PdfBuilder b = PdfBuilder::with_pages({"/Contents 5 0 R"});
  // This stream has no filter, so its /DecodeParms has no effect yet. Left in place it would apply
  // a predictor to the new Flate data, so compressing has to remove it.
  b.stream(5, "/DecodeParms << /Predictor 12 >>", std::string(400, 'a'));
  // Three bytes cannot shrink by more than 19, so this stream stays as it is.
  b.stream(6, "", "abc");
  // 400 equal digits would compress well, but a stream that already has a filter is left alone.
  b.stream(7, "/Filter /ASCIIHexDecode", std::string(400, '4') + ">");
  // The array /S keeps streams 6 and 7 reachable, or the save would drop them; stream 5 is held by
  // the page.
  b.object(1, "<< /Type /Catalog /Pages 2 0 R /S [6 0 R 7 0 R] >>");
  EditDocument doc = open(b);
  ASSERT_TRUE(doc.compress_plain_streams(19));
  EditDocument again = reopen(doc);
  Object content = again.reference({5, 0});
  EXPECT_TRUE(content.get("Filter").is_name("FlateDecode"));
  EXPECT_TRUE(content.get("DecodeParms").is_null());
  auto decoded = content.decode_stream();
  ASSERT_TRUE(decoded);
  EXPECT_EQ(std::string(decoded->begin(), decoded->end()), std::string(400, 'a'));
  EXPECT_TRUE(again.reference({6, 0}).get("Filter").is_null());
  EXPECT_TRUE(again.reference({7, 0}).get("Filter").is_name("ASCIIHexDecode"));
}

TEST(EditDocumentSave, StreamsTakeDecodedOrEncodedBytes) {
  auto doc = EditDocument::create();
  ASSERT_TRUE(doc);
  Object dict = doc->new_dict();
  ASSERT_TRUE(set_entry(dict, "Filter", name_object("ASCIIHexDecode")));
  const std::string hex = "414243>";
  // Encoded bytes are stored as given and /Filter describes them: the 7 characters 414243> decode
  // to ABC.
  auto encoded = doc->add_stream(dict, {reinterpret_cast<const std::uint8_t*>(hex.data()), 7},
                                 StreamBytes::Encoded);
  // The same dictionary serves both streams. Decoded bytes do not fit its /Filter, so this stream
  // loses the entry, while the first one keeps its own and still decodes afterwards.
  auto plain = doc->add_stream(dict, {reinterpret_cast<const std::uint8_t*>("xyz"), 3},
                               StreamBytes::Decoded);
  ASSERT_TRUE(encoded && plain);
  auto a = doc->reference(*encoded).decode_stream();
  auto b = doc->reference(*plain).decode_stream();
  ASSERT_TRUE(a) << a.error().message;
  ASSERT_TRUE(b) << b.error().message;
  EXPECT_EQ(std::string(a->begin(), a->end()), "ABC");
  EXPECT_EQ(std::string(b->begin(), b->end()), "xyz");
  EXPECT_TRUE(doc->reference(*plain).get("Filter").is_null());
  // Replacing encoded data with decoded bytes also has to end the old filter's hold: the raw
  // stream is then just "q".
  ASSERT_TRUE(doc->set_stream_bytes(
      encoded->number, {reinterpret_cast<const std::uint8_t*>("q"), 1}, StreamBytes::Decoded));
  auto c = doc->reference(*encoded).raw_stream();
  ASSERT_TRUE(c) << c.error().message;
  EXPECT_EQ(std::string(c->begin(), c->end()), "q");
  EXPECT_FALSE(doc->set_stream_bytes(1, {}, StreamBytes::Decoded));  // the catalog
}

TEST(EditDocumentSave, IncrementalUpdateAppendsToTheOriginalBytes) {
  PdfBuilder b = PdfBuilder::with_pages({"/MediaBox [0 0 10 10]"});
  const std::string original = b.build();
  EditDocument doc = open(b);
  // The entry is set through a reference, which changes object 3 of the document itself and not a
  // copy.
  ASSERT_TRUE(set_entry(doc.reference({3, 0}), "Rotate", int_object(90)));
  auto bytes = doc.write_incremental();
  ASSERT_TRUE(bytes) << bytes.error().message;
  const std::string text = text_of(bytes);
  ASSERT_GT(text.size(), original.size());
  // The update may only append: the old bytes stay the exact beginning of the new file, and /Prev
  // leads from the new cross-reference section back to the old one.
  EXPECT_EQ(text.substr(0, original.size()), original);
  EXPECT_NE(text.find("/Prev"), std::string::npos);
  auto again = EditDocument::open_bytes(shared(*bytes));
  ASSERT_TRUE(again);
  // A wrong offset in the appended section would make the reader repair the file, so this checks
  // the offsets as well.
  EXPECT_FALSE(again->repaired());
  EXPECT_EQ(again->reference({3, 0}).get("Rotate").as_int(), 90);
}

TEST(EditDocumentSave, IncrementalUpdateIsRefusedForRepairedAndNewDocuments) {
  std::string text = PdfBuilder::with_pages({""}).build();
  // "startxref\n" has 10 characters, so this overwrites the first digit of the offset: 300 would
  // become 900.
  text.replace(text.find("startxref\n") + 10, 1, "9");  // a wrong cross-reference offset
  auto doc = EditDocument::open_bytes(shared({text.begin(), text.end()}));
  ASSERT_TRUE(doc);
  ASSERT_TRUE(doc->repaired());
  EXPECT_FALSE(doc->write_incremental());
  auto fresh = EditDocument::create();
  // A new document has no original bytes that an update could be appended to.
  EXPECT_FALSE(fresh->write_incremental());
}

TEST(EditDocumentCopy, KeepingNumbersRebindsReferencesToTheTarget) {
  PdfBuilder b = PdfBuilder::with_pages({"/Resources << /XObject << /Im0 9 0 R >> >>"});
  b.object(9, "<< /Marker 1 >>");
  EditDocument source = open(b);
  // Both documents come from the same builder, so number 9 exists in each and a kept number finds
  // an object on either side.
  EditDocument target = open(b);
  Object resources = source.reference({3, 0}).get("Resources");
  auto copy = target.copy_keeping_numbers(resources);
  ASSERT_TRUE(copy);
  ASSERT_TRUE(set_entry(target.catalog(), "Copied", *copy));  // bound to the target now
  Object im = copy->get("XObject").get("Im0");
  EXPECT_EQ(im.get("Marker").as_int(), 1);
  ASSERT_TRUE(set_entry(target.reference({9, 0}), "Marker", int_object(2)));
  EXPECT_EQ(im.get("Marker").as_int(), 2);  // names the target's object 9
  // The source's object 9 still holds 1, so the copy's reference does not lead back there.
  EXPECT_EQ(resources.get("XObject").get("Im0").get("Marker").as_int(), 1);
  ASSERT_TRUE(set_entry(copy->get("XObject"), "Im1", int_object(0)));
  EXPECT_TRUE(resources.get("XObject").get("Im1").is_null());  // an independent copy
}

TEST(EditDocumentCopy, ImportRenumbersAndCopiesEachObjectOnce) {
  PdfBuilder b = PdfBuilder::with_pages({""});
  // Object 6 is named twice and object 5 names itself, so an import that did not remember its
  // copies would double the first and never finish the second.
  b.object(5, "<< /A 6 0 R /B 6 0 R /Self 5 0 R >>");
  b.stream(6, "/Filter /ASCIIHexDecode", "4142>");
  EditDocument source = open(b);
  auto target = EditDocument::create();
  ASSERT_TRUE(target);
  ImportMap map;
  const std::uint32_t before = target->next_object_number();
  auto copy = target->import_object(source.reference({5, 0}), map);
  ASSERT_TRUE(copy) << copy.error().message;
  EXPECT_EQ(target->next_object_number(), before + 2);  // objects 5 and 6, once each
  // The map already knows object 6 from the first call, so this import gives the existing copy and
  // takes no new number.
  auto again = target->import_object(source.reference({6, 0}), map);
  ASSERT_TRUE(again);
  EXPECT_EQ(target->next_object_number(), before + 2);
  Object dict = copy->resolve();
  EXPECT_EQ(dict.get("A").id(), dict.get("B").id());
  EXPECT_EQ(dict.get("Self").id(), copy->id());
  auto data = dict.get("A").decode_stream();
  ASSERT_TRUE(data);
  EXPECT_EQ(std::string(data->begin(), data->end()), "AB");
  auto raw = dict.get("A").raw_stream();
  // The raw bytes are still hexadecimal, so the stream was carried over in its encoded form
  // together with its filter.
  EXPECT_EQ(std::string(raw->begin(), raw->end()), "4142>");

  EditDocument other = open(b);
  // The bytes are the same but the document is another one. The map holds numbers of the first
  // source, which would mean nothing here.
  EXPECT_FALSE(target->import_object(other.reference({5, 0}), map));  // another source
}

TEST(EditDocumentCopy, DeepNestingIsRefusedWithALimit) {
  // Built through the API: the parser itself stops far earlier than a hostile tree can go.
  auto source = EditDocument::create();
  auto target = EditDocument::create();
  ASSERT_TRUE(source && target);
  // Builds from the inside out and counts the innermost array as one level: 1 gives [] and 3 gives
  // [[[]]].
  auto nested = [&](std::uint32_t levels) {
    Object outer = source->new_array();
    for (std::uint32_t i = 1; i < levels; ++i) {
      Object next = source->new_array();
      EXPECT_TRUE(push_item(next, outer));
      outer = next;
    }
    return outer;
  };
  // Exactly the limit still passes and one more level is refused, which pins the boundary on both
  // sides.
  auto deepest = target->copy_keeping_numbers(nested(limits::kMaxCopyDepth));
  EXPECT_TRUE(deepest) << deepest.error().message;
  auto kept = target->copy_keeping_numbers(nested(limits::kMaxCopyDepth + 1));
  ASSERT_FALSE(kept);
  EXPECT_EQ(kept.error().kind, PdfErrorKind::Limit);
  // Storing the deep array is allowed. The import meets it behind a reference and has to count
  // levels there too.
  auto id = source->add_object(nested(limits::kMaxCopyDepth + 1));
  ASSERT_TRUE(id);
  ImportMap map;
  auto imported = target->import_object(source->reference(*id), map);
  ASSERT_FALSE(imported);
  EXPECT_EQ(imported.error().kind, PdfErrorKind::Limit);
}

}  // namespace
}  // namespace tunsel::platform::pdf
