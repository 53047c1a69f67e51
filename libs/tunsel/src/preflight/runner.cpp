/*
 * Runs a preflight over a range of pages and gathers the findings. Each page is recorded once, and
 * its checks share that recording. Checks that need the whole range or the document follow the
 * page loop, and sorting comes last. A page that cannot be recorded ends the run with its error,
 * so no partial result is returned.
 */
#include "tunsel/preflight/runner.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <unordered_set>

#include "tunsel/page_render_input.h"
#include "tunsel/preflight/document_checks.h"
#include "tunsel/preflight/page_objects.h"
#include "tunsel/preflight/spot_names.h"
#include "tunsel/preflight/total_ink.h"

namespace tunsel::preflight {
namespace {

bool has_page_transparency(const std::vector<PreflightFinding>& findings) {
  return std::any_of(findings.begin(), findings.end(), [](const PreflightFinding& f) {
    return f.code == CheckId::Transparency && f.page.has_value();
  });
}

}  // namespace

std::expected<PagePlanes, CoreError> render_page_planes(const RecordedPage& page,
                                                        const RenderOptions& options) {
  std::atomic<bool> pattern_limit{false};
  const RenderInput input = page_render_input(page, options, pattern_limit);
  auto planes = render_bands_total_ink(input);
  if (!planes) return std::unexpected(CoreError{CoreError::Inner{planes.error().message}});
  return std::move(*planes);
}

std::expected<PreflightResult, CoreError> run_preflight_checks(const SourceDocument& document,
                                                               const PreflightOptions& options) {
  const std::uint64_t page_count = document.page_count();
  // The range is zero-based and excludes its end; without one, the whole document is checked.
  const auto [start, end] =
      options.pages.value_or(std::pair<std::uint64_t, std::uint64_t>{0, page_count});
  if (end > page_count || end <= start) {
    // Names the last page asked for: {5, 8} in a document of 6 pages reports index 7, and the
    // empty range {3, 3} reports 3.
    const std::uint64_t missing = std::max(start + 1, end) - 1;
    return std::unexpected(CoreError{CoreError::PageMissing{missing, page_count}});
  }
  const Profile& profile = options.profile;
  const FontTable fonts = collect_document_fonts(document.document);

  PreflightResult result;
  SpotNameList spot_names;
  std::unordered_set<std::string> spot_names_seen;
  for (std::uint64_t i = start; i < end; ++i) {
    // Findings carry one-based page numbers, while the document is read with the zero-based index.
    const std::uint64_t n = i + 1;
    auto page = record_page_content(document, i, options.record, true);
    if (!page) return std::unexpected(page.error());
    // Boxes that cannot be read fall back to defaults and do not stop the run.
    const TrimBleedBoxes boxes = read_trim_and_bleed_boxes(document, i).value_or(TrimBleedBoxes{});
    const auto entry = document.document.page(i);
    const platform::pdf::PageEntry page_entry = entry.value_or(platform::pdf::PageEntry{});

    std::vector<PreflightFinding> page_findings;
    check_page_objects(*page, boxes, profile, n, page_findings);
    // Ink is stored only when the check returns a value, so result.ink can be shorter than the
    // page range and its index is not a page index.
    if (auto ink = check_total_ink_and_bleed(*page, boxes, profile, n, page_findings)) {
      result.ink.push_back(*ink);
    }
    check_page_fonts(fonts, page->text_bounds_by_font, profile, n, page_findings);
    if (entry) check_printing_annotations(page_entry, profile, n, page_findings);
    const double dpi = analysis_dpi(page->width_pt, page->height_pt, page->colorants.size());
    check_transparent_images(*page, page_entry.dict, profile, n, dpi, page_findings);

    for (const Colorant& colorant : page->colorants.colorants()) {
      if (!colorant.spot) continue;
      // Only the first page of each exact name is kept: a spot on pages 2 and 5 is listed once,
      // with page 2.
      if (spot_names_seen.insert(colorant.name).second) spot_names.emplace_back(colorant.name, n);
    }
    for (auto& f : page_findings) result.findings.push_back(std::move(f));
  }
  check_similar_spot_names(spot_names, profile, result.findings);
  // Has to be read after all page findings are merged and before the group check, which takes it
  // as input.
  const bool transparency_on_pages = has_page_transparency(result.findings);
  check_transparency_groups(document.document, profile, transparency_on_pages, result.findings);
  check_file_attachments(document.document, profile, result.findings);

  sort_findings(result.findings);
  result.profile = profile;
  result.page_count = page_count;
  // Converted to one-based inclusive numbers: the range {2, 5} becomes pages 3 to 5.
  result.first_page = start + 1;
  result.last_page = end;
  return result;
}

}  // namespace tunsel::preflight
