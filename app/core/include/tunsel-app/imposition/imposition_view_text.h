// What the imposition view says: the sheet title, the sheet page line, the status box of a
// stale preview, the warnings, the sheet cards' captions and the footer. The window plans the
// card's setup for the open document (`plan_imposition_preview`) once per setup and document,
// and hands the plan in.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "tunsel-app/ui_text.h"
#include "tunsel-pdf/impose/layout_report.h"

namespace tunsel::app {

class Viewer;

struct ImpositionViewTexts {
  std::string title;  // "SRA3 · 320 × 450 mm"
  std::uint64_t sheet_pages = 0;
  bool two_sided = false;
  std::string sheet_page;  // "Sheet page 1 / 2"
  bool stale = true;       // the shown sheet is not the current one: dimmed, with the box
  std::optional<std::string> status_box;
  std::vector<std::string> warnings;  // of a current preview
  std::string footer;
};

using ImpositionPlan = std::expected<pdf::impose::Layout, std::string>;

// The card's setup planned for the open document's pages.
ImpositionPlan plan_open_document(const Viewer& viewer);

ImpositionViewTexts imposition_view_texts(const Viewer& viewer, const ImpositionPlan& plan);

// "1", or "1 · Front" / "2 · Back" for a two-sided layout.
std::string sheet_card_caption(std::uint64_t index, bool two_sided, Language language);

}  // namespace tunsel::app
