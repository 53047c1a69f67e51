/*
 * Makes the lanes of a run over many pages share two things: render memory, counted in bytes by
 * the gate, and open documents, lent to one lane at a time by the shelf. Each guards its state
 * with a mutex and lets lanes wait on a condition variable until something comes back.
 */
#include "tools/page_lanes.h"

#include <algorithm>

namespace tunsel::cli {

void ByteGate::enter(std::uint64_t bytes) {
  std::unique_lock lock(mutex_);
  // With a budget of 100 and 60 in use, a page of 40 enters and one of 50 waits.
  free_.wait(lock, [&] { return in_use_ == 0 || in_use_ + bytes <= budget_; });
  in_use_ += bytes;
}

void ByteGate::leave(std::uint64_t bytes) {
  {
    std::lock_guard lock(mutex_);
    in_use_ -= bytes;
  }
  // The freed bytes may admit several pages, so all waiters test again.
  free_.notify_all();
}

DocumentShelf::DocumentShelf(const SourceDocument& own, std::size_t most)
    : bytes_(own.bytes), glyphs_(own.glyphs), most_(most) {
  free_.push_back(&own);
}

std::expected<ToolRecordedPage, CliError> DocumentShelf::record(const std::string& path,
                                                                std::uint64_t number,
                                                                const ColorOptions& options) {
  // The destructor returns the document after an error or exception too, so waiting lanes still
  // get it.
  struct Loan {
    DocumentShelf& shelf;
    const SourceDocument* document;
    ~Loan() { shelf.give_back(document); }
  } loan{*this, take()};
  return record_page_for_tool(path, *loan.document, number, options);
}

const SourceDocument* DocumentShelf::take() {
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
      // Lets one lane open at a time, while the released lock lets others take and return
      // documents.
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
      // A deque keeps element addresses when it grows at its end, so lent pointers stay valid.
      return &opened_.emplace_back(std::move(*opened));
    }
    if (opening_ || open_ >= most_) {
      changed_.wait(lock);
    } else {
      changed_.wait_for(lock, kPatience - waited);
    }
  }
}

void DocumentShelf::drop_opened() {
  std::deque<SourceDocument> opened;
  {
    std::lock_guard lock(mutex_);
    // Drops these pointers before their documents are destroyed; the run's own stays.
    std::erase_if(free_, [&](const SourceDocument* document) {
      return std::any_of(opened_.begin(), opened_.end(),
                         [&](const SourceDocument& own) { return &own == document; });
    });
    opened.swap(opened_);
    open_ = 1;
  }
  tbb::parallel_for(std::size_t{0}, opened.size(), [&](std::size_t i) {
    [[maybe_unused]] SourceDocument gone = std::move(opened[i]);
  });
}

void DocumentShelf::give_back(const SourceDocument* document) {
  {
    std::lock_guard lock(mutex_);
    free_.push_back(document);
  }
  changed_.notify_one();
}

}  // namespace tunsel::cli
