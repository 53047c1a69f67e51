/*
 * Produces what the sheet preview shows: the imposed document, its warnings, one rendered sheet
 * page and that page's size. A full run imposes the source, then reopens the produced PDF as a
 * document to draw from. When the caller passes an earlier result, only the drawing is done again,
 * so turning to another sheet needs no new imposition.
 */
#include "tunsel-app/imposition/imposition_preview.h"

#include <algorithm>
#include <cstdint>

#include "tunsel-app/imposition/imposition_request.h"

namespace tunsel::app {
namespace {

std::expected<ImposedResult, std::string> impose(const Setup& setup, const SharedBytes& document) {
  if (!document) return std::unexpected("No document is open.");
  auto outcome = run_imposition_export(setup, *document);
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  ImposedResult result;
  // The warnings are derived from the whole outcome, so this must come before its layout and PDF
  // are moved out below.
  for (pdf::impose::ImpositionWarning& warning : pdf::impose::imposition_warning_text(*outcome))
    result.warnings.push_back(std::move(warning.message));
  result.report = std::move(outcome->layout);
  result.imposed_pdf = std::make_shared<const std::vector<std::uint8_t>>(std::move(outcome->pdf));
  // The opened document gets a copy of its own, so that the bytes handed to exports are never
  // the ones a reader holds.
  auto opened =
      open_document(std::make_shared<const std::vector<std::uint8_t>>(*result.imposed_pdf));
  if (!opened) return std::unexpected(opened.error().message());
  result.imposed_document = std::make_shared<const SourceDocument>(std::move(*opened));
  return result;
}

}  // namespace

std::expected<ImpositionPreviewParts, std::string> imposition_preview_job(
    const Setup& setup, const SharedBytes& document, std::uint64_t sheet_page,
    const std::optional<ImposedResult>& reuse, const SharedIccProfile& cmyk_profile) {
  ImpositionPreviewParts parts;
  if (reuse) {
    // With a result to reuse, `setup` and `document` are ignored; the caller must make sure the
    // result still belongs to them.
    parts.result = *reuse;
  } else {
    auto result = impose(setup, document);
    if (!result) return std::unexpected(std::move(result.error()));
    parts.result = std::move(*result);
  }
  ViewRenderRequest request;
  // A plain cast would wrap 4294967296 to page 0 and draw the wrong sheet; clamping keeps an
  // oversized number oversized.
  request.page = static_cast<std::uint32_t>(std::min<std::uint64_t>(sheet_page, UINT32_MAX));
  request.dpi = kImpositionPreviewDpi;
  request.simulate_overprint = true;
  request.ink_limit_percent = 300;
  request.rich_black_k_percent = 100;
  auto image = render_view_image(*parts.result.imposed_document, request, nullptr, cmyk_profile);
  if (!image) return std::unexpected(std::move(image.error()));
  parts.sheet_pixels = std::move(*image);
  // A page without geometry is not an error: sheet_pt keeps its initial value and the image is
  // still returned.
  if (auto geometry = page_geometry_at(*parts.result.imposed_document, request.page))
    parts.sheet_pt = {geometry->width_pt, geometry->height_pt};
  return parts;
}

}  // namespace tunsel::app
