// The imposition panel as the viewer runs it: form commits with the card's bookkeeping, the
// delayed background preview and its keys, "Inspect result" and the saves of imposed files.
#include "tunsel-app/imposition/imposed_file_export.h"
#include "tunsel-app/imposition/source_text.h"
#include "tunsel-app/viewer/viewer.h"

namespace tunsel::app {

// Form 0 is the card and its edits also go through card_setup_changed. An edit to another form
// leaves the card's preview revision alone. An index outside the forms array makes at() throw.
void Viewer::edit_imposition_field(std::uint8_t form, std::size_t index, std::string text) {
  SetupForm& edited = imposition.forms.at(form);
  edit_setup_field(edited, index, std::move(text), effective_language());
  // A failed commit of the card changes what the view may show too: the preview waits for a
  // form without error.
  if (form == 0) card_setup_changed();
  services_.redraw();
}

void Viewer::card_setup_changed() {
  // The revision is part of imposition_key, so raising it makes the stored preview, a pending wait
  // and a recorded failure stop matching. A new card setup that skips this step would leave the
  // old sheet counted as current.
  ++imposition.setup_revision;
  imposition.preview_sheet = 0;
  imposition.preview_failed.reset();
  imposition.imposition_status.reset();
  services_.redraw();
}

void Viewer::set_imposition_view(bool shown) {
  imposition.imposition_view = shown;
  services_.redraw();
}

// A sheet step changes the key but not the setup revision, which lets imposition_preview_waited
// hand the finished imposition on instead of having it computed again.
void Viewer::set_preview_sheet(std::uint64_t sheet) {
  imposition.preview_sheet = sheet;
  services_.redraw();
}

PreviewKey Viewer::imposition_key() const {
  return PreviewKey{active_tab_id_, imposition.setup_revision, imposition.preview_sheet};
}

bool Viewer::imposition_preview_current() const {
  return imposition.imposition_preview && imposition.imposition_preview->key == imposition_key();
}

// Starts at most one preview at a time, and only when the present key has neither a stored preview
// nor a recorded failure. The failure check keeps a setup that cannot be imposed from being tried
// again on each call; a changed key permits a new try.
void Viewer::start_imposition_preview_if_due() {
  const PreviewKey key = imposition_key();
  if (!imposition.imposition_view || imposition.card().error || !current_.document ||
      !current_.document_bytes || imposition.preview_pending || imposition_preview_current() ||
      imposition.preview_failed == key)
    return;
  // Set before the timer starts and kept through both the wait and the render, so calls in between
  // return early. The stale branch of imposition_preview_waited or store_imposition_preview clears
  // it.
  imposition.preview_pending = key;
  services_.start_timer(std::chrono::milliseconds(kImpositionPreviewDelayMs),
                        [this, key] { imposition_preview_waited(key); });
}

void Viewer::imposition_preview_waited(PreviewKey key) {
  // The key was taken when the wait began. If that was revision 7 and an edit has since made it 8,
  // the task is not started, and clearing the pending key lets a later check begin a new wait.
  if (!imposition.imposition_view || imposition_key() != key || imposition.card().error ||
      !current_.document_bytes) {
    imposition.preview_pending.reset();
    services_.redraw();
    return;
  }
  ImpositionPreviewTask task;
  task.key = key;
  task.setup = imposition.card().setup;
  task.document = current_.document_bytes;
  task.cmyk_profile = cmyk_profile_;
  const auto& stored = imposition.imposition_preview;
  // The sheet is left out of this comparison on purpose: going from sheet 0 to sheet 3 of the same
  // document and setup passes the earlier result along with the task.
  if (stored && stored->key.document_revision == key.document_revision &&
      stored->key.setup_revision == key.setup_revision)
    task.reuse = stored->result;
  services_.start_imposition_preview(std::move(task));
}

void Viewer::store_imposition_preview(PreviewKey key, ImpositionPreviewOutcome outcome) {
  imposition.preview_pending.reset();
  // The setup, sheet, tab or view may have changed while the preview was rendered, so the
  // conditions are tested again. An outcome that no longer fits goes no further than handing its
  // image to retire.
  if (!imposition.imposition_view || imposition.card().error || imposition_key() != key) {
    retire(std::move(outcome.image));
    services_.redraw();
    return;
  }
  if (!outcome.parts) {
    imposition.imposition_status = source_text_message(std::move(outcome.parts.error()));
    // Remembering the failed key is what stops start_imposition_preview_if_due from repeating the
    // same failure. The status line keeps the reason until the card changes or another message
    // replaces it.
    imposition.preview_failed = key;
    services_.redraw();
    return;
  }
  auto& stored = imposition.imposition_preview;
  // Must run before the stored preview is replaced, as it compares the old key with the new one. A
  // mere sheet step does not ask for recentering, so the user's view position is kept.
  if (!stored || stored->key.document_revision != key.document_revision ||
      stored->key.setup_revision != key.setup_revision)
    imposition.recenter_sheet_view = true;
  // The old image has to be handed over here, because the assignment below overwrites its owner.
  if (stored) retire(std::move(stored->sheet_image));
  stored = ImpositionPreview{std::move(outcome.parts->result), std::move(outcome.image), key,
                             outcome.parts->sheet_pt};
  services_.redraw();
}

void Viewer::inspect_imposed_result() {
  if (!imposition_preview_current() || imposition.card().error) return;
  const SharedBytes& imposed = imposition.imposition_preview->result.imposed_pdf;
  imposition.imposition_view = false;
  // The imposed bytes are copied into a vector of their own, so the new tab does not depend on the
  // stored preview, which a later render replaces.
  add_document_tab(lookup_translation_owned(effective_language(), "Imposed sheets.pdf"),
                   std::nullopt, std::make_shared<const std::vector<std::uint8_t>>(*imposed));
}

void Viewer::export_imposed_file(ImposedFileKind kind) {
  if (imposition.saving_imposed_file || export_running() || !imposition_preview_current() ||
      imposition.card().error)
    return;
  const ImpositionPreview& preview = *imposition.imposition_preview;
  if (kind == ImposedFileKind::CutGuide && !preview.result.report.finishing) return;
  const SuggestedFile suggested = suggested_imposed_file(current_.document_path, kind);
  // Stays set from before the path dialog until finish_imposed_file_export, and blocks a second
  // save meanwhile. Any new way out of this sequence must end there too, or saving stays blocked.
  imposition.saving_imposed_file = true;
  services_.redraw();
  // The task takes its data before the dialog opens, so a preview replaced while the user picks a
  // path does not change what is saved.
  ImposedFileSaveTask task;
  task.kind = kind;
  task.imposed_pdf = preview.result.imposed_pdf;
  if (kind == ImposedFileKind::CutGuide) task.report = preview.result.report;
  services_.ask_new_file_path(
      suggested.folder, suggested.name,
      [this, task = std::move(task)](std::optional<std::filesystem::path> path) mutable {
        if (!path) {
          // A dismissed dialog still has to clear the saving flag; the missing outcome tells the
          // finish step to show no message.
          finish_imposed_file_export(task.kind, {}, std::nullopt);
          return;
        }
        task.path = std::move(*path);
        services_.start_imposed_file_save(std::move(task));
      });
}

// The outcome has three cases: no value for a cancelled dialog, a value for a written file, which
// becomes the export's Done state with its path, and an error, which goes to the status line.
void Viewer::finish_imposed_file_export(ImposedFileKind kind, const std::filesystem::path& path,
                                        std::optional<std::expected<void, std::string>> outcome) {
  imposition.saving_imposed_file = false;
  if (outcome) {
    if (*outcome) {
      export_ = export_state::Done{
          UiMessage::key(kind == ImposedFileKind::ImposedPdf ? "Imposed PDF saved."
                                                             : "Cut guide PDF saved."),
          path};
    } else {
      imposition.imposition_status = source_text_message(std::move(outcome->error()));
    }
  }
  services_.redraw();
}

}  // namespace tunsel::app
