// The bounded page cache over a byte source, and the piece readers built on it.
//
// Pages are `limits::kPageSize`; reads up to `limits::kCachedReadLimit` go through them (missing
// pages are fetched in runs of at most `limits::kRunLimitPages` pages per source read), larger
// reads go around them in pieces of `limits::kUncachedPiece`. After a read the least recently
// used pages are evicted while more than `limits::kHoldLimit` is held. Every source read is
// counted in `ReadStats`. A cache serves one read at a time; a nested read is a programming
// error and aborts.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>

#include "platform/json/json.h"
#include "tunsel-grommet/limits.h"
#include "tunsel-grommet/strict/byte_source.h"

namespace tunsel::grommet {

struct ReadStats {
  std::uint64_t reads = 0;
  std::uint64_t bytes_read = 0;
  platform::json::Json to_json() const;  // {"reads": ..., "bytesRead": ...}
};
// Both counts added, saturating.
ReadStats add_stats(ReadStats a, const ReadStats& b);
// What `after` counted since `before`.
ReadStats stats_since(const ReadStats& after, const ReadStats& before);

// Work done by the parsers on one document: bytes handed to the tokenizer (all attempts, also
// those retried with a larger window) and indirect objects parsed. Past `budget` bytes (0: no
// limit) every further parse is refused as `LimitExceeded`.
struct ParseWork {
  std::uint64_t bytes_tokenised = 0;
  std::uint64_t object_parses = 0;
  std::uint64_t budget = 0;
};

class PageCache {
 public:
  // Owns the source.
  explicit PageCache(std::unique_ptr<ByteSource> source);
  // Borrows a source that outlives the cache.
  explicit PageCache(ByteSource& source);
  PageCache(const PageCache&) = delete;
  PageCache& operator=(const PageCache&) = delete;

  std::uint64_t length() const { return length_; }
  // Reads behave as if the source ended at `length` (at most the source's length).
  void limit_length(std::uint64_t length);
  ByteSource& source() { return *source_; }
  // Gives up an owned source (null for a borrowed one); the cache must not be read afterwards.
  std::unique_ptr<ByteSource> release_source() { return std::move(owned_); }
  const ReadStats& stats() const { return stats_; }
  std::uint64_t held() const { return held_; }
  bool has_page(std::uint64_t index) const { return pages_.contains(index); }
  std::size_t page_count() const { return pages_.size(); }

  ParseWork work;

 private:
  struct Page {
    Bytes bytes;
    std::uint64_t stamp = 0;
  };
  friend std::expected<Bytes, ReadError> counted_read(PageCache&, std::uint64_t, std::uint32_t);
  friend std::expected<Bytes, ReadError> read_cached(PageCache&, std::uint64_t, std::uint64_t);

  std::unique_ptr<ByteSource> owned_;
  ByteSource* source_;
  std::uint64_t length_;
  std::map<std::uint64_t, Page> pages_;
  std::uint64_t clock_ = 0;
  std::uint64_t held_ = 0;
  ReadStats stats_;
  bool in_use_ = false;
};

// One counted read from the cache's source, insisting on completeness.
std::expected<Bytes, ReadError> counted_read(PageCache& cache, std::uint64_t offset,
                                             std::uint32_t length);
// The general read: bytes from offset, cut at the cache's length.
std::expected<Bytes, ReadError> read_cached(PageCache& cache, std::uint64_t offset,
                                            std::uint64_t length);
// The whole range, read in pieces of `limits::kUncachedPiece` around the pages.
std::expected<Bytes, ReadError> read_uncached_chunks(PageCache& cache, std::uint64_t offset,
                                                     std::uint64_t length);
// A read of the re-check view for ranges it reads whole: more than
// `limits::kBoundedReadLimit` bytes is `LimitExceeded` "a read of {0} bytes is larger than 16
// MiB"; read failures become the reader's errors.
Strict<Bytes> read_bounded(PageCache& cache, std::uint64_t offset, std::uint64_t length);

struct SequentialReader {
  PageCache* cache = nullptr;
  std::uint64_t next = 0;
  std::uint64_t end = 0;
  std::uint64_t piece = limits::kUncachedPiece;
};

// The next piece, std::nullopt at the end, or a read failure.
std::expected<std::optional<Bytes>, ReadError> next_sequential_chunk(SequentialReader& reader);

// The caller of a stream decoder supplies its raw bytes through this interface.
class RawChunkReader {
 public:
  virtual ~RawChunkReader() = default;
  // The next chunk of raw bytes, std::nullopt when the raw data has ended, or a failure.
  virtual Strict<std::optional<Bytes>> next_chunk() = 0;
};

// Pieces of [position, end) through the pages; a piece cut short by the cache's end is refused
// as "stream data at byte {0} is short".
class StreamPieces final : public RawChunkReader {
 public:
  StreamPieces(PageCache& cache, std::uint64_t position, std::uint64_t end, std::uint64_t piece)
      : cache_(cache), position_(position), end_(end), piece_(piece) {}
  Strict<std::optional<Bytes>> next_chunk() override;
  std::uint64_t position() const { return position_; }

 private:
  PageCache& cache_;
  std::uint64_t position_, end_, piece_;
};

// Pieces that bypass the pages.
class SequentialPieces final : public RawChunkReader {
 public:
  explicit SequentialPieces(SequentialReader reader) : reader_(reader) {}
  Strict<std::optional<Bytes>> next_chunk() override;

 private:
  SequentialReader reader_;
};

}  // namespace tunsel::grommet
