// Every file of the shared corpus opens without a crash; encrypted ones that need a password
// are refused with the reason, never half-read.
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/pdf/document.h"
#include "platform/pdf/warning_sink.h"

namespace tunsel::platform::pdf {
namespace {

TEST(Corpus, EveryFileOpensOrIsRefusedCleanly) {
  const std::filesystem::path root = TUNSEL_CORPUS_DIR;
  if (!std::filesystem::exists(root)) GTEST_SKIP() << "no corpus at " << root;
  std::size_t files = 0;
  std::size_t opened = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".pdf") continue;
    ++files;
    CollectingWarningSink sink;
    ScopedWarningSink scope(sink);
    auto doc = Document::open_file(entry.path());
    if (!doc) {
      EXPECT_NE(doc.error().kind, PdfErrorKind::NotFound) << entry.path();
      continue;
    }
    ++opened;
    for (std::size_t i = 0; i < doc->page_count(); ++i) {
      auto page = doc->page(i);
      ASSERT_TRUE(page) << entry.path();
      (void)page->dict.get("Contents").is_stream();
    }
  }
  EXPECT_GT(files, 0u);
  EXPECT_GT(opened, files / 2);
}

}  // namespace
}  // namespace tunsel::platform::pdf
