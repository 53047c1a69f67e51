// Object fetch, references, stream objects and object streams.
#include "tunsel-grommet/strict/object_fetch.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/pdf_builder.h"
#include "xref/objstm.h"

namespace tunsel::grommet {
namespace {

using namespace testing;

// A failed open is recorded as a non-fatal failure and comes back as a null pointer, so a test has
// to assert the pointer before using it.
std::unique_ptr<StrictDocument> open_ok(const std::string& bytes) {
  auto document = open_bytes(bytes);
  // gtest evaluates the streamed message only when the check fails, so error() is not called on a
  // document that opened.
  EXPECT_TRUE(document) << document.error().message;
  return document ? std::move(*document) : nullptr;
}

// Folds a value and an error into one string, so a refusal is compared like a result. An object
// that cannot be found gives "null", which is a value here and not an error.
std::string resolved(StrictDocument& doc, std::uint32_t n, std::uint16_t g = 0) {
  auto value = resolve_reference(doc, PdfObject(ObjRef{n, g}));
  if (!value) return value.error().message;
  return to_pdf_text(*value);
}

TEST(ObjectFetch, ReferencesAndEntries) {
  PdfBuilder b;
  b.object(1, "<< /Type /Catalog >>");
  // Objects 2 to 34 each hold just a reference to the next number, and 35 ends the chain with 7.
  // Starting at 3 visits 33 objects, one more than the limit.
  for (std::uint32_t k = 2; k <= 34; ++k) b.object(k, fmt::format("{} 0 R", k + 1));
  b.object(35, "7");
  auto doc = open_ok(b.build());
  ASSERT_TRUE(doc);
  EXPECT_EQ(resolved(*doc, 4), "7");  // 4 .. 35: 32 steps
  EXPECT_EQ(resolved(*doc, 3), "a reference chain is longer than 32 steps");
  EXPECT_EQ(resolved(*doc, 35, 1), "null");  // another generation
  EXPECT_EQ(resolved(*doc, 0), "null");      // free
  EXPECT_EQ(resolved(*doc, 99), "null");     // not listed

  // An entry that leads to another object.
  std::string file = b.build();
  // Both entries are padded to the same width, so the replacement moves no byte of the file and
  // the other offsets stay right.
  const std::string wrong = fmt::format("{:010} 00000 n", b.offset_of(12));
  const auto at = file.find(fmt::format("{:010} 00000 n", b.offset_of(13)));
  file.replace(at, wrong.size(), wrong);
  auto shifted = open_ok(file);
  EXPECT_EQ(resolved(*shifted, 13),
            fmt::format("the xref offset {} of 13 0 R points at 12 0 obj", b.offset_of(12)));
}

TEST(ObjectFetch, StreamObjects) {
  PdfBuilder b;
  b.object(1, "<< /Type /Catalog >>");
  b.object(2, "<< /Length 7 0 R >>\nstream\nabc\nendstream");
  b.object(3, "<< /Length 8 0 R >>\nstream\nabc\nendstream");
  b.object(4, "<< /Length -1 >>\nstream\nabc\nendstream");
  // The length and the second filter are references, to 3 and /ASCIIHexDecode, so both must be
  // resolved before the stream can be described.
  b.object(5,
           "<< /Length 9 0 R /Filter [/FlateDecode 10 0 R] /DecodeParms [null << /Predictor 12 >>] "
           ">>\nstream\nabc\nendstream");
  b.object(6, "<< /Length 1000 >>\nstream\nabc\nendstream");
  b.object(7, "-3");
  b.object(9, "3");
  b.object(10, "/ASCIIHexDecode");
  b.object(11, "<< /Length 3 /Filter [/FlateDecode 9 0 R] >>\nstream\nabc\nendstream");
  // The /Length leads to object 11, itself a stream, whose value counts as its dictionary.
  b.object(12, "<< /Length 11 0 R >>\nstream\nabc\nendstream");
  b.object(13, "[1 2]");
  auto doc = open_ok(b.build());
  ASSERT_TRUE(doc);
  const auto read = [&](std::uint32_t n) -> std::string {
    auto r = resolve_stream_length(*doc, n, 0);
    if (!r) return r.error().message;
    if (r->kind == StreamReadResult::Kind::Absent) return "absent";
    if (r->kind == StreamReadResult::Kind::NotAStream) return "not a stream";
    std::string filters;
    // The trailing space separates the last filter from the number of parms in the text below.
    for (const auto& f : r->stream.filters) filters += f + " ";
    return fmt::format("{} bytes, {}{} parms", r->stream.data_length, filters,
                       r->stream.decode_parms.size());
  };
  // Object 7 holds -3. A bad length behind a reference is reported by its type, while the direct
  // -1 of object 4 gets a message of its own.
  EXPECT_EQ(read(2), "the /Length of 2 0 R is a integer");
  // Object 8 is not defined, so the reference resolves to null.
  EXPECT_EQ(read(3), "the /Length of 3 0 R is a null");
  EXPECT_EQ(read(4), "4 0 R has no valid /Length");
  EXPECT_EQ(read(5), "3 bytes, FlateDecode ASCIIHexDecode 2 parms");
  EXPECT_EQ(read(6), "the data of 6 0 R runs past the end of the file");
  EXPECT_EQ(read(11), "a /Filter entry is a integer");
  EXPECT_EQ(read(12), "the /Length of 12 0 R is a dictionary");
  EXPECT_EQ(read(13), "not a stream");
  EXPECT_EQ(read(20), "absent");
  // The count is back at zero although most of the reads above ended in an error.
  EXPECT_EQ(doc->nested_reads, 0u);
  auto parms = resolve_stream_length(*doc, 5, 0);
  ASSERT_TRUE(parms);
  // The null keeps its place as an empty element, so the parms at index 1 still belong to the
  // filter at index 1.
  EXPECT_FALSE(parms->stream.decode_parms[0]);
  EXPECT_TRUE(parms->stream.decode_parms[1]);
}

TEST(ObjectStreams, ObjectsAreFoundByNumberAndRange) {
  auto doc = open_ok(object_stream_pdf({{10, "(ten)"}, {11, "[1 2]"}, {12, "<< /A 1 >>"}}));
  ASSERT_TRUE(doc);
  EXPECT_EQ(resolved(*doc, 11), "[1 2]");
  EXPECT_EQ(resolved(*doc, 10), "(ten)");
  EXPECT_EQ(resolved(*doc, 12), "<< /A 1 >>");
  EXPECT_EQ(resolved(*doc, 12, 1), "null");
  // The lookups above went through one container, which is held once and not once per object.
  EXPECT_EQ(doc->object_streams->entries.size(), 1u);

  // Offsets out of order: each range ends at the next greater offset.
  auto shuffled = open_ok(
      object_stream_pdf({{10, "1"}, {11, "2"}, {12, "3"}}, "/Type /ObjStm", "10 4 11 0 12 2 "));
  // The bodies 1, 2 and 3 start at 0, 2 and 4. The header gives 10 the offset 4, so it reads 3,
  // and 11 the range from 0 to 2, so it reads 1.
  EXPECT_EQ(resolved(*shuffled, 10), "3");
  EXPECT_EQ(resolved(*shuffled, 11), "1");
  EXPECT_EQ(resolved(*shuffled, 12), "2");
}

TEST(ObjectStreams, Refusals) {
  struct Case {
    std::string file;
    std::uint32_t n;
    std::string expected;
  };
  // The header "10 0 " is the one good case and shows that a handwritten header works. 67108865 is
  // 64 MiB plus one byte. In the last case the container depends on 11 0 R, which is stored in
  // that same container, so the read needs its own result and stops at the nesting limit.
  const Case cases[] = {
      {object_stream_pdf({{10, "1"}}, "/Type /XObject"), 10,
       "the container of a compressed object is not /Type /ObjStm"},
      {object_stream_pdf({{10, "1"}}, "/Type /ObjStm /N 5 0 R"), 10, "object stream /N is invalid"},
      {object_stream_pdf({{10, "1"}}, "/Type /ObjStm /First 67108865"), 10,
       "the object stream header is larger than 64 MiB"},
      {object_stream_pdf({{10, "1"}}, "/Type /ObjStm", "10 0 "), 10, "1"},
      {object_stream_pdf({{10, "1"}}, "/Type /ObjStm", "99 0 "), 10,
       "object 10 is not in object stream 2"},
      {object_stream_pdf({{10, "1"}}, "/Type /ObjStm", "x 0 "), 10, "invalid object stream header"},
      {object_stream_pdf({{10, "1"}}, "/Type /ObjStm /Filter /LZWDecode"), 10,
       "the object stream 2 uses the filter LZWDecode"},
      {object_stream_pdf({{10, "1"}}, "/Type /ObjStm /Filter /FlateDecode"), 10,
       "object stream: invalid Flate data (Data)"},
      {object_stream_pdf({{10, "1"}, {11, "2 0 R"}}, "/Type /ObjStm", "", "11 0 R"), 10,
       "object references nest too deep (indirect /Length loop?)"},
  };
  for (const auto& c : cases) {
    auto doc = open_ok(c.file);
    ASSERT_TRUE(doc);
    EXPECT_EQ(resolved(*doc, c.n), c.expected);
    // A refusal must unwind the count as well, including the one that hit the nesting limit.
    EXPECT_EQ(doc->nested_reads, 0u);
  }
}

ObjectStreamRecord record(std::uint32_t number, std::size_t bytes) {
  ObjectStreamRecord r;
  r.number = number;
  // The content is irrelevant; the cache test works with the number of decoded bytes.
  r.decoded.assign(bytes, ' ');
  r.complete = true;
  return r;
}

TEST(ObjectStreams, CacheEvictsTheLeastRecentlyUsed) {
  ObjectStreamCache cache;
  cache.capacity = 100;
  cache_object_stream(cache, record(1, 40));
  cache_object_stream(cache, record(2, 40));
  EXPECT_TRUE(lookup_object_stream_cache(cache, 1, 5, 0));  // touch 1
  // A third record would bring the total to 120 of 100 bytes, so one must go, and the lookup just
  // before made 2 the oldest.
  cache_object_stream(cache, record(3, 40));                // evicts 2
  EXPECT_TRUE(lookup_object_stream_cache(cache, 1, 5, 0));
  EXPECT_FALSE(lookup_object_stream_cache(cache, 2, 5, 0));
  EXPECT_EQ(cache.held, 80u);
  // 500 bytes exceed the whole capacity. The record is kept apart, so it does not push out 1 and
  // 3.
  cache_object_stream(cache, record(4, 500));  // the oversize slot
  cache_object_stream(cache, record(5, 600));  // replaces it
  EXPECT_FALSE(lookup_object_stream_cache(cache, 4, 5, 0));
  EXPECT_TRUE(lookup_object_stream_cache(cache, 5, 5, 0));
  EXPECT_EQ(cache.entries.size(), 2u);
  // A running total of what was decoded: evicted and replaced records stay in it, which gives 1220
  // while far less is held.
  EXPECT_EQ(cache.decoded_so_far, 40u * 3 + 500 + 600);
}

}  // namespace
}  // namespace tunsel::grommet
