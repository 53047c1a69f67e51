#include "tunsel-pdf/impose/imposed_document.h"

#include <algorithm>

#include <fmt/format.h>

#include "pdf_objects.h"
#include "tunsel-pdf/impose/sheet_writer.h"

namespace tunsel::pdf::impose {

using namespace detail;

namespace {

using Failure = std::unexpected<std::string>;

}  // namespace

std::string imposed_pdf_error(std::string_view message) {
  return fmt::format("Failed to serialize imposed PDF: {}", message);
}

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
  const std::uint32_t pages_number = kReservedNumber;

  auto imported = import_source_item(doc, job, source, content_type, options.flags);
  if (!imported) return Failure(std::move(imported.error()));
  if (imported->forms.empty()) return Failure("Source file contains no pages");

  const std::vector<SlotPosition> slots = grid_slots(job);
  auto sides = assign_pages_by_pattern(job, imported->forms.size());
  if (!sides) return Failure(std::move(sides.error()));

  if (options.sheets) {
    const std::size_t count = sides->size();
    for (std::uint32_t n : *options.sheets) {
      if (n == 0 || n > count) {
        return Failure(fmt::format("Sheet page {} does not exist: the imposition has {} sheet {}.",
                                   n, count, count == 1 ? "page" : "pages"));
      }
    }
  }

  const GridPlacement origin = grid_placement(job);
  const bool duplex = job.two_sided();
  std::vector<ObjectId> kids;
  for (std::size_t i = 0; i < sides->size(); ++i) {
    const auto number = static_cast<std::uint32_t>(i + 1);
    if (options.sheets && std::find(options.sheets->begin(), options.sheets->end(), number) ==
                              options.sheets->end()) {
      continue;
    }
    SheetSideInput input{
        pages_number,         &job,         slots, &(*sides)[i], imported->forms, origin,
        duplex && i % 2 == 1, options.flags};
    auto page = write_imposed_sheet(doc, input);
    if (!page) return Failure(std::move(page.error()));
    kids.push_back(*page);
  }

  DocumentSettings settings;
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
  out.sheet_pages = kids.size();
  return out;
}

}  // namespace tunsel::pdf::impose
