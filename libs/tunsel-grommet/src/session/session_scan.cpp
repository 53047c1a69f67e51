/*
 * Scans page content for the session, keyed by content list, and stops at the first scan error.
 */
#include "session/session_scan.h"

namespace tunsel::grommet {

Strict<ContentScans> scan_selected_pages(StrictDocument& document,
                                         std::span<const PageRecord> records,
                                         std::span<const std::uint64_t> selected,
                                         ContentBudgets& budgets) {
  ContentScans scans;
  for (std::uint64_t index : selected) {
    const PageRecord& page = records[index];
    // Pages with the same content list reuse the first scan, so shared content is charged to the
    // budgets once.
    if (scans.contains(page.contents)) continue;
    auto scan = scan_page_content(document, page, budgets);
    if (!scan) return std::unexpected(scan.error());
    scans.emplace(page.contents, std::move(*scan));
  }
  return scans;
}

}  // namespace tunsel::grommet
