// The imposed PDF of one request and one source file: request, job, source import, slot grid,
// page assignment, one page per sheet side in imposition order, page tree, save. And the entry
// that also returns the layout report of the same request.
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
#include "tunsel-pdf/impose/error_codes.h"
#include "tunsel-pdf/impose/layout_report.h"
#include "tunsel-pdf/impose/source_import.h"

namespace tunsel::pdf::impose {

struct ImposeWriteOptions {
  std::optional<std::vector<std::uint32_t>> sheets;  // 1-based sheet pages; none: all
  ImposeFlags flags;
};

struct ImposedDocument {
  std::vector<std::uint8_t> pdf;
  std::vector<std::uint64_t> annotation_pages;
  std::vector<std::uint64_t> distrusted_pages;
  std::uint64_t page_count = 0;
  bool image_converted = false;
  bool has_layers = false;
  bool has_output_intents = false;
  std::uint64_t sheet_pages = 0;
};

// The catalog entries a source may hand on.
struct DocumentSettings {
  std::optional<platform::pdf::Object> oc_properties;
  std::optional<platform::pdf::Object> output_intents;
};

// Errors (texts, mapped by imposition_error_message): those of the request, the job, the
// import and the assignment, "Source file contains no pages", "Sheet page {n} does not exist:
// the imposition has {count} sheet page(s).", "Failed to encode sheet content: {}",
// "Failed to serialize imposed PDF: {}".
std::expected<ImposedDocument, std::string> write_imposed_document(
    std::string_view request_text, std::span<const std::uint8_t> source,
    std::string_view content_type, const ImposeWriteOptions& options);

// The Pages node under `pages_number` (Kids, Count), the catalog with the settings present,
// and the trailer's Root; then every stream without a filter Flate-compressed when that
// makes it smaller.
std::expected<void, std::string> write_imposed_page_tree(
    platform::pdf::EditDocument& doc, std::uint32_t pages_number,
    std::span<const platform::pdf::ObjectId> kids, const DocumentSettings& settings);

// "Failed to serialize imposed PDF: {}".
std::string imposed_pdf_error(std::string_view message);

// The imposed PDF and its layout report. Error "unsupported-source" for bytes of no known
// kind; every other failure through imposition_error_message.
std::expected<ImpositionOutcome, ImpositionError> run_imposition(
    std::span<const std::uint8_t> source, std::string_view request_text,
    const ImposeWriteOptions& options);

}  // namespace tunsel::pdf::impose
