#include "tunsel-pdf/edit/decoded_stream.h"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "tunsel-pdf/content/content_errors.h"

namespace tunsel::pdf {

using platform::pdf::PdfErrorKind;

EditResult<std::vector<std::uint8_t>> decoded_stream_content(const platform::pdf::Object& stream,
                                                             DecodeBudget& budget,
                                                             std::size_t stream_cap) {
  const std::size_t cap = std::min({limits::kMaxDecodedStreamBytes, stream_cap, budget.remaining});
  const bool filtered = !stream.get("Filter").is_null();
  auto bytes = filtered ? stream.decode_stream(cap) : stream.raw_stream(cap);
  if (!bytes) {
    return std::unexpected(content_decode_error(
        bytes.error().kind == PdfErrorKind::Limit
            ? fmt::format("the decoded data exceeds the limit of {} bytes", cap)
            : bytes.error().message));
  }
  budget.remaining -= bytes->size();
  return std::move(*bytes);
}

EditResult<std::vector<std::uint8_t>> decoded_stream_content(const platform::pdf::Object& stream) {
  DecodeBudget budget{limits::kMaxDecodedStreamBytes};
  return decoded_stream_content(stream, budget);
}

}  // namespace tunsel::pdf
