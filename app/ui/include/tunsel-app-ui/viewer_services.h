// The viewer's tasks on the shared task layer: each runs on the background pool with shared,
// read-only inputs, and its outcome goes to the viewer's handler on the main thread while
// the window still exists.
#pragma once

#include "tunsel-app/viewer/viewer_tasks.h"
#include "tunsel/ink/icc_profile.h"

namespace tunsel::app {

class MainWindow;

class WindowServices final : public ViewerServices {
 public:
  WindowServices(MainWindow* window, SharedIccProfile cmyk_profile);

  void start_overview(OverviewTask task) override;
  void start_tile(TileTask task) override;
  void start_coverage(CoverageTask task) override;
  void start_prefetch(PrefetchTask task) override;
  void start_thumbnail(ThumbnailTask task) override;
  void start_ink_sample(InkSampleTask task) override;
  // Objects under a point come with the object inspector; until then a click finds none.
  void start_inspect(InspectTask task) override;
  void start_preflight(PreflightTask task) override;
  void open_file_dialog() override;
  void redraw() override;
  void set_window_title(const std::string& title) override;
  void free_images(std::vector<SharedUiImage> images) override;
  void return_free_memory(std::weak_ptr<const void> closed_file) override;
  void focus_viewer() override;
  void start_export(ExportTask task) override;
  void ask_export_path(const std::filesystem::path& folder, const std::string& name,
                       std::function<void(std::filesystem::path)> answer) override;
  void reveal_path(const std::filesystem::path& path) override;
  void copy_to_clipboard(const std::string& text) override;
  void start_timer(std::chrono::milliseconds delay, std::function<void()> done) override;
  void start_imposition_preview(ImpositionPreviewTask task) override;
  void ask_new_file_path(const std::filesystem::path& folder, const std::string& name,
                         std::function<void(std::optional<std::filesystem::path>)> answer) override;
  void start_imposed_file_save(ImposedFileSaveTask task) override;

 private:
  MainWindow* window_;
  SharedIccProfile cmyk_profile_;
};

}  // namespace tunsel::app
