/*
 * Checks how byte ranges are read through a cache of 64 KiB pages, and how the sources below it
 * behave. A read goes from the cache to its source just for the pages it lacks, and the tests
 * follow this through the read counters, the page count and the bytes held. Memory sources cover
 * limits, eviction and large reads; file sources cover files that cannot be used or that shrink
 * after opening. Errors of a cached read are turned into a message and a kind by
 * source_read_error.
 */
#include "tunsel-grommet/strict/page_cache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/pdf_builder.h"

namespace tunsel::grommet {
namespace {

using testing::TempDir;

std::string pattern(std::size_t n) {
  std::string s(n, '\0');
  // Since i * 7 repeats every 256 bytes, the pages would be identical without the second term. It
  // adds the page number, so page 0 starts with 0 and page 1 with 1, and a mixed-up page shows in
  // a comparison.
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 65536) & 0xFF);
  return s;
}

TEST(ByteSources, ReadsAtAndBeyondTheEnd) {
  PageCache cache(std::make_unique<MemorySource>(pattern(100)));
  // An offset equal to the size is allowed and gives no bytes; one byte further is an error.
  auto at_end = read_cached(cache, 100, 10);
  ASSERT_TRUE(at_end);
  EXPECT_TRUE(at_end->empty());
  auto beyond = read_cached(cache, 101, 10);
  ASSERT_FALSE(beyond);
  EXPECT_EQ(source_read_error(beyond.error()).message,
            "read outside the file: offset 101 length 10 size 100");

  // A range that starts inside the file is cut at its end instead of being refused.
  auto cut = read_cached(cache, 0, 1040);
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->size(), 100u);
  EXPECT_EQ(cache.page_count(), 1u);
  // A short last page counts with its real 100 bytes, not with a full page.
  EXPECT_EQ(cache.held(), 100u);
  // Neither the empty read nor the refused one above reached the source.
  EXPECT_EQ(cache.stats().reads, 1u);
  EXPECT_EQ(cache.stats().bytes_read, 100u);

  StreamPieces pieces(cache, 90, 110, 16384);
  auto piece = pieces.next_chunk();
  // Stream data must be complete: the pieces report a short range that read_cached alone would cut
  // silently.
  ASSERT_FALSE(piece);
  EXPECT_EQ(piece.error().message, "stream data at byte 90 is short");
}

TEST(ByteSources, LargeReadsBypassThePages) {
  const std::string data = pattern(9 * 1048576);
  PageCache cache(std::make_unique<MemorySource>(data));
  // 8388608 bytes are 128 pages of 65536, the largest read shown here that still fills the cache.
  auto whole = read_cached(cache, 0, 8388608);
  ASSERT_TRUE(whole);
  EXPECT_EQ(*whole, data.substr(0, 8388608));
  EXPECT_EQ(cache.page_count(), 128u);
  EXPECT_EQ(cache.stats().reads, 2u);  // runs of 64 pages

  PageCache fresh(std::make_unique<MemorySource>(data));
  // One byte more takes another path: the data is the same, but no page is kept.
  auto big = read_cached(fresh, 0, 8388609);
  ASSERT_TRUE(big);
  EXPECT_EQ(*big, data.substr(0, 8388609));
  EXPECT_EQ(fresh.stats().reads, 3u);
  EXPECT_EQ(fresh.page_count(), 0u);
}

TEST(ByteSources, EvictionKeepsTheRecentPages) {
  const std::string data = pattern(40 * 1048576);
  PageCache cache(std::make_unique<MemorySource>(data));
  // Five reads of 8 MiB go through a cache that holds 32 MiB, or 512 pages, so the last read has
  // to evict 128 pages.
  for (std::uint64_t at = 0; at < 40 * 1048576ULL; at += 8388608) {
    ASSERT_TRUE(read_cached(cache, at, 8388608));
    if (at == 16777216) {
      // Without this touch page 0 would be the oldest and the first to go. Page 1, read along with
      // it, is not touched and does get evicted.
      ASSERT_TRUE(read_cached(cache, 0, 65536));  // touch page 0 again
    }
    EXPECT_LE(cache.held(), 33554432u);
  }
  EXPECT_TRUE(cache.has_page(0));
  EXPECT_FALSE(cache.has_page(1));
  EXPECT_TRUE(cache.has_page(639));
}

TEST(ByteSources, OnlyMissingPagesAreRead) {
  PageCache cache(std::make_unique<MemorySource>(pattern(4 * 65536)));
  ASSERT_TRUE(read_cached(cache, 0, 10));
  ASSERT_TRUE(read_cached(cache, 2 * 65536, 10));
  // This is a copy, so the later reads do not change it.
  const auto before = cache.stats();
  // The range covers pages 0, 1 and 2. Pages 0 and 2 are held, so one read of 65536 bytes fetches
  // page 1.
  auto all = read_cached(cache, 0, 196608);
  ASSERT_TRUE(all);
  EXPECT_EQ(cache.stats().reads, before.reads + 1);
  EXPECT_EQ(cache.stats().bytes_read, before.bytes_read + 65536);
}

TEST(ByteSources, AppendedViewJoinsInputAndNewBytes) {
  const std::string input = pattern(1000);
  PageCache cache(std::make_unique<MemorySource>(input));
  AppendedSource view(cache, std::string(200, 'x'));
  EXPECT_EQ(view.len(), 1200u);
  auto joined = view.read_at(990, 20);
  ASSERT_TRUE(joined);
  // The range crosses the seam at 1000: ten bytes come from the input and ten from the appended
  // text.
  EXPECT_EQ(*joined, input.substr(990) + std::string(10, 'x'));
  EXPECT_FALSE(view.read_at(1201, 1));
  EXPECT_EQ(cache.stats().reads, 1u);  // the prefix came through the input's cache
}

TEST(ByteSources, FileSourceRefusesWhatIsNotARegularFile) {
  TempDir dir;
  const auto fifo = dir.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A FIFO without a writer would block a plain open; this must return at once.
  auto refused = FileSource::open(fifo.string());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, StrictErrorKind::FileNotReadable);
  EXPECT_EQ(refused.error().message, fifo.string() + ": not a regular file");
  for (const std::string& path : {std::string("/dev/null"), dir.path().string()}) {
    auto other = FileSource::open(path);
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error().message, path + ": not a regular file");
  }
  auto missing = FileSource::open((dir.path() / "missing.pdf").string());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, StrictErrorKind::FileNotReadable);
}

TEST(ByteSources, FileTruncatedAfterOpening) {
  TempDir dir;
  const auto path = dir.write("f.bin", pattern(3 * 65536));
  auto source = FileSource::open(path.string());
  ASSERT_TRUE(source);
  // The cache takes over the source, and with it the size found at opening.
  PageCache cache(std::move(*source));
  ASSERT_TRUE(read_cached(cache, 0, 100));
  ASSERT_EQ(::truncate(path.c_str(), 65536), 0);
  auto cached = read_cached(cache, 10, 100);
  ASSERT_TRUE(cached);  // page 0 is still served
  // Page 2 lay inside the file when it was opened, so the failure is reported as a changed file
  // and not as a read outside it.
  auto gone = read_cached(cache, 2 * 65536, 100);
  ASSERT_FALSE(gone);
  EXPECT_EQ(source_read_error(gone.error()).kind, StrictErrorKind::FileChanged);
}

}  // namespace
}  // namespace tunsel::grommet
