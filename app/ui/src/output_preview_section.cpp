/*
 * Builds the sidebar section for previewing print output: switches, stepper buttons, a caption and
 * the objects found on an inspected page. The constructor makes the fixed widgets and wires their
 * clicks to the viewer; no click handler changes a widget itself. Sync then reads the viewer's
 * state back into texts, switch positions and visibility, so the viewer stays the one source of
 * truth. Object buttons and detail labels are made during sync as needed, and surplus ones are
 * hidden and reused later.
 */
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "tunsel-app-ui/sidebar_sections.h"
#include "tunsel-app/sidebar_rows.h"

namespace tunsel::app {
namespace {

struct SwitchRow {
  const char* label;
  const char* id;
};

// The position in this table ties three things together: the row's label, its switch and its flag
// in sync. A new entry needs its flag at the same index there, and a bit in the change key, or its
// switch would show another option's state or go stale.
constexpr std::array<SwitchRow, 6> kSwitches{{
    {"Total ink", "output-total-ink"},
    {"Simulate overprint", "output-overprint"},
    {"Overprint · blue", "output-warn-overprint"},
    {"White overprint · magenta", "output-warn-white"},
    {"Rich black · green", "output-warn-rich"},
    {"Inspect objects", "output-inspector"},
}};

QLabel* small_text(QWidget* parent) {
  auto* label = new QLabel(parent);
  // QLabel guesses the format by default and would render text that looks like HTML as markup.
  label->setTextFormat(Qt::PlainText);
  label->setStyleSheet(QStringLiteral("font-size:12px"));
  // Wraps rather than widening the section: a long translation beside a switch or a stepper
  // would otherwise push them under the scroll bar.
  label->setWordWrap(true);
  return label;
}

}  // namespace

OutputPreviewSection::OutputPreviewSection(Viewer& viewer, QWidget* parent)
    : SectionBody(parent), viewer_(viewer) {
  QVBoxLayout* column = nullptr;
  scroll_ = scrolling_body(this, QStringLiteral("output-preview-body"), 8, &column);
  content_ = scroll_->widget();
  const Theme theme = light_theme();
  for (std::size_t i = 0; i < kSwitches.size(); ++i) {
    auto* row = new QWidget(content_);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    switch_labels_[i] = small_text(row);
    const QString id = QString::fromLatin1(kSwitches[i].id);
    switches_[i] = toggle_switch(id, false, theme, row);
    mark_reported_control(switches_[i]);
    // The index is captured by value because the loop is over when a click comes. The table has
    // static storage, so the id is still valid then. The switch turns when sync reads the new
    // state.
    switches_[i]->on_click = [this, i] { viewer_.toggle_output_preview_option(kSwitches[i].id); };
    layout->addWidget(switch_labels_[i], 1);
    layout->addWidget(switches_[i]);
    column->addWidget(row);
  }
  const struct {
    const char* id;
    const char* label;
    int delta;
    bool limit;
  } steps[] = {{"ink-limit-down", "−", -10, true},
               {"ink-limit-up", "+", 10, true},
               {"rich-cutoff-down", "−", -10, false},
               {"rich-cutoff-up", "+", 10, false}};
  // The four steps lie flat in pairs: pair 1 with k 0 reads entry 2, the rich black "down" button,
  // and the button is stored under the same index.
  for (int pair = 0; pair < 2; ++pair) {
    auto* row = new QWidget(content_);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    QLabel* text = small_text(row);
    (pair == 0 ? limit_text_ : rich_text_) = text;
    layout->addWidget(text, 1);
    for (int k = 0; k < 2; ++k) {
      const auto& s = steps[pair * 2 + k];
      auto* b = small_button(QString::fromLatin1(s.id), QString::fromUtf8(s.label), std::nullopt,
                             theme, row);
      mark_reported_control(b);
      // These are copies because the steps table is local to the constructor; a lambda holding a
      // reference to s would read dead memory on the first click.
      const int delta = s.delta;
      const bool limit = s.limit;
      QObject::connect(b, &QPushButton::clicked, this, [this, delta, limit] {
        if (limit) {
          viewer_.step_ink_limit(delta);
        } else {
          viewer_.step_rich_black_threshold(delta);
        }
      });
      steps_[pair * 2 + k] = b;
      layout->addWidget(b);
    }
    column->addWidget(row);
  }
  caption_ = panel_label(theme, QString(), false, content_);
  column->addWidget(caption_);
  inspect_hint_ = panel_label(theme, QString(), false, content_);
  column->addWidget(inspect_hint_);
  heading_ = small_text(content_);
  heading_->setObjectName(QStringLiteral("inspection-heading"));
  mark_reported_control(heading_);
  column->addWidget(heading_);
  objects_host_ = bare_column(content_, 4);
  column->addWidget(objects_host_);
  details_host_ = bare_column(content_, 2);
  column->addWidget(details_host_);
  column->addStretch();
}

void OutputPreviewSection::sync(const Theme& theme, Language language) {
  const DocumentView& v = viewer_.view();
  const OutputPreview& p = v.preview;
  const auto& seen = viewer_.current().inspection;
  // Skips the refresh when nothing shown has changed. The six flags take one bit apiece: total ink
  // and the inspector together give 1 + 32 = 33. The object count is stored plus one, so that no
  // inspection (0) differs from an inspection without objects (1). Inks and objects count by
  // address, not content, so a list edited in place at the same address and size does not cause a
  // refresh.
  if (!changed({theme.background, static_cast<std::uint64_t>(language),
                static_cast<std::uint64_t>(width()), p.ink_limit_percent, p.rich_black_k_percent,
                static_cast<std::uint64_t>(p.total_ink_view) << 0 |
                    static_cast<std::uint64_t>(p.simulate_overprint) << 1 |
                    static_cast<std::uint64_t>(p.warn_overprint) << 2 |
                    static_cast<std::uint64_t>(p.warn_white_overprint) << 3 |
                    static_cast<std::uint64_t>(p.warn_rich_black) << 4 |
                    static_cast<std::uint64_t>(v.inspector) << 5,
                v.page_index, reinterpret_cast<std::uintptr_t>(viewer_.current().inks.data()),
                seen ? reinterpret_cast<std::uintptr_t>(seen->objects.data()) : 0,
                seen ? seen->objects.size() + 1 : 0, seen ? seen->selected : 0,
                seen ? seen->page : 0})) {
    return;
  }
  // The background colour stands for the whole theme here. Style sheets are costly to parse again,
  // so a new language or page leaves them alone.
  const bool restyle = styled_ != theme.background;
  styled_ = theme.background;
  if (restyle) {
    scroll_->setStyleSheet(
        QStringLiteral("QScrollArea,#output-preview-body-content"
                       "{background:transparent}"));
    const QString muted =
        QStringLiteral("font-size:12px;color:%1").arg(css_colour(theme.muted_foreground()));
    caption_->setStyleSheet(muted);
    inspect_hint_->setStyleSheet(muted);
  }
  // Same order as kSwitches.
  const bool flags[] = {p.total_ink_view,       p.simulate_overprint, p.warn_overprint,
                        p.warn_white_overprint, p.warn_rich_black,    v.inspector};
  for (std::size_t i = 0; i < kSwitches.size(); ++i) {
    switch_labels_[i]->setText(ui_text(language, kSwitches[i].label));
    switches_[i]->set_state(flags[i], theme);
  }
  limit_text_->setText(
      ui_text(translate(language, "Ink limit: {0}%", {std::to_string(p.ink_limit_percent)})));
  rich_text_->setText(ui_text(
      translate(language, "Rich black: K ≥ {0}%", {std::to_string(p.rich_black_k_percent)})));
  for (StyledButton* b : steps_) b->restyle(theme, false);
  caption_->setText(ui_text(language,
                            "Total ink is gray; red exceeds the limit. White overprint can "
                            "disappear in print."));

  inspect_hint_->setVisible(v.inspector);
  inspect_hint_->setText(ui_text(language, "Click the page to inspect. Middle-drag moves it."));
  const auto& inspection = viewer_.current().inspection;
  // An inspection belongs to one page. After a page turn the old result may still be there, so its
  // page is compared before anything from it is shown.
  const bool listed = v.inspector && inspection && inspection->page == v.page_index;
  heading_->setVisible(listed);
  objects_host_->setVisible(listed);
  details_host_->setVisible(listed);
  if (listed) {
    heading_->setText(ui_text(inspection_heading(*inspection, language)));
    const auto& objects = inspection->objects;
    // The pool grows and is not cut back here. A button's index is fixed when it is made, so
    // button 3 selects object 3 in whichever list is current.
    while (objects_.size() < objects.size()) {
      const std::size_t index = objects_.size();
      auto* b = small_button(QStringLiteral("inspected-object-%1").arg(index), QString(),
                             std::nullopt, theme, objects_host_);
      mark_reported_control(b);
      QObject::connect(b, &QPushButton::clicked, this,
                       [this, index] { viewer_.select_inspected_object(index); });
      objects_host_->layout()->addWidget(b);
      objects_.push_back(b);
    }
    // With 8 buttons and 5 objects, buttons 5 to 7 are hidden. The range check has to come before
    // objects[i] is read.
    for (std::size_t i = 0; i < objects_.size(); ++i) {
      objects_[i]->setVisible(i < objects.size());
      if (i >= objects.size()) continue;
      objects_[i]->setText(ui_text(inspected_object_label(objects[i], language)));
      objects_[i]->restyle(theme, i == inspection->selected);
    }
    std::vector<std::string> lines;
    // An empty list or a selection past its end leaves lines empty, which hides the detail labels
    // further down.
    if (inspection->selected < objects.size()) {
      lines =
          inspected_object_details(objects[inspection->selected], viewer_.current().inks, language);
    }
    while (details_.size() < lines.size()) {
      details_.push_back(panel_label(theme, QString(), false, details_host_));
      // The label is already in the list, so its own index is the size minus one.
      details_.back()->setObjectName(
          QStringLiteral("inspected-detail-%1").arg(details_.size() - 1));
      mark_reported_control(details_.back());
      details_host_->layout()->addWidget(details_.back());
    }
    for (std::size_t i = 0; i < details_.size(); ++i) {
      details_[i]->setVisible(i < lines.size());
      if (i >= lines.size()) continue;
      details_[i]->setText(ui_text(lines[i]));
      set_css(details_[i],
              QStringLiteral("font-size:12px;color:%1").arg(css_colour(theme.muted_foreground())));
    }
  }
  // Comes last because the height of the content depends on the texts and visibility set above.
  fit_scroll_height(*scroll_, 350);
}

}  // namespace tunsel::app
