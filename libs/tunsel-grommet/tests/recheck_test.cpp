// The re-check of an update: a correct update passes, and each way an update can say something
// else than it meant is caught with its message.
#include "tunsel-grommet/recheck.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/pdf_builder.h"
#include "tunsel-grommet/inspect.h"

namespace tunsel::grommet {
namespace {

using namespace testing;

// Both the plan and outcome() use this text, so the comment written and the comment looked for
// agree unless a test passes another one.
const std::string kComment = "%DNVY-GrommetMarks v1 base=0";

// Owns what a plan borrows: each AppendPage holds a pointer into pages, so a Kept must outlive its
// plans and pages must not be resized while one is in use.
struct Kept {
  std::unique_ptr<StrictDocument> document;
  std::vector<PageRecord> pages;
};

// EXPECT is used here because the fatal ASSERT macros need a function that returns void.
Kept open_kept(std::string bytes) {
  auto inspection = inspect_grommet_document(memory_source(std::move(bytes)), {});
  EXPECT_TRUE(inspection) << inspection.error().message;
  return {std::move(inspection->document), std::move(inspection->report.page_records)};
}

// Puts one mark on each page of the document. Read in PDF order, the matrix keeps x and maps y to
// 100 - y, so the mark at (10, 10) lands at (10, 90).
AppendPlan plan_for(Kept& kept) {
  AppendPlan plan;
  plan.comment = kComment;
  for (const PageRecord& page : kept.pages) {
    AppendPage append;
    append.page = &page;
    append.marks = {{10, 10}};
    append.matrix = {1, 0, 0, -1, 0, 100};
    plan.pages.push_back(append);
  }
  plan.trailer = kept.document->trailer;
  plan.base_length = kept.document->length();
  plan.previous_startxref = kept.document->startxref;
  // The document's size is one above its highest object number, so new objects start there: a
  // two-page simple_pdf has objects 1 to 6, and the first new one is 7.
  plan.first_free = kept.document->size;
  return plan;
}

// Folds the result into one string, so that a single comparison checks both the kind and the full
// message.
std::string outcome(Kept& kept, const AppendResult& update, std::string_view comment = kComment) {
  auto checked = verify_appended_revision(*kept.document, update, comment, kept.pages);
  if (checked) return "passed";
  return fmt::format("{}: {}", kind_name(checked.error().kind), checked.error().message);
}

// Changes the first match only. The callers pass replacements of the same length, so the bytes
// behind the edit keep their offsets and only the intended fault is present.
void replace_once(std::string& bytes, const std::string& from, const std::string& to) {
  const std::size_t at = bytes.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  bytes.replace(at, from.size(), to);
}

TEST(Recheck, CorrectUpdatePassesAndEachFaultIsNamed) {
  Kept kept = open_kept(simple_pdf({"0 0 m 10 10 l S", "1 1 m 2 2 l S"}));
  const AppendPlan plan = plan_for(kept);
  auto written = write_marks(plan);
  ASSERT_TRUE(written) << written.error().message;
  const AppendResult& good = *written;
  // The untouched update has to pass first; otherwise the failures below could not be put down to
  // the single change each one makes.
  EXPECT_EQ("passed", outcome(kept, good));

  const std::string kept_startxref = std::to_string(kept.document->startxref);
  AppendResult update = good;
  // Only the record moves here. The bytes still name the real section, so the message shows the
  // good offset first and the raised one second.
  update.new_startxref += 1;
  EXPECT_EQ(fmt::format("selfCheckFailed: startxref {} is not the new section {}",
                        good.new_startxref, good.new_startxref + 1),
            outcome(kept, update));

  // The entry of the first new object (7) one byte late, in the table and in the record.
  update = good;
  const std::uint64_t first = update.entries[2].offset;
  // The edits below rely on index 2 being object 7, so the test stops here if the order of the
  // entries changes.
  ASSERT_EQ(update.entries[2].number, 7u);
  replace_once(update.bytes, fmt::format("{:010} 00000 n", first),
               fmt::format("{:010} 00000 n", first + 1));
  // Table and record now agree with each other, so the fault can show only in the bytes found at
  // that offset.
  update.entries[2].offset += 1;
  EXPECT_EQ(fmt::format("selfCheckFailed: offset {} does not start with '7 0 obj'", first + 1),
            outcome(kept, update));

  update = good;
  // " /Prev " is 7 characters, so the blanks cover exactly the key and its number, and the trailer
  // keeps its length.
  replace_once(update.bytes, " /Prev " + kept_startxref,
               std::string(7 + kept_startxref.size(), ' '));
  EXPECT_EQ("selfCheckFailed: /Prev None is not " + kept_startxref, outcome(kept, update));

  update = good;
  replace_once(update.bytes, "/Root 1 0 R", "/Root 2 0 R");
  EXPECT_EQ("selfCheckFailed: the trailer /Root changed", outcome(kept, update));

  update = good;
  // The new objects are 7 and 8, so /Size must be 9, one above the highest; 8 would leave object 8
  // out.
  replace_once(update.bytes, "/Size 9", "/Size 8");
  EXPECT_EQ("selfCheckFailed: /Size 8 is too small", outcome(kept, update));

  // The update itself is good here; the comment asked for differs from the written one in its base
  // field.
  EXPECT_EQ("selfCheckFailed: page 1: the last content stream has no signature comment",
            outcome(kept, good, "%DNVY-GrommetMarks v1 base=1"));

  // A syntax fault in the update keeps the reader's kind in its message.
  update = good;
  // The trailer now opens an array instead of a dictionary. Only the start of the message is
  // compared, as the rest is the reader's own wording.
  replace_once(update.bytes, "trailer\n<<", "trailer\n[[");
  EXPECT_TRUE(outcome(kept, update).starts_with("selfCheckFailed: unsupportedStructure: "))
      << outcome(kept, update);
}

// The writer accepts this plan without complaint, so it is the re-check that has to notice the
// collision.
TEST(Recheck, NewObjectMayNotReplaceALiveOne) {
  Kept kept = open_kept(simple_pdf({"0 0 m 10 10 l S"}));
  AppendPlan plan = plan_for(kept);
  plan.first_free = 4;  // object 4 is the page's content stream
  auto written = write_marks(plan);
  ASSERT_TRUE(written) << written.error().message;
  EXPECT_EQ("selfCheckFailed: new object 4 replaces a live object", outcome(kept, *written));
}

// In PDF a reference to an object that does not exist reads as null. Once an update hands out that
// number, the old page would suddenly point at something new, so references from the first new
// number up are refused.
TEST(Recheck, PageReferringToANewNumberIsRefused) {
  Kept kept = open_kept(simple_pdf({"0 0 m 10 10 l S"}));
  // Set by hand: the page built here refers to nothing above object 4, and new objects start at 5.
  kept.pages[0].highest_reference = 6;
  auto written = write_marks(plan_for(kept));
  ASSERT_TRUE(written);
  EXPECT_EQ("selfCheckFailed: page 1 refers to object 6, but the new objects start at 5",
            outcome(kept, *written));
}

TEST(Recheck, ReadStreamPrefixOfACompressedStream) {
  PdfBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  b.stream(3, "/Filter /FlateDecode", zlib_compress("\n%comment\nrest of the stream"));
  b.stream(4, "/Filter /FlateDecode", "not deflate data");
  auto document = open_bytes(b.build());
  ASSERT_TRUE(document);
  // Gives each way of failing its own word, so that data that cannot be decoded ("none") is told
  // apart from a missing stream or a read error.
  const auto prefix = [&](std::uint32_t number) -> std::string {
    auto read = resolve_stream_length(**document, number, 0);
    if (!read || read->kind != StreamReadResult::Kind::Stream) return "no stream";
    // Ten bytes are exactly the line feed, the eight characters of "%comment" and the next line
    // feed, so the expected text stops before "rest".
    auto head = read_stream_prefix(**document, read->stream, 10);
    if (!head) return "error";
    return *head ? **head : "none";
  };
  EXPECT_EQ(prefix(3), "\n%comment\n");
  EXPECT_EQ(prefix(4), "none");
}

}  // namespace
}  // namespace tunsel::grommet
