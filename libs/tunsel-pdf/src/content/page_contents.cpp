#include "tunsel-pdf/content/page_contents.h"

#include <algorithm>

#include <fmt/format.h>

#include "tunsel-pdf/content/content_errors.h"

namespace tunsel::pdf {
namespace {

struct Gathering {
  std::string& buffer;
  ContentDecodeBudget& budget;
  std::size_t elements = 0;

  EditResult<void> stream(const platform::pdf::Object& stream) {
    const std::size_t page_room =
        limits::kMaxPageContentBytes - std::min(buffer.size(), limits::kMaxPageContentBytes);
    const std::size_t cap =
        std::min({limits::kMaxDecodedStreamBytes, page_room, budget.remaining_bytes});
    auto bytes = stream.decode_stream(cap);
    if (!bytes) {
      if (bytes.error().kind == platform::pdf::PdfErrorKind::Limit) {
        return std::unexpected(
            content_decode_error(fmt::format("the decoded content would exceed {} bytes.", cap)));
      }
      return std::unexpected(content_decode_error(bytes.error().message));
    }
    budget.remaining_bytes -= std::min(budget.remaining_bytes, bytes->size());
    buffer.append(bytes->begin(), bytes->end());
    buffer += '\n';
    return {};
  }

  // Depth 0 is the page's own value; the check comes before the value is looked at.
  EditResult<void> value(const platform::pdf::Object& value, std::uint32_t depth) {
    if (depth > limits::kMaxContentsNesting || ++elements > limits::kMaxContentsElements) {
      return std::unexpected(contents_recursive_error());
    }
    if (value.is_stream()) return stream(value);
    switch (value.kind()) {
      case platform::pdf::ObjectKind::Null: return {};
      case platform::pdf::ObjectKind::Array:
        for (std::size_t i = 0; i < value.size(); ++i) {
          if (auto done = this->value(value.at(i), depth + 1); !done) return done;
        }
        return {};
      default: return std::unexpected(contents_kind_error());
    }
  }
};

}  // namespace

EditResult<void> gather_page_contents(const platform::pdf::Object& contents, std::string& buffer,
                                      ContentDecodeBudget& budget) {
  Gathering gathering{buffer, budget};
  return gathering.value(contents, 0);
}

}  // namespace tunsel::pdf
