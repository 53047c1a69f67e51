// The PDF reader keeps what it has loaded (images with their stream data, fonts, colour
// spaces) in one process-wide cache, up to 256 MB, for the next page that uses the same
// object. A caller that is done with a document's pages drops it, so a long document's images
// are not held while its bytes are written out.
#pragma once

namespace tunsel::platform::pdf {

// Drops everything the cache holds. Whatever is still in use elsewhere stays valid; it is
// loaded again when next asked for.
void empty_reader_cache();

}  // namespace tunsel::platform::pdf
