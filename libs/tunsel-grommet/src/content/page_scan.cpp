/*
 * Feeds the content streams of a page, in order, to one scanner and turns what it saw into a plan.
 * The budgets belong to the caller and shrink with each decoded stream, so one call can leave less
 * for the next. A spent budget or a missing decoder returns a PageScan without plan or result,
 * while read failures and invalid stream data return an error.
 */
#include "tunsel-grommet/strict/page_scan.h"

#include <algorithm>

#include <fmt/format.h>

#include "tunsel-grommet/limits.h"

namespace tunsel::grommet {

Strict<PageScan> scan_page_content(StrictDocument& document, const PageRecord& page,
                                   ContentBudgets& budgets) {
  PageScan scan;
  ContentScanner scanner;
  bool first = true;
  for (const ObjRef& ref : page.contents) {
    auto stream = resolve_stream_length(document, ref.num, ref.generation);
    if (!stream) return std::unexpected(stream.error());
    if (stream->kind != StreamReadResult::Kind::Stream) continue;
    const StreamObject& s = stream->stream;
    // Ends the previous stream before the next is fed; the last one goes straight to
    // scan_content().
    if (!first) scanner.finish();
    first = false;
    if (s.data_length > budgets.raw_left) return scan;
    const PdfDict* parms =
        !s.decode_parms.empty() && s.decode_parms[0] ? &*s.decode_parms[0] : nullptr;
    auto decoding = decode_stream_data(s.filters, parms);
    if (!decoding) return scan;
    SequentialPieces pieces(SequentialReader{&document.cache(), s.data_offset,
                                             s.data_offset + s.data_length, limits::kContentPiece});
    ContentSink sink(scanner);
    auto outcome = inflate_limited(*decoding, budgets.raw_left, budgets.decoded_left, s.data_length,
                                   pieces, sink);
    if (!outcome) return std::unexpected(outcome.error());
    budgets.raw_left -= std::min(budgets.raw_left, outcome->raw_fed);
    budgets.decoded_left -= std::min(budgets.decoded_left, outcome->decoded);
    if (outcome->kind == DecodeOutcome::Kind::Invalid) {
      return std::unexpected(StrictError::unsupported_structure(
          fmt::format("the content stream {}: {}", ref.text(), outcome->message)));
    }
    if (outcome->kind == DecodeOutcome::Kind::TooLarge) return scan;
  }
  ScanResult result = scanner.scan_content();
  if (!result.gave_up) {
    scan.plan = ContentPlan::from_scan(result);
    const std::int64_t below = std::max<std::int64_t>(0, -result.lowest_depth);
    // Depths -3 and 23 give 3 + 23 + 2 = 28, which passes; -3 and 24 do not.
    scan.checked = !result.split && below + result.highest_depth + 2 <= 28;
  }
  scan.result = std::move(result);
  return scan;
}

}  // namespace tunsel::grommet
