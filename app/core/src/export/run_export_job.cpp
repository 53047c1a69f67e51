// The job's dispatch and the conventions every kind follows.
#include "tunsel-app/export/run_export_job.h"

#include <algorithm>
#include <limits>
#include <mutex>

#include "export_steps.h"
#include "platform/os/same_file.h"

namespace tunsel::app {
namespace export_steps {

// The total has to be stored before any set_fraction call, which reads it back as its divisor.
// Relaxed order is enough for these counters, as each is meaningful alone.
void begin(ExportProgress& progress, std::uint64_t total) {
  progress.page_total.store(total, std::memory_order_relaxed);
  progress.fraction.store(0, std::memory_order_relaxed);
  progress.current_page.store(1, std::memory_order_relaxed);
}

// With 4 pages, step 1 and part 0.5 give 1.5 / 4, stored as 375000, and page 2 is shown. An empty
// job divides by 1.
void set_fraction(ExportProgress& progress, std::uint64_t i, double part) {
  const std::uint64_t total = progress.page_total.load(std::memory_order_relaxed);
  const double value = (static_cast<double>(i) + part) /
                       static_cast<double>(std::max<std::uint64_t>(total, 1)) * 1000000.0;
  std::uint32_t stored = 0;
  // Converting a double outside the 32-bit range is undefined, so large values are capped first.
  // Negative values and NaN fail both tests and store 0.
  if (value >= 4294967295.0) {
    stored = std::numeric_limits<std::uint32_t>::max();
  } else if (value > 0) {
    stored = static_cast<std::uint32_t>(value);
  }
  progress.fraction.store(stored, std::memory_order_relaxed);
  progress.current_page.store(i + 1, std::memory_order_relaxed);
}

void before_step(ExportProgress& progress, std::uint64_t i) { set_fraction(progress, i, 0); }

// A cancel is a request that the job polls between steps; no running call is interrupted by it.
bool cancelled(const ExportProgress& progress) {
  return progress.cancel_requested.load(std::memory_order_relaxed);
}

RenderOptions render_options(double dpi) {
  RenderOptions options;
  options.dpi = dpi;
  options.tile_size = 256;
  options.antialias = true;
  options.simulate_overprint = true;
  return options;
}

bool names_input(const ExportRequest& request, const std::filesystem::path& target) {
  // Without a document path there is no input file to protect, so every target is accepted.
  return request.document_path &&
         platform::os::paths_refer_to_same_file(target, *request.document_path);
}

std::expected<TimedRecording, std::string> record_export_page(const ExportRequest& request,
                                                              std::uint64_t index) {
  // The guard lives until the return value is built, so the whole recording happens under the
  // lock; the later render and write do not hold it.
  std::lock_guard lock(request.document->recording);
  return record_page_timed(request.document->document, index, request.cmyk_profile);
}

std::string path_error(const std::filesystem::path& path, std::string_view reason) {
  return path.string() + ": " + std::string(reason);
}

}  // namespace export_steps

// Runs the job to its end on the calling thread. The lambda gathers all the outcomes, cancels and
// failures included, so each of them passes the same final store.
ExportOutcome run_export_job(const ExportRequest& request, ExportProgress& progress) {
  ExportOutcome outcome = [&] {
    switch (request.settings.kind) {
      case ExportKind::Separations:
      case ExportKind::CompositeTiff: return export_steps::tiff_pages(request, progress);
      case ExportKind::ProofImage: return export_steps::proof_images(request, progress);
      case ExportKind::InkCoverage: return export_steps::coverage_table(request, progress);
      case ExportKind::RipSafePdf: return export_steps::rip_safe_pdf(request, progress);
      case ExportKind::TextToCurves:
      case ExportKind::FlattenPdf:
      case ExportKind::MinimumLineWidth: return export_steps::pdf_edit(request, progress);
    }
    return ExportOutcome{export_outcome::Failed{"unknown export kind"}};
  }();
  // Set last and with release order: a thread that loads it as true with acquire also sees the
  // final fraction and page number.
  progress.done.store(true, std::memory_order_release);
  return outcome;
}

}  // namespace tunsel::app
