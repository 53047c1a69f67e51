#include "tunsel-cli/tools/render_separations.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include <tbb/task_arena.h>

#include "platform/os/open_files.h"
#include "tools/page_lanes.h"
#include "tunsel-cli/reports/manifest_file.h"
#include "tunsel-cli/tools/coverage_pages.h"
#include "tunsel-cli/tools/output_rules.h"
#include "tunsel-cli/tools/tool_arm_support.h"
#include "tunsel-cli/tools/tool_catalogue.h"
#include "tunsel-cli/tools/tool_rows.h"
#include "tunsel/separations.h"

namespace tunsel::cli {

namespace {

// A page rendered into its files, waiting under temporary names for the pages before it.
struct StagedPage {
  StagedSeparationPage files;
  PageManifest manifest;
  std::filesystem::path folder;
};

// The descriptors a page's files hold from its render until it is put in place: each file
// keeps itself and its folder open. Counted for every colorant, the composite and the
// manifest, whichever the run writes.
std::uint64_t page_descriptors(const RecordedPage& page) {
  return 2 * (std::uint64_t{page.colorants.size()} + 2);
}

// `admit(descriptors)` waits until the page's files may be opened; false when an earlier page
// failed and this one need not be made.
template <typename Admit>
std::expected<StagedPage, CliError> stage_page(const std::string& path, const ToolPageRun& run,
                                               DocumentShelf& shelf, std::uint64_t number,
                                               const CommonOptions& options,
                                               const SeparationTiffOptions& what,
                                               const std::string& out_dir, ByteGate& gate,
                                               Admit&& admit) {
  auto page = shelf.record(path, number, run.record);
  if (!page) return std::unexpected(page.error());
  if (!admit(page_descriptors(page->page))) {
    return std::unexpected(CliError{"write-failed", "an earlier page failed"});
  }
  const std::filesystem::path folder =
      std::filesystem::path(out_dir) / ("page-" + std::to_string(number));
  // Writing a TIFF or the manifest over the input would destroy it.
  if (output_names_input(page->page, folder, path) ||
      paths_refer_to_same_file(folder / kManifestFileName, path)) {
    return std::unexpected(output_names_input_error());
  }
  const RecordedPage& recorded = page->page;
  const PixelSize size = page_pixel_size(recorded.width_pt, recorded.height_pt, options.dpi);
  const GateTicket ticket(gate, std::uint64_t{size.width} * size.height *
                                    std::max<std::uint64_t>(recorded.colorants.size(), 1));
  const auto start = std::chrono::steady_clock::now();
  auto staged = stage_separation_tiffs(recorded, command_render_options(options), folder, what);
  if (!staged) return std::unexpected(tool_write_failed_error(folder.string(), staged.error()));
  const std::chrono::duration<double, std::milli> elapsed =
      std::chrono::steady_clock::now() - start;
  PageManifest manifest = separation_page_manifest(number, options.dpi, recorded, staged->result(),
                                                   options.simulate_overprint,
                                                   Timings{page->record_ms, elapsed.count()});
  return StagedPage{std::move(*staged), std::move(manifest), folder};
}

// Puts the staged pages in place strictly in page order, each on a writer thread: the writers
// flush their files to disk at the same time, then each waits until every earlier
// page took its names before its own files take theirs, and hands the turn on as soon as its
// names are taken (the folder flushes of the pages overlap). So a run that fails at page n
// leaves the pages before n complete and nothing of a later page. A page that takes long
// holds up the pages after it only while they are let ahead of it: pages start at most
// `window` pages ahead of the next one to put in place. The files of the pages rendering and
// waiting hold at most `descriptor_budget` descriptors, bar those of the next page, which
// always opens its files: a document of many spot colours on many cores stays within the
// process's limit of open files. A writer that placed its page takes the next page
// handed in; a new one starts only when none is free.
class PageCommits {
 public:
  PageCommits(std::uint64_t count, std::uint64_t window, std::uint64_t descriptor_budget)
      : outcomes_(count),
        descriptors_(count, 0),
        window_(window),
        descriptor_budget_(descriptor_budget) {}
  PageCommits(const PageCommits&) = delete;
  PageCommits& operator=(const PageCommits&) = delete;
  ~PageCommits() { join(); }

  // Waits until page k may start; false when an earlier page failed.
  bool wait_turn(std::uint64_t k) {
    std::unique_lock lock(mutex_);
    moved_.wait(lock, [&] { return failed_at_ < k || k < next_ + window_; });
    return failed_at_ >= k;
  }

  // Waits until page k may open files holding `descriptors`, which stay counted until the
  // page is put in place or fails; false when an earlier page failed.
  bool admit_files(std::uint64_t k, std::uint64_t descriptors) {
    std::unique_lock lock(mutex_);
    moved_.wait(lock, [&] {
      return failed_at_ < k || k == next_ || descriptors_held_ + descriptors <= descriptor_budget_;
    });
    if (failed_at_ < k) return false;
    descriptors_held_ += descriptors;
    descriptors_[k] = descriptors;
    return true;
  }

  // Hands page k to its writer; false when the page failed.
  bool hand_in(std::uint64_t k, std::expected<StagedPage, CliError> page) {
    if (!page) {
      finish(k, std::unexpected(std::move(page.error())));
      return false;
    }
    {
      std::lock_guard lock(mutex_);
      handed_in_.emplace_back(k, std::move(*page));
      if (free_writers_ < handed_in_.size()) {
        writers_.emplace_back([this] { serve(); });
        ++free_writers_;  // counted until it waits for the first time
      }
    }
    queued_.notify_one();
    return true;
  }

  // After every lane ended: the pages in page order, or the first failing page's error. The
  // pages that a failure stopped removed their temporaries and the folders they created.
  std::expected<std::vector<PageManifest>, CliError> take() {
    join();
    std::vector<PageManifest> pages;
    pages.reserve(outcomes_.size());
    for (auto& outcome : outcomes_) {
      if (!outcome) break;  // only past a failure
      if (!*outcome) return std::unexpected(std::move(outcome->error()));
      pages.push_back(std::move(**outcome));
    }
    return pages;
  }

 private:
  std::expected<PageManifest, CliError> place(std::uint64_t k, StagedPage page) {
    // The manifest is flushed with the plates and takes its name after them.
    auto manifest = stage_page_manifest(page.manifest, page.folder);
    if (!manifest) return std::unexpected(std::move(manifest.error()));
    const platform::os::AfterFlushHook turn =
        [&]() -> std::expected<void, platform::os::FileError> {
      std::unique_lock lock(mutex_);
      moved_.wait(lock, [&] { return next_ == k || failed_at_ < k; });
      if (next_ == k) return {};
      return std::unexpected(platform::os::FileError{.message = "an earlier page failed"});
    };
    const platform::os::AfterRenamesHook hand_on = [&] {
      {
        std::lock_guard lock(mutex_);
        next_ = k + 1;
      }
      moved_.notify_all();
    };
    platform::os::AtomicFile* const more[] = {&*manifest};
    auto committed = std::move(page.files).commit(turn, more, hand_on);
    if (!committed) {
      return std::unexpected(tool_write_failed_error(page.folder.string(), committed.error()));
    }
    page.manifest.dir = page.folder.string();
    return std::move(page.manifest);
  }

  // A writer: places the pages handed in until the lanes ended and none is left.
  void serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      queued_.wait(lock, [&] { return !handed_in_.empty() || closing_; });
      if (handed_in_.empty()) return;
      auto [k, page] = std::move(handed_in_.front());
      handed_in_.pop_front();
      --free_writers_;
      lock.unlock();
      finish(k, place(k, std::move(page)));
      lock.lock();
      ++free_writers_;
    }
  }

  // Page k's outcome.
  void finish(std::uint64_t k, std::expected<PageManifest, CliError> outcome) {
    {
      std::lock_guard lock(mutex_);
      descriptors_held_ -= std::exchange(descriptors_[k], 0);
      if (!outcome) failed_at_ = std::min(failed_at_, k);
      outcomes_[k].emplace(std::move(outcome));
    }
    moved_.notify_all();
  }

  void join() {
    std::vector<std::thread> writers;
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
      writers.swap(writers_);
    }
    queued_.notify_all();
    for (std::thread& writer : writers) writer.join();
  }

  std::mutex mutex_;
  std::condition_variable moved_;  // a page put in place, or a page failed
  std::vector<std::optional<std::expected<PageManifest, CliError>>> outcomes_;
  std::condition_variable queued_;  // a page handed in, or the lanes ended
  std::deque<std::pair<std::uint64_t, StagedPage>> handed_in_;
  std::vector<std::thread> writers_;
  std::size_t free_writers_ = 0;
  bool closing_ = false;
  std::uint64_t next_ = 0;  // the next page to put in place
  std::uint64_t failed_at_ = std::numeric_limits<std::uint64_t>::max();
  std::vector<std::uint64_t> descriptors_;  // per page: held since admit_files, until placed
  std::uint64_t window_;
  std::uint64_t descriptor_budget_;
  std::uint64_t descriptors_held_ = 0;
};

// Pages let ahead of the next one to put in place, per lane.
constexpr std::uint64_t kPagesAheadPerLane = 8;
// Descriptors left to the rest of the process: the input, the standard streams, the pool's
// and the writers' own.
constexpr std::uint64_t kOtherDescriptors = 64;

// The descriptors the pages' files may hold under the process's limit of open files.
std::uint64_t page_descriptor_budget() {
  const std::uint64_t limit = platform::os::open_file_limit();
  if (limit == 0) return std::numeric_limits<std::uint64_t>::max();  // none to keep to
  return limit > 2 * kOtherDescriptors ? limit - kOtherDescriptors : limit / 2;
}

}  // namespace

std::expected<RenderReport, CliError> run_render_separations(const std::string& path,
                                                             const std::string& out_dir,
                                                             const CommonOptions& options,
                                                             const SeparationOutputs& outputs) {
  if (!outputs.separations && !outputs.composite) {
    return std::unexpected(
        CliError{"invalid-option", "nothing to write: --no-separations needs --composite"});
  }
  auto run = open_tool_page_run(path, options);
  if (!run) return std::unexpected(run.error());
  const PageRange& range = run->range;
  const std::uint64_t count = range.last - range.first + 1;
  const std::size_t lanes =
      coverage_page_lanes(count, static_cast<std::size_t>(tbb::this_task_arena::max_concurrency()));
  const SeparationTiffOptions what{.packbits = outputs.packbits,
                                   .separations = outputs.separations,
                                   .composite = outputs.composite,
                                   .force_bigtiff = outputs.force_bigtiff,
                                   .concurrent_renders = static_cast<std::uint32_t>(lanes)};

  ByteGate gate(kCoverageLaneBudgetBytes);
  DocumentShelf shelf(run->document, lanes);
  PageCommits commits(count, kPagesAheadPerLane * lanes, page_descriptor_budget());
  run_page_lanes(count, lanes, [&](std::uint64_t k) {
    if (!commits.wait_turn(k)) return false;
    const auto admit = [&](std::uint64_t descriptors) {
      return commits.admit_files(k, descriptors);
    };
    return commits.hand_in(
        k, stage_page(path, *run, shelf, range.first + k, options, what, out_dir, gate, admit));
  });
  shelf.drop_opened();
  auto pages = commits.take();
  if (!pages) return std::unexpected(std::move(pages.error()));
  return RenderReport{ReportHead::of(kRenderSchema), path, out_dir, std::move(*pages)};
}

namespace {

Json call_render_separations(const ToolArguments& arguments) {
  CommonOptions options = arguments.common();
  options.simulate_overprint = arguments.flag("overprint");
  return command_tool_result(
      run_render_separations(*arguments.text("path"), *arguments.text("out_dir"), options,
                             SeparationOutputs{.composite = arguments.flag("composite")}),
      [](const RenderReport& r) { return serialize_render_report(r); });
}

constexpr ToolArgument kArguments[] = {
    shared_overprint(9),
    shared_dpi(150, 4),
    shared_first_page(2),
    shared_last_page(3),
    shared_cmyk_profile(5),
    shared_rgb_profile(6),
    flag_row("composite", 8, "Also write composite.tif (CMYK). Default: false."),
    shared_path(1),
    {.name = "out_dir",
     .kind = ArgumentKind::Path,
     .shown_at = 7,
     .type = "string",
     .description = "Output folder. Each page goes into page-<n>/ with one TIFF per colorant and "
                    "a manifest.json.",
     .required = true},
};

}  // namespace

constexpr ToolTable render_separations_tool{
    .name = "render_separations",
    .title = "Render separations",
    .description =
        "Renders pages into one 8-bit TIFF per colorant (0 = no ink, 255 = full ink, "
        "with overprint) and a manifest.json per page. Returns the files, coverage "
        "and warnings.",
    .read_only = false,
    .arguments = kArguments,
    .run = call_render_separations};

}  // namespace tunsel::cli
