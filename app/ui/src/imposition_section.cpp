/*
 * Fills a scroll area with the controls for imposition form 0: preset choice, setup card,
 * messages, preview switch and export buttons. Calling sync drives it: it builds the column when
 * language or background differ from the last build, then copies the Viewer's state into the
 * widgets. Clicks go straight to the Viewer and leave the widgets alone, so their effect shows at
 * the next sync.
 */
#include "tunsel-app-ui/imposition_section.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "tunsel-app-ui/imposition_card.h"
#include "tunsel-app-ui/imposition_report.h"
#include "tunsel-app-ui/imposition_widgets.h"
#include "tunsel-app/imposition/builtin_presets.h"
#include "tunsel-app/imposition/preset_browser.h"

namespace tunsel::app {
namespace {}  // namespace

ImpositionSection::ImpositionSection(Viewer& viewer, QWidget* parent)
    : QScrollArea(parent), viewer_(viewer) {
  setObjectName(QStringLiteral("imposition-scroll"));
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setMinimumHeight(0);
}

// Makes the whole column anew with empty or neutral contents; texts, visibility and enabled state
// that depend on the Viewer are left to sync, which must follow.
void ImpositionSection::build(const Theme& theme, Language language) {
  built_language_ = language;
  built_background_ = theme.background;
  const auto t = [language](std::string_view english) {
    return qt_text(lookup_translation_owned(language, english));
  };
  const auto caption = [&](const QString& text) {
    QLabel* label = panel_label(theme, text, false, nullptr);
    // The mark lets imposition_report find these labels and list their text; a label made without
    // this helper is left out of the report's captions.
    label->setProperty(kImpositionCaptionProperty, true);
    return label;
  };
  column_ = new QWidget();
  column_->setObjectName(QStringLiteral("imposition-controls"));
  column_->setMinimumWidth(0);
  // Widgets created without a parent below are adopted by the column when they are added to this
  // layout, so deleting the column deletes them too.
  auto* column = new QVBoxLayout(column_);
  column->setContentsMargins(14, 14, 14, 14);
  column->setSpacing(10);
  Viewer* v = &viewer_;

  column->addWidget(caption(t("Preset")));
  picker_ =
      small_button(QStringLiteral("preset-quick-picker"), QString(), Icon::ChevronDown, theme);
  connect(picker_, &QPushButton::clicked, this, [v] { v->open_preset_browser(); });
  column->addWidget(picker_);
  quick_picks_ = new QWidget();
  auto* picks = new QVBoxLayout(quick_picks_);
  picks->setContentsMargins(0, 0, 0, 0);
  picks->setSpacing(2);
  // The old chips still belong to the previous column, which is deleted at the end of this method.
  // Forgetting them now keeps sync_quick_picks from deleting them a second time, and the emptied
  // id list makes it create new chips.
  quick_ids_.clear();
  quick_buttons_.clear();
  column->addWidget(quick_picks_);
  auto* browse =
      small_button(QStringLiteral("preset-browse"), t("Browse presets…"), Icon::Files, theme);
  connect(browse, &QPushButton::clicked, this, [v] { v->open_preset_browser(); });
  column->addWidget(browse);
  card_ = new ImpositionCard(viewer_, 0, theme, language, column_);
  column->addWidget(card_);
  auto* save =
      small_button(QStringLiteral("preset-save-as"), t("Save as preset…"), Icon::Plus, theme);
  // The 0 names this form as the save target, which makes the save dialog look at card_selection.
  connect(save, &QPushButton::clicked, this, [v] { v->open_save_preset_dialog(0); });
  column->addWidget(save);
  library_caption_ = caption(QString());
  column->addWidget(library_caption_);
  size_reference_ = caption(QString());
  column->addWidget(size_reference_);
  error_ = new QLabel();
  error_->setObjectName(QStringLiteral("imposition-error"));
  error_->setTextFormat(Qt::PlainText);
  error_->setWordWrap(true);
  error_->setStyleSheet(QStringLiteral("font-size:12px;color:%1").arg(css_colour(theme.danger())));
  column->addWidget(error_);
  status_ = caption(QString());
  status_->setObjectName(QStringLiteral("imposition-status"));
  column->addWidget(status_);
  auto* preview_row = new QWidget();
  auto* preview_line = new QHBoxLayout(preview_row);
  preview_line->setContentsMargins(0, 0, 0, 0);
  preview_line->setSpacing(8);
  auto* preview_label = new QLabel(t("Sheet preview"));
  preview_label->setTextFormat(Qt::PlainText);
  preview_label->setFixedWidth(88);
  preview_label->setStyleSheet(QStringLiteral("font-size:12px"));
  // Created in the off state; a click only asks the Viewer to toggle, and sync then draws the
  // state the Viewer reports.
  preview_toggle_ = toggle_switch(QStringLiteral("imposition-preview-toggle"), false, theme);
  preview_toggle_->on_click = [v] { v->toggle_imposition_view(); };
  preview_line->addWidget(preview_label);
  preview_line->addWidget(preview_toggle_);
  preview_line->addStretch(1);
  column->addWidget(preview_row);
  export_ = text_button(QStringLiteral("imposition-export"), QString(), Icon::Download, theme);
  connect(export_, &QPushButton::clicked, this,
          [v] { v->export_imposed_file(ImposedFileKind::ImposedPdf); });
  column->addWidget(export_);
  guide_caption_ = caption(QString());
  column->addWidget(guide_caption_);
  guide_ = small_button(QStringLiteral("imposition-guide"), t("Export cut guide…"), Icon::Download,
                        theme);
  connect(guide_, &QPushButton::clicked, this,
          [v] { v->export_imposed_file(ImposedFileKind::CutGuide); });
  column->addWidget(guide_);
  inspect_ =
      small_button(QStringLiteral("imposition-inspect"), t("Inspect result"), Icon::Eye, theme);
  connect(inspect_, &QPushButton::clicked, this, [v] { v->inspect_imposed_result(); });
  column->addWidget(inspect_);
  no_document_ = caption(t("Open a PDF to preview and export sheets."));
  column->addWidget(no_document_);
  column->addStretch(1);
  setWidget(column_);  // deletes the column of an earlier build
  setStyleSheet(QStringLiteral("#imposition-scroll,#imposition-controls{background:%1}")
                    .arg(css_colour(theme.surface)));
}

// Keeps one chip for each quick preset. The chips are replaced only when the list of ids or its
// order changes; otherwise they stay in place and are just restyled.
void ImpositionSection::sync_quick_picks(const Theme& theme) {
  const auto& panel = viewer_.imposition;
  const Language language = viewer_.effective_language();
  std::vector<std::string> ids;
  for (const Preset* preset : quick_chip_presets(panel.presets)) ids.push_back(preset->id);
  if (ids != quick_ids_) {
    quick_ids_ = ids;
    for (StyledButton* button : quick_buttons_) delete button;
    quick_buttons_.clear();
    for (const std::string& id : ids) {
      const Preset* preset = find_preset(panel.presets.combined, id);
      auto* chip =
          choice_chip(QStringLiteral("preset-quick-") + qt_text(id),
                      qt_text(preset_display_name(*preset, language)), false, theme, quick_picks_);
      // The id is captured by value because the local list ends with this call while the chip
      // lives on.
      connect(chip, &QPushButton::clicked, this,
              [this, id] { viewer_.select_preset_by_id(id, 0); });
      quick_picks_->layout()->addWidget(chip);
      quick_buttons_.push_back(chip);
    }
  }
  // quick_ids_ and quick_buttons_ run in parallel, so index i names the same preset in both. With
  // ids a, b, c and card_selection b, only the second chip is drawn as chosen.
  for (std::size_t i = 0; i < quick_buttons_.size(); ++i)
    quick_buttons_[i]->restyle(theme, quick_ids_[i] == panel.card_selection);
}

// The rebuild check comes first because the lines after it use the widget pointers that build
// sets.
void ImpositionSection::sync(const Theme& theme, Language language) {
  if (built_language_ != language || built_background_ != theme.background) build(theme, language);
  const ImpositionPanel& panel = viewer_.imposition;
  const QString picker = qt_text(quick_picker_label(panel.presets, panel.card_selection, language));
  if (picker_->text() != picker) picker_->setText(picker);
  picker_->restyle(theme, false);
  sync_quick_picks(theme);
  card_->sync(theme, language);
  set_text_if_changed(*library_caption_,
                      qt_text(localize_message(library_caption(panel.presets.library), language)));

  const Preset* selected = find_preset(panel.presets.combined, panel.card_selection);
  // The note shows when the chosen preset names a cutter but the current setup has no aero_cut, so
  // the same preset can gain or lose the note as the setup is edited.
  const bool size_reference = selected && selected->cutter && !panel.card().setup.aero_cut;
  size_reference_->setVisible(size_reference);
  if (size_reference)
    set_text_if_changed(
        *size_reference_,
        qt_text(translate(language,
                          "AeroCut X job {0}: size reference. Factory cut offsets and barcode are "
                          "not included.",
                          {std::to_string(selected->cutter->job)})));
  // An error in the card's setup hides a preset library load error, which shows once the card has
  // none.
  const auto& error = panel.card().error ? panel.card().error : panel.presets.library.load_error;
  error_->setVisible(error.has_value());
  if (error) set_text_if_changed(*error_, qt_text(localize_message(*error, language)));
  status_->setVisible(panel.imposition_status.has_value());
  if (panel.imposition_status)
    set_text_if_changed(*status_, qt_text(localize_message(*panel.imposition_status, language)));

  preview_toggle_->set_state(panel.imposition_view, theme);
  // A preview counts as current only when the Viewer says so and the card has no error. Exporting
  // also needs that no imposed file is being saved and no other export runs, while inspecting
  // needs just the current preview.
  const bool current = viewer_.imposition_preview_current() && !panel.card().error;
  const bool can_export = current && !panel.saving_imposed_file && !viewer_.export_running();
  const QString export_label = qt_text(lookup_translation_owned(
      language, panel.saving_imposed_file ? "Saving…" : "Export imposed PDF…"));
  if (export_->text() != export_label) export_->setText(export_label);
  export_->restyle(theme, false);
  set_inert(*export_, !can_export);
  // Points into the preview's own report, so it is good only within this call. The test of current
  // comes first because the preview is dereferenced right after it.
  const pdf::impose::Plan* guide = current && panel.imposition_preview->result.report.finishing
                                       ? &*panel.imposition_preview->result.report.finishing
                                       : nullptr;
  // Without a finishing plan, both the piece count and the cut guide button disappear instead of
  // being greyed out.
  guide_caption_->setVisible(guide != nullptr);
  guide_->setVisible(guide != nullptr);
  if (guide) {
    // The sheet number is the number of entries in filled_per_physical_sheet: 3 entries and 48
    // total pieces read as 48 pieces on 3 sheets.
    set_text_if_changed(
        *guide_caption_,
        qt_text(translate(language, "{0} occupied pieces on {1} physical sheet(s).",
                          {std::to_string(guide->total_pieces),
                           std::to_string(guide->filled_per_physical_sheet.size())})));
    guide_->restyle(theme, false);
    set_inert(*guide_, !can_export);
  }
  inspect_->setVisible(current);
  inspect_->restyle(theme, false);
  no_document_->setVisible(!viewer_.current().document);
}

// The returned section has no controls yet; they appear with its first sync.
ImpositionSection* render_imposition_section(Viewer& viewer, QWidget* parent) {
  return new ImpositionSection(viewer, parent);
}

}  // namespace tunsel::app
