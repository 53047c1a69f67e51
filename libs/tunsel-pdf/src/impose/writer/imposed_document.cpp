/*
 * Builds a whole imposed PDF from a request text and the source bytes. write_imposed_document
 * parses the request into a job, imports the source as forms into a new document, writes one page
 * per selected sheet side, and finishes with the page tree, catalog and serialization. The job and
 * the document are shared by these steps, and their order matters: the layout decides which pages
 * are imported, and the page tree needs the ids of the sheets already written. The first failure
 * ends the run with its message.
 */
#include "tunsel-pdf/impose/imposed_document.h"

#include <algorithm>

#include <fmt/format.h>

#include "pdf_objects.h"
#include "tunsel-pdf/impose/sheet_writer.h"

namespace tunsel::pdf::impose {

using namespace detail;

namespace {

using Failure = std::unexpected<std::string>;

// The list holds numbers counted from 1, while index counts from 0. No list selects every side,
// but an empty list selects none. Since callers walk the sides in layout order, the order and
// repeats of the list have no effect.
bool sheet_selected(const std::optional<std::vector<std::uint32_t>>& sheets, std::size_t index) {
  return !sheets || std::find(sheets->begin(), sheets->end(), index + 1) != sheets->end();
}

// The sides of `page_count` pages, with every sheet asked for among them.
std::expected<std::vector<SheetSide>, std::string> laid_out_sides(
    const ImpositionJob& job, std::uint64_t page_count,
    const std::optional<std::vector<std::uint32_t>>& sheets) {
  auto sides = assign_pages_by_pattern(job, page_count);
  if (!sides) return Failure(std::move(sides.error()));
  if (sheets) {
    const std::size_t count = sides->size();
    // Numbers are checked against the full layout, before any filtering. With two sides, 0 and 3
    // are refused, so a selection cannot silently lose an entry.
    for (std::uint32_t n : *sheets) {
      if (n == 0 || n > count) {
        return Failure(fmt::format("Sheet page {} does not exist: the imposition has {} sheet {}.",
                                   n, count, count == 1 ? "page" : "pages"));
      }
    }
  }
  return sides;
}

std::vector<bool> pages_on_sheets(std::span<const SheetSide> sides, std::size_t page_count,
                                  const std::optional<std::vector<std::uint32_t>>& sheets) {
  std::vector<bool> used(page_count, false);
  for (std::size_t i = 0; i < sides.size(); ++i) {
    if (!sheet_selected(sheets, i)) continue;
    for (const std::optional<std::uint64_t>& page : sides[i]) {
      // A slot may be blank or hold an index past the last page; neither marks anything, and the
      // test keeps the write inside used.
      if (page && *page < page_count) used[*page] = true;
    }
  }
  return used;
}

}  // namespace

// In write_imposed_document this prefix goes only on failures to create, finish or serialize the
// document. Request, layout, import and sheet errors keep their own text.
std::string imposed_pdf_error(std::string_view message) {
  return fmt::format("Failed to serialize imposed PDF: {}", message);
}

// Stores a flat tree under the number already handed to the sheets, so pages_number must be the
// same value they received. Count equals the number of kids because each kid is a page itself, and
// kids sets the page order. The catalog needs no number in advance, as only the trailer points to
// it.
std::expected<void, std::string> write_imposed_page_tree(EditDocument& doc,
                                                         std::uint32_t pages_number,
                                                         std::span<const ObjectId> kids,
                                                         const DocumentSettings& settings) {
  Object list = doc.new_array();
  for (const ObjectId& kid : kids) {
    if (auto pushed = platform::pdf::push_item(list, doc.reference(kid)); !pushed) {
      return Failure(pushed.error().message);
    }
  }
  auto pages = pdf_dict(doc, {{"Type", pdf_name("Pages")},
                              {"Kids", list},
                              {"Count", pdf_int(static_cast<std::int64_t>(kids.size()))}});
  if (!pages) return Failure(pages.error());
  if (auto set = doc.set_object(pages_number, *pages); !set) return Failure(set.error().message);
  auto catalog = pdf_dict(
      doc, {{"Type", pdf_name("Catalog")}, {"Pages", doc.reference(ObjectId{pages_number, 0})}});
  if (!catalog) return Failure(catalog.error());
  if (settings.oc_properties) {
    if (auto set = put(*catalog, "OCProperties", *settings.oc_properties); !set)
      return Failure(set.error());
  }
  if (settings.output_intents) {
    if (auto set = put(*catalog, "OutputIntents", *settings.output_intents); !set) {
      return Failure(set.error());
    }
  }
  auto catalog_id = doc.add_object(*catalog);
  if (!catalog_id) return Failure(catalog_id.error().message);
  if (auto set = put(doc.trailer(), "Root", doc.reference(*catalog_id)); !set) {
    return Failure(set.error());
  }
  // Compressed whenever the result is shorter at all.
  if (auto packed = doc.compress_plain_streams(0); !packed) return Failure(packed.error().message);
  return {};
}

std::expected<ImposedDocument, std::string> write_imposed_document(
    std::string_view request_text, std::span<const std::uint8_t> source,
    std::string_view content_type, const ImposeWriteOptions& options) {
  auto request = parse_imposition_request(request_text);
  if (!request) return Failure(std::move(request.error()));
  auto built = build_imposition_job(*request);
  if (!built) return Failure(std::move(built.error()));
  ImpositionJob job = std::move(*built);

  auto created = new_reserved_document();
  if (!created) return Failure(imposed_pdf_error(created.error()));
  EditDocument doc = std::move(*created);
  // Fixing the number now lets each sheet be given its tree root before that object has any
  // content; write_imposed_page_tree fills it in at the end.
  const std::uint32_t pages_number = kReservedNumber;

  // The sides are laid out as soon as the page count is known, so that only the pages on the
  // sheets written are imported.
  std::optional<std::vector<SheetSide>> sides;
  // Passed to the import, which supplies the page count and gets back one flag per page. It also
  // stores the layout in sides, so the sheet loop later works from the same assignment that chose
  // the pages. A layout error, such as an unknown sheet number, is returned through the import.
  const PageUse placed = [&](std::size_t count) -> std::expected<std::vector<bool>, std::string> {
    if (count == 0) return std::vector<bool>{};  // the import's own error names it
    auto assigned = laid_out_sides(job, count, options.sheets);
    if (!assigned) return std::unexpected(std::move(assigned.error()));
    sides = std::move(*assigned);
    return pages_on_sheets(*sides, count, options.sheets);
  };
  auto imported = import_source_item(doc, job, source, content_type, options.flags, placed);
  if (!imported) return Failure(std::move(imported.error()));
  if (imported->forms.empty()) return Failure("Source file contains no pages");
  // Covers an import that finished without filling sides; the number of forms then serves as the
  // page count.
  if (!sides) {
    auto assigned = laid_out_sides(job, imported->forms.size(), options.sheets);
    if (!assigned) return Failure(std::move(assigned.error()));
    sides = std::move(*assigned);
  }

  // Slots and origin are worked out after the import, because job can still change until then:
  // make_image_item_form, for one, sets its source size.
  const std::vector<SlotPosition> slots = grid_slots(job);

  const GridPlacement origin = grid_placement(job);
  const bool duplex = job.two_sided();
  std::vector<ObjectId> kids;
  for (std::size_t i = 0; i < sides->size(); ++i) {
    if (!sheet_selected(options.sheets, i)) continue;
    // The duplex flag follows the position in the full layout, not in kids. With sheet page 2
    // alone selected, i is 1, so it still counts as the second side of a two-sided job.
    SheetSideInput input{
        pages_number,         &job,         slots, &(*sides)[i], imported->forms, origin,
        duplex && i % 2 == 1, options.flags};
    auto page = write_imposed_sheet(doc, input);
    if (!page) return Failure(std::move(page.error()));
    kids.push_back(*page);
  }

  DocumentSettings settings;
  // Without the flag the settings stay empty and the catalog gets neither entry, though has_layers
  // and has_output_intents below still report what the source held.
  if (options.flags.keep_document_settings) {
    settings = {imported->oc_properties, imported->output_intents};
  }
  if (auto tree = write_imposed_page_tree(doc, pages_number, kids, settings); !tree) {
    return Failure(imposed_pdf_error(tree.error()));
  }
  const ImposeFlags& f = options.flags;
  const bool prune =
      options.sheets || f.registration_marks || f.keep_document_settings || f.original_images;
  auto bytes = doc.write_whole(prune);
  if (!bytes) return Failure(imposed_pdf_error(bytes.error().message));

  ImposedDocument out;
  out.pdf = std::move(*bytes);
  out.annotation_pages = std::move(imported->annotation_pages);
  out.distrusted_pages = std::move(imported->distrusted_pages);
  out.page_count = imported->page_count;
  out.image_converted = imported->image_converted;
  out.has_layers = imported->oc_properties.has_value();
  out.has_output_intents = imported->output_intents.has_value();
  // Counts the sides written, which a selection can make fewer than the layout has.
  out.sheet_pages = kids.size();
  return out;
}

}  // namespace tunsel::pdf::impose
