// Planning the marks of an inspected document: the size match applied to the request, the
// request checks, the page selection, the frames (times the scale), the mark plan and the page
// matrix of every selected page. Everything the marks session needs before it scans content
// and writes. Errors leave as the `GrommetError` record, with kebab-case codes.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tunsel-grommet/inspect.h"
#include "tunsel-grommet/mark_plan.h"
#include "tunsel-grommet/marks_drawing.h"

namespace tunsel::grommet {

struct GrommetPlanning {
  GrommetRequest request;  // as the size match left it
  std::vector<GrommetFinding> findings;
  std::vector<std::uint64_t> selected;  // zero-based page indices, in selection order
  std::vector<SizeMm> frames;           // per selected page: its frame times the scale
  GrommetPlan plan;                     // one slot per selected page
  std::vector<Affine> matrices;         // per selected page: plan millimetres to user space
};

// More than `limits::kMaxMarkedPages` selected pages is `TooManyPages` (details count, max).
std::expected<GrommetPlanning, GrommetError> plan_grommet_marks(
    const InspectReport& inspection, GrommetRequest request,
    const std::optional<SizeMm>& order_size, GivenFlags given);

// The matrix from plan millimetres (origin at the top left of the frame, y downwards) to the
// page's default user space, by Rotate, with k = 72 / (25.4 x UserUnit x scale). A matrix with
// a number not finite, or singular, is `InvalidRequest` "the page matrix is not finite".
Strict<Affine> page_matrix(const PageRecord& page, double scale);

// Whether an inspection warning concerns the selected pages (page-size, box and colour
// warnings are looked at again on those pages; other codes always apply).
bool warning_applies_to_pages(const Issue& warning, const InspectReport& inspection,
                              std::span<const SizeMm> order_sizes,
                              std::span<const std::uint64_t> selected);

// Every ASCII capital becomes "-" and its lower case: "pageSizeMismatch" -> "page-size-mismatch".
std::string camel_to_kebab(std::string_view text);
// The kebab-case code, the message (or "{kind} {details}" when it is empty) and the details.
GrommetError session_error_record(const StrictError& error);

}  // namespace tunsel::grommet
