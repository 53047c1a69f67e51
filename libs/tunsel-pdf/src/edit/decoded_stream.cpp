#include "tunsel-pdf/edit/decoded_stream.h"

#include <algorithm>
#include <string>

#include <fmt/format.h>

namespace tunsel::pdf {

using platform::pdf::PdfErrorKind;

EditResult<std::vector<std::uint8_t>> decoded_stream_content(const platform::pdf::Object& stream,
                                                             DecodeBudget& budget) {
  const std::size_t cap = std::min(limits::kMaxDecodedStreamBytes, budget.remaining);
  const bool filtered = !stream.get("Filter").is_null();
  auto bytes = filtered ? stream.decode_stream(cap) : stream.raw_stream(cap);
  if (!bytes) {
    const std::string reason =
        bytes.error().kind == PdfErrorKind::Limit
            ? fmt::format("the decoded data exceeds the limit of {} bytes", cap)
            : bytes.error().message;
    return edit_failure("unsupported-content", "Cannot decode PDF content: " + reason);
  }
  budget.remaining -= bytes->size();
  return std::move(*bytes);
}

EditResult<std::vector<std::uint8_t>> decoded_stream_content(const platform::pdf::Object& stream) {
  DecodeBudget budget{limits::kMaxDecodedStreamBytes};
  return decoded_stream_content(stream, budget);
}

}  // namespace tunsel::pdf
