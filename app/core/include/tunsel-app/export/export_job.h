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

enum class CoverageFileType : std::uint8_t { Csv, Json };

// "Separations", "Composite TIFF", … : the English name, the catalogue's key.
std::string_view export_kind_name(ExportKind kind);

// The choices of the export card that a request carries.
struct ExportChoices {
  ExportKind kind = ExportKind::Separations;
  bool all_pages = false;
  double separations_dpi = 300;
  double proof_dpi = 150;
  CoverageFileType coverage_file_type = CoverageFileType::Csv;
  double minimum_width = 0.25;  // points
  bool pre_blend = false;
};

// The save dialog's proposal for `stem`: "{}-separations" (a folder), "{}.tif", "{}.png",
// "{}-coverage.csv" or ".json", "{}-fixed.pdf", "{}-curves.pdf", "{}-flat.pdf", "{}-lines.pdf".
std::string export_default_name(const ExportChoices& choices, std::string_view stem);

struct ExportRequest {
  ExportChoices choices;
  std::filesystem::path output;
  std::vector<std::uint64_t> pages;  // from 0; empty: the whole document
  SharedDocument document;
  std::shared_ptr<const std::vector<std::uint8_t>> document_bytes;
  std::optional<std::filesystem::path> document_path;
  SharedIccProfile cmyk_profile;
  std::uint64_t tab_id = 0;
};

namespace export_outcome {
struct Failed {
  std::string message;
};
// `kept` holds (completed, total) pages when some finished pages stay on disk.
struct Cancelled {
  std::optional<std::pair<std::uint64_t, std::uint64_t>> kept;
  std::optional<std::filesystem::path> reveal_path;
};
struct Done {
  UiMessage message;
  std::filesystem::path saved;
  std::optional<std::string> fix_outcome;  // the RIP-safe fix's summary, when it reports one
};
}  // namespace export_outcome

using ExportOutcome =
    std::variant<export_outcome::Failed, export_outcome::Cancelled, export_outcome::Done>;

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
