/*
 * Opens a PDF for the die-line walk and feeds the walk with page content. Pages are read in pieces
 * for listing or gathered whole for reading chosen paths, and form streams are decoded one at a
 * time. These reads are given the walk's decode budget, which limits how much a file can unpack
 * to. Paths reach the caller through the sink while the walk runs, so some may have arrived before
 * an error is returned.
 */
#include "impose/sticker/die_line_pages.h"

#include <algorithm>

#include <fmt/format.h>

#include "platform/pdf/error.h"
#include "tunsel-pdf/content/page_contents.h"
#include "tunsel-pdf/edit/normalize.h"
#include "tunsel-pdf/edit/object_lookup.h"
#include "tunsel-pdf/edit/page_tree.h"

namespace tunsel::pdf::impose {

using platform::pdf::EditDocument;
using platform::pdf::Object;
using platform::pdf::ObjectId;

// A page without Contents gives an empty text, which is a blank page and not an error.
std::expected<std::string, std::string> page_content_bytes(DieLineWalk& walk, const Object& page) {
  std::string bytes;
  if (auto contents = dictionary_entry(page, "Contents")) {
    if (auto gathered =
            gather_page_contents(walk.document(), *contents, bytes, walk.decode_budget());
        !gathered) {
      return std::unexpected(gathered.error().message);
    }
  }
  return bytes;
}

std::optional<std::string> form_content(const Object& stream, DecodeBudget& budget) {
  // The smaller of the two limits counts: with 100 bytes left in the budget, a form may take no
  // more than 100.
  const std::size_t cap = std::min(limits::kMaxDecodedStreamBytes, budget.remaining);
  const bool filtered = !stream.get("Filter").is_null();
  std::string data;
  auto read =
      filtered ? stream.append_decoded_stream(data, cap) : stream.append_raw_stream(data, cap);
  // A stream whose filter fails is read again as raw bytes, in case they are plain after all. A
  // stream that hit the limit is not, as it is too large and not wrongly marked.
  if (!read && filtered && read.error().kind != platform::pdf::PdfErrorKind::Limit) {
    read = stream.append_raw_stream(data, cap);
  }
  if (!read) return std::nullopt;
  // What one form used is gone for the next: 40 bytes out of 100 leave 60.
  budget.remaining -= data.size();
  return data;
}

// Settles the page box first, because the walk needs it to measure paths, and returns it once the
// content has been walked.
std::expected<PageBox, std::string> read_die_line_page(DieLineWalk& walk, ObjectId id,
                                                       std::uint32_t number,
                                                       std::span<const PageBoxKind> kinds,
                                                       const PathSink& sink) {
  const EditDocument& doc = walk.document();
  auto box = page_box(doc, id, kinds);
  if (!box) return std::unexpected(box.error());
  auto found = get_object_checked(doc, doc.reference(id));
  if (!found) {
    return std::unexpected(
        fmt::format("Failed to read PDF page {}: {}", number, found.error().message));
  }
  auto page = resolve_object(doc, *found);
  if (!page) return std::unexpected(fmt::format("PDF page {} is not a dictionary", number));
  // The content is read in pieces as the walk goes: a page of millions of strokes is never
  // held whole.
  auto content = PageContentReader::open(
      doc, dictionary_entry(*page, "Contents").value_or(Object{}), walk.decode_budget());
  if (!content) {
    return std::unexpected(
        fmt::format("Failed to decode PDF page {}: {}", number, content.error().message));
  }
  // Resources may stand on a parent node of the page tree; without any, the walk gets an empty
  // dictionary.
  const Object resources = inherited_page_entry(doc, *page, "Resources").value_or(doc.new_dict());
  const WalkFrame frame{
      number, {box->second.x, box->second.y}, box->second.width, box->second.height};
  // Refers to the open reader, which therefore has to live until the walk returns.
  const ContentPieces pieces = [&](std::string& out, std::size_t count) {
    return content->read_onto(out, count);
  };
  auto walked = walk_page_content(walk, pieces, resources, frame, sink);
  if (!walked) {
    // Running out of budget is told apart from broken content, and its message is passed on
    // unchanged.
    if (walk.exceeded()) return std::unexpected(walked.error());
    return std::unexpected(fmt::format("Failed to decode PDF page {}: {}", number, walked.error()));
  }
  return box->second;
}

std::expected<EditDocument, std::string> open_die_line_source(std::span<const std::uint8_t> bytes) {
  return normalize_source_pages(bytes, BoxOrigin::Kept);
}

}  // namespace tunsel::pdf::impose
