// File header, startxref, classic tables, cross-reference streams and the section chain.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/pdf_builder.h"
#include "tunsel-grommet/strict/xref_chain.h"
#include "tunsel-grommet/strict/xref_tail.h"

namespace tunsel::grommet {
namespace {

using namespace testing;

// The bytes are moved into the source, so the cache does not depend on the caller's string.
PageCache cache_of(std::string bytes) { return PageCache(memory_source(std::move(bytes))); }

// Gives "offset version" on success and "kind: message" on failure.
std::string header_of(const std::string& bytes) {
  PageCache cache = cache_of(bytes);
  auto header = check_header(cache);
  if (!header) return std::string(kind_name(header.error().kind)) + ": " + header.error().message;
  return fmt::format("{} {}", header->offset, header->version);
}

TEST(FileTail, Header) {
  struct Case {
    std::string bytes;
    std::string expected;
  };
  // The version needs digits on both sides of a single dot and is kept as text, so 1.10 does not
  // shrink to 1.1. The header may start at byte 1023 at the latest: 1024 bytes of filler push it
  // out of reach. When two headers are present the first counts.
  const Case cases[] = {
      {"%PDF-1.7\n", "0 1.7"},
      {"%PDF-2.0\r", "0 2.0"},
      {"%PDF-1.10 ", "0 1.10"},
      {"%PDF-17\n", "notPdf: the %PDF- header has no version"},
      {"%PDF-1.\n", "notPdf: the %PDF- header has no version"},
      {"%PDF-.7\n", "notPdf: the %PDF- header has no version"},
      {"%PDF-1.7.2\n", "notPdf: the %PDF- header has no version"},
      {std::string(1023, 'x') + "%PDF-1.4\n", "1023 1.4"},
      {std::string(1024, 'x') + "%PDF-1.4\n", "notPdf: no %PDF- header in the first 1024 bytes"},
      {"%PDF-1.3 %PDF-1.4", "0 1.3"},
      {"", "notPdf: the file is empty"},
  };
  for (const auto& c : cases) EXPECT_EQ(header_of(c.bytes), c.expected) << c.bytes.substr(0, 20);
}

std::string startxref_of(const std::string& bytes) {
  PageCache cache = cache_of(bytes);
  auto value = find_startxref(cache);
  if (!value) return value.error().message;
  return std::to_string(*value);
}

TEST(FileTail, Startxref) {
  // The last startxref wins, and mixed white space before the number is skipped.
  EXPECT_EQ(startxref_of("startxref 12\nstartxref\r\n 34\n%%EOF"), "34");
  // The keyword lies about 100 KiB before the end, with 80 KiB of spaces after its number, so a
  // look at just the last few KiB would miss it.
  EXPECT_EQ(startxref_of("startxref 1" + std::string(80 * 1024, ' ') + std::string(20 * 1024, 'x')),
            "1");
  EXPECT_EQ(startxref_of(std::string(40 * 1024, 'x')), "no startxref in the last 1 MiB");
  // A comment between the keyword and the number is not skipped. The byte reported is that of the
  // keyword, not of the place where the number was expected.
  EXPECT_EQ(startxref_of("xx startxref\n%c\n12"), "no offset after startxref at byte 3");
  // The number is larger than 64 bits can hold and is reported like a missing one, not wrapped to
  // a smaller offset.
  EXPECT_EQ(startxref_of("startxref 99999999999999999999"), "no offset after startxref at byte 0");
}

TEST(FileTail, OffsetBase) {
  // Offsets counting from the header: the base is the header's offset.
  PdfBuilder b;
  // The ten bytes put in front are not counted by the offsets the builder writes, so each object
  // really lies ten bytes further on.
  b.object(1, "<< /Type /Catalog >>").prefix("0123456789");
  auto from_header = open_bytes(b.build());
  ASSERT_TRUE(from_header) << from_header.error().message;
  EXPECT_EQ((*from_header)->base, 10u);
  EXPECT_EQ((*from_header)->header.offset, 10u);
  // The same file with offsets counting from the first byte: base 0.
  std::string shifted = b.build();
  // Position of the number itself, ten bytes after the start of "startxref\n".
  const auto at = shifted.rfind("startxref\n") + 10;
  const std::uint64_t s = std::stoull(shifted.substr(at));
  // The number may gain a digit, so the whole tail is rewritten. Nothing after it is addressed by
  // an offset.
  shifted = shifted.substr(0, at) + std::to_string(s + 10) + "\n%%EOF\n";
  auto xref = shifted.find("xref\n0 2\n");
  // "xref\n0 2\n" is 9 bytes and the row of object 0 another 20, which leads to the ten-digit
  // offset of object 1. Ten digits replace ten, so nothing moves.
  shifted.replace(xref + 9 + 20, 10, fmt::format("{:010}", 10 + b.offset_of(1)));
  auto from_start = open_bytes(shifted);
  ASSERT_TRUE(from_start) << from_start.error().message;
  EXPECT_EQ((*from_start)->base, 0u);
  // A second startxref is appended and, being the last, is the one used. The header is at byte 0,
  // so there is no other base under which offset 3 could work.
  auto bad =
      open_bytes(PdfBuilder().object(1, "<< >>").trailer("/Root 1 0 R").build() + "startxref\n3\n");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, "startxref 3, does not point at a cross-reference section");
}

// Prints each subsection as first number, count, offset of the first row and row size, then the
// offset where parsing stopped, or else the error message alone.
std::string table_of(const std::string& text) {
  PageCache cache = cache_of(text);
  auto table = parse_xref_table(cache, 0);
  if (!table) return table.error().message;
  std::string out;
  for (const auto& s : table->subsections) {
    out +=
        fmt::format("[{} {} @{} size {}] ", s.first, s.count, s.first_entry_offset, s.entry_size);
  }
  return out + fmt::format("end {}", table->end_offset);
}

TEST(ClassicTable, Sections) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // The row size is measured, not assumed: 19, 20 and 21 bytes pass, and 22 is refused. The end is
  // the byte after the trailer dictionary: 9 + 20 + 8 + 13 = 50 in the first row. An unexpected
  // token is reported at the byte after it, so "1.0" at 7 gives 10. Comments may stand around the
  // xref keyword but not before the rows. Object 4294967295 is the last that fits 32 bits, so a
  // count of 2 from there is too large.
  const Case cases[] = {
      {"xref\n0 1\n0000000000 65535 f\r\ntrailer\n<< /Size 1 >>", "[0 1 @9 size 20] end 50"},
      {"xref\n0 2\n0000000000 65535 f\n0000000010 00000 n\ntrailer<<>>", "[0 2 @9 size 19] end 58"},
      {"xref\n0 2\n0000000000 65535 f \r\n0000000010 00000 n \r\ntrailer<<>>",
       "[0 2 @9 size 21] end 62"},
      {"xref\n0 2\n0000000000 65535 f    0000000010 00000 n \ntrailer<<>>",
       "invalid xref entry size at byte 9"},
      {"xref\n0 1\n0000000000 65535 f\ntrailer\n<<>>", "[0 1 @9 size 19] end 40"},
      {"xref 0 0 trailer << >>", "[0 0 @9 size 20] end 22"},
      {"xref\n0 -1\ntrailer<<>>", "expected a subsection count at byte 9"},
      {"xref\n0 1.0\ntrailer<<>>", "expected a subsection count at byte 10"},
      {"xref\n0 1\n%c\n0000000000 65535 f \ntrailer<<>>", "invalid xref entry at byte 9"},
      {"%c\nxref %c\n0 1\n0000000000 65535 f \ntrailer<<>>", "[0 1 @15 size 20] end 46"},
      {"xref\n4294967295 1\n0000000000 65535 f \ntrailer<<>>", "[4294967295 1 @18 size 20] end 49"},
      {"xref\n4294967295 2\n0000000000 65535 f \n0000000000 65535 f \ntrailer<<>>",
       "the xref subsection 4294967295 2 is too large"},
      {"xref\n0 1\n0000000000 65535 f",
       "the xref subsection at byte 9 runs past the end of the file"},
      {"xref\nx", "expected a subsection start at byte 6"},
      {"xref\ntrailer [1]", "the trailer is not a dictionary at byte 16"},
      {"xrefs", "expected 'xref' at byte 0"},
      {"xref\ntrailer << /A (" + std::string(17 * 1048576, 'a') + ") >>",
       "the object at byte 4 is larger than 16 MiB"},
  };
  for (const auto& c : cases) EXPECT_EQ(table_of(c.text), c.expected) << c.text.substr(0, 60);
}

TEST(ClassicTable, Lookups) {
  // Objects 1 and 2 are listed in both subsections with different rows, so the answers show which
  // one is used.
  const std::string text =
      "xref\n0 3\n0000000000 65535 f \n0000001234 70000 n \n0000000000 00000 n \n"
      "1 2\n0000000100 00000 n \n0000001234 70000 f \ntrailer<<>>";
  PageCache cache = cache_of(text);
  auto table = parse_xref_table(cache, 0);
  // Parsing succeeds although one row has generation 70000. Row contents are checked at lookup, so
  // a bad row does not block the other objects.
  ASSERT_TRUE(table);
  auto entry = [&](std::uint32_t n) { return lookup_table_entry(cache, *table, n); };
  EXPECT_EQ(entry(1).error().message,
            "generation 70000 of object 1 is too large");  // first subsection wins
  // The row is marked in use, but offset 0 cannot hold an object, so it reads as free.
  EXPECT_EQ(*entry(2).value(), XrefEntry::free());         // offset 0
  // An unlisted number is no error: the lookup succeeds with an empty value, which differs from a
  // free entry.
  EXPECT_FALSE(entry(3).value());
  EXPECT_EQ(*entry(0).value(), XrefEntry::free());
}

TEST(ClassicTable, ObjectsAndStreamEnds) {
  // The offsets below count into this string: the newline after the dictionary is byte 23, the
  // last endobj ends at 40, and endstreamX starts at 43.
  PageCache cache = cache_of(" 5 0 obj 1 endobj\n<< >>\nendstream\nendobj x\nendstreamX");
  // The text starts with a space. read_object_at wants the object number exactly at the offset,
  // whereas read_xref_stream_object accepts the same position.
  EXPECT_EQ(read_object_at(cache, 0).error().message,
            "the offset does not point at 'n g obj' at byte 0");
  EXPECT_TRUE(read_xref_stream_object(cache, 0));
  // Reading starts at the line end after the data, passes endstream and also takes the endobj that
  // follows, ending at 40.
  EXPECT_EQ(read_stream_end(cache, 23).value(), 40u);
  // endstreamX is a longer word, so it does not count as endstream.
  EXPECT_EQ(
      read_stream_end(cache, 43).error().message,
      "stream data ending at byte 43: the stream /Length does not end at 'endstream' at byte 43");
  PageCache last = cache_of("abc\nendstream");
  // endobj may be missing at the end of the file. The result is then the end of endstream, 4 + 9 =
  // 13.
  EXPECT_EQ(read_stream_end(last, 3).value(), 13u);

  // The probe accepts a stream with /W even when /Type is missing. A different /Type or the lack
  // of stream data turns it down. Unreadable bytes give false and not an error, which the calls to
  // value() depend on.
  PageCache probe = cache_of("1 0 obj << /W [1 2 1] >> stream\nx");
  EXPECT_TRUE(is_xref_section_at(probe, 0).value());
  PageCache other = cache_of("1 0 obj << /Type /XObject /W [1 2 1] >> stream\nx");
  EXPECT_FALSE(is_xref_section_at(other, 0).value());
  PageCache plain = cache_of("1 0 obj << /W [1 2 1] >> endobj");
  EXPECT_FALSE(is_xref_section_at(plain, 0).value());
  PageCache junk = cache_of("  x");
  EXPECT_FALSE(is_xref_section_at(junk, 0).value());
}

// An xref stream object at offset 0 with the given dictionary entries and raw rows.
std::string xref_stream(const std::string& entries, const std::string& rows) {
  // /Length is taken from the rows, so it matches the data here. Cases about a wrong, missing or
  // indirect /Length have to write out the whole object themselves.
  return fmt::format("1 0 obj\n<< /Type /XRef /Length {} {} >>\nstream\n", rows.size(), entries) +
         rows + "\nendstream\nendobj\n";
}

// Parses the section at offset 0 and looks up object n. Errors from either step come back as the
// bare message, and a number that no row covers gives "absent".
std::string stream_of(const std::string& text, std::uint32_t n = 0) {
  PageCache cache = cache_of(text);
  auto section = parse_xref_stream(cache, 0);
  if (!section) return section.error().message;
  auto entry = lookup_stream_entry(*section, n);
  if (!entry) return entry.error().message;
  if (!*entry) return "absent";
  switch ((*entry)->type) {
    case XrefEntry::Type::Free: return "free";
    case XrefEntry::Type::InUse:
      return fmt::format("in use {} {}", (*entry)->offset, (*entry)->generation);
    case XrefEntry::Type::Compressed:
      return fmt::format("compressed {} {}", (*entry)->stream, (*entry)->index);
  }
  return "";
}

TEST(XrefStream, SectionsAndRows) {
  // Three rows of four bytes: type, two bytes of value, one more byte. 01 000f 00 is in use at
  // offset 15 with generation 0, and 02 0005 03 is index 3 in object stream 5. The length is given
  // because of the zero bytes.
  const std::string rows3("\x00\x00\x00\x00\x01\x00\x0f\x00\x02\x00\x05\x03", 12);
  struct Case {
    std::string text;
    std::uint32_t n;
    std::string expected;
  };
  // A type width of zero means type 1, and offset 0 then reads as free. /Index [0 1 10 2] hands
  // the rows to objects 0, 10 and 11. An object listed twice keeps its first row. A null /Filter
  // counts as absent, but a null /Index or /Length is refused. 10000000 rows of 7 bytes exceed 64
  // MiB and fail on that, not on the short data. The five-byte value 01 00 00 00 00 is 4294967296,
  // one more than a 32-bit object number can be.
  const Case cases[] = {
      {xref_stream("/Size 3 /W [1 2 1]", rows3), 0, "free"},
      {xref_stream("/Size 3 /W [1 2 1]", rows3), 1, "in use 15 0"},
      {xref_stream("/Size 3 /W [1 2 1]", rows3), 2, "compressed 5 3"},
      {xref_stream("/Size 3 /W [1 2 1]", rows3), 3, "absent"},
      {xref_stream("/Size 2 /W [0 3 0]", std::string("\x00\x00\x00\x00\x00\x09", 6)), 0, "free"},
      {xref_stream("/Size 2 /W [0 3 0]", std::string("\x00\x00\x00\x00\x00\x09", 6)), 1,
       "in use 9 0"},
      {xref_stream("/Size 3 /W [0 0 0]", rows3), 0, "invalid xref stream /W"},
      {xref_stream("/Size 3 /W [1 9 1]", rows3), 0, "invalid xref stream /W"},
      {xref_stream("/Size 3 /W [1 2]", rows3), 0, "invalid or missing xref stream /W"},
      {xref_stream("/Size 3 /W 5 0 R", rows3), 0, "invalid or missing xref stream /W"},
      {xref_stream("/Size 3 /W [1 2 1] /Index [0 1 10 2]", rows3), 11, "compressed 5 3"},
      {xref_stream("/Size 3 /W [1 2 1] /Index [0 1 10 2]", rows3), 5, "absent"},
      {xref_stream("/Size 3 /W [1 2 1] /Index [0 2 1 1]", rows3), 1, "in use 15 0"},
      {xref_stream("/Size 3 /W [1 2 1] /Index [0 2 1]", rows3), 0, "invalid xref stream /Index"},
      {xref_stream("/Size 3 /W [1 2 1] /Index [0 -1]", rows3), 0, "invalid xref stream /Index"},
      {xref_stream("/Size 3 /W [1 2 1] /Index null", rows3), 0, "invalid xref stream /Index"},
      {xref_stream("/Size 3 /W [1 2 1] /Filter null", rows3), 1, "in use 15 0"},
      {xref_stream("/Size 3 /W [1 2 1] /Filter /ASCIIHexDecode", rows3), 0,
       "the xref stream uses the filter ASCIIHexDecode"},
      {xref_stream("/Size 3 /W [1 2 1] /Filter [/FlateDecode 5]", rows3), 0,
       "an xref stream /Filter entry is not a name"},
      {xref_stream("/Size 10000000 /W [1 4 2]", rows3), 0, "the xref stream is larger than 64 MiB"},
      {xref_stream("/Size 4 /W [1 2 1]", rows3), 0,
       "the xref stream has 12 bytes, /W and /Index need 16"},
      {xref_stream("/Size -1 /W [1 2 1]", rows3), 0,
       "xref stream /Size is a integer (it must be a direct non-negative integer)"},
      {xref_stream("/W [1 2 1]", rows3), 0, "the xref stream at byte 0 has no /Size"},
      {xref_stream("/Size 3 /W [1 2 1] /Type /ObjStm", rows3), 0,
       "the stream at byte 0 is not /Type /XRef"},
      {"1 0 obj << /Type /XRef /Length 3 0 R /Size 1 /W [1 1 1] >> stream\nabc\nendstream", 0,
       "xref stream /Length is a reference (it must be a direct non-negative integer)"},
      {"1 0 obj << /Type /XRef /Length null /Size 1 /W [1 1 1] >> stream\nabc\nendstream", 0,
       "xref stream /Length is a null (it must be a direct non-negative integer)"},
      {"1 0 obj << /Type /XRef /Size 1 /W [1 1 1] >> stream\nabc\nendstream", 0,
       "the xref stream at byte 0 has no direct /Length"},
      {"1 0 obj << /Type /XRef /Length 2 /Size 1 /W [1 1 1] >> stream\nabc\nendstream", 0,
       "the xref stream has 2 bytes, /W and /Index need 3"},
      {"1 0 obj << /Type /XRef /Length 3 /Size 1 /W [1 1 1] >> stream\nabcd\nendstream", 0,
       "stream data ending at byte 65: the stream /Length does not end at 'endstream' at byte 65"},
      {xref_stream("/Size 1 /W [1 5 1]", std::string("\x02\x01\x00\x00\x00\x00\x00", 7)), 0,
       "invalid compressed entry for object 0"},
      {xref_stream("/Size 1 /W [1 1 3]", std::string("\x01\x05\x01\x00\x00", 5)), 0,
       "generation 65536 of object 0 is too large"},
      {"1 0 obj << /Type /XRef >> endobj", 0, "the object at byte 0 is not an xref stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(stream_of(c.text, c.n), c.expected) << c.text.substr(0, 70);
}

TEST(XrefStream, FlateRowsWithPngPredictor) {
  // Rows of /W [1 2 1] with the Up filter on every row.
  const std::string raw("\x02\x01\x00\x0f\x00\x02\x00\x00\x01\x00", 10);
  const std::string data = zlib_compress(raw);
  const std::string text = xref_stream(
      "/Size 2 /W [1 2 1] /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 4 >>", data);
  EXPECT_EQ(stream_of(text, 0), "in use 15 0");
  EXPECT_EQ(stream_of(text, 1), "in use 16 0");
}

// Three classic sections: the newest lists 5 as free, the oldest lists 5 and 6 in use.
std::string three_sections() {
  // Every offset is taken from the length so far, so a change in the text before a section needs
  // no new numbers. Only the steps of 18 between the objects are fixed: "5 0 obj 55 endobj\n" is
  // 18 bytes, and the other two have the same form.
  std::string out = "%PDF-1.4\n";
  const std::uint64_t obj = out.size();
  out += "5 0 obj 55 endobj\n6 0 obj 66 endobj\n7 0 obj 77 endobj\n";
  const std::uint64_t x1 = out.size();
  out += fmt::format("xref\n5 2\n{:010} 00000 n \n{:010} 00000 n \ntrailer << /Size 8 >>\n", obj,
                     obj + 18);
  const std::uint64_t x2 = out.size();
  out += fmt::format("xref\n7 1\n{:010} 00000 n \ntrailer << /Size 8 /Prev {} >>\n", obj + 36, x1);
  const std::uint64_t x3 = out.size();
  // /Size stands twice on purpose, so the test can tell which one is used.
  out +=
      fmt::format("xref\n5 1\n0000000000 65535 f \ntrailer << /Size 8 /Size 9 /Prev {} >>\n", x2);
  out += fmt::format("startxref\n{}\n%%EOF\n", x3);
  return out;
}

TEST(XrefChain, LookupsFollowPrevOnlyAsFarAsNeeded) {
  auto document = open_bytes(three_sections());
  ASSERT_TRUE(document) << document.error().message;
  StrictDocument& doc = **document;
  EXPECT_EQ(doc.size, 9u);  // the last /Size counts
  // The free entry in the newest section is a final answer. The older in-use entry for 5 must not
  // come back, and the search stops before a second section is loaded.
  auto five = lookup_object(doc.chain, doc.cache(), 5);
  ASSERT_TRUE(five);
  EXPECT_EQ((*five)->first, 0u);
  EXPECT_EQ((*five)->second, XrefEntry::free());
  EXPECT_EQ(doc.chain.sections.size(), 1u);
  // Object 6 is listed in the oldest section alone, so the chain is followed to index 2, past the
  // middle section that lists just 7.
  auto six = lookup_object(doc.chain, doc.cache(), 6);
  ASSERT_TRUE(six && *six);
  EXPECT_EQ((*six)->first, 2u);
  // After the whole chain the answer for an unlisted number is empty, not an error.
  EXPECT_FALSE(lookup_object(doc.chain, doc.cache(), 9).value());
  EXPECT_EQ(load_all_sections(doc.chain, doc.cache()).value(), 3u);
}

// A bad trailer may be refused on opening or later, when /Prev is followed. Both give their
// message here, so the cases need not know which step refuses.
std::string chain_refusal(const std::string& trailer_entries) {
  PdfBuilder b;
  b.object(1, "<< /Type /Catalog >>").trailer("/Root 1 0 R " + trailer_entries);
  auto document = open_bytes(b.build());
  if (!document) return document.error().message;
  auto all = load_all_sections((*document)->chain, (*document)->cache());
  if (!all) return all.error().message;
  return fmt::format("{} sections", *all);
}

TEST(XrefChain, Refusals) {
  // The extra trailer entries come after the table, so they do not move it. The startxref of this
  // plain file therefore holds for the files chain_refusal builds too.
  const std::string file = PdfBuilder().object(1, "<< /Type /Catalog >>").build();
  const std::uint64_t startxref = std::stoull(file.substr(file.rfind("startxref") + 9));
  // /Prev names its own section, the shortest possible loop.
  EXPECT_EQ(chain_refusal(fmt::format("/Prev {}", startxref)),
            fmt::format("/Prev loop at offset {}", startxref));
  EXPECT_EQ(chain_refusal("/Prev 1 0 R"),
            fmt::format("/Prev of the section at byte {} is a reference", startxref));
  EXPECT_EQ(chain_refusal("/Prev -5"),
            fmt::format("/Prev of the section at byte {} is a integer", startxref));
  // A null /Prev ends the chain as if it were absent. For /XRefStm and /Encrypt the key alone is
  // enough for a refusal, whatever its value.
  EXPECT_EQ(chain_refusal("/Prev null"), "1 sections");
  EXPECT_EQ(chain_refusal("/XRefStm null"), "hybrid file (/XRefStm) is not supported");
  EXPECT_EQ(chain_refusal("/Encrypt null"), "the trailer has /Encrypt");
  EXPECT_EQ(chain_refusal("/Prev 100000"), "the xref offset 100000 is past the end of the file");
  // Offset 0 is followed like other offsets and does not mean the end of the chain.
  EXPECT_EQ(chain_refusal("/Prev 0"), "the object at byte 0 is not an xref stream");
}

TEST(XrefChain, SectionLimit) {
  // 1025 sections, each /Prev naming the one before; the oldest has no /Prev.
  const auto chain_of = [](int sections) {
    std::string out = "%PDF-1.4\n1 0 obj << >> endobj\n";
    std::uint64_t prev = 0;
    // Sections are written oldest first, each remembering the offset of the one before. After the
    // loop prev is the newest section, where startxref has to point.
    for (int i = 0; i < sections; ++i) {
      const std::uint64_t at = out.size();
      out += i == 0 ? "xref\n0 0\ntrailer << /Size 2 /Root 1 0 R >>\n"
                    : fmt::format("xref\n0 0\ntrailer << /Size 2 /Root 1 0 R /Prev {} >>\n", prev);
      prev = at;
    }
    return out + fmt::format("startxref\n{}\n%%EOF\n", prev);
  };
  // Exactly 1024 sections are still accepted.
  auto ok = open_bytes(chain_of(1024));
  ASSERT_TRUE(ok);
  EXPECT_EQ(load_all_sections((*ok)->chain, (*ok)->cache()).value(), 1024u);
  // Opening succeeds even with one section too many, because older sections are read on demand.
  // The limit is met when the whole chain is loaded.
  auto over = open_bytes(chain_of(1025));
  ASSERT_TRUE(over);
  auto all = load_all_sections((*over)->chain, (*over)->cache());
  ASSERT_FALSE(all);
  EXPECT_EQ(all.error().message, "more than 1024 xref sections");
  EXPECT_EQ(all.error().kind, StrictErrorKind::LimitExceeded);
}

}  // namespace
}  // namespace tunsel::grommet
