#include "tunsel-pdf/content/page_contents.h"

#include <algorithm>

#include "tunsel-pdf/content/content_errors.h"
#include "tunsel-pdf/edit/object_lookup.h"

namespace tunsel::pdf {
namespace {

using platform::pdf::Object;

struct Gathering {
  const platform::pdf::EditDocument* doc;  // null: references read as the reader resolves them
  std::string& buffer;
  ContentDecodeBudget& budget;
  std::size_t elements = 0;

  EditResult<void> stream(const Object& stream) {
    const std::size_t page_room =
        limits::kMaxPageContentBytes - std::min(buffer.size(), limits::kMaxPageContentBytes);
    if (auto read = append_decoded_stream_content(stream, budget, buffer, page_room); !read) {
      return read;
    }
    buffer += '\n';
    return {};
  }

  // Depth 0 is the page's own value; the check comes before the value is looked at.
  EditResult<void> value(const Object& stored, std::uint32_t depth) {
    if (depth > limits::kMaxContentsNesting || ++elements > limits::kMaxContentsElements) {
      return std::unexpected(contents_recursive_error());
    }
    Object value = stored;
    if (doc != nullptr) {
      auto found = get_object_checked(*doc, stored);
      if (!found) return std::unexpected(found.error());
      value = std::move(*found);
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

EditResult<void> gather_page_contents(const platform::pdf::EditDocument& doc,
                                      const Object& contents, std::string& buffer,
                                      ContentDecodeBudget& budget) {
  Gathering gathering{&doc, buffer, budget};
  return gathering.value(contents, 0);
}

EditResult<void> gather_page_contents(const Object& contents, std::string& buffer,
                                      ContentDecodeBudget& budget) {
  Gathering gathering{nullptr, buffer, budget};
  return gathering.value(contents, 0);
}

}  // namespace tunsel::pdf
