// The slow work the viewer asks for, and what comes back. The viewer only describes a task;
// its owner runs it off the main thread and hands the outcome back to the viewer's handler
// on the main thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tunsel-app/export/export_job.h"
#include "tunsel-app/imposition/imposition_panel.h"
#include "tunsel-app/viewer/tab_state.h"
#include "tunsel/preflight/profile.h"
#include "tunsel/record.h"

namespace tunsel::app {

struct OverviewTask {
  std::uint64_t tab_id = 0;
  ViewRequest request;
  SharedDocument document;
  SharedRecordedPage recorded;  // none: record the page first
};

struct OverviewOutcome {
  SharedRecordedPage page;
  SharedUiImage image;  // none when the pixels did not make an image
  double dpi = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double record_ms = 0;
  double render_ms = 0;
  std::vector<ViewInk> inks;
  std::vector<std::pair<std::string, std::string>> warnings;
};

struct TileTask {
  std::uint64_t tab_id = 0;
  TileCacheKey key;
  ViewRequest request;
  PixelRegion region;
  SharedDocument document;
  SharedRecordedPage recorded;
  std::shared_ptr<const std::atomic<std::uint64_t>> view_generation;
  std::uint64_t generation = 0;  // the value when the task was started
};

// A tile task's outcome: skipped (the view changed before it rendered), failed, or an image.
struct TileOutcome {
  bool skipped = false;
  std::optional<std::string> error;
  SharedUiImage image;  // none with an error or a skip, or when the pixels made no image
};

struct CoverageTask {
  std::uint64_t tab_id = 0;
  std::uint64_t page = 0;
  bool simulate_overprint = true;
  SharedRecordedPage recorded;
};

struct PrefetchTask {
  std::uint64_t tab_id = 0;
  std::uint64_t page = 0;
  SharedDocument document;
};

struct ThumbnailTask {
  std::uint64_t tab_id = 0;
  std::uint64_t page = 0;
  std::uint32_t width_px = 0;
  SharedDocument document;
  SharedRecordedPage recorded;
};

struct InkSampleRequest {
  std::uint64_t page = 0;
  double dpi = 0;
  double page_x = 0;
  double page_y = 0;
  std::uint32_t pixel_x = 0;
  std::uint32_t pixel_y = 0;
  bool simulate_overprint = true;
  bool operator==(const InkSampleRequest&) const = default;
};

struct InkSampleTask {
  std::uint64_t tab_id = 0;
  InkSampleRequest request;
  SharedRecordedPage recorded;
};

struct InkSample {
  std::uint64_t page = 0;
  bool simulate_overprint = true;
  double page_x = 0;
  double page_y = 0;
  std::vector<std::uint8_t> inks;
};

struct InspectTask {
  std::uint64_t tab_id = 0;
  std::uint64_t page = 0;
  double page_x = 0;
  double page_y = 0;
  std::uint64_t generation = 0;
  SharedRecordedPage recorded;
};

struct InspectOutcome {
  std::uint64_t tab_id = 0;
  std::uint64_t generation = 0;
  Inspection inspection;
};

// The preflight of a tab's document: the shared bytes, a copy of the profile and the
// desktop's recording options.
struct PreflightTask {
  std::uint64_t tab_id = 0;
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
  preflight::Profile profile;
  RecordOptions record;
};

// What the viewer needs from the window around it.
class ViewerServices {
 public:
  virtual ~ViewerServices() = default;
  virtual void start_overview(OverviewTask task) = 0;
  virtual void start_tile(TileTask task) = 0;
  virtual void start_coverage(CoverageTask task) = 0;
  virtual void start_prefetch(PrefetchTask task) = 0;
  virtual void start_thumbnail(ThumbnailTask task) = 0;
  virtual void start_ink_sample(InkSampleTask task) = 0;
  virtual void start_inspect(InspectTask task) = 0;
  // Runs `run_preflight_job` off the main thread, then `Viewer::store_preflight`.
  virtual void start_preflight(PreflightTask task) = 0;
  virtual void open_file_dialog() = 0;
  // Asks for one more frame; many asks before it runs give one frame.
  virtual void redraw() = 0;
  virtual void set_window_title(const std::string& title) = 0;
  // Images the state no longer holds; the window frees them on its next frame.
  virtual void free_images(std::vector<SharedUiImage> images) = 0;
  // A document was closed: once nothing holds `closed_file` (the file's bytes, which every
  // part of the document holds), the renderers' kept buffers and the allocator's free memory
  // go back to the system.
  virtual void return_free_memory(std::weak_ptr<const void> closed_file) = 0;
  // Moves keyboard focus back to the viewer (away from a text field or a select).
  virtual void focus_viewer() = 0;
  // Runs the export job off the main thread with a 100 ms redraw ticker, then hands its
  // outcome to `Viewer::finish_export`.
  virtual void start_export(ExportTask task) = 0;
  // The save dialog in `folder` proposing `name`; `answer` runs on the main thread only when
  // a path was chosen.
  virtual void ask_export_path(const std::filesystem::path& folder, const std::string& name,
                               std::function<void(std::filesystem::path)> answer) = 0;
  // Shows the file in the system file manager.
  virtual void reveal_path(const std::filesystem::path& path) = 0;
  virtual void copy_to_clipboard(const std::string& text) = 0;
  // Calls `done` on the main thread once `delay` has passed; never after the window is gone.
  virtual void start_timer(std::chrono::milliseconds delay, std::function<void()> done) = 0;
  // Runs `imposition_preview_job` off the main thread, makes its sheet ready for drawing and
  // hands the outcome to `Viewer::store_imposition_preview`.
  virtual void start_imposition_preview(ImpositionPreviewTask task) = 0;
  // The save dialog in `folder` proposing `name`; `answer` runs on the main thread with the
  // chosen path, or with none when the dialog was cancelled or failed.
  virtual void ask_new_file_path(
      const std::filesystem::path& folder, const std::string& name,
      std::function<void(std::optional<std::filesystem::path>)> answer) = 0;
  // Runs `export_imposed_file_job` off the main thread, then `Viewer::finish_imposed_file_export`.
  virtual void start_imposed_file_save(ImposedFileSaveTask task) = 0;
};

}  // namespace tunsel::app
