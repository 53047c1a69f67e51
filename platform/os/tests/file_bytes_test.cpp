/*
 * Checks reading a whole file into memory under a size limit: the bytes come back exact, a move
 * empties the source, and what is not a regular file or is too big is refused with an errno value.
 */
#include "platform/os/file_bytes.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace tunsel::platform::os {
namespace {

namespace fs = std::filesystem;

TEST(FileBytes, ReadsRegularFilesAndRefusesTheRest) {
  const fs::path dir = fs::path(TUNSEL_BINARY_DIR) / "file_bytes_test";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string text = "%!PS 0 0 m 72 0 l S\n";
  std::ofstream(dir / "art.eps", std::ios::binary) << text;
  std::ofstream(dir / "empty.eps", std::ios::binary);
  // Opening a FIFO for reading normally blocks until a writer comes; none does here, so a reader
  // that waited would hang the test.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);

  // The limit is inclusive: the text has 20 bytes, so 20 is accepted here and 19 gives EFBIG
  // below.
  auto read = FileBytes::read(dir / "art.eps", text.size());
  ASSERT_TRUE(read);
  EXPECT_EQ(std::string(read->bytes().begin(), read->bytes().end()), text);
  FileBytes moved = std::move(*read);
  EXPECT_TRUE(read->bytes().empty());
  EXPECT_EQ(moved.bytes().size(), text.size());

  auto empty = FileBytes::read(dir / "empty.eps", 10);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->bytes().empty());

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
  for (const auto& r : refusals) {
    auto refused = FileBytes::read(r.path, r.limit);
    ASSERT_FALSE(refused) << r.path;
    EXPECT_EQ(refused.error(), r.error) << r.path;
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tunsel::platform::os
