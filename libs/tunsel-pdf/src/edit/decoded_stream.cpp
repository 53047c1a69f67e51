#include "tunsel-pdf/edit/decoded_stream.h"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "tunsel-pdf/content/content_errors.h"

namespace tunsel::pdf {

using platform::pdf::PdfErrorKind;

namespace {

std::size_t stream_cap(const DecodeBudget& budget, std::size_t cap) {
  return std::min({limits::kMaxDecodedStreamBytes, cap, budget.remaining});
}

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
  const std::size_t before = out.size();
  auto read =
      filtered ? stream.append_decoded_stream(out, cap) : stream.append_raw_stream(out, cap);
  if (!read) return std::unexpected(stream_error(read.error(), cap));
  budget.remaining -= out.size() - before;
  return {};
}

EditResult<std::vector<std::uint8_t>> decoded_stream_content(const platform::pdf::Object& stream) {
  DecodeBudget budget{limits::kMaxDecodedStreamBytes};
  return decoded_stream_content(stream, budget);
}

}  // namespace tunsel::pdf
