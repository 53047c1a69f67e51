// Replays every seed of the fuzz corpus through the fuzz entry points, so the sanitizer build
// checks them too.
#include <gtest/gtest.h>

#include <filesystem>

#include "fuzz_entries.h"
#include "support/pdf_builder.h"

namespace tunsel::grommet {
namespace {

namespace fs = std::filesystem;

TEST(FuzzSeeds, ReplayThroughTheFuzzEntries) {
  using Entry = void (*)(const std::uint8_t*, std::size_t);
  const std::pair<const char*, Entry> targets[] = {
      {"tokenizer", fuzz::fuzz_tokenizer},         {"object_parser", fuzz::fuzz_object_parser},
      {"document_open", fuzz::fuzz_document_open}, {"object_fetch", fuzz::fuzz_object_fetch},
      {"content_scan", fuzz::fuzz_content_scan},
  };
  for (const auto& [name, entry] : targets) {
    const fs::path dir = fs::path(TUNSEL_FUZZ_SEEDS_DIR) / name;
    ASSERT_TRUE(fs::is_directory(dir)) << dir;
    int seeds = 0;
    for (const auto& file : fs::directory_iterator(dir)) {
      SCOPED_TRACE(file.path().string());
      const std::string bytes = testing::read_file(file.path());
      entry(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
      ++seeds;
    }
    EXPECT_GT(seeds, 0) << name;
  }
}

}  // namespace
}  // namespace tunsel::grommet
