// The change fingerprint: an MD5 over the parts of the input that the marks depend on (its
// length, its last 64 KiB, its newest cross-reference section and the objects of its pages),
// computed when the session opens the input and again just before the output replaces its
// target. Only equality matters. The hashed bytes are read around the page cache, so a change
// on disk is seen even where the cache holds those pages; the reads count in `ReadStats`.
#pragma once

#include <cstdint>
#include <span>

#include "tunsel-grommet/md5.h"
#include "tunsel-grommet/strict/document.h"

namespace tunsel::grommet {

using Fingerprint = Digest;

// `pages`: the page objects the session lists, in its order. When the document is the revision
// below earlier marks (its length is less than the source's), the last 64 KiB of the whole file
// are covered too.
Strict<Fingerprint> fingerprint_document(StrictDocument& document, std::span<const ObjRef> pages);

// Adds the span [start, end) to `digest`: start and length (0 when end < start) as 8 bytes each,
// then the bytes, or only the first and last MiB of a span longer than 16 MiB.
Strict<void> hash_span(StrictDocument& document, Md5& digest, std::uint64_t start,
                       std::uint64_t end);

}  // namespace tunsel::grommet
