/*
 * Checks reading a file piece by piece through an open handle: short reads near the end, a move
 * between two reads, and refusal at open of paths that are not regular files or exceed the limit.
 */
#include "platform/os/input_file.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

namespace tunsel::platform::os {
namespace {

namespace fs = std::filesystem;

TEST(InputFile, ReadsRegularFilesAndRefusesTheRest) {
  const fs::path dir = fs::path(TUNSEL_BINARY_DIR) / "input_file_test";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string text = "%!PS 0 0 m 72 0 l S\n";
  std::ofstream(dir / "art.eps", std::ios::binary) << text;
  std::ofstream(dir / "empty.eps", std::ios::binary);
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);

  auto file = InputFile::open(dir / "art.eps", text.size());
  ASSERT_TRUE(file);
  EXPECT_EQ(file->size(), text.size());
  // In two pieces, the second asking for more than is left.
  std::vector<std::uint8_t> bytes(text.size() + 5);
  // Takes 4 of the 20 bytes. The next read offers room for 21 and gets the 16 left, which shows
  // that the position travels with the moved handle.
  auto head = file->read(std::span(bytes).first(4));
  ASSERT_TRUE(head);
  EXPECT_EQ(*head, 4u);
  InputFile moved = std::move(*file);
  auto rest = moved.read(std::span(bytes).subspan(4));
  ASSERT_TRUE(rest);
  EXPECT_EQ(*rest, text.size() - 4);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + text.size()), text);
  // At the end of the file a read succeeds with 0. An error becomes 1 through value_or, so it
  // cannot pass for the end.
  EXPECT_EQ(moved.read(bytes).value_or(1), 0u);

  auto empty = InputFile::open(dir / "empty.eps", 10);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->read(bytes).value_or(1), 0u);

  const struct {
    fs::path path;
    std::size_t limit;
    int error;
  } refusals[] = {
      {dir / "missing.eps", 100, ENOENT},
      {dir, 100, EISDIR},
      {dir / "fifo", 100, EINVAL},
      {dir / "art.eps", text.size() - 1, EFBIG},
  };
  // Refusals come from open itself, before a read; the FIFO has no writer, so an open that waited
  // for one would hang here.
  for (const auto& r : refusals) {
    auto refused = InputFile::open(r.path, r.limit);
    ASSERT_FALSE(refused) << r.path;
    EXPECT_EQ(refused.error(), r.error) << r.path;
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tunsel::platform::os
