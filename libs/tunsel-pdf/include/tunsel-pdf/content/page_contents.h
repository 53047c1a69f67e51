// A page's content streams gathered into one buffer of decoded bytes, each stream followed by
// one line feed (so the last token of one stream never runs into the first of the next).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/pdf/edit_document.h"
#include "platform/pdf/object.h"
#include "tunsel-pdf/edit/decoded_stream.h"
#include "tunsel-pdf/edit_error.h"

namespace tunsel::pdf {

// What one edit may still decode, shared by every page it gathers (and every other stream the
// edit decodes).
using ContentDecodeBudget = DecodeBudget;

// Appends the decoded bytes of `contents` (the page's Contents value as stored: a stream, an
// array of streams and arrays, or null for nothing; a reference to a free or absent object is
// null) of `doc` to `buffer`. Errors, all of which leave part of the content in `buffer` for
// the caller to discard:
// - contents_recursive_error(): arrays nested deeper than limits::kMaxContentsNesting (an
//   array that holds itself ends here), or more than limits::kMaxContentsElements visited;
// - the failures of get_object_checked (a reference cycle);
// - contents_kind_error(): a value or element that is not null, an array or a stream;
// - content_decode_error(): a stream that cannot be decoded, or whose bytes would take the
//   stream past limits::kMaxDecodedStreamBytes, the buffer past limits::kMaxPageContentBytes
//   or the edit past its budget.
EditResult<void> gather_page_contents(const platform::pdf::EditDocument& doc,
                                      const platform::pdf::Object& contents, std::string& buffer,
                                      ContentDecodeBudget& budget);

// The same over a read-only document, where a reference to no object reads as null.
EditResult<void> gather_page_contents(const platform::pdf::Object& contents, std::string& buffer,
                                      ContentDecodeBudget& budget);

// The same bytes a piece at a time, so that a reader of a page of many megabytes holds a piece
// of it: the streams are listed at once, with the structure's errors above, and decoded as the
// pieces are asked for, with the same caps and decode errors.
class PageContentReader {
 public:
  static EditResult<PageContentReader> open(const platform::pdf::EditDocument& doc,
                                            const platform::pdf::Object& contents,
                                            ContentDecodeBudget& budget);
  // Appends up to `count` further bytes to `out`; false once the content is all read. A
  // failure leaves `out` as it was.
  EditResult<bool> read_onto(std::string& out, std::size_t count);

 private:
  PageContentReader(std::vector<platform::pdf::Object> streams, ContentDecodeBudget& budget)
      : streams_(std::move(streams)), budget_(&budget) {}

  std::vector<platform::pdf::Object> streams_;
  ContentDecodeBudget* budget_;
  std::size_t next_ = 0;                        // the stream after the one being read
  std::optional<DecodedStreamPieces> current_;  // the one being read
  std::size_t total_ = 0;                       // bytes handed out, line feeds included
};

}  // namespace tunsel::pdf
