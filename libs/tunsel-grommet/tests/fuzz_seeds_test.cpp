// Replays every seed of the fuzz corpus through the fuzz entry points, so the sanitizer build
// checks them too. With TUNSEL_FUZZ_REPLAY_DIR set, the inputs of a fuzz run (one folder per
// target) are replayed instead; scripts/fuzz.sh does so after each run.
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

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
  const char* replay = std::getenv("TUNSEL_FUZZ_REPLAY_DIR");
  const fs::path root =
      replay != nullptr && *replay != '\0' ? fs::path(replay) : fs::path(TUNSEL_FUZZ_SEEDS_DIR);
  for (const auto& [name, entry] : targets) {
    const fs::path dir = root / name;
    ASSERT_TRUE(fs::is_directory(dir)) << dir;
    int seeds = 0;
    for (const auto& file : fs::directory_iterator(dir)) {
      if (!file.is_regular_file()) continue;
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
