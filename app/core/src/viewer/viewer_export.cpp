// The desktop export as the viewer runs it: the save dialog with its default name, the start
// with a fresh progress record, and the job's outcome turned into the status bar's state.
#include <cmath>

#include "platform/os/same_file.h"
#include "tunsel-app/viewer/viewer.h"

namespace tunsel::app {
namespace {

constexpr std::string_view kInputOverwritten =
    "Choose a new PDF path. The input file cannot be overwritten.";

}  // namespace

// Collects everything an export needs from the current tab, or gives nothing if it cannot start
// now: no loaded document, a status message on show, an export already running or an imposed file
// being saved.
std::optional<ExportRequest> Viewer::export_request(const ExportSettings& choices) const {
  if (!current_.document || !current_.document_bytes || current_.status_message ||
      export_running() || imposition.saving_imposed_file) {
    return std::nullopt;
  }
  // A zero, negative, NaN or infinite width is refused here, before a dialog opens.
  if (choices.kind == ExportKind::MinimumLineWidth &&
      !(std::isfinite(choices.min_width_pt) && choices.min_width_pt > 0)) {
    return std::nullopt;
  }
  ExportRequest request;
  request.settings = choices;
  // The page list stays empty for this kind; the others get either all pages or just the one on
  // show.
  if (choices.kind != ExportKind::RipSafePdf) {
    if (choices.all_pages) {
      for (std::uint64_t i = 0; i < current_.view.page_count; ++i) request.pages.push_back(i);
    } else {
      request.pages.push_back(current_.view.page_index);
    }
  }
  request.document = current_.document;
  request.document_bytes = current_.document_bytes;
  request.document_path = current_.document_path;
  // The path is the preferred label, then the title. With neither, the label keeps its initial
  // value.
  if (current_.document_path) {
    request.source_label = current_.document_path->string();
  } else if (current_.document_title) {
    request.source_label = *current_.document_title;
  }
  request.cmyk_profile = cmyk_profile_;
  request.tab_id = active_tab_id_;
  return request;
}

// The request is built before the dialog opens, so the document, page choice and tab are those of
// that moment, even if the user switches tabs before picking a path.
void Viewer::choose_export_path(const ExportSettings& choices) {
  std::optional<ExportRequest> request = export_request(choices);
  if (!request) return;
  // A document without a path is offered the working folder and a neutral name.
  std::filesystem::path folder = ".";
  std::string stem = "document";
  if (const auto& path = current_.document_path) {
    if (path->has_parent_path()) folder = path->parent_path();
    if (path->has_stem()) stem = path->stem().string();
  }
  if (export_card_open) {
    export_card_open = false;
    services_.redraw();
  }
  services_.ask_export_path(folder,
                            export_default_suffix(choices.kind, choices.coverage_json, stem),
                            [this, request = std::move(*request)](std::filesystem::path chosen) {
                              // The captured request is const inside the lambda, so the output
                              // path goes into a copy. That also leaves the capture intact if the
                              // callback runs again.
                              ExportRequest r = request;
                              r.output = std::move(chosen);
                              start_export(std::move(r));
                            });
}

void Viewer::start_export(ExportRequest request) {
  // Tested again because another export may have begun while the dialog was open.
  if (export_running() || !export_job) return;
  const ExportKind kind = request.settings.kind;
  // Spelling decides nothing here: a link, ".." or a hard link may name the open file.
  if (request.document_path &&
      platform::os::paths_refer_to_same_file(request.output, *request.document_path)) {
    // This refusal is shown in English in every language, as the fix tools word it.
    finish_export(export_outcome::Failed{std::string(kInputOverwritten)}, kind, request.tab_id,
                  request.output);
    return;
  }
  // One progress record is shared by the viewer's state and the job, so cancelling and holding
  // reach the work in progress through it.
  auto progress = std::make_shared<ExportProgress>();
  // The running state is set before the job starts, so an outcome that arrives at once replaces it
  // and is not overwritten by it.
  export_ = export_state::Running{kind, progress};
  if (kind == ExportKind::RipSafePdf) set_rip_safe_export(request.tab_id, rip_safe::Running{});
  services_.redraw();
  services_.start_export(ExportTask{std::move(request), std::move(progress), export_job});
}

// Turns an outcome into the state the status bar shows and, for a rip-safe export, into the state
// of the tab it came from. It also serves refusals that never started a job.
void Viewer::finish_export(ExportOutcome outcome, ExportKind kind, std::uint64_t tab_id,
                           const std::filesystem::path& output) {
  // A cancelled export leaves this value as it is, so the tab returns to having no result.
  RipSafeExport rip_safe = rip_safe::None{};
  if (auto* failed = std::get_if<export_outcome::Failed>(&outcome)) {
    // The message is copied here first, because the next line moves it away.
    rip_safe = rip_safe::Failed{failed->message};
    export_ = export_state::Failed{std::move(failed->message)};
  } else if (auto* cancelled = std::get_if<export_outcome::Cancelled>(&outcome)) {
    // With 3 of 10 pages done, the message names both numbers and the state carries the path to
    // reveal. With none done there is nothing to reveal.
    if (cancelled->completed > 0) {
      export_ = export_state::Cancelled{
          UiMessage::templ("Export cancelled. Completed pages kept: {0} / {1}.",
                           std::vector<std::string>{std::to_string(cancelled->completed),
                                                    std::to_string(cancelled->total)}),
          cancelled->reveal_path};
    } else {
      export_ = export_state::Cancelled{UiMessage::key("Export cancelled. Nothing was saved."),
                                        std::nullopt};
    }
  } else {
    auto& saved = std::get<export_outcome::Saved>(outcome);
    rip_safe = rip_safe::Done{output, saved.changes, saved.transparency_risk == 1};
    export_ = export_state::Done{std::move(saved.message), std::move(saved.reveal_path)};
  }
  // The tab is addressed by its id, since the user may have moved to another one while the job
  // ran.
  if (kind == ExportKind::RipSafePdf) set_rip_safe_export(tab_id, std::move(rip_safe));
  services_.redraw();
}

// The active tab's document lives in current_, and the other tabs keep theirs in `saved`. If the
// tab has been closed meanwhile, the state is dropped.
void Viewer::set_rip_safe_export(std::uint64_t tab_id, RipSafeExport state) {
  if (tab_id == active_tab_id_ && current_.document) {
    current_.rip_safe_export = std::move(state);
    return;
  }
  for (auto& tab : tabs_) {
    if (tab.id == tab_id && tab.saved) tab.saved->rip_safe_export = std::move(state);
  }
}

// Looks in the same two places as the setter. The pointer leads into the viewer's own storage, so
// it should be read at once and not kept across a tab change. Null means that no such document is
// open.
const RipSafeExport* Viewer::rip_safe_export(std::uint64_t tab_id) const {
  if (tab_id == active_tab_id_ && current_.document) return &current_.rip_safe_export;
  for (const auto& tab : tabs_) {
    if (tab.id == tab_id && tab.saved) return &tab.saved->rip_safe_export;
  }
  return nullptr;
}

void Viewer::close_export_card() {
  export_card_open = false;
  services_.redraw();
}

void Viewer::export_settings_changed() { services_.redraw(); }

// Only raises the flag. The state remains Running until finish_export receives the outcome, so no
// new export can start in between.
void Viewer::cancel_export() {
  auto* running = std::get_if<export_state::Running>(&export_);
  if (running == nullptr) return;
  // The flag guards no other data, so relaxed ordering is enough.
  running->progress->cancel_requested.store(true, std::memory_order_relaxed);
  services_.redraw();
}

void Viewer::reveal_export() {
  if (const auto* done = std::get_if<export_state::Done>(&export_)) {
    services_.reveal_path(done->output);
  } else if (const auto* cancelled = std::get_if<export_state::Cancelled>(&export_)) {
    // A cancelled export has a path only when completed pages were kept.
    if (cancelled->output) services_.reveal_path(*cancelled->output);
  }
}

void Viewer::dismiss_export() {
  // A running export cannot be dismissed, and an idle state needs no redraw.
  if (export_running() || std::holds_alternative<export_state::Idle>(export_)) return;
  export_ = export_state::Idle{};
  services_.redraw();
}

}  // namespace tunsel::app
