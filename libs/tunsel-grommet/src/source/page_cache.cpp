/*
 * Reads a ByteSource through fixed-size pages kept in memory and counts what reaches the source.
 * read_cached fills missing pages in runs, copies the requested range and then drops the least
 * recently used pages. Large reads and SequentialReader bypass the held pages, yet still pass
 * through counted_read, so the statistics cover both routes. read_bounded and the two next_chunk
 * methods turn a ReadError into a StrictError for their callers.
 */
#include "tunsel-grommet/strict/page_cache.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include <fmt/format.h>

#include "platform/geometry/saturating.h"

namespace tunsel::grommet {
namespace {

using limits::kPageSize;

}  // namespace

platform::json::Json ReadStats::to_json() const {
  platform::json::Json out = platform::json::Json::object();
  out["reads"] = reads;
  out["bytesRead"] = bytes_read;
  return out;
}

// Members are initialized in declaration order, so owned_ must be declared before source_, and
// source_ before length_.
PageCache::PageCache(std::unique_ptr<ByteSource> source)
    : owned_(std::move(source)), source_(owned_.get()), length_(source_->len()) {}

// Does not take ownership; the source must outlive the cache.
PageCache::PageCache(ByteSource& source) : source_(&source), length_(source.len()) {}

// The limit cannot exceed the source's own length. Reads starting beyond it are refused as
// Outside, and longer ones are cut at it.
void PageCache::limit_length(std::uint64_t length) { length_ = std::min(length, source_->len()); }

// The single place where this cache calls its source. A failed read is not counted, but a short
// one is, since its bytes did arrive.
std::expected<Bytes, ReadError> counted_read(PageCache& cache, std::uint64_t offset,
                                             std::uint32_t length) {
  if (offset > cache.length_) {
    return std::unexpected(ReadError::outside(offset, length, cache.length_));
  }
  const std::uint64_t n = std::min<std::uint64_t>(cache.length_ - offset, length);
  auto got = cache.source_->read_at(offset, static_cast<std::uint32_t>(n));
  if (!got) return std::unexpected(got.error());
  cache.stats_.reads = saturating_add(cache.stats_.reads, 1);
  cache.stats_.bytes_read =
      saturating_add(cache.stats_.bytes_read, std::min<std::uint64_t>(n, got->size()));
  // n already lies within the cache length, so fewer bytes mean the source no longer matches the
  // length it gave.
  if (got->size() < n) {
    return std::unexpected(ReadError::changed(
        fmt::format("read at {} returned {} bytes, expected {}", offset, got->size(), n)));
  }
  got->resize(n);
  return got;
}

// Clamps the range to the cache length, loads the pages it touches, then assembles the answer. A
// range that is empty after clamping returns no bytes without touching the source.
std::expected<Bytes, ReadError> read_cached(PageCache& cache, std::uint64_t offset,
                                            std::uint64_t length) {
  if (offset > cache.length_) {
    return std::unexpected(ReadError::outside(offset, length, cache.length_));
  }
  const std::uint64_t end = std::min(cache.length_, saturating_add(offset, length));
  if (end == offset) return Bytes();
  // Decided before in_use_ is set. Such a read neither uses nor fills the held pages, so it cannot
  // push out the pages kept for small reads.
  if (end - offset > limits::kCachedReadLimit) {
    return read_uncached_chunks(cache, offset, end - offset);
  }
  if (cache.in_use_) std::abort();  // a nested read of one cache is a programming error
  cache.in_use_ = true;
  // Clears the flag on each return below, including the error paths.
  struct Release {
    bool& flag;
    ~Release() { flag = false; }
  } release{cache.in_use_};

  const std::uint64_t first = offset / kPageSize;
  // Uses end - 1 so that a range stopping exactly on a page boundary does not load the next page.
  // The empty case has already returned, so this cannot wrap.
  const std::uint64_t last = (end - 1) / kPageSize;
  std::uint64_t k = first;
  while (k <= last) {
    if (cache.pages_.contains(k)) {
      ++k;
      continue;
    }
    // Extends the run over neighbouring missing pages to save source reads. If pages 3 to 7 are
    // wanted and 5 is held, it reads 3-4 and then 6-7, provided the run limit allows two pages.
    std::uint64_t j = k + 1;
    while (j <= last && j - k < limits::kRunLimitPages && !cache.pages_.contains(j)) ++j;
    const std::uint64_t run_start = k * kPageSize;
    // The last page of the source may be partial, so the run stops at the cache length.
    const std::uint64_t run_end = std::min(cache.length_, j * kPageSize);
    auto got = counted_read(cache, run_start, static_cast<std::uint32_t>(run_end - run_start));
    if (!got) return std::unexpected(got.error());
    std::uint64_t index = k;
    for (std::uint64_t at = 0; at < got->size(); at += kPageSize, ++index) {
      PageCache::Page page;
      page.bytes = got->substr(at, kPageSize);
      page.stamp = ++cache.clock_;
      auto existing = cache.pages_.find(index);
      if (existing != cache.pages_.end()) {
        // held_ must equal the sum of the held page sizes, so a replaced page is subtracted before
        // its successor is added.
        cache.held_ -= existing->second.bytes.size();
        cache.pages_.erase(existing);
      }
      cache.held_ += page.bytes.size();
      cache.pages_.emplace(index, std::move(page));
    }
    k = j;
  }

  Bytes out;
  out.reserve(end - offset);
  for (std::uint64_t p = first; p <= last; ++p) {
    auto found = cache.pages_.find(p);
    if (found == cache.pages_.end()) {
      return std::unexpected(ReadError::changed(fmt::format("block {} is missing", p)));
    }
    // A fresh stamp marks the page as recently used, including pages that were already held.
    found->second.stamp = ++cache.clock_;
    const std::uint64_t page_start = p * kPageSize;
    // from and to are relative to the page. For a range from the middle of page 1 to the middle of
    // page 2, page 1 gives its second half and page 2 its first half.
    const std::uint64_t from = offset > page_start ? offset - page_start : 0;
    const std::uint64_t to = std::min(page_start + kPageSize, end) - page_start;
    const Bytes& bytes = found->second.bytes;
    if (bytes.size() < from) {
      return std::unexpected(ReadError::changed(fmt::format("block {} is short", p)));
    }
    out.append(bytes, from, std::min<std::uint64_t>(to, bytes.size()) - from);
  }

  // Eviction waits until the bytes are copied, otherwise a page of this very read could be dropped
  // too early. The held size may therefore pass the limit for a while. Each round searches all
  // pages for the smallest stamp.
  while (cache.held_ > limits::kHoldLimit && !cache.pages_.empty()) {
    auto oldest = cache.pages_.begin();
    for (auto it = cache.pages_.begin(); it != cache.pages_.end(); ++it) {
      if (it->second.stamp < oldest->second.stamp) oldest = it;
    }
    cache.held_ -= oldest->second.bytes.size();
    cache.pages_.erase(oldest);
  }
  return out;
}

std::expected<Bytes, ReadError> read_uncached_chunks(PageCache& cache, std::uint64_t offset,
                                                     std::uint64_t length) {
  // The first test guards the sum in the second against overflow. Unlike read_cached, a range past
  // the end is refused here, not shortened.
  if (offset > std::numeric_limits<std::uint64_t>::max() - length ||
      offset + length > cache.length()) {
    return std::unexpected(ReadError::outside(offset, length, cache.length()));
  }
  Bytes out;
  out.reserve(length);
  SequentialReader reader{&cache, offset, offset + length, limits::kUncachedPiece};
  while (true) {
    auto piece = next_sequential_chunk(reader);
    if (!piece) return std::unexpected(piece.error());
    // An empty optional marks the end of the range.
    if (!*piece) break;
    out += **piece;
  }
  return out;
}

ReadStats add_stats(ReadStats a, const ReadStats& b) {
  a.reads = saturating_add(a.reads, b.reads);
  a.bytes_read = saturating_add(a.bytes_read, b.bytes_read);
  return a;
}

// Each difference stops at zero: with 5 after and 8 before, it is 5 - 5 = 0 and not a huge wrapped
// number.
ReadStats stats_since(const ReadStats& after, const ReadStats& before) {
  return {after.reads - std::min(after.reads, before.reads),
          after.bytes_read - std::min(after.bytes_read, before.bytes_read)};
}

// Checks the requested length before any clamping, so an oversized request fails even near the end
// of the file.
Strict<Bytes> read_bounded(PageCache& cache, std::uint64_t offset, std::uint64_t length) {
  if (length > limits::kBoundedReadLimit) {
    return std::unexpected(StrictError::limit_exceeded(
        fmt::format("a read of {} bytes is larger than 16 MiB", length)));
  }
  auto bytes = read_cached(cache, offset, length);
  if (!bytes) return std::unexpected(source_read_error(bytes.error()));
  return std::move(*bytes);
}

// Reads the next piece past the held pages and advances only after success, so a failed call
// leaves the position as it was. With 10 bytes left and a piece size of 4, the calls give 4, 4 and
// 2 bytes, then an empty optional.
std::expected<std::optional<Bytes>, ReadError> next_sequential_chunk(SequentialReader& reader) {
  if (reader.next >= reader.end) return std::optional<Bytes>();
  const std::uint64_t n = std::min(reader.piece, reader.end - reader.next);
  auto got = counted_read(*reader.cache, reader.next, static_cast<std::uint32_t>(n));
  if (!got) return std::unexpected(got.error());
  if (got->size() != n) {
    return std::unexpected(ReadError::changed(fmt::format(
        "sequential read at {} returned {} bytes, expected {}", reader.next, got->size(), n)));
  }
  reader.next += n;
  return std::optional<Bytes>(std::move(*got));
}

// Goes through the page cache, unlike SequentialPieces.
Strict<std::optional<Bytes>> StreamPieces::next_chunk() {
  if (position_ >= end_) return std::optional<Bytes>();
  const std::uint64_t n = std::min(end_ - position_, piece_);
  auto got = read_cached(cache_, position_, n);
  if (!got) return std::unexpected(source_read_error(got.error()));
  // read_cached cuts a range at the cache length, so a stream reaching past it arrives short. That
  // is treated as a structure problem, not as a changed file.
  if (got->size() != n) {
    return std::unexpected(StrictError::unsupported_structure(
        fmt::format("stream data at byte {} is short", position_)));
  }
  position_ += n;
  return std::optional<Bytes>(std::move(*got));
}

Strict<std::optional<Bytes>> SequentialPieces::next_chunk() {
  auto got = next_sequential_chunk(reader_);
  if (!got) return std::unexpected(source_read_error(got.error()));
  return std::move(*got);
}

}  // namespace tunsel::grommet
