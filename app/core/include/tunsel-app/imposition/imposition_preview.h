// The background preview of the open document imposed with the card's setup: the keys that
// say whether a preview is current, the job that imposes (or reuses) and renders one sheet
// page, and what the viewer keeps of it.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tunsel-app/imposition/setup.h"
#include "tunsel-app/view/view_render.h"
#include "tunsel-app/viewer/ui_image.h"
#include "tunsel-pdf/impose/layout_report.h"
#include "tunsel/source_document.h"

namespace tunsel::app {

// What a preview shows: the active document, the card's setup and the sheet page (from 0).
struct PreviewKey {
  std::uint64_t document_revision = 0;
  std::uint64_t setup_revision = 0;
  std::uint64_t sheet_page = 0;

  friend bool operator==(const PreviewKey&, const PreviewKey&) = default;
};

using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;
using SharedSourceDocument = std::shared_ptr<const SourceDocument>;

// The imposed document of one document and setup revision, reused while only the sheet page
// changes. The document is used by one preview job at a time.
struct ImposedResult {
  pdf::impose::Layout report;
  SharedBytes imposed_pdf;
  SharedSourceDocument imposed_document;
  std::vector<std::string> warnings;
};

// The job's product: the imposed result, the rendered sheet page (RGBA) and that page's size
// in points, read while the job holds the imposed document.
struct ImpositionPreviewParts {
  ImposedResult result;
  ViewImage sheet_pixels;
  std::array<double, 2> sheet_pt{};
};

struct ImpositionPreview {
  ImposedResult result;
  SharedUiImage sheet_image;
  PreviewKey key;
  std::array<double, 2> sheet_pt{};  // the sheet page's size, points; 0 when unknown
};

inline constexpr double kImpositionPreviewDpi = 100;

// Imposes `document` with `setup` (or takes `reuse` as it is) and renders sheet page
// `sheet_page` at 100 dpi as the composite with overprint simulated. Any message of the
// checks, the engine, the opening or the render is the error.
std::expected<ImpositionPreviewParts, std::string> imposition_preview_job(
    const Setup& setup, const SharedBytes& document, std::uint64_t sheet_page,
    const std::optional<ImposedResult>& reuse, const SharedIccProfile& cmyk_profile);

}  // namespace tunsel::app
