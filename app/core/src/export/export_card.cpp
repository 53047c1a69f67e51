/*
 * Answers what the export card shows for the current settings: the DPI choices, page labels, size
 * estimate, hint text and whether the start button works. The functions keep no state of their
 * own; they read the export settings or the viewer, and the DPI setter alone changes anything. The
 * DPI getter and setter have to pick the same settings field for a kind, because the size estimate
 * reads through the getter. The start check and the hint share one test for a usable minimum
 * width.
 */
#include "tunsel-app/export/export_card.h"

#include <array>
#include <cmath>

#include "platform/text/number_form.h"
#include "tunsel-app/export/run_export_job.h"
#include "tunsel-app/viewer/viewer.h"
#include "tunsel/raster/band_sink.h"

namespace tunsel::app {
namespace {

constexpr std::array<std::uint32_t, 4> kPrintDpis{150, 300, 600, 1200};
constexpr std::array<std::uint32_t, 3> kProofDpis{72, 150, 300};

// parse_min_width_text answers NaN for unreadable text, and an infinite width is also possible;
// both are refused here along with zero and negative values.
bool readable_width(const ExportSettings& settings) {
  return std::isfinite(settings.min_width_pt) && settings.min_width_pt > 0;
}

}  // namespace

// The span points into constants that live as long as the program, so a caller may keep it. Kinds
// without a resolution choice get an empty span.
std::span<const std::uint32_t> export_dpi_choices(ExportKind kind) {
  switch (kind) {
    case ExportKind::Separations:
    case ExportKind::CompositeTiff:
    case ExportKind::FlattenPdf: return kPrintDpis;
    case ExportKind::ProofImage: return kProofDpis;
    default: return {};
  }
}

// Separations and composite TIFF share one field, so a change for one shows in the other. Zero
// means the kind has no resolution setting.
std::uint32_t export_kind_dpi(const ExportSettings& settings) {
  switch (settings.kind) {
    case ExportKind::Separations:
    case ExportKind::CompositeTiff: return settings.separations_dpi;
    case ExportKind::ProofImage: return settings.proof_dpi;
    case ExportKind::FlattenPdf: return settings.flatten_dpi;
    default: return 0;
  }
}

void set_export_kind_dpi(ExportSettings& settings, std::uint32_t dpi) {
  switch (settings.kind) {
    case ExportKind::Separations:
    case ExportKind::CompositeTiff: settings.separations_dpi = dpi; break;
    case ExportKind::ProofImage: settings.proof_dpi = dpi; break;
    case ExportKind::FlattenPdf: settings.flatten_dpi = dpi; break;
    default: break;
  }
}

UiMessage export_current_page_label(std::uint64_t page_index, std::uint64_t page_count) {
  // Index 2 of 5 pages shows 3, and an index past the end shows the last page. The outer maximum
  // gives 1 while the page count is still 0.
  const std::uint64_t shown = std::max<std::uint64_t>(1, std::min(page_index + 1, page_count));
  return UiMessage::templ("Page {0}", std::vector<std::string>{std::to_string(shown)});
}

UiMessage export_all_pages_label(std::uint64_t page_count) {
  if (page_count == 1) return UiMessage::key("All (1 page)");
  return UiMessage::templ("All pages ({0})", std::vector<std::string>{std::to_string(page_count)});
}

UiMessage export_size_estimate(const ExportSettings& settings, std::uint64_t page_number,
                               std::optional<std::pair<double, double>> page_size_pt) {
  // The negated comparisons also catch NaN, which a plain "<= 0" test would let through.
  if (!page_size_pt || !(page_size_pt->first > 0) || !(page_size_pt->second > 0)) {
    return UiMessage::key("Dots per inch.");
  }
  const double dpi = export_kind_dpi(settings);
  const PixelSize size = page_pixel_size(page_size_pt->first, page_size_pt->second, dpi);
  const UiMessage page = UiMessage::templ(
      "Page {0}: {1} × {2} px",
      std::vector<std::string>{std::to_string(page_number), std::to_string(size.width),
                               std::to_string(size.height)});
  // The product is formed in double, so large pages cannot overflow an integer.
  const double pixels = static_cast<double>(size.width) * size.height;
  switch (settings.kind) {
    // Each ink takes one byte per pixel: 2480 × 3508 px is 8699840 bytes, shown as 8.7 MB.
    case ExportKind::Separations:
      return UiMessage::templ(
          "{0}, {1} MB per ink before compression.",
          std::vector<UiMessage>{
              page, UiMessage::text(platform::text::fixed_decimal(pixels / 1000000.0, 1))});
    // Four bytes per pixel for CMYK, so the same page shows 34.8 MB.
    case ExportKind::CompositeTiff:
      return UiMessage::templ(
          "{0}, {1} MB before compression.",
          std::vector<UiMessage>{
              page, UiMessage::text(platform::text::fixed_decimal(pixels * 4 / 1000000.0, 1))});
    default: return UiMessage::joined({page, UiMessage::text(".")});
  }
}

bool export_start_enabled(const Viewer& viewer) {
  const TabState& tab = viewer.current();
  if (!tab.document || !tab.document_bytes || tab.status_message) return false;
  if (viewer.imposition.saving_imposed_file || viewer.export_running()) return false;
  const ExportSettings& settings = viewer.export_settings;
  return settings.kind != ExportKind::MinimumLineWidth || readable_width(settings);
}

UiMessage export_hint(const Viewer& viewer) {
  const TabState& tab = viewer.current();
  if (!tab.document || tab.status_message) return UiMessage::key("Open a PDF file to export it.");
  if (viewer.export_running()) {
    return UiMessage::key("An export is running. Wait for it, or cancel it in the status bar.");
  }
  const ExportSettings& settings = viewer.export_settings;
  if (settings.kind == ExportKind::MinimumLineWidth && !readable_width(settings)) {
    return UiMessage::key("Enter a minimum width greater than zero.");
  }
  return export_kind_description(settings, tab.view.page_count);
}

}  // namespace tunsel::app
