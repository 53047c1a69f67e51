// The one source file of an imposition, a PDF or an image, imported into the imposed document
// as reusable item forms: each sized for the job's item, turned when the job turns items and
// given its bleed, so that the sheet writer only draws them into slots.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pdf/edit_document.h"
#include "platform/pdf/object.h"
#include "tunsel-pdf/edit/normalize.h"
#include "tunsel-pdf/impose/item_forms.h"
#include "tunsel-pdf/impose/job.h"

namespace tunsel::pdf::impose {

// The flags word of an imposition: registration marks in the lowest byte, keeping the
// document settings in the second, original images in the third; each 0 or 1.
struct ImposeFlags {
  bool registration_marks = false;
  bool keep_document_settings = false;
  bool original_images = false;
};

struct ImportedSource {
  std::optional<platform::pdf::Object> oc_properties;   // the catalog's, in the target
  std::optional<platform::pdf::Object> output_intents;  // likewise
  std::vector<PlacedForm> forms;  // one per page (empty for a page not placed); one for an image
  std::vector<std::uint64_t> annotation_pages;  // 1-based, ascending
  std::vector<std::uint64_t> distrusted_pages;  // 1-based, ascending
  std::uint64_t page_count = 0;
  bool image_converted = false;
};

// A PDF (content type exactly "application/pdf") is copied whole, every object under a new
// number from one above the target's highest, in ascending order of the old numbers; the pages
// that `placed` names (asked once, with the page count) become forms, so that a page the sheets
// never show cannot fail the imposition. Anything else is an image (which kinds:
// image_source.h), and `placed` is not asked. An image source records its size and scale in
// `job`. Errors: "Source PDF contains no pages", "Failed to read source page: {}", "Source page
// is not a dictionary", "Failed to decode source page content: {}", "Failed to encode source
// page content: {}", "page {n}: {reason}" for a placed page that cannot be measured, those of
// `placed`, and those of the steps it uses.
std::expected<ImportedSource, std::string> import_source_item(
    platform::pdf::EditDocument& target, ImpositionJob& job, std::span<const std::uint8_t> bytes,
    std::string_view content_type, const ImposeFlags& flags, const PageUse& placed);

}  // namespace tunsel::pdf::impose
