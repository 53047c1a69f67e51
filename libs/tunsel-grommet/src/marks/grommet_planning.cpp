/*
 * Joins an inspected document and a mark request into one planning result. plan_grommet_marks
 * applies the size match, validates the request, picks the pages, scales their frames, has
 * plan_grommets place the marks and adds a matrix per page that leads from plan millimetres to
 * page coordinates. The first failure ends the run, and StrictErrors are turned into records by
 * session_error_record. selected, frames and matrices run in parallel, one entry per marked page.
 * warning_applies_to_pages then tells whether an inspection warning concerns the chosen pages.
 */
#include "tunsel-grommet/grommet_planning.h"

#include <cmath>
#include <numeric>

#include <fmt/format.h>

#include "platform/json/writer.h"
#include "tunsel-grommet/limits.h"

namespace tunsel::grommet {
namespace {

// Pages that get marks: the first page only, or every page (mirrorEven changes how even pages
// are placed, not which pages are marked).
std::uint64_t selected_count(const GrommetRequest& request, std::uint64_t page_count) {
  // The minimum keeps a document without pages at 0 instead of selecting a page that isn't there.
  return request.pages == PageSelection::First ? std::min<std::uint64_t>(page_count, 1)
                                               : page_count;
}

}  // namespace

// Puts a hyphen before each ASCII capital and lowers it: "edgeTooShort" becomes "edge-too-short".
// A leading capital therefore gives a leading hyphen.
std::string camel_to_kebab(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 4);
  for (char c : text) {
    if (c >= 'A' && c <= 'Z') {
      out += '-';
      out += static_cast<char>(c - 'A' + 'a');
    } else {
      out += c;
    }
  }
  return out;
}

GrommetError session_error_record(const StrictError& error) {
  GrommetError record;
  record.code = std::string(error_code_name(error.kind));
  record.details = error.details_json();
  // Details are either an object or null, so readers of the record need not handle other JSON
  // types.
  if (!record.details.is_object()) record.details = nullptr;
  // Without a message, the kind name and the compact details stand in for it.
  record.message = error.message.empty()
                       ? fmt::format("{} {}", kind_name(error.kind),
                                     platform::json::write_compact(error.details_json()))
                       : error.message;
  return record;
}

// Maps plan millimetres, with the origin at the top left of the page as displayed and y downwards,
// to the page's own coordinates. The rotation decides which corner of the frame box that origin
// falls on.
Strict<Affine> page_matrix(const PageRecord& page, double scale) {
  // Page units per plan millimetre. With user_unit 1 and scale 1 this is 72 / 25.4, about 2.835;
  // at scale 10 it is a tenth of that.
  const double k = 72 / (25.4 * page.user_unit * scale);
  const BoxRect b = choose_frame_box(page).box;
  Affine m;
  switch (page.rotate % 360) {
    // At 90 degrees the lower left corner (x0, y0) is shown at the top left, so plan x runs up the
    // page and plan y runs to the right.
    case 90: m = {0, k, k, 0, b.x0, b.y0}; break;
    case 180: m = {-k, 0, 0, k, b.x1, b.y0}; break;
    case 270: m = {0, -k, -k, 0, b.x1, b.y1}; break;
    default: m = {k, 0, 0, -k, b.x0, b.y1}; break;
  }
  bool finite = true;
  for (double v : {m.a, m.b, m.c, m.d, m.e, m.f}) finite = finite && std::isfinite(v);
  // The determinant is -k * k in the four cases. It becomes 0 when k is so small that its square
  // underflows, and such a matrix could not be inverted.
  if (!finite || m.a * m.d - m.b * m.c == 0) {
    return std::unexpected(StrictError::with_text(
        StrictError(StrictErrorKind::InvalidRequest, "the page matrix is not finite"), "field",
        "scale"));
  }
  return m;
}

std::expected<GrommetPlanning, GrommetError> plan_grommet_marks(
    const InspectReport& inspection, GrommetRequest request,
    const std::optional<SizeMm>& order_size, GivenFlags given) {
  GrommetPlanning out;
  std::vector<SizeMm> all_frames;
  all_frames.reserve(inspection.pages.size());
  for (const PageInfo& page : inspection.pages) all_frames.push_back(page.frame_mm);
  auto findings = apply_size_match(inspection.size_match, all_frames, request, order_size, given);
  if (!findings) return std::unexpected(findings.error());
  out.findings = std::move(*findings);
  // Validation follows the size match so that it sees the request in the state in which it will be
  // used.
  if (auto checked = validate_grommet_request(request); !checked)
    return std::unexpected(session_error_record(checked.error()));

  const std::uint64_t count = selected_count(request, inspection.page_records.size());
  // Checked before the per-page vectors are sized, so an oversized document costs no memory for
  // them.
  if (count > limits::kMaxMarkedPages) {
    StrictError error(StrictErrorKind::TooManyPages,
                      fmt::format("{} pages would get marks", count));
    error = StrictError::with_number(std::move(error), "count", count);
    error = StrictError::with_number(std::move(error), "max", limits::kMaxMarkedPages);
    return std::unexpected(session_error_record(error));
  }
  out.selected.resize(count);
  // Indices run from 0 without gaps, so a frame's place in out.frames equals its page index.
  // plan_grommets relies on that place to tell even pages from odd ones.
  std::iota(out.selected.begin(), out.selected.end(), std::uint64_t{0});
  out.frames.reserve(out.selected.size());
  for (std::uint64_t index : out.selected) {
    const SizeMm frame = frame_size_mm(inspection.page_records[index]);
    // Marks are planned at full size: a 500 mm frame at scale 10 is planned as 5000 mm.
    // page_matrix divides by the same scale, which brings the marks back onto the page.
    out.frames.push_back({frame.width * request.scale, frame.height * request.scale});
  }
  auto plan = plan_grommets(request, out.frames);
  if (!plan) return std::unexpected(session_error_record(plan.error()));
  out.plan = std::move(*plan);
  out.matrices.reserve(out.selected.size());
  for (std::uint64_t index : out.selected) {
    auto matrix = page_matrix(inspection.page_records[index], request.scale);
    if (!matrix) return std::unexpected(session_error_record(matrix.error()));
    out.matrices.push_back(*matrix);
  }
  // Moved last, because the loops above still read request.scale.
  out.request = std::move(request);
  return out;
}

// Returns true when at least one selected page shows the condition behind the warning. Codes not
// handled here count as applying, so a new warning is kept, not hidden.
bool warning_applies_to_pages(const Issue& warning, const InspectReport& inspection,
                              std::span<const SizeMm> order_sizes,
                              std::span<const std::uint64_t> selected) {
  const auto& pages = inspection.pages;
  const auto selected_page = [&](auto&& test) {
    for (std::uint64_t i : selected) {
      // Indices beyond the page list are skipped before the test reads pages[i].
      if (i < pages.size() && test(i)) return true;
    }
    return false;
  };
  if (warning.code == "pageSizeMismatch") {
    if (pages.empty() || selected.empty()) return false;
    const auto match_of = [&](std::uint64_t i) {
      return match_page_size(pages[i].frame_mm.width, pages[i].frame_mm.height, pages[i].box_kind,
                             order_sizes);
    };
    // Page 0 is the reference even when it isn't selected; the other selected pages are compared
    // with its match.
    const SizeMatch first = match_of(0);
    return selected_page(
        [&](std::uint64_t i) { return i != 0 && size_match_differs(match_of(i), first); });
  }
  if (warning.code == "noTrimBoxMedia")
    return selected_page([&](std::uint64_t i) { return pages[i].box_kind == BoxKind::Media; });
  if (warning.code == "noTrimBoxCrop")
    return selected_page([&](std::uint64_t i) { return pages[i].box_kind == BoxKind::Crop; });
  if (warning.code == "colorRemapped") {
    const auto& records = inspection.page_records;
    return selected_page([&](std::uint64_t i) {
      // The records are a separate list from pages and need their own bound check.
      if (i >= records.size()) return false;
      // Only the default colour space of the family the marks use matters on a page.
      switch (inspection.mark_color) {
        case MarkColor::Cmyk: return records[i].default_cmyk;
        case MarkColor::Rgb: return records[i].default_rgb;
        case MarkColor::Gray: return records[i].default_gray;
      }
      return false;
    });
  }
  return true;
}

}  // namespace tunsel::grommet
