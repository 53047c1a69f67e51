// Decoded content stream bytes to content operations, every operator exactly as written. An
// inline image (BI ... ID data EI) becomes one operation "BI" whose only operand is a stream:
// its dictionary under full key names (abbreviated colour space and filter names expanded),
// Type XObject, Subtype Image and Length the number of data bytes, and the data bytes as they
// stand (not decoded).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tunsel-pdf/content/content_object.h"
#include "tunsel-pdf/content/content_operation_list.h"
#include "tunsel-pdf/edit_error.h"

namespace tunsel::pdf {

// The operations in stream order, or content_parse_error() ("unsupported-content") for
// whatever does not split into operations completely: operands without an operator at the
// end, a stray ")", "]", ">", "{" or "}", an operator that is not UTF-8, a malformed operand,
// operands nested past limits::kMaxOperandNesting, a broken inline image.
EditResult<std::vector<ContentOperation>> parse_page_content(std::string_view bytes);

// The same operations in the compact form of content_operation_list.h, with the same
// refusals; the inline image's stream is a boxed operand.
EditResult<ContentOperationList> parse_content_operations(std::string_view bytes);

// The same operations handed to `visit` in batches of about `batch` operations, with the index
// of each batch's first operation in the stream, so that a stream of millions of operations is
// read in the memory of one batch. `visit` answers false to stop the reading there. The
// refusals are those above; batches before a refused byte have been visited.
EditResult<void> parse_content_in_batches(
    std::string_view bytes, std::size_t batch,
    const std::function<bool(const ContentOperationList&, std::size_t first)>& visit);

// Content handed over a piece at a time: appends up to `count` further bytes to `out` and
// answers false once there are none.
using ContentPieces = std::function<EditResult<bool>(std::string& out, std::size_t count)>;

// The same batches from content read in pieces of `piece` bytes, of which only those of the
// batch being read and a piece ahead are held: a page of many megabytes is read in the memory
// of a batch. The operations, their indexes and the refusals are those of the whole bytes; an
// error of `more` ends the reading with it.
inline constexpr std::size_t kContentPiece = std::size_t{256} << 10;
EditResult<void> parse_content_in_batches(
    const ContentPieces& more, std::size_t batch,
    const std::function<bool(const ContentOperationList&, std::size_t first)>& visit,
    std::size_t piece = kContentPiece);

}  // namespace tunsel::pdf
