// The content scan step of the marks session: each distinct content list of the selected pages
// scanned once, under one pair of budgets for the whole session.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "tunsel-grommet/strict/page_scan.h"

namespace tunsel::grommet {

// Scans of the selected pages, keyed by their list of content references.
using ContentScans = std::map<std::vector<ObjRef>, PageScan>;

Strict<ContentScans> scan_selected_pages(StrictDocument& document,
                                         std::span<const PageRecord> records,
                                         std::span<const std::uint64_t> selected,
                                         ContentBudgets& budgets);

}  // namespace tunsel::grommet
