// One frame of the window with the preset browser open at 1600 × 1000 over the built-in
// presets: the sync of every widget with the viewer, the layout it asks for and the paint of
// what changed, when nothing changed and when the selection moves to another listed preset.
// Goal: a frame within 16 ms. The counters give the widgets that exist after the frames, so a
// frame that makes widgets again shows as more of them.
#include <QApplication>
#include <string>

#include <benchmark/benchmark.h>

#include "tunsel-app-ui/main_window.h"

namespace {

using tunsel::app::MainWindow;

QApplication& qt_app() {
  static int argc = 1;
  static char name[] = "bench_preset_browser_bench";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return *app;
}

struct BrowserWindow {
  MainWindow window{nullptr};
  BrowserWindow() {
    window.resize(1600, 1000);
    window.show();
    window.viewer().set_browser_category(tunsel::app::PresetCategory::Cards);
    window.viewer().open_preset_browser();
    for (int i = 0; i < 3; ++i) frame();
  }
  // The sync, then the layout and the paint of what it changed, as the event loop runs them.
  void frame() {
    window.sync();
    QCoreApplication::processEvents();
  }
};

void count_widgets(benchmark::State& state, const BrowserWindow& w) {
  state.counters["widgets"] = static_cast<double>(w.window.findChildren<QWidget*>().size());
}

void BM_BrowserFrameUnchanged(benchmark::State& state) {
  qt_app();
  BrowserWindow w;
  for (auto _ : state) w.frame();
  count_widgets(state, w);
}
BENCHMARK(BM_BrowserFrameUnchanged)->Unit(benchmark::kMillisecond);

void BM_BrowserFrameSelectionChanged(benchmark::State& state) {
  qt_app();
  BrowserWindow w;
  const std::string ids[] = {"cards-55x85", "cards-90x50"};
  std::size_t n = 0;
  for (auto _ : state) {
    w.window.viewer().select_preset_by_id(ids[n++ % 2], 1);
    w.frame();
  }
  count_widgets(state, w);
}
BENCHMARK(BM_BrowserFrameSelectionChanged)->Unit(benchmark::kMillisecond);

}  // namespace
