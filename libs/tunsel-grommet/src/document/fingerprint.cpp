/*
 * Computes an MD5 fingerprint of a document from selected parts instead of all its bytes. An inner
 * digest covers the document's length, its startxref, its last bytes, the span from position to
 * end_offset and each given page object. An outer digest adds the size of the whole file, and its
 * end when the document is only a prefix of it. The order and width of the fed values are part of
 * the result, so changing either changes every fingerprint.
 */
#include "tunsel-grommet/fingerprint.h"

#include <algorithm>

#include <fmt/format.h>

#include "tunsel-grommet/strict/object_fetch.h"

namespace tunsel::grommet {
namespace {

// Fed first; any constant of 19 ASCII bytes, the same for both computations.
constexpr std::string_view kTag = "tunsel-fingerprint1";
static_assert(kTag.size() == 19);

constexpr std::uint64_t kEndBytes = 65536;
constexpr std::uint64_t kWholeSpanLimit = 16777216;
constexpr std::uint64_t kSpanEdge = 1048576;

Strict<void> feed_uncached(StrictDocument& document, Md5& digest, std::uint64_t offset,
                           std::uint64_t length) {
  auto bytes = read_uncached_chunks(document.cache(), offset, length);
  if (!bytes) return std::unexpected(source_read_error(bytes.error()));
  digest.update(*bytes);
  return {};
}

// Hashes the whole container of a compressed page. The container itself must be an uncompressed
// object, because only then does it have its own byte span in the file.
Strict<void> hash_object_stream(StrictDocument& document, Md5& digest, std::uint32_t number) {
  auto entry = lookup_xref_entry(document, number);
  if (!entry) return std::unexpected(entry.error());
  if (!*entry || (*entry)->type != XrefEntry::Type::InUse) {
    return std::unexpected(StrictError::unsupported_structure(
        fmt::format("object stream {} is not an uncompressed object", number)));
  }
  auto read = resolve_stream_length(document, number, (*entry)->generation);
  if (!read) return std::unexpected(read.error());
  const FetchedObject* object = read->kind == StreamReadResult::Kind::Stream ? &read->stream.object
                                : read->kind == StreamReadResult::Kind::NotAStream ? &read->object
                                                                                   : nullptr;
  if (object == nullptr || object->location.in_object_stream) {
    return std::unexpected(
        StrictError::unsupported_structure(fmt::format("object stream {} is missing", number)));
  }
  return hash_span(document, digest, object->location.offset, object->location.end);
}

// The number and generation go in first, so a missing page still adds its identity.
Strict<void> hash_page(StrictDocument& document, Md5& digest, ObjRef page) {
  digest.update_u32(page.num);
  digest.update_u16(page.generation);
  auto read = resolve_stream_length(document, page.num, page.generation);
  if (!read) return std::unexpected(read.error());
  if (read->kind == StreamReadResult::Kind::Absent) {
    digest.update("missing");
    return {};
  }
  const ObjectLocation& location = read->kind == StreamReadResult::Kind::Stream
                                       ? read->stream.object.location
                                       : read->object.location;
  if (!location.in_object_stream) {
    return hash_span(document, digest, location.offset, location.end);
  }
  // Pages in one container share its bytes; the stream number and index record which place each of
  // them takes.
  digest.update_u32(location.stream);
  digest.update_u32(location.index);
  return hash_object_stream(document, digest, location.stream);
}

}  // namespace

// Start and length are hashed before the bytes, so equal content at another offset gives another
// digest. An end before the start counts as length 0.
Strict<void> hash_span(StrictDocument& document, Md5& digest, std::uint64_t start,
                       std::uint64_t end) {
  const std::uint64_t length = end < start ? 0 : end - start;
  digest.update_u64(start);
  digest.update_u64(length);
  // Longer spans contribute only their two edges. For [0, 20000000) these are [0, 1048576) and
  // [18951424, 20000000); they cannot overlap, as the span is at least sixteen edges long.
  if (length <= kWholeSpanLimit) return feed_uncached(document, digest, start, length);
  if (auto head = feed_uncached(document, digest, start, kSpanEdge); !head) return head;
  return feed_uncached(document, digest, end - kSpanEdge, kSpanEdge);
}

Strict<Fingerprint> fingerprint_document(StrictDocument& document, std::span<const ObjRef> pages) {
  const std::uint64_t length = document.length();
  Md5 inner;
  inner.update(kTag);
  inner.update_u64(length);
  inner.update_u64(document.startxref);
  // A document shorter than the bound is fed whole, and the offset length - tail is then 0.
  const std::uint64_t tail = std::min(length, kEndBytes);
  if (auto fed = feed_uncached(document, inner, length - tail, tail); !fed)
    return std::unexpected(fed.error());
  if (auto fed = hash_span(document, inner, document.position, document.end_offset); !fed)
    return std::unexpected(fed.error());
  // Pages are fed in the caller's order, so the same pages in another order give another
  // fingerprint.
  for (const ObjRef& page : pages) {
    if (auto fed = hash_page(document, inner, page); !fed) return std::unexpected(fed.error());
  }
  const Digest inner_digest = inner.finish();

  Md5 outer;
  outer.update(
      std::string_view(reinterpret_cast<const char*>(inner_digest.data()), inner_digest.size()));
  ByteSource& file = document.cache().source();
  const std::uint64_t file_size = file.len();
  outer.update_u64(file_size);
  if (file_size != length) {
    // The revision below earlier marks: the marks being replaced lie past the document's end,
    // so the end of the whole file is read from the file itself, outside the cache's view.
    const std::uint64_t n = std::min(file_size, kEndBytes);
    // n is at most 65536, so the cast to 32 bits loses nothing.
    auto bytes = file.read_at(file_size - n, static_cast<std::uint32_t>(n));
    if (!bytes) return std::unexpected(source_read_error(bytes.error()));
    if (bytes->size() < n) {
      return std::unexpected(
          StrictError(StrictErrorKind::FileChanged, "the end of the file is short"));
    }
    outer.update(*bytes);
  }
  return outer.finish();
}

}  // namespace tunsel::grommet
