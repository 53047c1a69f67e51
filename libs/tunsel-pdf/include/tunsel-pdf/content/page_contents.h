// A page's content streams gathered into one buffer of decoded bytes, each stream followed by
// one line feed (so the last token of one stream never runs into the first of the next).
#pragma once

#include <cstddef>
#include <string>

#include "platform/pdf/object.h"
#include "tunsel-pdf/edit_error.h"
#include "tunsel-pdf/limits.h"

namespace tunsel::pdf {

// What one edit may still decode, shared by every page it gathers.
struct ContentDecodeBudget {
  std::size_t remaining_bytes = limits::kMaxDecodedBytesPerEdit;
};

// Appends the decoded bytes of `contents` (the page's Contents value as stored: a stream, an
// array of streams and arrays, or null for nothing) to `buffer`. Errors, all of which leave
// part of the content in `buffer` for the caller to discard:
// - contents_recursive_error(): arrays nested deeper than limits::kMaxContentsNesting (an
//   array that holds itself ends here), or more than limits::kMaxContentsElements visited;
// - contents_kind_error(): a value or element that is not null, an array or a stream;
// - content_decode_error(): a stream that cannot be decoded, or whose bytes would take the
//   stream past limits::kMaxDecodedStreamBytes, the buffer past limits::kMaxPageContentBytes
//   or the edit past its budget.
EditResult<void> gather_page_contents(const platform::pdf::Object& contents, std::string& buffer,
                                      ContentDecodeBudget& budget);

}  // namespace tunsel::pdf
