/*
 * Runs one marking session in memory: it inspects a source, fingerprints it, plans the marks,
 * scans the selected pages, builds an appended revision and verifies that revision before handing
 * it back. The helpers share slots, positions in planning.selected, so the checked scans, planned
 * frames and matrices must line up with that list. A failing step ends the session with an error
 * record and no partial result. The appended bytes return to the caller inside the result,
 * together with hashes, warnings and read counts.
 */
#include "tunsel-grommet/marks_session.h"

#include <algorithm>
#include <set>

#include "session/session_scan.h"
#include "tunsel-grommet/grommet_planning.h"
#include "tunsel-grommet/incremental_update.h"
#include "tunsel-grommet/limits.h"
#include "tunsel-grommet/md5.h"
#include "tunsel-grommet/recheck.h"

namespace tunsel::grommet {
namespace {

using Failure = std::unexpected<GrommetError>;

Failure fail(const StrictError& error) { return Failure(session_error_record(error)); }

// The first free object number: past every section's /Size, every listed number and every
// number a page refers to.
std::uint64_t first_free_number(const StrictDocument& document,
                                std::span<const SectionSummary> sections,
                                std::span<const PageRecord> pages) {
  // The result is an exclusive bound, the largest of three. If the ceiling and the page bound are
  // both 50 and the sections give sizes 40 and 55, new objects start at 55.
  std::uint64_t first = std::max(object_number_ceiling(document), page_reference_bound(pages));
  for (const SectionSummary& section : sections) first = std::max(first, section.size);
  return first;
}

// The scan pointers refer to entries of the ContentScans map, so that map must outlive this
// struct. scans has one entry per slot, while not_checked holds zero-based page indexes.
struct CheckedPages {
  std::vector<const PageScan*> scans;  // per selected page
  std::vector<std::uint64_t> not_checked;
};

// Broken content ends the session (with the page number); pages whose content could not be
// checked are remembered; every selected page must have a plan.
std::expected<CheckedPages, StrictError> check_scanned_pages(const ContentScans& scans,
                                                             std::span<const PageRecord> records,
                                                             const GrommetPlanning& planning) {
  CheckedPages out;
  for (std::size_t slot = 0; slot < planning.selected.size(); ++slot) {
    const std::uint64_t index = planning.selected[slot];
    const auto found = scans.find(records[index].contents);
    // Pages with equal content lists share one map entry, so several slots may point to the same
    // scan.
    if (found == scans.end()) return std::unexpected(page_not_scanned_error(index));
    const PageScan& scan = found->second;
    if (scan.result) {
      // A broken content error takes precedence over a missing plan for the same page. The index
      // is zero-based and the reported page is not, so index 0 is reported as page 1.
      if (auto broken = broken_content_error(*scan.result))
        return std::unexpected(StrictError::with_number(std::move(*broken), "page", index + 1));
    }
    if (!scan.checked) out.not_checked.push_back(index);
    // The frame list may be shorter than the selection or hold an empty entry; both count as no
    // plan. build_append_plan dereferences frames[slot] without testing it and relies on this
    // check.
    if (slot >= planning.plan.frames.size() || !planning.plan.frames[slot])
      return std::unexpected(page_has_no_plan_error(index));
    out.scans.push_back(&scan);
  }
  return out;
}

// Requires the result of check_scanned_pages for the same planning, because slots are used
// unchecked here. Everything is gathered before write_marks runs, including the two late reads
// from the document that can still fail.
Strict<AppendPlan> build_append_plan(StrictDocument& document, const InspectReport& report,
                                     const GrommetPlanning& planning, const CheckedPages& checked,
                                     std::string comment) {
  AppendPlan plan;
  plan.comment = std::move(comment);
  for (std::size_t slot = 0; slot < planning.selected.size(); ++slot) {
    const PageScan& scan = *checked.scans[slot];
    AppendPage page;
    page.closing_lines = scan.plan.closing_lines;
    page.u = scan.plan.u;
    page.p = scan.plan.p;
    // This points into the report, so page_records must stay unchanged until write_marks has used
    // the plan.
    page.page = &report.page_records[planning.selected[slot]];
    page.marks = planning.plan.frames[slot]->marks_mm;
    page.matrix = planning.matrices[slot];
    plan.pages.push_back(std::move(page));
  }
  const std::vector<SectionSummary> sections = section_summaries(document);
  // front() needs at least one section. The new trailer, the section form and the previous
  // startxref carry on from this newest section.
  const SectionSummary& newest = sections.front();
  plan.trailer = newest.dictionary;
  plan.previous_startxref = document.startxref;
  plan.section_form = newest.kind;
  plan.base_length = report.base_length;
  plan.offset_base = document.base;
  plan.first_free = first_free_number(document, sections, report.page_records);
  plan.mark_diameter_mm = planning.request.mark_diameter_mm;
  plan.mark_color = report.mark_color;

  // Fetches the last byte of the base: for a length of 1000 it reads at offset 999. A length of
  // zero reads at offset 0 instead of wrapping below zero, and an empty answer then counts as no
  // line end.
  auto last = read_source_range(document, report.base_length == 0 ? 0 : report.base_length - 1);
  if (!last) return std::unexpected(last.error());
  plan.ends_with_line_end = last->size() == 1 && ((*last)[0] == '\n' || (*last)[0] == '\r');
  auto id = read_trailer_id(document, report.pdf_version);
  if (!id) return std::unexpected(id.error());
  plan.file_id = std::move(*id);
  return plan;
}

// The output order is inspection warnings that concern the selected pages, then planning issues,
// then at most one contentNotChecked issue covering all unchecked pages.
std::vector<Issue> session_warnings(const InspectReport& report, const GrommetPlanning& planning,
                                    std::span<const SizeMm> orders,
                                    std::vector<std::uint64_t> not_checked) {
  std::vector<Issue> out;
  for (const Issue& warning : report.warnings) {
    if (warning_applies_to_pages(warning, report, orders, planning.selected))
      out.push_back(warning);
  }
  out.insert(out.end(), planning.plan.issues.begin(), planning.plan.issues.end());
  if (!not_checked.empty()) {
    // format_page_list joins neighbours into ranges, so it needs ascending indexes; it also turns
    // them into one-based page numbers.
    std::sort(not_checked.begin(), not_checked.end());
    out.push_back(
        Issue::with_list(Issue("contentNotChecked"), "pages", format_page_list(not_checked)));
  }
  return out;
}

// Plans all pages of the document, not just the selected ones, with each frame scaled by the
// request. A failure gives an empty optional and does not end the session.
std::optional<GrommetPlan> plan_every_page(const InspectReport& report,
                                           const GrommetRequest& request) {
  std::vector<SizeMm> frames;
  frames.reserve(report.pages.size());
  for (const PageInfo& page : report.pages)
    frames.push_back({page.frame_mm.width * request.scale, page.frame_mm.height * request.scale});
  auto plan = plan_grommets(request, frames);
  if (!plan) return std::nullopt;
  return std::move(*plan);
}

}  // namespace

// The cap is applied to the page list before duplicates are skipped, so skipped pages use up part
// of it. Of pages that share an object stream, the first one stands for the rest: with pages in
// stream 12, stream 12 and no stream, the first and third are returned.
std::vector<ObjRef> fingerprint_page_list(std::span<const PageRecord> pages) {
  std::vector<ObjRef> out;
  std::set<std::uint32_t> object_streams;
  for (const PageRecord& page :
       pages.first(std::min<std::size_t>(pages.size(), limits::kMaxMarkedPages))) {
    if (page.location.in_object_stream && !object_streams.insert(page.location.stream).second)
      continue;
    out.push_back(page.page);
  }
  return out;
}

// Takes ownership of the source, which ends up in result.document. The order size, when given,
// serves the inspection, the planning and the choice of warnings.
std::expected<GrommetSessionResult, GrommetError> grommet_session(
    std::unique_ptr<ByteSource> source, GrommetRequest request,
    const std::optional<SizeMm>& order_size, GivenFlags given) {
  std::vector<SizeMm> orders;
  if (order_size) orders.push_back(*order_size);
  auto inspection = inspect_grommet_document(std::move(source), orders);
  if (!inspection) return fail(inspection.error());
  GrommetSessionResult result;
  result.document = std::move(inspection->document);
  result.inspection = std::move(inspection->report);
  // Both references reach into result, so the document and report must stay in place there until
  // the session returns.
  StrictDocument& document = *result.document;
  InspectReport& report = result.inspection;
  // Added before session_warnings runs, so this warning passes through the same page filter as
  // those from the inspection.
  if (report.earlier_marks) report.warnings.emplace_back("marksReplaced");

  result.fingerprint_pages = fingerprint_page_list(report.page_records);
  // The two snapshots around the fingerprint isolate its reads, which are added to the report. The
  // second one is also the starting point for the final read count.
  const ReadStats before_fingerprint = document.cache().stats();
  auto fingerprint = fingerprint_document(document, result.fingerprint_pages);
  if (!fingerprint) return fail(fingerprint.error());
  result.fingerprint = *fingerprint;
  const ReadStats after_fingerprint = document.cache().stats();
  report.stats = add_stats(report.stats, stats_since(after_fingerprint, before_fingerprint));

  // Planning already fails with a GrommetError, so its error skips the conversion that fail() does
  // for strict errors.
  auto planning = plan_grommet_marks(report, std::move(request), order_size, given);
  if (!planning) return Failure(planning.error());

  // One budget object covers the scans of all selected pages, so the limits apply to the session
  // and not to each page.
  ContentBudgets budgets;
  auto scans = scan_selected_pages(document, report.page_records, planning->selected, budgets);
  if (!scans) return fail(scans.error());
  auto checked = check_scanned_pages(*scans, report.page_records, *planning);
  if (!checked) return fail(checked.error());

  std::string comment =
      write_marks_comment(report.base_length, planning->request, report.mark_color);
  auto plan = build_append_plan(document, report, *planning, *checked, comment);
  if (!plan) return fail(plan.error());
  auto update = write_marks(*plan);
  if (!update) return fail(update.error());
  // The same comment text goes into the plan and into this check, so both must use the one string.
  // A revision that fails verification is not returned.
  if (auto verified = verify_appended_revision(document, *update, comment, report.page_records);
      !verified)
    return fail(verified.error());

  // From here on parts are moved out of planning and update, so order matters: the hashes, the
  // request JSON and plan_every_page must run before request and bytes are moved.
  result.warnings = session_warnings(report, *planning, orders, std::move(checked->not_checked));
  result.update_hash = md5_hex(update->bytes);
  result.request_hash = md5_hex(request_json(planning->request));
  result.page_plans = plan_every_page(report, planning->request);
  result.total_count = planning->plan.total_count;
  result.findings = std::move(planning->findings);
  result.request = std::move(planning->request);
  result.base_length = report.base_length;
  result.appended = std::move(update->bytes);
  // report.stats already holds the fingerprint reads, so counting starts at after_fingerprint to
  // avoid adding them twice.
  result.reads = add_stats(report.stats, stats_since(document.cache().stats(), after_fingerprint));
  return result;
}

}  // namespace tunsel::grommet
