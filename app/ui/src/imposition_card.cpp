/*
 * Builds the panel that edits one imposition form of the viewer. Two columns are made once and
 * then kept: an editable one, and one for a saved factory layout, of which sync() shows the one
 * that fits the setup. Controls are tied to the setup by number and kept in lists with that
 * number; they act on the viewer, and sync() writes the current values back into them. Rows that
 * apply only in some modes are also kept in lists, so that whole rows can be shown or hidden
 * together.
 */
#include "tunsel-app-ui/imposition_card.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "tunsel-app-ui/imposition_select.h"
#include "tunsel-app-ui/imposition_widgets.h"
#include "tunsel-app-ui/setup_field_input.h"
#include "tunsel-app/imposition/imposition_request.h"
#include "tunsel-app/imposition/imposition_summary.h"
#include "tunsel-app/imposition/number_text.h"
#include "tunsel-pdf/impose/aerocut.h"

namespace tunsel::app {
namespace {

constexpr int kLabelWidth = 88;

// Holds only for widgets whose layout is a QVBoxLayout, such as those from new_column(); the cast
// is not checked.
QVBoxLayout* column_layout(QWidget* column) { return static_cast<QVBoxLayout*>(column->layout()); }

QWidget* new_column(QWidget* parent) {
  auto* column = new QWidget(parent);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(7);
  return column;
}

// Every finishing mode other than Free counts, so a mode added later lands on this side.
bool aerocut_mode(const Setup& setup) { return setup.finishing != FinishingMode::Free; }

}  // namespace

// The order of the calls is the order of the rows on screen. A row in none of the lists shows
// whenever its column does. Labels are translated here once, and sync() does not set them again.
ImpositionCard::ImpositionCard(Viewer& viewer, std::uint8_t form, const Theme& theme,
                               Language language, QWidget* parent)
    : QWidget(parent), viewer_(viewer), form_(form), theme_(theme) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  editable_ = new_column(this);
  legacy_ = new_column(this);
  layout->addWidget(editable_);
  layout->addWidget(legacy_);
  const auto t = [language](std::string_view english) { return tr_owned(language, english); };

  // The editable card.
  QWidget* e = editable_;
  add_row(e, t("Finishing"), select(SelectKind::Finishing, e));
  add_row(e, t("Sheet"), select(SelectKind::Sheet, e));
  // A pair takes two neighbouring field numbers: 0 and 1 here, 2 and 3 for the finished size, 4
  // and 5 for the grid.
  add_row(e, t("Sheet size"), pair(0, true, e));
  add_row(e, t("Finished size"), pair(2, true, e));
  add_row(e, t("Layout"), select(SelectKind::Layout, e));
  free_rows_.push_back(add_row(e, t("Grid"), pair(4, false, e)));
  free_rows_.push_back(add_caption(e, t("Grid: columns × rows. Auto fits the sheet.")));
  add_row(e, t("Bleed"), with_unit(6, e));
  add_row(e, t("Bleed source"), select(SelectKind::BleedSource, e));
  aerocut_rows_.push_back(add_row(e, t("Slitter gap"),
                                  panel_label(theme, t("7 mm · up to 3 machine lanes"), false, e)));
  // Field 8 is also the second half of the gutters pair below, which starts at 7. Both inputs edit
  // the same field, and since one row is for AeroCut modes and the other for Free, only one of
  // them shows at a time.
  aerocut_rows_.push_back(add_row(e, t("Crosscut gap"), field(8, e)));
  aerocut_rows_.push_back(add_caption(
      e, t("Auto uses the format's matching gap. Top edge feeds first. No factory barcode.")));
  summary_ = new QWidget(e);
  auto* summary_column = new QVBoxLayout(summary_);
  summary_column->setContentsMargins(0, 0, 0, 0);
  summary_column->setSpacing(3);
  column_layout(e)->addWidget(summary_);
  // The summary hides with the AeroCut rows; refresh_summary() fills it.
  aerocut_rows_.push_back(summary_);
  free_rows_.push_back(add_row(e, t("Gutters"), pair(7, true, e)));
  free_rows_.push_back(add_caption(e, t("Gutters: horizontal × vertical.")));
  add_row(e, t("Simple cut marks"), toggle(0, e));
  aerocut_rows_.push_back(add_row(e, t("AeroCut sensor mark"), toggle(5, e)));
  aerocut_rows_.push_back(add_row(e, t("Cut-mark Position"), field(9, e)));
  aerocut_rows_.push_back(
      add_caption(e, t("mm from the mark's leading edge to the first cut. Auto keeps the automatic "
                       "position.")));
  aerocut_rows_.push_back(add_caption(
      e, t("The black rectangle lets the cutter align crosscuts to the print. It prints on "
           "fronts only.")));
  add_row(e, t("Two-sided"), toggle(1, e));
  short_edge_rows_.push_back(add_row(e, t("Short edge"), toggle(2, e)));
  add_row(e, t("Rotate to fit"), toggle(3, e));
  add_row(e, t("Scale artwork"), toggle(4, e));
  auto* swap = small_button(QStringLiteral("impose-swap-%1").arg(form), t("Rotate sheet"),
                            Icon::MoveHorizontal, theme, e);
  column_layout(e)->addWidget(swap, 0, Qt::AlignLeft);
  connect(swap, &QPushButton::clicked, this, [this] { viewer_.rotate_sheet(form_); });

  // The saved factory layout.
  QWidget* l = legacy_;
  // add_caption() hands back its label as a plain widget, so the cast only restores the type. The
  // text is empty until sync() writes it.
  legacy_job_ = static_cast<QLabel*>(add_caption(l, QString()));
  add_row(l, t("Finishing"), select(SelectKind::Finishing, l));
  legacy_size_ = static_cast<QLabel*>(add_caption(l, QString()));
  legacy_margins_ = static_cast<QLabel*>(add_caption(l, QString()));
  legacy_barcode_ = static_cast<QLabel*>(add_caption(l, QString()));
  add_row(l, t("Layout"), select(SelectKind::Layout, l));
  // This column has inputs, switches and selects of its own for numbers the editable column also
  // uses. They go into the same lists, so both columns stay in step.
  add_row(l, t("Bleed"), field(6, l));
  add_row(l, t("Bleed source"), select(SelectKind::BleedSource, l));
  add_row(l, t("Two-sided"), toggle(1, l));
  short_edge_rows_.push_back(add_row(l, t("Short edge"), toggle(2, l)));
  add_row(l, t("Turn artwork 90°"), toggle(3, l));
  add_row(l, t("Scale artwork"), toggle(4, l));
  auto* detach = small_button(QStringLiteral("aerocut-detach-%1").arg(form),
                              t("Detach factory layout"), Icon::Wrench, theme, l);
  column_layout(l)->addWidget(detach, 0, Qt::AlignLeft);
  connect(detach, &QPushButton::clicked, this, [this] { viewer_.detach_factory_layout(form_); });
  // Must come last: it goes through the lists and the labels that the lines above fill.
  sync(theme, language);
}

// Returns the row and not the control, so that hiding it takes the label away too. The control
// moves under the row, whatever parent it was made with.
QWidget* ImpositionCard::add_row(QWidget* column, const QString& label, QWidget* control) {
  auto* row = new QWidget(column);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(8);
  auto* name = new QLabel(label, row);
  name->setTextFormat(Qt::PlainText);
  name->setFixedWidth(kLabelWidth);
  name->setWordWrap(true);
  name->setStyleSheet(QStringLiteral("font-size:12px"));
  control->setParent(row);
  control->setMinimumWidth(0);
  line->addWidget(name, 0, Qt::AlignVCenter);
  line->addWidget(control, 1, Qt::AlignVCenter);
  column_layout(column)->addWidget(row);
  return row;
}

QWidget* ImpositionCard::add_caption(QWidget* column, const QString& text) {
  QLabel* caption = panel_label(theme_, text, false, column);
  column_layout(column)->addWidget(caption);
  return caption;
}

// Every input must be made through here: the number stored beside it is how sync() finds the text
// to show.
QWidget* ImpositionCard::field(std::size_t index, QWidget* parent) {
  TextInput* input = make_setup_field_input(viewer_, form_, index, parent);
  inputs_.emplace_back(input, index);
  return input;
}

QWidget* ImpositionCard::pair(std::size_t first, bool unit, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* line = new QHBoxLayout(box);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(5);
  line->addWidget(field(first, box), 1);
  line->addWidget(panel_label(theme_, QStringLiteral("×"), false, box));
  line->addWidget(field(first + 1, box), 1);
  if (unit) line->addWidget(panel_label(theme_, QStringLiteral("mm"), false, box));
  return box;
}

QWidget* ImpositionCard::with_unit(std::size_t index, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* line = new QHBoxLayout(box);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(5);
  line->addWidget(field(index, box), 1);
  line->addWidget(panel_label(theme_, QStringLiteral("mm"), false, box));
  return box;
}

QWidget* ImpositionCard::select(SelectKind kind, QWidget* parent) {
  auto* trigger = new SelectTrigger(viewer_, form_, kind, parent);
  triggers_.push_back(trigger);
  return trigger;
}

// Starts switched off, and sync() sets the real state. The number serves twice, for the flag the
// viewer flips and for the position in the array in sync(), so both must keep the same order.
QWidget* ImpositionCard::toggle(std::size_t index, QWidget* parent) {
  auto* control = toggle_switch(QStringLiteral("impose-toggle-%1-%2").arg(form_).arg(index), false,
                                theme_, parent);
  control->on_click = [this, index] { viewer_.toggle_setup_flag(form_, index); };
  switches_.emplace_back(control, index);
  // The switch keeps its size at the start of the row's control cell.
  auto* box = new QWidget(parent);
  auto* line = new QHBoxLayout(box);
  line->setContentsMargins(0, 0, 0, 0);
  control->setParent(box);
  line->addWidget(control);
  line->addStretch(1);
  return box;
}

// Plans a preview and lists its key facts, but only when the setup differs from the last one seen,
// as sync() calls this each time the editable column shows.
void ImpositionCard::refresh_summary(const Theme& theme, Language language) {
  const Setup& setup = viewer_.imposition.forms.at(form_).setup;
  if (summary_for_ == setup) return;
  // Stored before the early returns, so a setup that cannot be planned is not tried again on every
  // sync.
  summary_for_ = setup;
  // takeAt() hands over the layout item but does not delete its widget, so both are deleted here.
  // Clearing comes before the checks below, so a setup without a plan leaves no old lines behind.
  while (QLayoutItem* item = summary_->layout()->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  if (!aerocut_mode(setup) || setup.aero_cut) return;
  const auto plan = plan_imposition_preview(setup, 1);
  if (!plan) return;
  for (const std::string& line : imposition_summary_lines(*plan, language))
    summary_->layout()->addWidget(
        panel_label(theme, QString::fromStdString(line), false, summary_));
}

// Reads the form again on each call and keeps no reference to it. at() throws if the form number
// is out of range.
void ImpositionCard::sync(const Theme& theme, Language language) {
  const SetupForm& form = viewer_.imposition.forms.at(form_);
  const Setup& setup = form.setup;
  const bool legacy = setup.aero_cut.has_value();
  editable_->setVisible(!legacy);
  legacy_->setVisible(legacy);
  for (QWidget* row : free_rows_) row->setVisible(!aerocut_mode(setup));
  for (QWidget* row : aerocut_rows_) row->setVisible(aerocut_mode(setup));
  for (QWidget* row : short_edge_rows_) row->setVisible(setup.duplex);
  // Covers the inputs of both columns, including hidden ones, so a column is up to date when it
  // appears.
  for (auto& [input, index] : inputs_) {
    input->sync_theme(theme, language);
    show_setup_field_text(*input, form, index);
  }
  for (auto& [control, index] : switches_) {
    // The position is the number given to toggle(): 0 is the crop marks, 2 the short edge and 5
    // the cut mark.
    const bool flags[] = {setup.crop_marks,   setup.duplex,     setup.short_edge,
                          setup.rotate_items, setup.fit_source, setup.cut_mark};
    control->set_state(flags[index], theme);
  }
  for (SelectTrigger* trigger : triggers_) trigger->sync(theme, language);
  // Everything below reads the saved factory selection, which an editable setup does not have.
  if (!legacy) {
    refresh_summary(theme, language);
    return;
  }
  // Unset columns or rows are shown as 1. The barcode text pads the job number to three digits, so
  // machine 2 and job 7 give ACX2007.
  const AeroCutSelection& job = *setup.aero_cut;
  // Setting the same text again is skipped, as in most syncs nothing here has changed.
  const auto set = [](QLabel* label, const std::string& text) {
    const QString shown = QString::fromStdString(text);
    if (label->text() != shown) label->setText(shown);
  };
  set(legacy_job_,
      translate(language, "Saved legacy layout · factory job {0}", {std::to_string(job.job)}));
  set(legacy_size_,
      translate(
          language, "{0} × {1} mm · {2} × {3} positions",
          {imposition_number_text(setup.item[0]), imposition_number_text(setup.item[1]),
           std::to_string(setup.columns.value_or(1)), std::to_string(setup.rows.value_or(1))}));
  // The margins come from the table of factory jobs and not from the setup. A job number it does
  // not know hides the line, while the other captions still show.
  const auto factory = pdf::impose::aerocut_factory_job(job.job);
  legacy_margins_->setVisible(factory.has_value());
  if (factory)
    set(legacy_margins_,
        translate(language,
                  "Left {0} mm · leading {1} mm\nGutters {2} × {3} mm · top edge feeds first",
                  {imposition_number_text(factory->side_margin_mm),
                   imposition_number_text(factory->top_margin_mm),
                   imposition_number_text(factory->column_gutter_mm),
                   imposition_number_text(factory->row_gutter_mm)}));
  set(legacy_barcode_,
      translate(language,
                "Code 128: ACX{0}{1}. Cut mark and barcode print on fronts only. Print at 100% on "
                "320 × 450 mm stock.",
                {std::to_string(job.machine), fmt::format("{:03}", job.job)}));
}

}  // namespace tunsel::app
