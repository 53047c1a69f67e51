#include <atomic>
#include <limits>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

#include "export_folder.h"
#include "export_size.h"
#include "separations/separation_band_pass.h"
#include "separations/write_behind.h"
#include "tunsel/preview_pixels.h"
#include "tunsel/raster/render.h"
#include "tunsel/separations.h"
#include "tunsel/tiff_write.h"

namespace tunsel {
namespace {

// The separations sink: one pass over the band's rows counts the coverage and makes every
// strip (separations/separation_band_pass.h); the strips then go to the files in file order.
// Encoded strips are written behind: a band's strips go to the files while the tiles of the
// next band render, and the next band's pass waits for that write before it reuses the
// strips' buffers. Raw strips point into the band's planes, which the render reuses once the
// band is delivered, so they are written at once, as every strip is when no thread is left.
class SeparationsSink final : public BandSink<CoreError> {
 public:
  SeparationsSink(CoverageAccumulator& coverage, std::vector<TiffWriter>& separations,
                  TiffWriter* composite, std::span<const Colorant> colorants, bool packbits,
                  const SeparationProgress* progress)
      : coverage_(coverage),
        separations_(separations),
        composite_(composite),
        pass_(separations.size(), composite != nullptr, packbits, ink_visibility(colorants, {})),
        progress_(progress) {
    if (!packbits) return;
    try {
      write_behind_.emplace();
    } catch (const std::system_error&) {  // no thread to spare: the strips are written at once
    }
  }

  std::expected<BandStep, CoreError> on_band(const BandPlanes& band) override {
    if (auto written = finish_writes(); !written) return std::unexpected(written.error());
    pass_.run(band, coverage_);
    if (write_behind_) {
      auto started = write_behind_->start([this] { return write_strips(); });
      if (!started) return std::unexpected(std::move(started.error()));
    } else if (auto written = write_strips(); !written) {
      return std::unexpected(std::move(written.error()));
    }
    if (progress_ == nullptr) return BandStep::Continue;
    const bool cancel =
        report_band_progress(progress_->progress, progress_->pages_done,
                             std::uint64_t{band.first_row} + band.rows, progress_->page_height);
    return cancel ? BandStep::Stop : BandStep::Continue;
  }

  // Waits for the writes still running; the first that failed, if one did. Before the
  // writers are finished or dropped.
  std::expected<void, CoreError> finish_writes() {
    if (!write_behind_) return {};
    return write_behind_->wait();
  }

 private:
  std::expected<void, CoreError> write_strips() {
    for (std::size_t i = 0; i < pass_.strips(); ++i) {
      auto written = separations_[i].write_encoded_strip(pass_.file_strip(i));
      if (!written) return written;
    }
    if (composite_ != nullptr) {
      auto written = composite_->write_encoded_strip(pass_.composite_strip());
      if (!written) return written;
    }
    // The disk takes each band while the next ones render; the page's flush at the end
    // then waits only for the last of it.
    for (TiffWriter& writer : separations_) writer.flush_behind();
    if (composite_ != nullptr) composite_->flush_behind();
    return {};
  }

  CoverageAccumulator& coverage_;
  std::vector<TiffWriter>& separations_;
  TiffWriter* composite_;
  separations::SeparationBandPass pass_;
  const SeparationProgress* progress_;
  // Last: it ends, waiting for the write in flight, before the pass that write reads.
  std::optional<separations::WriteBehind> write_behind_;
};

// Every entry point: `progress` is set for the desktop export only. Every file is written
// under a temporary name and finished there; the page takes its final names only when it is
// committed, so a failed or cancelled page leaves the earlier export's files as they were
// (the writers remove their temporaries when they are destroyed unfinished). With
// `drop_created_folder`, a page that fails removes the folder it created.
}  // namespace

class SeparationPageStager {
 public:
  static std::expected<std::variant<StagedSeparationPage, SeparationsCancelled>, CoreError> stage(
      const RecordedPage& page, const RenderOptions& options, const std::filesystem::path& folder,
      const SeparationTiffOptions& what, const SeparationProgress* progress,
      bool drop_created_folder);
};

std::expected<std::variant<StagedSeparationPage, SeparationsCancelled>, CoreError>
SeparationPageStager::stage(const RecordedPage& page, const RenderOptions& options,
                            const std::filesystem::path& folder, const SeparationTiffOptions& what,
                            const SeparationProgress* progress, bool drop_created_folder) {
  StagedSeparationPage staged;
  SeparationPageResult& result = staged.result_;
  const PixelSize size = page_pixel_size(page.width_pt, page.height_pt, options.dpi);
  const std::vector<Colorant>& colorants = page.colorants.colorants();

  result.width = size.width;
  result.height = size.height;
  if (what.separations) {
    std::uint32_t spots = 0;
    for (const Colorant& colorant : colorants) {
      if (colorant.spot != 0) ++spots;
      SeparationFile file{
          colorant.name, colorant.cmyk, colorant.spot, separation_file_name(colorant, spots), {}};
      file.path = folder / file.file_name;
      result.files.push_back(std::move(file));
    }
  }
  // A tall banner at a fine resolution can ask for terabytes: refused before anything exists.
  auto fits = separations::check_export_size(size, result.files.size(), what.composite, folder);
  if (!fits) return std::unexpected(std::move(fits.error()));
  std::error_code folder_error;
  const bool existed = std::filesystem::exists(folder, folder_error);
  std::filesystem::create_directories(folder, folder_error);
  if (folder_error) return std::unexpected(CoreError{CoreError::Io{folder_error}});
  staged.folder_ = folder;
  staged.drop_folder_ = drop_created_folder && !existed;

  TiffLayout layout;
  layout.width = size.width;
  layout.height = size.height;
  // Every band of the driver is one strip; the last band holds the remaining rows.
  layout.rows_per_strip = tile_side(options.tile_size);
  layout.packbits = what.packbits;
  layout.resolution = options.dpi;

  std::vector<TiffWriter> writers;
  writers.reserve(result.files.size());
  for (const SeparationFile& file : result.files) {
    layout.composite = false;
    layout.bigtiff = what.force_bigtiff || needs_bigtiff(size.width, size.height, 1);
    auto writer = TiffWriter::create(file.path, layout);
    if (!writer) return std::unexpected(std::move(writer.error()));
    writers.push_back(std::move(*writer));
  }
  std::optional<TiffWriter> composite;
  if (what.composite) {
    layout.composite = true;
    layout.bigtiff = what.force_bigtiff || needs_bigtiff(size.width, size.height, 4);
    auto writer = TiffWriter::create(folder / "composite.tif", layout);
    if (!writer) return std::unexpected(std::move(writer.error()));
    composite.emplace(std::move(*writer));
  }

  CoverageAccumulator coverage(colorants.size());
  SeparationsSink sink(coverage, writers, composite ? &*composite : nullptr, colorants,
                       what.packbits, progress);
  std::atomic<bool> pattern_limit{false};
  RenderInput input;
  input.display_list = &page.display_list;
  input.ink_count = colorants.size();
  input.width_pt = page.width_pt;
  input.height_pt = page.height_pt;
  input.options = options;
  input.concurrent_renders = what.concurrent_renders;
  input.pattern_limit = &pattern_limit;
  auto rendered = render_bands(input, sink);
  // Every write has ended before the files are finished, or dropped on the way out.
  auto writes = sink.finish_writes();
  if (!rendered) {
    if (auto* error = std::get_if<RenderError>(&rendered.error())) {
      return std::unexpected(CoreError{CoreError::Inner{error->message}});
    }
    return std::unexpected(std::move(std::get<CoreError>(rendered.error())));
  }
  if (*rendered == RenderOutcome::Stopped) {
    if (progress == nullptr) {
      return std::unexpected(CoreError{CoreError::Inner{"the progress callback never stops"}});
    }
    return SeparationsCancelled{};  // the unfinished writers remove their temporaries
  }

  if (!writes) return std::unexpected(std::move(writes.error()));
  std::vector<FinishedTiff>& finished = staged.finished_;
  finished.reserve(writers.size() + 1);
  for (TiffWriter& writer : writers) {
    auto done = std::move(writer).finish();
    if (!done) return std::unexpected(std::move(done.error()));
    finished.push_back(std::move(*done));
  }
  if (composite) {
    auto done = std::move(*composite).finish();
    if (!done) return std::unexpected(std::move(done.error()));
    finished.push_back(std::move(*done));
    result.composite_path = folder / "composite.tif";
  }
  for (const SeparationFile& file : result.files) staged.written_.push_back(file.file_name);
  if (what.composite) staged.written_.emplace_back("composite.tif");

  const double divisor = static_cast<double>(std::max<std::uint64_t>(coverage.pixel_count, 1));
  result.coverage = progress == nullptr ? collect_colorant_coverage(colorants, 0, coverage, divisor)
                                        : coverage.colorant_coverage(colorants);
  const CoverageTotals totals = coverage.totals();
  result.max_total_ink = totals.max_total_ink;
  result.total_ink_limit = totals.total_ink_limit;
  result.area_over_limit = totals.area_over_limit;
  if (pattern_limit.load(std::memory_order_relaxed)) {
    result.render_warnings.insert(RecordWarning::TilingPatternLimit);
  }
  return staged;
}

namespace {

std::expected<std::variant<SeparationPageResult, SeparationsCancelled>, CoreError> write_page(
    const RecordedPage& page, const RenderOptions& options, const std::filesystem::path& folder,
    const SeparationTiffOptions& what, const SeparationProgress* progress) {
  auto staged = SeparationPageStager::stage(page, options, folder, what, progress, false);
  if (!staged) return std::unexpected(std::move(staged.error()));
  if (std::holds_alternative<SeparationsCancelled>(*staged)) return SeparationsCancelled{};
  auto committed = std::get<StagedSeparationPage>(std::move(*staged)).commit();
  if (!committed) return std::unexpected(std::move(committed.error()));
  return std::move(*committed);
}

}  // namespace

StagedSeparationPage::StagedSeparationPage(StagedSeparationPage&& other) noexcept
    : result_(std::move(other.result_)),
      finished_(std::move(other.finished_)),
      folder_(std::move(other.folder_)),
      written_(std::move(other.written_)),
      drop_folder_(std::exchange(other.drop_folder_, false)),
      committed_(std::exchange(other.committed_, true)) {}

StagedSeparationPage::~StagedSeparationPage() {
  if (committed_) return;
  finished_.clear();  // the temporaries go first, so that a folder this page made is empty
  if (drop_folder_) {
    std::error_code ignored;
    std::filesystem::remove(folder_, ignored);  // only ever an empty folder
  }
}

std::expected<SeparationPageResult, CoreError> StagedSeparationPage::commit(
    const platform::os::AfterFlushHook& before_renames,
    std::span<platform::os::AtomicFile* const> more,
    const platform::os::AfterRenamesHook& after_renames) && {
  // A rename can still fail when a final name is taken by a folder; find that before any file
  // takes its name, so the page does not end half old and half new.
  for (const FinishedTiff& file : finished_) {
    std::error_code status_error;
    if (std::filesystem::is_directory(file.path(), status_error)) {
      return std::unexpected(CoreError{CoreError::Write{file.path().string() + " is a folder"}});
    }
  }
  // All files of the page reach the disk together, then take their names, then the folder
  // is flushed once: no incomplete file ever carries a final name.
  if (auto committed = commit_finished_tiffs(finished_, before_renames, more, after_renames);
      !committed)
    return std::unexpected(std::move(committed.error()));
  committed_ = true;
  for (const platform::os::AtomicFile* file : more) {
    if (file != nullptr) written_.push_back(file->target().filename().string());
  }
  // The page folder now holds this export; plates and temporaries of earlier ones go.
  separations::remove_stale_export_files(folder_, written_);
  return std::move(result_);
}

std::expected<StagedSeparationPage, CoreError> stage_separation_tiffs(
    const RecordedPage& page, const RenderOptions& options, const std::filesystem::path& folder,
    const SeparationTiffOptions& what) {
  auto staged = SeparationPageStager::stage(page, options, folder, what, nullptr, true);
  if (!staged) return std::unexpected(std::move(staged.error()));
  return std::get<StagedSeparationPage>(std::move(*staged));
}

std::expected<SeparationPageResult, CoreError> write_separation_tiffs(
    const RecordedPage& page, const RenderOptions& options, const std::filesystem::path& folder,
    const SeparationTiffOptions& what) {
  auto written = write_page(page, options, folder, what, nullptr);
  if (!written) return std::unexpected(std::move(written.error()));
  return std::get<SeparationPageResult>(std::move(*written));
}

std::expected<std::variant<SeparationPageResult, SeparationsCancelled>, CoreError>
export_separations_job(const RecordedPage& page, const RenderOptions& options,
                       const std::filesystem::path& folder, const SeparationTiffOptions& what,
                       const SeparationProgress& hook) {
  return write_page(page, options, folder, what, &hook);
}

}  // namespace tunsel
