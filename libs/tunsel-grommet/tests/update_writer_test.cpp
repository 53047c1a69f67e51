// The incremental update writer byte for byte: the layout of both section forms, the sharing of
// streams between pages, the page objects copied from their raw text, the trailer copy and file
// identifier, and every bound with its message.
#include <functional>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/pdf_builder.h"
#include "tunsel-grommet/incremental_update.h"
#include "tunsel-grommet/md5.h"
#include "tunsel-grommet/strict/parser.h"

namespace tunsel::grommet {
namespace {

using namespace testing;

// The value is given as raw PDF text, and the key without its slash. The third member stays empty.
DictEntry entry(std::string key, std::string raw) { return {std::move(key), std::move(raw), {}}; }

// The content stream gets the number after the page's own, so page 4 owns stream 5. Tests with
// several pages therefore step their numbers by two. The reference stands both in the raw
// dictionary and in contents, and the two must agree.
PageRecord page_record(std::uint32_t number, std::uint64_t index = 0) {
  PageRecord page;
  page.index = index;
  page.page = {number, 0};
  page.parent = {2, 0};
  page.dictionary = {entry("Type", "/Page"), entry("Parent", "2 0 R"),
                     entry("Contents", fmt::format("{} 0 R", number + 1))};
  page.contents = {{number + 1, 0}};
  return page;
}

AppendPage append_page(const PageRecord& record) {
  AppendPage page;
  // The plan keeps a pointer to the record, not a copy, so the record has to outlive the call to
  // write_marks. The tests hold their records in named locals for this reason.
  page.page = &record;
  page.marks = {{10, 10}, {20, 10}};
  page.matrix = {1, 0, 0, -1, 0, 100};
  return page;
}

// The example layout: base length 1000 ending in no line end, offset base 0, S = 10.
AppendPlan example_plan(const PageRecord& record) {
  AppendPlan plan;
  plan.comment = "%DNVY-GrommetMarks v1 base=1000";
  plan.pages = {append_page(record)};
  plan.trailer = {entry("Size", "6"), entry("Root", "1 0 R"), entry("Info", "3 0 R")};
  plan.base_length = 1000;
  plan.previous_startxref = 900;
  // New objects are numbered from here, not from the trailer's /Size 6. With two new streams, 10
  // and 11, the written /Size is 12.
  plan.first_free = 10;
  return plan;
}

// Gives "accepted" or "kind: message", so one string comparison can cover both outcomes.
std::string error_text(const Strict<AppendResult>& result) {
  if (result) return "accepted";
  return fmt::format("{}: {}", kind_name(result.error().kind), result.error().message);
}

TEST(UpdateWriter, TableFormLayoutByteForByte) {
  const PageRecord record = page_record(4);
  const AppendPlan plan = example_plan(record);
  auto result = write_marks(plan);
  ASSERT_TRUE(result) << error_text(result);

  const AppendPage& page = plan.pages[0];
  // The mark stream comes from the library's own function, so this test pins the objects around it
  // and its /Length, not the drawing operators inside it.
  const std::string mark =
      write_mark_stream(plan.comment, {}, 1, page.matrix, page.marks, 6, MarkColor::Cmyk);
  // The base does not end in a line end, so a newline is written first and the first object starts
  // at 1001 instead of 1000.
  std::string expected = "\n";
  const std::uint64_t prefix_at = 1000 + expected.size();
  // The length 3 covers "\nq\n". The newline just before endstream is not counted.
  expected += "10 0 obj\n<< /Length 3 >>\nstream\n\nq\n\nendstream\nendobj\n";
  const std::uint64_t mark_at = 1000 + expected.size();
  expected +=
      fmt::format("11 0 obj\n<< /Length {} >>\nstream\n{}\nendstream\nendobj\n", mark.size(), mark);
  const std::uint64_t page_at = 1000 + expected.size();
  // The original stream 5 is placed between the prefix and the marks, so the q is in effect before
  // the page's own content runs.
  expected += "4 0 obj\n<< /Type /Page /Parent 2 0 R /Contents [10 0 R 5 0 R 11 0 R] >>\nendobj\n";
  const std::uint64_t xref_at = 1000 + expected.size();
  // Rows go by object number, not by position: page 4 is listed first although its bytes come
  // last. Each row is 20 bytes, 18 of text plus CR and LF. Objects 10 and 11 are consecutive and
  // share a subsection.
  expected += fmt::format("xref\n4 1\n{:010} 00000 n\r\n10 2\n{:010} 00000 n\r\n{:010} 00000 n\r\n",
                          page_at, prefix_at, mark_at);
  // /Size is replaced by the highest new number plus one, and /Prev takes the old startxref value.
  // /Root and /Info are carried over.
  expected += fmt::format(
      "trailer\n<< /Size 12 /Root 1 0 R /Info 3 0 R /Prev 900 >>\nstartxref\n{}\n%%EOF\n", xref_at);
  EXPECT_EQ(expected, result->bytes);
  EXPECT_EQ(prefix_at, 1001u);
  EXPECT_EQ(result->new_startxref, xref_at);
  EXPECT_EQ(result->new_size, 12u);
  ASSERT_EQ(result->entries.size(), 3u);
  EXPECT_EQ(result->entries[0].number, 4u);
  EXPECT_EQ(result->entries[0].offset, page_at);
  ASSERT_EQ(result->pages.size(), 1u);
  EXPECT_EQ(result->pages[0].contents, (std::vector<ObjRef>{{10, 0}, {5, 0}, {11, 0}}));
  EXPECT_EQ(result->pages[0].parent, (ObjRef{2, 0}));
}

TEST(UpdateWriter, LineEndAndOffsetBase) {
  const PageRecord record = page_record(4);
  AppendPlan plan = example_plan(record);
  // The base already ends its line here, so no newline is put in front and the output begins with
  // the object itself.
  plan.ends_with_line_end = true;
  plan.offset_base = 20;
  auto result = write_marks(plan);
  ASSERT_TRUE(result) << error_text(result);
  EXPECT_TRUE(result->bytes.starts_with("10 0 obj\n"));
  // The first object sits at file position 1000, written as 1000 - 20.
  EXPECT_NE(result->bytes.find("10 2\n0000000980 00000 n\r\n"), std::string::npos);
}

TEST(UpdateWriter, PagesShareEqualStreamsButKeepTheirObjects) {
  const PageRecord first = page_record(4, 0);
  const PageRecord second = page_record(6, 1);
  PageRecord third = page_record(8, 2);
  third.location.in_object_stream = true;  // written with generation 0 whatever it held
  third.page.generation = 3;
  // Every duplicate is copied except /Contents, which goes altogether.
  third.dictionary.push_back(entry("Contents", "99 0 R"));
  third.dictionary.push_back(entry("Type", "/Page"));
  AppendPlan plan = example_plan(first);
  plan.pages = {append_page(first), append_page(second), append_page(third)};
  // The prefix holds u + 1 q operators: u = 2 gives "\nq\nq\nq\n", 7 bytes, against 3 bytes for u
  // = 0. The third page thus needs a prefix of its own, yet still shares mark stream 11.
  plan.pages[2].u = 2;
  auto result = write_marks(plan);
  ASSERT_TRUE(result) << error_text(result);
  const std::string& bytes = result->bytes;
  // Prefix for u = 0 (10), the shared mark stream (11), prefix for u = 2 (12).
  EXPECT_NE(bytes.find("12 0 obj\n<< /Length 7 >>\nstream\n\nq\nq\nq\n\nendstream"),
            std::string::npos);
  // Separate streams per page would have used numbers up to 15. Sharing stops at 12.
  EXPECT_EQ(bytes.find("13 0 obj"), std::string::npos);
  EXPECT_NE(bytes.find("6 0 obj\n<< /Type /Page /Parent 2 0 R /Contents [10 0 R 7 0 R 11 0 R]"),
            std::string::npos);
  EXPECT_NE(bytes.find("8 0 obj\n<< /Type /Page /Parent 2 0 R /Type /Page /Contents [12 0 R 9 0 "
                       "R 11 0 R] >>"),
            std::string::npos);
  // Pages 4, 6 and 8 are not neighbours, so each needs a subsection with a count of one. Streams
  // 10 to 12 form a single run.
  EXPECT_NE(bytes.find("xref\n4 1\n"), std::string::npos);
  EXPECT_NE(bytes.find("\n6 1\n"), std::string::npos);
  EXPECT_NE(bytes.find("\n8 1\n"), std::string::npos);
  EXPECT_NE(bytes.find("\n10 3\n"), std::string::npos);
  EXPECT_EQ(result->pages[2].page, (ObjRef{8, 0}));
  // Three streams and three page objects.
  EXPECT_EQ(result->entries.size(), 6u);
}

TEST(UpdateWriter, StreamFormLayout) {
  const PageRecord record = page_record(4);
  AppendPlan plan = example_plan(record);
  plan.section_form = XrefKind::Stream;
  // These entries imitate the dictionary of an older cross-reference stream. Its /W, /Index,
  // /Length, /Filter and /DecodeParms describe the old rows, so copying them would make the new
  // uncompressed rows unreadable. /Root and the unknown /Custom must survive.
  plan.trailer = {entry("Type", "/XRef"),
                  entry("Size", "6"),
                  entry("W", "[1 2 1]"),
                  entry("Index", "[0 6]"),
                  entry("Length", "24"),
                  entry("Filter", "/FlateDecode"),
                  entry("DecodeParms", "<< /Predictor 12 /Columns 4 >>"),
                  entry("Root", "1 0 R"),
                  entry("Custom", "(kept)")};
  auto result = write_marks(plan);
  ASSERT_TRUE(result) << error_text(result);
  const std::string& bytes = result->bytes;
  const std::size_t header = bytes.find("12 0 obj\n");
  ASSERT_NE(header, std::string::npos);
  EXPECT_EQ(result->new_startxref, 1000 + header);
  // The section is itself an object, number 12, so /Size is 13 and /Index counts three objects
  // from 10. Four rows of 1 + 5 + 2 bytes make the length 32.
  const std::string dict =
      "<< /Length 32 /Type /XRef /Size 13 /W [1 5 2] /Index [4 1 10 3] /Root 1 0 R /Custom "
      "(kept) /Prev 900 >>\nstream\n";
  // The 9 skips "12 0 obj\n".
  ASSERT_EQ(bytes.compare(header + 9, dict.size(), dict), 0) << bytes.substr(header);
  const std::string rows = bytes.substr(header + 9 + dict.size(), 32);
  // The last row is the stream's own: type 1, its offset in five bytes, generation 0.
  const std::uint64_t own = 1000 + header;
  // Built from a list of characters because the row contains zero bytes, at which a plain string
  // literal would be cut short. The two leading offset bytes are zero since the offset is far
  // below 2^24.
  const std::string own_row{'\1',
                            '\0',
                            '\0',
                            static_cast<char>(own >> 16),
                            static_cast<char>((own >> 8) & 0xff),
                            static_cast<char>(own & 0xff),
                            '\0',
                            '\0'};
  // The rows for objects 4, 10 and 11 fill the first 24 bytes.
  EXPECT_EQ(rows.substr(24), own_row);
  EXPECT_TRUE(bytes.ends_with(fmt::format("\nendstream\nendobj\nstartxref\n{}\n%%EOF\n", own)));
  EXPECT_EQ(result->new_size, 13u);
  EXPECT_EQ(result->entries.back().number, 12u);
}

TEST(UpdateWriter, Bounds) {
  const PageRecord record = page_record(4);
  const PageRecord high = page_record(12);
  // The value alone is two bytes over 16 MiB, counting its parentheses, so copying this page
  // dictionary must break the bound on new bytes.
  PageRecord huge_dict = page_record(4);
  huge_dict.dictionary.push_back(entry("Big", "(" + std::string(16777216, 'x') + ")"));
  struct Case {
    std::string name;
    std::function<void(AppendPlan&)> change;
    std::string expected;  // the error text starts so
  };
  // The rows for S sit on both sides of the bound: 4294966270 passes and the next number is
  // refused. For many q, u = 8388607 asks for 8388608 operators of two bytes each, which is
  // already 16777216 bytes. The closing line for big marks is 216 bytes short of 16 MiB, leaving
  // the rest of the mark stream to cross it.
  const std::vector<Case> cases = {
      {"largest S", [](AppendPlan& p) { p.first_free = 4294966270; }, "accepted"},
      {"S too large", [](AppendPlan& p) { p.first_free = 4294966271; },
       "limitExceeded: the /Size 4294966271 is too large"},
      {"page above S", [&](AppendPlan& p) { p.pages = {append_page(high)}; },
       "unsupportedStructure: page 1 uses object number 12, at or above /Size 10"},
      {"many q", [](AppendPlan& p) { p.pages[0].u = 8388607; },
       "limitExceeded: the content needs too many q and Q operators"},
      {"big marks", [](AppendPlan& p) { p.pages[0].closing_lines = {std::string(16777000, 'E')}; },
       "limitExceeded: the marks need more than 16 MiB"},
      {"long bytes", [&](AppendPlan& p) { p.pages = {append_page(huge_dict)}; },
       "limitExceeded: the new bytes are longer than 16777216 bytes"},
      // The page object is the first entry in number order; it follows the two streams.
      {"table offset", [](AppendPlan& p) { p.base_length = 10000000000; },
       "fileTooLarge: object 4 would be at offset 10000000"},
      {"stream offset",
       [](AppendPlan& p) {
         // A table offset has ten digits, so 9999999999 is the largest it can hold and this base
         // is one too many. Five bytes in a stream row reach 1099511627775, so the same base is
         // accepted there.
         p.base_length = 10000000000;
         p.section_form = XrefKind::Stream;
       },
       "accepted"},
  };
  for (const Case& c : cases) {
    // Each case gets a new plan, because change alters it in place.
    AppendPlan plan = example_plan(record);
    c.change(plan);
    const std::string text = error_text(write_marks(plan));
    EXPECT_TRUE(text.starts_with(c.expected)) << c.name << ": " << text;
  }
}

TEST(UpdateWriter, NamesAndHexStrings) {
  std::string out;
  // Spaces, delimiters and # itself are written as # and two hex digits. Byte 0x80 is not escaped
  // and goes out as it is.
  write_name(out, "A B");
  write_name(out, "a#b/(c)");
  write_name(out, std::string("\x80~!", 3));
  EXPECT_EQ(out, "/A#20B/a#23b#2F#28c#29/#80~!");
  out.clear();
  // The length is passed because the string begins with a zero byte, which would otherwise make it
  // empty.
  write_hex_string(out, std::string("\x00\xab\x10", 3));
  EXPECT_EQ(out, "<00ab10>");
  EXPECT_EQ(md5_hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(md5_hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(UpdateWriter, TrailerCopyLeavesOutWhatTheWriterWrites) {
  const PdfDict trailer = {entry("Size", "6"),     entry("Prev", "10"),
                           entry("Root", "1 0 R"), entry("ID", "[<01> <02>]"),
                           entry("Type", "/XRef"), entry("A B", "1")};
  // /Size and /Prev are left out in each case, as the writer adds its own. The old /ID is copied
  // only for KeepOld, and /Type is dropped only in the stream form. Keys are escaped again on the
  // way out, so "A B" becomes /A#20B.
  const auto copied = [&](FileIdState::Kind kind, bool stream) {
    std::string out;
    copy_trailer_entries(out, trailer, FileIdState{kind, {}, {}}, stream);
    return out;
  };
  EXPECT_EQ(copied(FileIdState::Kind::KeepOld, false),
            " /Root 1 0 R /ID [<01> <02>] /Type /XRef /A#20B 1");
  EXPECT_EQ(copied(FileIdState::Kind::Derived, false), " /Root 1 0 R /Type /XRef /A#20B 1");
  EXPECT_EQ(copied(FileIdState::Kind::Fresh, true), " /Root 1 0 R /A#20B 1");
}

TEST(UpdateWriter, NewFileIdentifier) {
  const std::string bytes = "\nnew bytes";
  // No text comes back for NoId, and none for KeepOld, whose /ID copy_trailer_entries has already
  // carried over. The other two kinds are left out there and get their /ID here, so the trailer
  // never ends up with two.
  EXPECT_FALSE(new_file_id({FileIdState::Kind::NoId, {}, {}}, bytes));
  EXPECT_FALSE(new_file_id({FileIdState::Kind::KeepOld, {}, {}}, bytes));
  // The first half stays as it was, and the second is the digest of the old second half followed
  // by the new bytes.
  EXPECT_EQ(new_file_id({FileIdState::Kind::Derived, "\x01\x02", "old"}, bytes),
            " /ID [<0102> <" + md5_hex("old" + bytes) + ">]");
  // With no earlier identifier to keep, both halves are the digest of the new bytes.
  EXPECT_EQ(new_file_id({FileIdState::Kind::Fresh, {}, {}}, bytes),
            " /ID [<" + md5_hex(bytes) + "> <" + md5_hex(bytes) + ">]");
}

TEST(UpdateWriter, ReadTrailerId) {
  struct Case {
    std::string trailer;
    std::string version;
    FileIdState::Kind kind;
  };
  // Without an /ID the version decides: major number 2 gives Fresh, while 1.7, an oversized number
  // and a non-number give NoId. With an /ID, two direct strings, in either notation, give Derived,
  // and the array itself may sit behind a reference. A lone string, three strings or elements that
  // are references leave the old entry as it is.
  const std::vector<Case> cases = {
      {"", "1.7", FileIdState::Kind::NoId},
      {"", "2.0", FileIdState::Kind::Fresh},
      {"", "+2", FileIdState::Kind::Fresh},
      {"", "10000000000.0", FileIdState::Kind::NoId},
      {"", "x.1", FileIdState::Kind::NoId},
      {"/ID [<01> (two)]", "1.7", FileIdState::Kind::Derived},
      {"/ID 9 0 R", "1.7", FileIdState::Kind::Derived},
      {"/ID (one)", "1.7", FileIdState::Kind::KeepOld},
      {"/ID [8 0 R 8 0 R]", "1.7", FileIdState::Kind::KeepOld},
      {"/ID [<01> <02> <03>]", "1.7", FileIdState::Kind::KeepOld},
  };
  for (const Case& c : cases) {
    PdfBuilder b;
    b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    b.object(8, "(referenced)");
    b.object(9, "[<aa> <bb>]");
    b.trailer("/Root 1 0 R " + c.trailer);
    auto document = open_bytes(b.build());
    ASSERT_TRUE(document) << document.error().message;
    auto state = read_trailer_id(**document, c.version);
    ASSERT_TRUE(state) << c.trailer;
    EXPECT_EQ(state->kind, c.kind) << c.trailer << " " << c.version;
    // The halves must come from object 9, which shows that the reference was followed and the hex
    // decoded.
    if (c.trailer == "/ID 9 0 R") {
      EXPECT_EQ(state->first, "\xaa");
      EXPECT_EQ(state->second, "\xbb");
    }
  }
}

// The bound is one past the highest reference on any page, 41 + 1 here. Pages without references
// give 0, not 1.
TEST(UpdateWriter, PageReferenceBound) {
  std::vector<PageRecord> pages(3);
  EXPECT_EQ(page_reference_bound(pages), 0u);
  pages[0].highest_reference = 7;
  pages[2].highest_reference = 41;
  EXPECT_EQ(page_reference_bound(pages), 42u);
}

}  // namespace
}  // namespace tunsel::grommet
