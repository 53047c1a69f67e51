// An opened PDF: header, startxref, the cross-reference chain and the state of object fetch.
//
// The document owns its byte source through its page cache. It is used by one thread at a
// time. The newest section's dictionary is the trailer; older trailers are not consulted.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "tunsel-grommet/strict/page_cache.h"
#include "tunsel-grommet/strict/xref_chain.h"
#include "tunsel-grommet/strict/xref_tail.h"

namespace tunsel::grommet {

struct FetchedObject;
struct ObjectStreamCache;

// Resolved plain objects kept by (number, generation), least recently used out first, so that
// many pages sharing one large value parse it once. Results are identical with or without it.
class ResolvedObjectCache {
 public:
  explicit ResolvedObjectCache(std::uint64_t capacity) : capacity_(capacity) {}
  std::shared_ptr<const FetchedObject> find(ObjRef ref);
  void insert(ObjRef ref, std::shared_ptr<const FetchedObject> object, std::uint64_t cost);
  std::uint64_t held() const { return held_; }
  std::size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    std::shared_ptr<const FetchedObject> object;
    std::uint64_t cost;
    std::list<ObjRef>::iterator use;
  };
  std::uint64_t capacity_;
  std::uint64_t held_ = 0;
  std::map<ObjRef, Entry> entries_;
  std::list<ObjRef> order_;  // most recently used first
};

class StrictDocument {
 public:
  explicit StrictDocument(std::unique_ptr<PageCache> page_cache);
  ~StrictDocument();
  StrictDocument(const StrictDocument&) = delete;
  StrictDocument& operator=(const StrictDocument&) = delete;

  PageCache& cache() { return *cache_; }
  std::uint64_t length() const { return cache_->length(); }
  const ParseWork& work() const { return cache_->work; }
  void set_work_budget(std::uint64_t bytes) { cache_->work.budget = bytes; }

  PdfHeader header;
  std::uint64_t base = 0;
  std::uint64_t startxref = 0;
  // The newest section, without its entries.
  bool has_prev = false;
  std::uint64_t prev = 0;
  PdfDict trailer;
  std::uint64_t offset_as_written = 0;
  std::uint64_t position = 0;
  std::uint64_t end_offset = 0;
  std::uint64_t size = 0;
  std::optional<ObjRef> stream_object;
  XrefKind kind = XrefKind::Table;

  XrefChain chain;
  bool chain_borrowed = false;
  std::uint32_t nested_reads = 0;
  // Decoded object streams; the type belongs to the object stream reader (src/xref/objstm.h).
  std::unique_ptr<ObjectStreamCache> object_streams;
  ResolvedObjectCache resolved;

 private:
  std::unique_ptr<PageCache> cache_;
};

// Opens a document on a source: header, startxref, offset base, the newest section, and the
// refusal of encrypted files. The work budget is
// max(`limits::kMinWorkBudget`, `limits::kWorkPerFileByte` x the source length).
Strict<std::unique_ptr<StrictDocument>> load_xref_chain(std::unique_ptr<ByteSource> source);
// The same on the first `length` bytes of the source (a view of an earlier revision).
Strict<std::unique_ptr<StrictDocument>> load_xref_chain(std::unique_ptr<ByteSource> source,
                                                        std::uint64_t length);
// The same on a file path (FileSource::open first).
Strict<std::unique_ptr<StrictDocument>> open_strict_document(const std::string& path);

}  // namespace tunsel::grommet
