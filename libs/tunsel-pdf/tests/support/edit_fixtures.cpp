/*
 * Turns a built test PDF into plain bytes or an open document for editing.
 */
#include "support/edit_fixtures.h"

#include <gtest/gtest.h>

namespace tunsel::pdf::testing {

std::vector<std::uint8_t> file_bytes(const PdfBuilder& builder) {
  const std::string text = builder.build();
  return {text.begin(), text.end()};
}

platform::pdf::EditDocument open_edit(const PdfBuilder& builder) {
  auto doc = platform::pdf::EditDocument::open_bytes(builder.bytes());
  EXPECT_TRUE(doc) << doc.error().message;
  // EXPECT_TRUE records the failure but does not return, so a newly created document is handed
  // back instead of reading an empty result.
  if (!doc) return *platform::pdf::EditDocument::create();
  return std::move(*doc);
}

}  // namespace tunsel::pdf::testing
