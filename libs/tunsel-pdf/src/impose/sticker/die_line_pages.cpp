#include "impose/sticker/die_line_pages.h"

#include <algorithm>

#include <fmt/format.h>

#include "platform/pdf/error.h"
#include "tunsel-pdf/content/content_tokenizer.h"
#include "tunsel-pdf/content/page_contents.h"
#include "tunsel-pdf/edit/normalize.h"
#include "tunsel-pdf/edit/object_lookup.h"
#include "tunsel-pdf/edit/page_tree.h"

namespace tunsel::pdf::impose {

using platform::pdf::EditDocument;
using platform::pdf::Object;
using platform::pdf::ObjectId;

std::expected<ContentOperationList, std::string> page_operations(const EditDocument& doc,
                                                                 const Object& page,
                                                                 DecodeBudget& budget) {
  std::string bytes;
  if (auto contents = dictionary_entry(page, "Contents")) {
    if (auto gathered = gather_page_contents(doc, *contents, bytes, budget); !gathered) {
      return std::unexpected(gathered.error().message);
    }
  }
  auto operations = parse_content_operations(bytes);
  if (!operations) return std::unexpected(operations.error().message);
  return std::move(*operations);
}

std::optional<std::string> form_content(const Object& stream, DecodeBudget& budget) {
  const std::size_t cap = std::min(limits::kMaxDecodedStreamBytes, budget.remaining);
  const bool filtered = !stream.get("Filter").is_null();
  auto data = filtered ? stream.decode_stream(cap) : stream.raw_stream(cap);
  if (!data && filtered && data.error().kind != platform::pdf::PdfErrorKind::Limit) {
    data = stream.raw_stream(cap);
  }
  if (!data) return std::nullopt;
  budget.remaining -= data->size();
  return std::string(data->begin(), data->end());
}

std::expected<DieLinePage, std::string> read_die_line_page(DieLineWalk& walk, ObjectId id,
                                                           std::uint32_t number,
                                                           std::span<const PageBoxKind> kinds,
                                                           DecodeBudget& budget) {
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
  auto operations = page_operations(doc, *page, budget);
  if (!operations) {
    return std::unexpected(
        fmt::format("Failed to decode PDF page {}: {}", number, operations.error()));
  }
  const Object resources = inherited_page_entry(doc, *page, "Resources").value_or(doc.new_dict());
  const WalkFrame frame{
      number, {box->second.x, box->second.y}, box->second.width, box->second.height};
  auto paths = walk_page_paths(walk, *operations, resources, frame);
  if (!paths) return std::unexpected(paths.error());
  return DieLinePage{box->second, std::move(*paths)};
}

std::expected<EditDocument, std::string> open_die_line_source(std::span<const std::uint8_t> bytes) {
  return normalize_source_pages(bytes, BoxOrigin::Kept);
}

}  // namespace tunsel::pdf::impose
