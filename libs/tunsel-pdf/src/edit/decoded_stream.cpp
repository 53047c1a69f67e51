/*
 * Reads the data of one PDF stream, through its filters or raw, and charges the bytes read to a
 * DecodeBudget that the caller can share between streams. A read may take the data in one go, into
 * a new vector or onto a string, or in steps, where DecodedStreamPieces is opened first and then
 * read until done. Each way works out its cap before reading, so the budget is charged only for
 * bytes that fit in it at that time.
 */
#include "tunsel-pdf/edit/decoded_stream.h"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "tunsel-pdf/content/content_errors.h"

namespace tunsel::pdf {

using platform::pdf::PdfErrorKind;

namespace {

// The smallest limit wins: with a cap of 1000 bytes and 300 left in the budget, the stream may
// give 300. This keeps the later subtraction from wrapping below zero.
std::size_t stream_cap(const DecodeBudget& budget, std::size_t cap) {
  return std::min({limits::kMaxDecodedStreamBytes, cap, budget.remaining});
}

// The message names the cap in force, which may be what the budget had left rather than the
// stream's own limit.
PdfEditError stream_error(const platform::pdf::PdfError& error, std::size_t cap) {
  return content_decode_error(
      error.kind == PdfErrorKind::Limit
          ? fmt::format("the decoded data exceeds the limit of {} bytes", cap)
          : error.message);
}

}  // namespace

EditResult<std::vector<std::uint8_t>> decoded_stream_content(const platform::pdf::Object& stream,
                                                             DecodeBudget& budget,
                                                             std::size_t stream_cap_bytes) {
  const std::size_t cap = stream_cap(budget, stream_cap_bytes);
  const bool filtered = !stream.get("Filter").is_null();
  auto bytes = filtered ? stream.decode_stream(cap) : stream.raw_stream(cap);
  if (!bytes) return std::unexpected(stream_error(bytes.error(), cap));
  budget.remaining -= bytes->size();
  return std::move(*bytes);
}

EditResult<void> append_decoded_stream_content(const platform::pdf::Object& stream,
                                               DecodeBudget& budget, std::string& out,
                                               std::size_t stream_cap_bytes) {
  const std::size_t cap = stream_cap(budget, stream_cap_bytes);
  const bool filtered = !stream.get("Filter").is_null();
  // The string may already hold other data, so only its growth is charged.
  const std::size_t before = out.size();
  auto read =
      filtered ? stream.append_decoded_stream(out, cap) : stream.append_raw_stream(out, cap);
  if (!read) return std::unexpected(stream_error(read.error(), cap));
  budget.remaining -= out.size() - before;
  return {};
}

EditResult<DecodedStreamPieces> DecodedStreamPieces::open(const platform::pdf::Object& stream,
                                                          DecodeBudget& budget,
                                                          std::size_t stream_cap_bytes) {
  const std::size_t cap = stream_cap(budget, stream_cap_bytes);
  auto reader = platform::pdf::StreamReader::open(stream, !stream.get("Filter").is_null());
  if (!reader) return std::unexpected(stream_error(reader.error(), cap));
  // The cap is fixed here from the budget as it stands now. The budget must outlive the returned
  // object, which charges it on later reads.
  return DecodedStreamPieces(std::move(*reader), budget, cap);
}

EditResult<std::size_t> DecodedStreamPieces::read_onto(std::string& out, std::size_t count) {
  // One byte past the cap tells a longer stream from one of exactly `cap` bytes.
  const std::size_t left = cap_ - read_;
  const std::size_t start = out.size();
  auto n = reader_.read_onto(out, std::min(count, left + 1));
  if (!n) return std::unexpected(stream_error(n.error(), cap_));
  if (*n > left) {
    // Takes back the piece just read, so a refused read leaves the string, the count and the
    // budget unchanged.
    out.resize(start);
    return std::unexpected(
        stream_error(platform::pdf::PdfError{PdfErrorKind::Limit, std::string()}, cap_));
  }
  read_ += *n;
  budget_->remaining -= *n;
  return *n;
}

EditResult<std::vector<std::uint8_t>> decoded_stream_content(const platform::pdf::Object& stream) {
  DecodeBudget budget{limits::kMaxDecodedStreamBytes};
  return decoded_stream_content(stream, budget);
}

}  // namespace tunsel::pdf
