// Several pages of one run in flight at once: recording a page is one pass on one thread and a
// page alone rarely keeps every core busy, so a run over many pages works on a few at a time.
// The pieces here are shared by the runs that count or write pages in lanes; each keeps its
// output in page order and ends with the first failing page's error, as a run one page after
// the other does.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "tunsel-cli/tools/command_frame.h"

namespace tunsel::cli {

// Lets pages into their render while the plane bytes of the pages rendering fit the budget;
// a page is always let in when no other is rendering, so a page larger than the budget runs
// alone and none waits for ever.
class ByteGate {
 public:
  explicit ByteGate(std::uint64_t budget) : budget_(budget) {}

  void enter(std::uint64_t bytes);
  void leave(std::uint64_t bytes);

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
  DocumentShelf(const SourceDocument& own, std::size_t most);

  // Records page `number` on a document no other lane records with.
  std::expected<ToolRecordedPage, CliError> record(const std::string& path, std::uint64_t number,
                                                   const ColorOptions& options);

  // Once no lane records any more: drops the documents the lanes opened, side by side. Each
  // holds a whole parsed file, and freeing them one after the other at the end of a run would
  // keep every other core waiting.
  void drop_opened();

 private:
  const SourceDocument* take();
  void give_back(const SourceDocument* document);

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

// Runs `work(k)` for the pages k = 0 .. count − 1 on `lanes` lanes, each lane taking the next
// page not yet taken. `work` returns false for a failed page; pages past the first failure
// are not started (those already started run to their end).
template <typename Work>
void run_page_lanes(std::uint64_t count, std::size_t lanes, Work&& work) {
  std::atomic<std::uint64_t> next{0};
  std::atomic<std::uint64_t> failed_at{count};
  const auto lane = [&] {
    while (true) {
      const std::uint64_t k = next.fetch_add(1);
      if (k >= count || k > failed_at.load()) return;
      if (!work(k)) {
        std::uint64_t seen = failed_at.load();
        while (k < seen && !failed_at.compare_exchange_weak(seen, k)) {
        }
      }
    }
  };
  // Each lane is isolated: while it waits for its page's tiles, its thread takes only those,
  // never another lane's pages.
  tbb::parallel_for(std::size_t{0}, lanes,
                    [&](std::size_t) { tbb::this_task_arena::isolate([&] { lane(); }); });
}

}  // namespace tunsel::cli
