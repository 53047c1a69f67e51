// The state of one open document: what moves out of the viewer into its tab while another
// tab is active, and back in when it is activated again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "tunsel-app/document_file.h"
#include "tunsel-app/preflight/preflight_state.h"
#include "tunsel-app/view/view_render.h"
#include "tunsel-app/viewer/ui_image.h"
#include "tunsel-app/viewer/view_request.h"
#include "tunsel-app/viewer/zoom_rules.h"
#include "tunsel/inspect.h"
#include "tunsel/source_document.h"

namespace tunsel::app {

// What the canvas and the pages strip need of every page, read once when the document opens
// so that the window never asks the document while a background recording uses it.
struct PageFacts {
  double width_pt = 0;
  double height_pt = 0;
  TrimBleedBoxes boxes;
};

// The document of a tab with everything read from it up front. Recording uses the document
// one thread at a time, under `recording`.
struct OpenedDocument {
  SourceDocument document;
  std::vector<PageFacts> pages;
  std::mutex recording;
};

using SharedDocument = std::shared_ptr<OpenedDocument>;

struct Overview {
  ViewRequest request;
  SharedUiImage image;
  double dpi = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double record_ms = 0;
  double render_ms = 0;
};

struct PageCoverage {
  std::uint64_t page = 0;
  bool simulate_overprint = true;
  std::vector<double> inks;
};

// The objects under the point last clicked with the inspector on, topmost first.
struct Inspection {
  std::uint64_t page = 0;
  double x = 0;  // page points from the top-left corner
  double y = 0;
  std::vector<InspectObject> objects;
  std::uint64_t selected = 0;
};

// The view-state block: reset for every newly opened document.
struct DocumentView {
  std::optional<std::uint32_t> plane;  // none: the composite
  std::uint64_t hidden_inks = 0;
  OutputPreview preview;
  std::uint64_t page_index = 0;
  std::uint64_t page_count = 0;
  std::uint64_t ink_count = 0;
  ViewState view;
  bool inspector = false;
  bool recenter_view = true;
};

// The RIP-safe PDF export of one document, kept with its tab.
namespace rip_safe {
struct None {};
struct Running {};
struct Failed {
  std::string message;
};
struct Done {
  std::filesystem::path output;
  std::uint64_t changes = 0;
  bool risk_left = false;
};
}  // namespace rip_safe

using RipSafeExport =
    std::variant<rip_safe::None, rip_safe::Running, rip_safe::Failed, rip_safe::Done>;

struct TabState {
  SharedDocument document;
  std::shared_ptr<const std::vector<std::uint8_t>> document_bytes;
  std::optional<std::filesystem::path> document_path;
  std::optional<std::string> document_title;
  DocumentView view;
  std::vector<std::pair<std::uint64_t, SharedRecordedPage>> recorded_pages;  // newest first
  std::optional<Overview> overview;
  std::optional<ViewRequest> failed_request;
  std::vector<ViewInk> inks;
  std::vector<std::pair<std::string, std::string>> page_warnings;
  std::vector<SharedUiImage> thumbnails;  // one slot per page
  std::optional<PageCoverage> coverage;
  std::optional<std::string> status_message;
  RipSafeExport rip_safe_export;
  std::optional<PreflightState> preflight;  // none until the document opened
  std::optional<Inspection> inspection;
};

struct DocumentTab {
  std::string title;
  std::optional<std::filesystem::path> path;
  std::optional<DocumentFileStamp> stamp;  // of the file as it was read
  std::uint64_t id = 0;
  std::unique_ptr<TabState> saved;
};

}  // namespace tunsel::app
