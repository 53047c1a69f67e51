// The PDF-writing kinds: the transparency fix of the whole file, and text to curves, flatten
// and minimum line width of the selected pages. The edits answer the whole new file in memory;
// it is written at the end in one go, so a cancel or a failure never leaves a partial PDF.
#include <cstring>

#include "export_steps.h"
#include "platform/os/atomic_file.h"
#include "platform/text/number_form.h"
#include "tunsel-pdf/fix/prepress_edit.h"
#include "tunsel-pdf/flatten/flatten_pdf.h"
#include "tunsel-pdf/transparency/fix_transparency.h"

namespace tunsel::app::export_steps {
namespace {

// Shared by the fix and the analysis of its result, as both take the same scan options.
constexpr double kSampleDpi = 50;

// The result is the error text, so an empty optional means success; callers test it the opposite
// way round from the std::expected results nearby.
std::optional<std::string> write_pdf(const std::filesystem::path& output,
                                     std::span<const std::uint8_t> bytes) {
  auto written = platform::os::write_file_atomically(output, std::as_bytes(bytes));
  if (written) return std::nullopt;
  return path_error(output, std::strerror(written.error().error_number));
}

// These values match the scan options set in rip_safe_pdf, so flattening and the transparency fix
// read a page under the same profile, annotation and spot settings. A change in one place belongs
// in the other too.
RecordOptions desktop_record_options(const ExportRequest& request) {
  RecordOptions record;
  record.cmyk_profile = request.cmyk_profile;
  record.annotation_mode = 1;
  record.black_point_compensation = 1;
  record.convert_spots = 0;
  return record;
}

// The request holds indexes from 0 and the edit options take page numbers from 1: {0, 4} becomes
// {1, 5}.
std::vector<std::uint64_t> page_numbers(const ExportRequest& request) {
  std::vector<std::uint64_t> numbers;
  numbers.reserve(request.pages.size());
  for (std::uint64_t index : request.pages) numbers.push_back(index + 1);
  return numbers;
}

// Flattening has its own job, which takes the progress object directly. The other two kinds share
// the prepress edit and report through a callback. Both routes answer the new file in memory and
// write nothing.
pdf::EditResult<pdf::PdfFixOutcome> run_edit(const ExportRequest& request,
                                             ExportProgress& progress) {
  // A view of the request's bytes without a copy, so the request has to outlive the edit.
  const std::span<const std::uint8_t> bytes(*request.document_bytes);
  const ExportSettings& settings = request.settings;
  if (settings.kind == ExportKind::FlattenPdf) {
    pdf::FlattenOptions flatten;
    flatten.pages = page_numbers(request);
    flatten.dpi = settings.flatten_dpi;
    flatten.max_pixels = 64000000;
    return pdf::flatten_pdf_job(bytes, flatten, desktop_record_options(request), progress);
  }
  pdf::PrepressEditOptions edit;
  edit.pages = page_numbers(request);
  // Text to curves sets no mode here and so depends on the default of PrepressEditOptions.
  if (settings.kind == ExportKind::MinimumLineWidth) {
    // A width outside the accepted range ends the job before any page is edited.
    if (auto checked = pdf::check_min_width_pt(settings.min_width_pt); !checked) {
      return std::unexpected(checked.error());
    }
    edit.mode = pdf::PrepressMode::LineWidths;
    edit.min_width_pt = settings.min_width_pt;
  }
  // With 4 pages, done = 1 stores fraction 250000 and page 2. At done = 4 the last step is
  // reported as complete instead, because before_step would show page 5 of 4. A total of 0 uses
  // step 0, since total - 1 would wrap around. The fraction divides by the page total stored by
  // begin, not by the callback's total. Returning false asks the edit to stop.
  edit.progress = [&progress](std::uint64_t done, std::uint64_t total) {
    if (done < total) {
      before_step(progress, done);
    } else {
      set_fraction(progress, total == 0 ? 0 : total - 1, 1);
    }
    return !cancelled(progress);
  };
  return pdf::run_prepress_edit(bytes, edit);
}

// Both sums are taken for every kind, and the switch uses the one that fits. pdf_edit is the sole
// caller, so the default case stands for minimum line width.
UiMessage kind_text(const ExportRequest& request, const pdf::PdfFixSummary& summary) {
  std::uint64_t glyphs = 0;
  std::uint64_t strokes = 0;
  for (const pdf::PageChange& change : summary.pages) {
    glyphs += change.glyphs_outlined;
    strokes += change.strokes_widened;
  }
  switch (request.settings.kind) {
    case ExportKind::TextToCurves:
      return UiMessage::templ("Glyphs converted to curves: {0}.",
                              std::vector<std::string>{std::to_string(glyphs)});
    case ExportKind::FlattenPdf:
      return UiMessage::templ(
          "Flattened pages: {0}. Resolution: {1} dpi.",
          std::vector<std::string>{std::to_string(request.pages.size()),
                                   std::to_string(request.settings.flatten_dpi)});
    default:
      return UiMessage::templ("Strokes widened: {0}. Minimum: {1} pt.",
                              std::vector<std::string>{
                                  std::to_string(strokes),
                                  platform::text::shortest_decimal(request.settings.min_width_pt)});
  }
}

// " Rendering warnings: {n}. Check preflight before print." and " {message}" per warning.
UiMessage warnings_text(const pdf::PdfFixSummary& summary) {
  std::vector<UiMessage> parts;
  std::uint64_t count = 0;
  for (const pdf::Finding& finding : summary.findings) {
    if (finding.severity != "warning") continue;
    ++count;
    // The fix's messages are English texts made at run time; they are shown as written.
    parts.push_back(UiMessage::templ(" {0}", std::vector<std::string>{finding.message}));
  }
  if (count == 0) return UiMessage::text("");
  // The heading needs the final count, so it is put in front after the loop. Each part starts with
  // a space because pdf_edit joins this text directly to the sentence before it.
  parts.insert(parts.begin(),
               UiMessage::templ(" Rendering warnings: {0}. Check preflight before print.",
                                std::vector<std::string>{std::to_string(count)}));
  return UiMessage::joined(std::move(parts));
}

}  // namespace

ExportOutcome rip_safe_pdf(const ExportRequest& request, ExportProgress& progress) {
  if (names_input(request, request.output)) {
    return export_outcome::Failed{std::string(kInputOverwritten)};
  }
  // The whole file counts as one step, so the parts given to set_fraction below are shares of the
  // job: 0.9 stores 900000.
  begin(progress, 1);
  pdf::FixTransparencyOptions fix;
  fix.scan.sample_dpi = kSampleDpi;
  fix.scan.cmyk_profile = request.cmyk_profile;
  fix.scan.annotation_mode = 1;
  fix.scan.black_point_compensation = 1;
  fix.scan.convert_spots = 0;
  fix.scan.use_output_intent = true;
  fix.keep_blending_space = false;
  fix.preblend = request.settings.preblend;
  // The fix is one call: a cancel has no effect until the file is written.
  auto fixed = pdf::fix_transparency_in_pdf(request.document_bytes, fix);
  if (!fixed) return export_outcome::Failed{pdf::fix_transparency_error(fixed.error())};
  // The bytes are moved into shared ownership for the analysis, so from here on only output holds
  // the file. The changes and skipped lists in fixed are untouched and still read below.
  const auto output = std::make_shared<const std::vector<std::uint8_t>>(std::move(fixed->bytes));
  // The new file is analyzed again with the same scan options, so the message about remaining risk
  // rests on the result and not on the list of changes. This comes before the write: if the
  // analysis fails, no file is saved.
  auto after = pdf::analyze_transparency(output, fix.scan);
  if (!after) return export_outcome::Failed{pdf::fix_transparency_error(after.error())};
  const bool risk_left = pdf::transparency_at_risk(*after);
  set_fraction(progress, 0, 0.9);
  if (auto failed = write_pdf(request.output, *output)) return export_outcome::Failed{*failed};
  set_fraction(progress, 0, 1);

  const std::uint64_t changes = fixed->changes.size();
  std::vector<UiMessage> parts{
      UiMessage::templ("Saved {0}. Changes: {1}. {2}",
                       std::vector<UiMessage>{
                           UiMessage::text(export_file_name(request.output)),
                           UiMessage::text(std::to_string(changes)),
                           UiMessage::key(risk_left ? "Some risk is left." : "No risk is left.")})};
  // Only the first skipped image is described; the count tells how many there are.
  if (!fixed->skipped.empty()) {
    const pdf::FixSkip& first = fixed->skipped.front();
    parts.push_back(UiMessage::templ(
        " Images not pre-blended: {0} ({1}).",
        std::vector<std::string>{std::to_string(fixed->skipped.size()),
                                 "page " + std::to_string(first.page) + ": " + first.message}));
  }
  // The last value is 1 with risk left and 0 without. The coverage, proof and page edit exports,
  // which make no such analysis, pass 2.
  return export_outcome::Saved{request.output, UiMessage::joined(std::move(parts)), changes,
                               static_cast<std::uint8_t>(risk_left ? 1 : 0)};
}

ExportOutcome pdf_edit(const ExportRequest& request, ExportProgress& progress) {
  if (names_input(request, request.output)) {
    return export_outcome::Failed{std::string(kInputOverwritten)};
  }
  begin(progress, request.pages.size());
  if (cancelled(progress)) return cancelled_outcome(request, {});
  auto edited = run_edit(request, progress);
  // Checked before the error, because an edit stopped by its callback may come back as a failure,
  // and the user should see a cancel. A cancel that arrives after the edit has finished also ends
  // here, with nothing written.
  if (cancelled(progress)) return cancelled_outcome(request, {});
  if (!edited) return export_outcome::Failed{edited.error().message};
  if (!edited->bytes) return export_outcome::Failed{"The PDF operation returned no output."};
  if (auto failed = write_pdf(request.output, *edited->bytes)) {
    return export_outcome::Failed{*failed};
  }
  // The final values are stored directly, whatever the edit last reported. The page is at least 1
  // even for an empty selection, in line with begin.
  progress.current_page.store(std::max<std::uint64_t>(request.pages.size(), 1),
                              std::memory_order_relaxed);
  progress.fraction.store(1000000, std::memory_order_relaxed);
  return export_outcome::Saved{
      request.output,
      UiMessage::templ("Saved {0}. {1}{2}",
                       std::vector<UiMessage>{UiMessage::text(export_file_name(request.output)),
                                              kind_text(request, edited->summary),
                                              warnings_text(edited->summary)}),
      0, 2};
}

}  // namespace tunsel::app::export_steps
