/*
 * Opens a PDF and builds the document object the other code reads from, and implements its
 * least-recently-used cache of resolved objects. Loading sets the page cache's length and work
 * budget first, then checks the header, finds startxref, settles the base offset and reads the
 * xref chain, each step using the results before it. Only when all of them succeed is the document
 * created and filled from the newest section.
 */
#include <limits>

#include "tunsel-grommet/limits.h"
#include "tunsel-grommet/strict/document.h"
#include "tunsel-grommet/strict/object_fetch.h"
#include "xref/objstm.h"

namespace tunsel::grommet {

std::shared_ptr<const FetchedObject> ResolvedObjectCache::find(ObjRef ref) {
  auto found = entries_.find(ref);
  if (found == entries_.end()) return nullptr;
  // A hit moves the entry to the front. splice keeps list iterators valid, so the stored use
  // position needs no update.
  order_.splice(order_.begin(), order_, found->second.use);
  return found->second.object;
}

void ResolvedObjectCache::insert(ObjRef ref, std::shared_ptr<const FetchedObject> object,
                                 std::uint64_t cost) {
  // An object larger than the whole cache is not stored, since making room for it would evict
  // everything and still fail.
  if (cost > capacity_) return;
  if (auto found = entries_.find(ref); found != entries_.end()) {
    held_ -= found->second.cost;
    order_.erase(found->second.use);
    entries_.erase(found);
  }
  // Evicts from the back until the newcomer fits: with capacity 100, held 90 and cost 30, entries
  // go until held is 70 or less.
  while (held_ + cost > capacity_ && !order_.empty()) {
    auto oldest = entries_.find(order_.back());
    held_ -= oldest->second.cost;
    entries_.erase(oldest);
    order_.pop_back();
  }
  order_.push_front(ref);
  entries_.emplace(ref, Entry{std::move(object), cost, order_.begin()});
  held_ += cost;
}

StrictDocument::StrictDocument(std::unique_ptr<PageCache> page_cache)
    : object_streams(std::make_unique<ObjectStreamCache>()),
      resolved(limits::kResolvedCacheCapacity),
      cache_(std::move(page_cache)) {
  object_streams->capacity = limits::kObjectStreamCacheCapacity;
  object_streams->decode_budget = limits::kObjectStreamDecodeBudget;
}

// Out of line: the object stream cache is complete only here.
StrictDocument::~StrictDocument() = default;

Strict<std::unique_ptr<StrictDocument>> load_xref_chain(std::unique_ptr<ByteSource> source) {
  // Read before the call, because argument evaluation order is unspecified and source could
  // already be moved from.
  const std::uint64_t length = source->len();
  return load_xref_chain(std::move(source), length);
}

Strict<std::unique_ptr<StrictDocument>> load_xref_chain(std::unique_ptr<ByteSource> source,
                                                        std::uint64_t view_length) {
  auto cache = std::make_unique<PageCache>(std::move(source));
  cache->limit_length(view_length);
  const std::uint64_t length = cache->length();
  // Saturates instead of wrapping, so a huge length cannot produce a tiny budget.
  const std::uint64_t scaled =
      length > std::numeric_limits<std::uint64_t>::max() / limits::kWorkPerFileByte
          ? std::numeric_limits<std::uint64_t>::max()
          : length * limits::kWorkPerFileByte;
  cache->work.budget = std::max(limits::kMinWorkBudget, scaled);

  auto header = check_header(*cache);
  if (!header) return std::unexpected(header.error());
  auto startxref = find_startxref(*cache);
  if (!startxref) return std::unexpected(startxref.error());
  auto base = check_startxref_target(*cache, header->offset, *startxref);
  if (!base) return std::unexpected(base.error());
  auto chain = read_xref_sections(*cache, *base, *startxref);
  if (!chain) return std::unexpected(chain.error());
  // newest refers into chain, so chain is moved into the document only after these fields have
  // been copied.
  const XrefSection& newest = chain->sections.front();
  if (dict_has(newest.dictionary, "Encrypt")) {
    return std::unexpected(StrictError(StrictErrorKind::Encrypted, "the trailer has /Encrypt"));
  }
  auto document = std::make_unique<StrictDocument>(std::move(cache));
  document->header = std::move(*header);
  document->base = *base;
  document->startxref = *startxref;
  document->has_prev = newest.has_prev;
  document->prev = newest.prev;
  document->trailer = newest.dictionary;
  document->offset_as_written = newest.offset_as_written;
  document->position = newest.position;
  document->end_offset = newest.end_offset;
  document->size = newest.size;
  document->stream_object = newest.stream_object;
  document->kind = newest.kind;
  document->chain = std::move(*chain);
  return document;
}

Strict<std::unique_ptr<StrictDocument>> open_strict_document(const std::string& path) {
  auto source = FileSource::open(path);
  if (!source) return std::unexpected(source.error());
  return load_xref_chain(std::move(*source));
}

}  // namespace tunsel::grommet
