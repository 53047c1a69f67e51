/*
 * Joins the decoded streams of a page's contents, a single stream or nested arrays of them, into
 * one text with a line feed behind each stream. The same recursive walk serves two uses: gathering
 * decodes every stream into the caller's buffer at once, while the reader first lists the streams
 * and then decodes them piece by piece as it is asked. Both draw on the caller's decode budget and
 * on one size limit for the whole page.
 */
#include "tunsel-pdf/content/page_contents.h"

#include <algorithm>

#include "tunsel-pdf/content/content_errors.h"
#include "tunsel-pdf/edit/object_lookup.h"

namespace tunsel::pdf {
namespace {

using platform::pdf::Object;

// The min gives 0 once `gathered` passes the limit, as a line feed can make it do; the unsigned
// subtraction would wrap otherwise.
std::size_t page_room(std::size_t gathered) {
  return limits::kMaxPageContentBytes - std::min(gathered, limits::kMaxPageContentBytes);
}

struct Gathering {
  const platform::pdf::EditDocument* doc;  // null: references read as the reader resolves them
  std::string& buffer;
  ContentDecodeBudget& budget;
  std::vector<Object>* listed = nullptr;  // set: the streams are listed, not decoded
  // Counts the values visited at all depths together, so that wide arrays are bounded as well as
  // deep ones.
  std::size_t elements = 0;

  EditResult<void> stream(const Object& stream) {
    if (listed != nullptr) {
      listed->push_back(stream);
      return {};
    }
    // Room is measured from the whole buffer, so text that was in it before the call counts
    // towards the page limit.
    if (auto read = append_decoded_stream_content(stream, budget, buffer, page_room(buffer.size()));
        !read) {
      return read;
    }
    buffer += '\n';
    return {};
  }

  // Depth 0 is the page's own value; the check comes before the value is looked at.
  EditResult<void> value(const Object& stored, std::uint32_t depth) {
    // An array that reaches itself through a reference ends here with an error instead of
    // recursing without end.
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
      // A null adds nothing, not even a line feed.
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

EditResult<PageContentReader> PageContentReader::open(const platform::pdf::EditDocument& doc,
                                                      const Object& contents,
                                                      ContentDecodeBudget& budget) {
  // Only fills the buffer member: listing decodes nothing, so this stays empty and the budget is
  // not drawn on.
  std::string unused;
  std::vector<Object> streams;
  Gathering gathering{&doc, unused, budget, &streams};
  if (auto listed = gathering.value(contents, 0); !listed) return std::unexpected(listed.error());
  return PageContentReader(std::move(streams), budget);
}

EditResult<bool> PageContentReader::read_onto(std::string& out, std::size_t count) {
  while (true) {
    if (!current_) {
      if (next_ == streams_.size()) return false;
      // The room is fixed when a stream is opened, from the total of the streams before it and
      // their line feeds.
      auto opened = DecodedStreamPieces::open(streams_[next_++], *budget_, page_room(total_));
      if (!opened) return std::unexpected(opened.error());
      current_.emplace(std::move(*opened));
    }
    auto n = current_->read_onto(out, count);
    if (!n) return std::unexpected(n.error());
    total_ += *n;
    if (*n > 0) return true;
    // Each stream ends with a line feed, so that its last token never runs into the next's.
    current_.reset();
    out += '\n';
    ++total_;
    return true;
  }
}

}  // namespace tunsel::pdf
