// The imposition engine's request built from a setup, and the two runs on it: the layout of a
// preview (no PDF) and the export of the imposed PDF. Stateless; any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "platform/json/json.h"
#include "tunsel-app/imposition/setup.h"
#include "tunsel-pdf/impose/imposed_document.h"
#include "tunsel-pdf/impose/layout_report.h"

namespace tunsel::app {

// The bare request object, keys in the engine's documented order; "aeroCut" only with a saved
// factory layout, "finishing" only outside the free grid.
platform::json::Json setup_to_imposition_request(const Setup& setup);
// The request as compact JSON text.
std::string imposition_request_text(const Setup& setup);

std::string_view finishing_mode_code(FinishingMode mode);
platform::json::Json selection_to_json(const AeroCutSelection& selection);

// The engine's layout of `page_count` pages (0 counts as 1), or the check's or engine's message.
std::expected<pdf::impose::Layout, std::string> plan_imposition_preview(const Setup& setup,
                                                                        std::uint64_t page_count);

// `plan_setup`, then the imposed PDF of `source` with every sheet, CMYK marks, the source's
// document settings and its images in their own coding.
std::expected<pdf::impose::ImpositionOutcome, std::string> run_imposition_export(
    const Setup& setup, std::span<const std::uint8_t> source);

}  // namespace tunsel::app
