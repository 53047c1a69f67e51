// A viewer over the recording stand-in with in-memory documents, and one frame of a
// 1200 × 900 window at a time.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/pdf_bytes.h"
#include "support/recording_services.h"
#include "tunsel-app/viewer/viewer.h"

namespace tunsel::app::testing {

// A document of `pages` pages of `w` × `h` points.
inline std::shared_ptr<const std::vector<std::uint8_t>> pages_pdf(int pages, double w = 200,
                                                                  double h = 100) {
  std::string kids;
  std::vector<std::string> objs{"<< /Type /Catalog /Pages 2 0 R >>", ""};
  for (int i = 0; i < pages; ++i) {
    kids += std::to_string(3 + 2 * i) + " 0 R ";
    objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(w) + " " +
                   std::to_string(h) + "] /Contents " + std::to_string(4 + 2 * i) + " 0 R >>");
    objs.push_back(tunsel::testing::stream_object("", "1 0 0 0 k 0 0 10 10 re f"));
  }
  objs[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
  return tunsel::testing::pdf_bytes(objs);
}

struct ViewerFixture {
  RecordingServices services;
  Viewer viewer{services, nullptr};

  // Opens an in-memory document and runs one frame of a 1200 × 900 window.
  void open(const std::string& title, int pages = 3, double w = 200, double h = 100) {
    viewer.add_document_tab(title, std::filesystem::path("/docs") / title, pages_pdf(pages, w, h));
    frame();
  }
  void frame() { viewer.upkeep(FrameInput{}); }
  // Answers the newest overview task with an image at its resolution and `inks` inks.
  void answer_overview(std::size_t inks = 4, double dpi_factor = 1) {
    ASSERT_FALSE(services.overviews.empty());
    const OverviewTask& task = services.overviews.back();
    OverviewOutcome outcome;
    outcome.page = std::make_shared<RecordedPage>();
    outcome.image = fake_image(100, 50);
    outcome.dpi = task.request.dpi * dpi_factor;
    outcome.inks.resize(inks);
    viewer.store_overview(task.tab_id, task.request, std::move(outcome));
  }
};

}  // namespace tunsel::app::testing
