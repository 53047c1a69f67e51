// A stand-in for the window around the viewer: it records the tasks the viewer starts and
// counts redraws, so tests can answer the tasks by hand.
#pragma once

#include <string>
#include <vector>

#include "tunsel-app/viewer/viewer_tasks.h"

namespace tunsel::app::testing {

// An image with a size and an id but no pixels, enough for code that lays out, compares or frees
// images.
class FakeImage final : public UiImage {
 public:
  FakeImage(std::uint32_t w, std::uint32_t h) : w_(w), h_(h), id_(next_id()++) {}
  std::uint32_t width() const override { return w_; }
  std::uint32_t height() const override { return h_; }
  std::uint64_t id() const override { return id_; }

 private:
  // One counter shared by all fake images, starting at 1, so two images of the same size still
  // differ by id. The function-local static is set up on first use and needs no separate
  // definition for this header.
  static std::uint64_t& next_id() {
    static std::uint64_t id = 1;
    return id;
  }
  std::uint32_t w_, h_;
  std::uint64_t id_;
};

inline SharedUiImage fake_image(std::uint32_t w, std::uint32_t h) {
  return std::make_shared<FakeImage>(w, h);
}

// Tasks are appended in the order they are started and nothing here runs or removes them. The
// members are public so that a test can pick a task, answer it, or clear the list between steps.
struct RecordingServices final : ViewerServices {
  std::vector<OverviewTask> overviews;
  std::vector<TileTask> tiles;
  std::vector<CoverageTask> coverages;
  std::vector<PrefetchTask> prefetches;
  std::vector<ThumbnailTask> thumbnails;
  std::vector<InkSampleTask> samples;
  std::vector<InspectTask> inspects;
  std::vector<PreflightTask> preflights;
  int redraws = 0;
  int dialogs = 0;
  int focus_moves = 0;
  std::string title;
  // Counts images, not calls: freeing a list of three adds 3.
  std::size_t freed = 0;
  int memory_returns = 0;
  // Weak pointers, so that recording a closed file does not keep it alive and a test can still see
  // whether it has expired.
  std::vector<std::weak_ptr<const void>> returned_files;
  std::vector<ExportTask> exports;
  std::vector<std::pair<std::filesystem::path, std::string>> save_dialogs;
  // Holds the answer of the latest dialog alone, while save_dialogs keeps every request. It is
  // empty until a dialog has been asked for, so check that before calling it.
  std::function<void(std::filesystem::path)> save_answer;
  std::vector<std::filesystem::path> revealed;
  std::string clipboard;

  void start_overview(OverviewTask t) override { overviews.push_back(std::move(t)); }
  void start_tile(TileTask t) override { tiles.push_back(std::move(t)); }
  void start_coverage(CoverageTask t) override { coverages.push_back(std::move(t)); }
  void start_prefetch(PrefetchTask t) override { prefetches.push_back(std::move(t)); }
  void start_thumbnail(ThumbnailTask t) override { thumbnails.push_back(std::move(t)); }
  void start_ink_sample(InkSampleTask t) override { samples.push_back(std::move(t)); }
  void start_inspect(InspectTask t) override { inspects.push_back(std::move(t)); }
  void start_preflight(PreflightTask t) override { preflights.push_back(std::move(t)); }
  void open_file_dialog() override { ++dialogs; }
  void redraw() override { ++redraws; }
  void set_window_title(const std::string& t) override { title = t; }
  // The list is taken by value and dropped on return, which releases the references handed over.
  void free_images(std::vector<SharedUiImage> images) override { freed += images.size(); }
  void return_free_memory(std::weak_ptr<const void> closed_file) override {
    ++memory_returns;
    returned_files.push_back(std::move(closed_file));
  }
  void focus_viewer() override { ++focus_moves; }
  void start_export(ExportTask t) override { exports.push_back(std::move(t)); }
  void ask_export_path(const std::filesystem::path& folder, const std::string& name,
                       std::function<void(std::filesystem::path)> answer) override {
    save_dialogs.push_back({folder, name});
    save_answer = std::move(answer);
  }
  void reveal_path(const std::filesystem::path& path) override { revealed.push_back(path); }
  void copy_to_clipboard(const std::string& text) override { clipboard = text; }

  // The manual clock: timers wait here until a test fires them.
  std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> timers;
  std::vector<ImpositionPreviewTask> imposition_previews;
  std::vector<std::pair<std::filesystem::path, std::string>> new_file_dialogs;
  // Unlike save_answer, this takes an optional, so a test can also answer without a path.
  std::function<void(std::optional<std::filesystem::path>)> new_file_answer;
  std::vector<ImposedFileSaveTask> imposed_saves;

  // The delay is recorded for tests to check but not waited for.
  void start_timer(std::chrono::milliseconds delay, std::function<void()> done) override {
    timers.emplace_back(delay, std::move(done));
  }
  void start_imposition_preview(ImpositionPreviewTask task) override {
    imposition_previews.push_back(std::move(task));
  }
  void ask_new_file_path(
      const std::filesystem::path& folder, const std::string& name,
      std::function<void(std::optional<std::filesystem::path>)> answer) override {
    new_file_dialogs.push_back({folder, name});
    new_file_answer = std::move(answer);
  }
  void start_imposed_file_save(ImposedFileSaveTask task) override {
    imposed_saves.push_back(std::move(task));
  }
  // Fires every timer started so far, in order.
  void fire_timers() {
    // The list is moved out before any callback runs. A callback that starts a timer then adds to
    // the emptied member, without disturbing this loop, and the new timer waits for the next call.
    auto due = std::move(timers);
    // A moved-from vector has no promised content, so it is emptied explicitly.
    timers.clear();
    // Goes by starting order, not delay: a 500 ms timer started before a 100 ms one fires first.
    for (auto& timer : due) timer.second();
  }
};

}  // namespace tunsel::app::testing
