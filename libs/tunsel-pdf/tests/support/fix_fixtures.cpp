/*
 * Builds a one-page PDF and reads back what an edited file holds: page content, stream bytes and
 * resources. A test makes its input with the builder, runs an edit, reopens the resulting bytes
 * and inspects them through the readers. Failures to open or decode are recorded as test failures,
 * and an empty or new value is returned so the test can go on.
 */
#include "support/fix_fixtures.h"

#include <memory>

#include <gtest/gtest.h>

#include "support/edit_fixtures.h"
#include "tunsel-pdf/content/page_contents.h"
#include "tunsel-pdf/edit/page_tree.h"

namespace tunsel::pdf::testing {

std::vector<std::uint8_t> one_page(const std::string& content, const std::string& resources,
                                   const std::string& page_entries) {
  PdfBuilder pdf =
      PdfBuilder::with_pages({"/MediaBox [0 0 200 200] /Contents 4 0 R /Resources << " + resources +
                              " >> " + page_entries});
  pdf.stream(4, "", content);
  return file_bytes(pdf);
}

platform::pdf::EditDocument reopen(const std::vector<std::uint8_t>& bytes) {
  auto doc =
      platform::pdf::EditDocument::open_bytes(std::make_shared<std::vector<std::uint8_t>>(bytes));
  EXPECT_TRUE(doc) << doc.error().message;
  if (!doc) return *platform::pdf::EditDocument::create();
  return std::move(*doc);
}

std::string page_content(const platform::pdf::EditDocument& doc, std::size_t page) {
  const auto ids = collect_page_ids(doc);
  EXPECT_LE(page, ids.size());
  // Pages count from 1, so page 0 must be turned away before the subtraction below wraps around.
  if (page == 0 || page > ids.size()) return {};
  std::string out;
  DecodeBudget budget;
  auto gathered =
      gather_page_contents(doc, doc.reference(ids[page - 1]).get("Contents"), out, budget);
  EXPECT_TRUE(gathered);
  return out;
}

std::string stream_text(const platform::pdf::Object& stream) {
  auto bytes = stream.decode_stream();
  EXPECT_TRUE(bytes);
  if (!bytes) return {};
  return std::string(bytes->begin(), bytes->end());
}

platform::pdf::Object page_resources(const platform::pdf::EditDocument& doc, std::size_t page) {
  const auto ids = collect_page_ids(doc);
  platform::pdf::Object node = doc.reference(ids.at(page - 1)).resolve();
  // Resources can be inherited, so the walk goes from the page up through its parents and the
  // nearest dictionary wins. The limit of 32 nodes ends it even when the Parent entries form a
  // loop.
  for (int i = 0; i < 32 && node.is_dict(); ++i) {
    if (node.get("Resources").is_dict()) return node.get("Resources");
    node = node.get("Parent").resolve();
  }
  return platform::pdf::Object();
}

std::size_t count_of(std::string_view haystack, std::string_view needle) {
  std::size_t count = 0;
  for (std::size_t at = haystack.find(needle); at != std::string_view::npos;
       at = haystack.find(needle, at + needle.size())) {
    ++count;
  }
  return count;
}

}  // namespace tunsel::pdf::testing
