#include "tunsel-cli/tools/coverage_pages.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "tunsel-cli/reports/coverage_report.h"
#include "tunsel/coverage_sink.h"
#include "tunsel/page_render_input.h"

namespace tunsel::cli {
namespace {

// Lets pages into their render while the plane bytes of the pages rendering fit the budget;
// a page is always let in when no other is rendering, so a page larger than the budget runs
// alone and none waits for ever.
class ByteGate {
 public:
  explicit ByteGate(std::uint64_t budget) : budget_(budget) {}

  void enter(std::uint64_t bytes) {
    std::unique_lock lock(mutex_);
    free_.wait(lock, [&] { return in_use_ == 0 || in_use_ + bytes <= budget_; });
    in_use_ += bytes;
  }
  void leave(std::uint64_t bytes) {
    {
      std::lock_guard lock(mutex_);
      in_use_ -= bytes;
    }
    free_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable free_;
  std::uint64_t budget_;
  std::uint64_t in_use_ = 0;
};

struct GateTicket {
  GateTicket(ByteGate& gate, std::uint64_t bytes) : gate(gate), bytes(bytes) { gate.enter(bytes); }
  ~GateTicket() { gate.leave(bytes); }
  GateTicket(const GateTicket&) = delete;
  GateTicket& operator=(const GateTicket&) = delete;
  ByteGate& gate;
  std::uint64_t bytes;
};

// The documents the lanes record with, one lane at a time each. A document that loaded a
// page's fonts and resources records the next page in a fraction of the first one's time,
// and several opened at once mostly wait for each other, so a lane waits a little for one to
// come back before it opens another from the run's bytes; a file whose pages take long to
// record still gets a document per lane.
class DocumentShelf {
 public:
  DocumentShelf(const SourceDocument& own, std::size_t most)
      : bytes_(own.bytes), glyphs_(own.glyphs), most_(most) {
    free_.push_back(&own);
  }

  // Records page `number` on a document no other lane records with.
  std::expected<ToolRecordedPage, CliError> record(const std::string& path, std::uint64_t number,
                                                   const ColorOptions& options) {
    struct Loan {
      DocumentShelf& shelf;
      const SourceDocument* document;
      ~Loan() { shelf.give_back(document); }
    } loan{*this, take()};
    return record_page_for_tool(path, *loan.document, number, options);
  }

 private:
  const SourceDocument* take() {
    std::unique_lock lock(mutex_);
    const auto asked = std::chrono::steady_clock::now();
    while (true) {
      if (!free_.empty()) {
        const SourceDocument* document = free_.back();
        free_.pop_back();
        return document;
      }
      const auto waited = std::chrono::steady_clock::now() - asked;
      if (!opening_ && open_ < most_ && waited >= kPatience) {
        opening_ = true;
        lock.unlock();
        auto opened = open_document(bytes_);
        lock.lock();
        opening_ = false;
        changed_.notify_all();
        // It opened once already; should it fail now, those already open serve.
        if (!opened) {
          most_ = open_;
          continue;
        }
        ++open_;
        // The same bytes: the pages of all the lanes' documents share their glyphs.
        if (glyphs_) opened->glyphs = glyphs_;
        return &opened_.emplace_back(std::move(*opened));
      }
      if (opening_ || open_ >= most_) {
        changed_.wait(lock);
      } else {
        changed_.wait_for(lock, kPatience - waited);
      }
    }
  }

  void give_back(const SourceDocument* document) {
    {
      std::lock_guard lock(mutex_);
      free_.push_back(document);
    }
    changed_.notify_one();
  }

  // Some times what opening a document or recording a first page takes: a page that records
  // as fast waits for a document that is already open.
  static constexpr std::chrono::milliseconds kPatience{15};

  std::shared_ptr<const std::vector<std::uint8_t>> bytes_;
  std::shared_ptr<record::SharedGlyphRefs> glyphs_;
  std::mutex mutex_;
  std::condition_variable changed_;  // a document given back, or an open ended
  std::vector<const SourceDocument*> free_;
  std::deque<SourceDocument> opened_;
  std::size_t open_ = 1;  // the run's own included
  std::size_t most_;
  bool opening_ = false;
};

std::expected<PageManifest, CliError> count_page(const std::string& path, DocumentShelf& shelf,
                                                 std::uint64_t number, const ColorOptions& record,
                                                 const CommonOptions& options, ByteGate& gate,
                                                 std::uint32_t lanes) {
  auto page = shelf.record(path, number, record);
  if (!page) return std::unexpected(page.error());
  const RecordedPage& recorded = page->page;
  const PixelSize size = page_pixel_size(recorded.width_pt, recorded.height_pt, options.dpi);
  const std::uint64_t bytes = std::uint64_t{size.width} * size.height *
                              std::max<std::uint64_t>(recorded.colorants.size(), 1);
  const GateTicket ticket(gate, bytes);

  const auto start = std::chrono::steady_clock::now();
  CoverageAccumulator coverage(recorded.colorants.size());
  coverage.set_total_ink_limit_percent(options.limit);
  CoverageSink sink(coverage);
  std::atomic<bool> pattern_limit{false};
  const RenderOptions render = command_render_options(options);
  RenderInput input = page_render_input(recorded, render, pattern_limit);
  input.concurrent_renders = lanes;
  auto rendered = render_bands_coverage(input, sink);
  if (!rendered) {
    return std::unexpected(CliError{"render-failed", path + ": page " + std::to_string(number)});
  }
  RecordWarningSet render_warnings;
  if (pattern_limit.load()) render_warnings.insert(RecordWarning::TilingPatternLimit);
  const std::chrono::duration<double, std::milli> elapsed =
      std::chrono::steady_clock::now() - start;
  return coverage_page_manifest(number, options.dpi, size.width, size.height, recorded, coverage,
                                render_warnings, options.simulate_overprint,
                                Timings{page->record_ms, elapsed.count()});
}

}  // namespace

std::size_t coverage_page_lanes(std::uint64_t page_count, std::size_t threads) {
  return static_cast<std::size_t>(
      std::max<std::uint64_t>(1, std::min<std::uint64_t>(page_count, threads)));
}

std::expected<std::vector<PageManifest>, CliError> count_pages_coverage(
    const std::string& path, const ToolPageRun& run, const CommonOptions& options,
    std::size_t lanes) {
  const PageRange& range = run.range;
  const std::uint64_t count = range.last - range.first + 1;
  lanes = coverage_page_lanes(count, lanes);
  std::vector<std::optional<std::expected<PageManifest, CliError>>> outcomes(count);
  ByteGate gate(kCoverageLaneBudgetBytes);
  std::atomic<std::uint64_t> next{0};
  // Pages past the first failure need not be counted: a run one page after the other stops
  // there.
  std::atomic<std::uint64_t> failed_at{count};

  DocumentShelf shelf(run.document, lanes);
  const auto lane = [&](std::size_t) {
    while (true) {
      const std::uint64_t k = next.fetch_add(1);
      if (k >= count || k > failed_at.load()) return;
      auto outcome = count_page(path, shelf, range.first + k, run.record, options, gate,
                                static_cast<std::uint32_t>(lanes));
      if (!outcome) {
        std::uint64_t seen = failed_at.load();
        while (k < seen && !failed_at.compare_exchange_weak(seen, k)) {
        }
      }
      outcomes[k].emplace(std::move(outcome));
    }
  };
  // Each lane is isolated: while it waits for its page's tiles, its thread takes only those,
  // never another lane's pages.
  tbb::parallel_for(std::size_t{0}, lanes, [&](std::size_t index) {
    tbb::this_task_arena::isolate([&] { lane(index); });
  });

  std::vector<PageManifest> pages;
  pages.reserve(count);
  for (auto& outcome : outcomes) {
    if (!outcome) break;  // only past a failure
    if (!*outcome) return std::unexpected(std::move(outcome->error()));
    pages.push_back(std::move(**outcome));
  }
  return pages;
}

}  // namespace tunsel::cli
