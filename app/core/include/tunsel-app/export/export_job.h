// The desktop export as the viewer sees it: what an export is asked to write, the job that
// writes it and what the job answers. The job runs on the background executor; it shares
// only the request's read-only data and the atomic progress record with the main thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "tunsel-app/ui_text.h"
#include "tunsel-app/viewer/tab_state.h"
#include "tunsel/export_progress.h"
#include "tunsel/ink/icc_profile.h"

namespace tunsel::app {

enum class ExportKind : std::uint8_t {
  Separations,
  CompositeTiff,
  ProofImage,
  InkCoverage,
  RipSafePdf,
  TextToCurves,
  FlattenPdf,
  MinimumLineWidth,
};

// "Separations", "Composite TIFF", … : the English title, the catalogue's key.
std::string_view export_kind_name(ExportKind kind);

// The export card's choices, one record for the window; not saved with the settings.
struct ExportSettings {
  double min_width_pt = 0.25;           // not a number when the text field cannot be read
  std::uint32_t separations_dpi = 300;  // Separations and CompositeTiff
  std::uint32_t proof_dpi = 150;
  std::uint32_t flatten_dpi = 300;
  ExportKind kind = ExportKind::Separations;
  bool all_pages = false;
  bool coverage_json = false;  // InkCoverage: the JSON report instead of the CSV table
  bool preblend = false;       // RipSafePdf: also pre-blend transparent images
};

// The save dialog's proposal for `stem`: "{}-separations" (a folder), "{}.tif", "{}.png",
// "{}-coverage.csv" or ".json", "{}-fixed.pdf", "{}-curves.pdf", "{}-flat.pdf", "{}-lines.pdf".
std::string export_default_suffix(ExportKind kind, bool coverage_json, std::string_view stem);

struct ExportRequest {
  std::vector<std::uint64_t> pages;  // from 0, in export order; empty for RipSafePdf
  std::filesystem::path output;      // a folder for Separations, a file otherwise
  // The open document's path as text, else its tab's title, else empty: the coverage
  // report's "file".
  std::string source_label;
  ExportSettings settings;
  SharedDocument document;
  std::shared_ptr<const std::vector<std::uint8_t>> document_bytes;
  SharedIccProfile cmyk_profile;
  // The open document's file, which no output may name; none for a document without a path.
  std::optional<std::filesystem::path> document_path;
  std::uint64_t tab_id = 0;
};

namespace export_outcome {
struct Failed {
  std::string message;  // in its final words, shown unchanged
};
struct Cancelled {
  std::optional<std::filesystem::path> reveal_path;  // present when something was kept
  std::uint64_t completed = 0;                       // pages whose output was kept
  std::uint64_t total = 0;                           // selected pages
};
struct Saved {
  std::filesystem::path reveal_path;
  UiMessage message;
  std::uint64_t changes = 0;  // RipSafePdf only
  // 0 no transparency risk is left, 1 some is left, 2 does not apply (every kind but
  // RipSafePdf).
  std::uint8_t transparency_risk = 2;
};
}  // namespace export_outcome

using ExportOutcome =
    std::variant<export_outcome::Failed, export_outcome::Cancelled, export_outcome::Saved>;

using SharedExportProgress = std::shared_ptr<ExportProgress>;
// Writes the request's output; reads the progress record's cancel flag and updates its
// counters. Called on a background thread.
using ExportJob = std::function<ExportOutcome(const ExportRequest&, ExportProgress&)>;

// The export field of the viewer: what the status bar shows.
namespace export_state {
struct Idle {};
struct Running {
  ExportKind kind = ExportKind::Separations;
  SharedExportProgress progress;
};
struct Done {
  UiMessage message;
  std::filesystem::path output;
};
struct Cancelled {
  UiMessage message;
  std::optional<std::filesystem::path> output;  // kept pages, for "Show in folder"
};
struct Failed {
  std::string message;
};
}  // namespace export_state

using ExportState = std::variant<export_state::Idle, export_state::Running, export_state::Done,
                                 export_state::Cancelled, export_state::Failed>;

// One export handed to the window: run `job` in the background, redraw every 100 ms while it
// runs, then give its outcome to `Viewer::finish_export`.
struct ExportTask {
  ExportRequest request;
  SharedExportProgress progress;
  ExportJob job;
};

}  // namespace tunsel::app
