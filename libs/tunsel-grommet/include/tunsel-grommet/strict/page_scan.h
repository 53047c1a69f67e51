// The content scan of one page: every content stream of the page, in order, decoded into one
// scanner, under the budgets of a scan (`limits::kContentRawBudget` of raw stream data,
// `limits::kContentDecodedBudget` decoded).
#pragma once

#include <optional>

#include "tunsel-grommet/limits.h"
#include "tunsel-grommet/strict/content_scan.h"
#include "tunsel-grommet/strict/page_facts.h"

namespace tunsel::grommet {

struct ContentBudgets {
  std::uint64_t raw_left = limits::kContentRawBudget;
  std::uint64_t decoded_left = limits::kContentDecodedBudget;
};

struct PageScan {
  // Absent when the scan stopped early (a stream over the raw budget, an unsupported filter, or
  // the decoded budget reached); the page is then not checked.
  std::optional<ScanResult> result;
  ContentPlan plan = ContentPlan::unchecked();
  bool checked = false;
};

// Missing content objects and objects that are not streams are skipped; a fetch failure or a
// decoding error is returned.
Strict<PageScan> scan_page_content(StrictDocument& document, const PageRecord& page,
                                   ContentBudgets& budgets);

}  // namespace tunsel::grommet
