// Gathering a page's Contents: streams and arrays of them, nesting, self-holding arrays, values
// of the wrong kind, and the decode budgets.
#include "tunsel-pdf/content/page_contents.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/pdf/document.h"
#include "support/pdf_builder.h"

namespace tunsel::pdf {
namespace {

using platform::pdf::testing::PdfBuilder;

// Page 3 with `contents` as its Contents entry ("" for none); objects from 10 up are added by
// `extra`.
EditResult<std::string> gather(const std::string& contents,
                               const std::function<void(PdfBuilder&)>& extra = {},
                               ContentDecodeBudget budget = {}) {
  PdfBuilder builder = PdfBuilder::with_pages({contents.empty() ? "" : "/Contents " + contents});
  // Streams 10 and 11 are in every file, so a case can name them without adding them. `extra` has
  // to run before the bytes are taken below.
  builder.stream(10, "", "1 0 0 1 0 0 cm");
  builder.stream(11, "", "q Q");
  if (extra) extra(builder);
  auto document = platform::pdf::Document::open_bytes(builder.bytes());
  EXPECT_TRUE(document);
  std::string buffer;
  auto done = gather_page_contents(document->page(0)->dict.get("Contents"), buffer, budget);
  if (!done) return std::unexpected(done.error());
  return buffer;
}

std::string nested(int levels, const std::string& inner) {
  return std::string(levels, '[') + inner + std::string(levels, ']');
}

TEST(PageContents, GathersStreamsEachFollowedByALineFeed) {
  struct Case {
    std::string contents;
    std::string gathered;
  };
  // The line feed keeps the last token of one stream apart from the first of the next: without it
  // "cm" and "q" would join into "cmq". Nulls are skipped and inner arrays are flattened in order.
  const Case cases[] = {
      {"", ""},
      {"null", ""},
      {"[]", ""},
      {"10 0 R", "1 0 0 1 0 0 cm\n"},
      {"[10 0 R 11 0 R]", "1 0 0 1 0 0 cm\nq Q\n"},
      {"[10 0 R null [11 0 R]]", "1 0 0 1 0 0 cm\nq Q\n"},
      {nested(48, "11 0 R"), "q Q\n"},
  };
  // Comparing the result with a plain string also fails when gather returns an error.
  for (const Case& c : cases) EXPECT_EQ(gather(c.contents), c.gathered) << c.contents;
}

TEST(PageContents, Refusals) {
  const auto self_holding = [](PdfBuilder& b) { b.object(12, "[11 0 R 12 0 R]"); };
  // Each level names the next twice: 2^40 visits unless the walk counts them.
  const auto doubling = [](PdfBuilder& b) {
    // Objects 20 to 59 are 40 levels and the empty array 60 ends them. That is fewer than the 48
    // nested arrays accepted above, so a depth limit alone would not stop this walk.
    for (int n = 20; n < 60; ++n) {
      b.object(n, "[" + std::to_string(n + 1) + " 0 R " + std::to_string(n + 1) + " 0 R]");
    }
    b.object(60, "[]");
  };
  struct Case {
    std::string contents;
    std::function<void(PdfBuilder&)> extra;
    PdfEditError error;
  };
  const PdfEditError recursive{"nesting-too-deep", "PDF contents are recursive."};
  const PdfEditError kind{"unsupported-content", "Page Contents is not a stream or stream array."};
  // One array more than the 48 that pass above is refused, which pins the depth limit. In the last
  // case a valid stream comes first, and the string after it still fails the whole gathering.
  const Case cases[] = {
      {nested(49, "11 0 R"), {}, recursive},
      {"12 0 R", self_holding, recursive},
      {"20 0 R", doubling, recursive},
      {"<< /A 1 >>", {}, kind},
      {"5", {}, kind},
      {"[10 0 R (text)]", {}, kind},
  };
  for (const Case& c : cases) {
    auto gathered = gather(c.contents, c.extra);
    ASSERT_FALSE(gathered) << c.contents;
    EXPECT_EQ(gathered.error(), c.error) << c.contents;
  }
}

TEST(PageContents, DecodedBytesStayWithinTheBudget) {
  const auto big = [](PdfBuilder& b) { b.stream(12, "", std::string(5000, ' ')); };
  // 5000 spaces and the 14 bytes of stream 10 make 5014, or 5016 with the two line feeds, so the
  // budget is just enough even if those count.
  auto within = gather("[12 0 R 10 0 R]", big, ContentDecodeBudget{5016});
  EXPECT_TRUE(within);
  ContentDecodeBudget budget{4000};
  auto past = gather("12 0 R", big, budget);
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error().code, "unsupported-content");
  // Searching backwards from position 0 can only match at the start, so this tests the prefix and
  // leaves the rest of the message open.
  EXPECT_EQ(past.error().message.rfind("Cannot decode PDF content: ", 0), 0u);
}

// A reference to no object stands for null: no content, in an editable document as in the
// reader's view.
TEST(PageContents, MissingObjectsAreNoContent) {
  PdfBuilder builder = PdfBuilder::with_pages({"/Contents [10 0 R 30 0 R]"});
  builder.stream(10, "", "q Q");
  auto doc = platform::pdf::EditDocument::open_bytes(builder.bytes());
  ASSERT_TRUE(doc);
  // Object 3 is the page, and its array names object 30, which is never added. The first call
  // below resolves references through the document it is given, the second through the object
  // itself.
  const platform::pdf::Object contents = doc->reference({3, 0}).get("Contents");
  std::string buffer;
  ContentDecodeBudget budget;
  EXPECT_TRUE(gather_page_contents(*doc, contents, buffer, budget));
  EXPECT_EQ(buffer, "q Q\n");
  // Emptied so that the second check cannot pass on text left by the first.
  buffer.clear();
  EXPECT_TRUE(gather_page_contents(contents, buffer, budget));
  EXPECT_EQ(buffer, "q Q\n");
}

}  // namespace
}  // namespace tunsel::pdf
