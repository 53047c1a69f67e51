/*
 * Completes a document that holds one page and returns its bytes. The content stream is stored
 * first, then the page that refers to it, the page tree, the catalog and the trailer's Root, since
 * a reference needs the id of an object already added. The first step that fails ends the work
 * with its message.
 */
#include "impose/sticker/export/single_page_pdf.h"

#include "impose/writer/pdf_objects.h"
#include "platform/pdf/edit_object.h"

namespace tunsel::pdf::impose::detail {

using platform::pdf::StreamBytes;

std::expected<std::vector<std::uint8_t>, std::string> write_single_page_document(
    EditDocument& doc, const SheetFrame& frame, std::string_view content, const Object& resources,
    const std::function<void(Object&)>& fill_catalog) {
  using Failure = std::unexpected<std::string>;
  const auto* data = reinterpret_cast<const std::uint8_t*>(content.data());
  auto stream =
      doc.add_stream(doc.new_dict(), std::span(data, content.size()), StreamBytes::Decoded);
  if (!stream) return Failure(stream.error().message);
  // Page and page tree point at one another, so the page takes the tree's reserved id as Parent
  // before the tree exists; set_object fills that number below.
  const ObjectId pages{kReservedNumber, 0};
  auto page = pdf_dict(doc, {{"Type", pdf_name("Page")},
                             {"Parent", doc.reference(pages)},
                             {"MediaBox", pdf_reals(doc, {0.0, 0.0, frame.width, frame.height})},
                             {"Contents", doc.reference(*stream)},
                             {"Resources", resources}});
  if (!page) return Failure(page.error());
  auto page_id = doc.add_object(*page);
  if (!page_id) return Failure(page_id.error().message);
  Object kids = doc.new_array();
  if (auto pushed = platform::pdf::push_item(kids, doc.reference(*page_id)); !pushed) {
    return Failure(pushed.error().message);
  }
  auto tree = pdf_dict(doc, {{"Type", pdf_name("Pages")}, {"Kids", kids}, {"Count", pdf_int(1)}});
  if (!tree) return Failure(tree.error());
  if (auto set = doc.set_object(kReservedNumber, *tree); !set) return Failure(set.error().message);
  auto catalog = pdf_dict(doc, {{"Type", pdf_name("Catalog")}, {"Pages", doc.reference(pages)}});
  if (!catalog) return Failure(catalog.error());
  // The callback may be empty, and calling an empty std::function would throw.
  if (fill_catalog) fill_catalog(*catalog);
  auto catalog_id = doc.add_object(*catalog);
  if (!catalog_id) return Failure(catalog_id.error().message);
  if (auto set = put(doc.trailer(), "Root", doc.reference(*catalog_id)); !set)
    return Failure(set.error());
  // Compression runs once the content is stored and before the save, so it also reaches unfiltered
  // streams the caller added earlier.
  if (auto packed = doc.compress_plain_streams(19); !packed) return Failure(packed.error().message);
  auto bytes = doc.write_whole(true);
  if (!bytes) return Failure(bytes.error().message);
  return std::move(*bytes);
}

}  // namespace tunsel::pdf::impose::detail
