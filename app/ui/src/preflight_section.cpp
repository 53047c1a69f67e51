/*
 * Shows the result of the print check: its state, profile and verdict, the findings, the outcome
 * of a saved fix and the notes for the current page. Sync does the work and returns early when its
 * key is unchanged. Findings can be many, so sync fills one slice of rows and a zero timer adds
 * the others, one slice per turn of the event loop. The filling_ and fill_ members describe the
 * list in progress, and a timer that finds another list stops. Rows are pooled and hidden, not
 * deleted.
 */
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "tunsel-app-ui/assets.h"
#include "tunsel-app-ui/sidebar_sections.h"
#include "tunsel-app/preflight/finding_text.h"

namespace tunsel::app {
namespace {

// Each string serves as the button's id, as its label and as the name passed to the viewer, so
// changing one changes all three.
constexpr std::array<const char*, 3> kProfiles = {"offset", "digital", "large-format"};
// Enough rows to fill the section's view at once; the rest follow a slice per turn.
constexpr std::size_t kFindingsPerTurn = 12;

// Returns the row and hands its layout out through the pointer, so the caller can add widgets or
// change the margins.
QWidget* row_of(QWidget* parent, int spacing, QBoxLayout** layout) {
  auto* row = new QWidget(parent);
  auto* l = new QHBoxLayout(row);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(spacing);
  *layout = l;
  return row;
}

QLabel* wrapped_text(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  // Lets the label shrink below the width of its text, so that it wraps in a narrow sidebar.
  label->setMinimumWidth(0);
  return label;
}

Rgb severity_colour(const Theme& theme, preflight::Severity severity) {
  // There is no default case, so a compiler can warn when a new severity is not handled. Info
  // leaves the switch and takes the muted colour below.
  switch (severity) {
    case preflight::Severity::Error: return theme.danger();
    case preflight::Severity::Warning: return theme.warning;
    case preflight::Severity::Info: break;
  }
  return theme.muted_foreground();
}

}  // namespace

PreflightSection::PreflightSection(Viewer& viewer, QWidget* parent)
    : SectionBody(parent), viewer_(viewer) {
  QVBoxLayout* column = nullptr;
  scroll_ = scrolling_body(this, QStringLiteral("preflight-body"), 6, &column);
  content_ = scroll_->widget();
  const Theme theme = light_theme();
  no_file_ = panel_label(theme, QString(), false, content_);
  column->addWidget(no_file_);
  state_ = new StatusLine(content_);
  state_->setObjectName(QStringLiteral("preflight-state"));
  mark_reported_control(state_);
  column->addWidget(state_);
  QBoxLayout* layout = nullptr;
  profiles_ = row_of(content_, 4, &layout);
  for (std::size_t i = 0; i < kProfiles.size(); ++i) {
    const QString id = QString::fromLatin1(kProfiles[i]);
    profile_buttons_[i] = small_button(id, id, std::nullopt, theme, profiles_);
    mark_reported_control(profile_buttons_[i]);
    // Captures the index, not the loop's pointers; kProfiles has static storage and is still there
    // at click time.
    QObject::connect(profile_buttons_[i], &QPushButton::clicked, this,
                     [this, i] { viewer_.select_print_profile(kProfiles[i]); });
    layout->addWidget(profile_buttons_[i]);
  }
  layout->addStretch();
  column->addWidget(profiles_);
  profile_ = panel_label(theme, QString(), false, content_);
  profile_->setObjectName(QStringLiteral("preflight-profile"));
  mark_reported_control(profile_);
  column->addWidget(profile_);
  verdict_ = new StatusLine(content_);
  column->addWidget(verdict_);
  // This points layout at a new row, so the profile row has to be complete before it.
  fix_row_ = row_of(content_, 0, &layout);
  layout->setContentsMargins(0, 4, 0, 0);
  fix_ = small_button(QStringLiteral("fix-transparency"), QString(), Icon::Wrench, theme, fix_row_);
  mark_reported_control(fix_);
  QObject::connect(fix_, &QPushButton::clicked, this,
                   [this] { viewer_.open_fix_transparency_export(); });
  layout->addWidget(fix_);
  layout->addStretch();
  column->addWidget(fix_row_);
  findings_host_ = bare_column(content_, 6);
  column->addWidget(findings_host_);
  fix_state_ = new StatusLine(content_);
  column->addWidget(fix_state_);
  open_fixed_ =
      small_button(QStringLiteral("open-fixed"), QString(), std::nullopt, theme, content_);
  mark_reported_control(open_fixed_);
  QObject::connect(open_fixed_, &QPushButton::clicked, this, [this] {
    // The result is looked up at the click, since the export may have been started again after the
    // button was shown. In any state but Done the click does nothing.
    const auto* done = std::get_if<rip_safe::Done>(&viewer_.current().rip_safe_export);
    if (done != nullptr) viewer_.open_path(done->output);
  });
  column->addWidget(open_fixed_, 0, Qt::AlignLeft);
  notes_heading_ = wrapped_text(content_);
  column->addWidget(notes_heading_);
  notes_host_ = bare_column(content_, 4);
  column->addWidget(notes_host_);
  column->addStretch();
}

// Returns row i, first making the rows up to it that do not exist yet. Rows are grouped in slices
// of twelve, so row 12 opens the second slice. A row keeps its index for good, which is why its
// click handler can capture it.
PreflightSection::FindingRow& PreflightSection::finding_row(std::size_t i) {
  while (findings_.size() <= i) {
    const std::size_t index = findings_.size();
    FindingRow r{};
    if (index % kFindingsPerTurn == 0) {
      findings_slices_.push_back(bare_column(findings_host_, 6));
      // A new slice starts hidden, so adding its rows does not lay out the visible list again;
      // fill_findings shows it once it is full.
      findings_slices_.back()->setVisible(false);
      findings_host_->layout()->addWidget(findings_slices_.back());
    }
    QWidget* slice = findings_slices_.back();
    r.row = new ClickRow(QStringLiteral("finding-%1").arg(index), slice);
    auto* layout = new QHBoxLayout(r.row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // The dot sits 5 pixels down, beside the first line of text.
    auto* dot_holder = bare_column(r.row, 0);
    dot_holder->layout()->setContentsMargins(0, 5, 0, 0);
    r.dot = new QWidget(dot_holder);
    r.dot->setAttribute(Qt::WA_StyledBackground);
    r.dot->setFixedSize(6, 6);
    dot_holder->layout()->addWidget(r.dot);
    static_cast<QVBoxLayout*>(dot_holder->layout())->addStretch();
    layout->addWidget(dot_holder);
    auto* text = bare_column(r.row, 0);
    r.page = wrapped_text(text);
    r.sentence = wrapped_text(text);
    text->layout()->addWidget(r.page);
    text->layout()->addWidget(r.sentence);
    layout->addWidget(text, 1);
    r.row->on_click = [this, index] { viewer_.select_finding(index); };
    slice->layout()->addWidget(r.row);
    findings_.push_back(r);
  }
  return findings_[i];
}

// Makes note rows up to i, as finding_row does for findings, but stores just the label. The
// label's parent is the row with the icon, and sync uses that to show or hide both together.
QLabel*& PreflightSection::note_row(std::size_t i) {
  while (notes_.size() <= i) {
    QBoxLayout* layout = nullptr;
    QWidget* row = row_of(notes_host_, 8, &layout);
    layout->addWidget(icon_element(Icon::Info, 12, light_theme().muted_foreground(), row), 0,
                      Qt::AlignTop);
    notes_.push_back(wrapped_text(row));
    layout->addWidget(notes_.back(), 1);
    notes_host_->layout()->addWidget(row);
  }
  return notes_[i];
}

// Fills the next slice and queues a turn for the one after it. With 30 findings the filled count
// goes 12, 24, 30 over three turns.
void PreflightSection::fill_findings(const Theme& theme, Language language,
                                     const preflight_state::Done& done) {
  const QString muted = css_colour(theme.muted_foreground());
  const std::size_t end = std::min(done.findings.size(), findings_filled_ + kFindingsPerTurn);
  // Stops when the list is complete. It also covers an empty list, where end - 1 below would wrap
  // around to a huge index.
  if (findings_filled_ >= end) return;
  // A row shown in a shown list lays out every list around it again: each slice is filled
  // hidden and shown once.
  finding_row(end - 1);
  // Every turn but the last stops at a multiple of twelve, so the division gives the slice to
  // fill: 12 filled rows lead to slice 1.
  QWidget* slice = findings_slices_[findings_filled_ / kFindingsPerTurn];
  slice->setVisible(false);
  for (; findings_filled_ < end; ++findings_filled_) {
    const preflight::PreflightFinding& finding = done.findings[findings_filled_];
    FindingRow& r = finding_row(findings_filled_);
    r.row->setVisible(true);
    r.row->set_look(theme, false, finding.page.has_value());
    set_css(r.dot, QStringLiteral("background:%1;border-radius:3px")
                       .arg(css_colour(severity_colour(theme, finding.severity))));
    r.page->setVisible(finding.page.has_value());
    if (finding.page) {
      // The finding's page is printed as stored, unlike the viewer's zero-based page index, which
      // gets one added in the heading of the notes.
      r.page->setText(ui_text(translate(language, "Page {0}", {std::to_string(*finding.page)})));
      set_css(r.page, QStringLiteral("font-size:12px;font-weight:500"));
    }
    // File names, spot names and annotation names come from the file: plain text only.
    r.sentence->setText(ui_text("[" + std::string(preflight::check_code(finding.code)) + "] " +
                                preflight_finding_text(finding, language)));
    set_css(r.sentence, QStringLiteral("font-size:12px;color:%1").arg(muted));
  }
  // Hides rows left from a longer list in the same slice. If the list ends at 30, rows 30 to 35
  // are hidden and the loop stops at 36; later slices are hidden whole by sync. A list that ends
  // on a multiple of twelve has nothing to hide here.
  for (std::size_t i = end; i < findings_.size() && i % kFindingsPerTurn != 0; ++i)
    findings_[i].row->setVisible(false);
  slice->setVisible(true);
  // One timer at a time is enough. If sync starts a new list while a timer is pending, that timer
  // carries on with the new list. The zero delay lets waiting input and painting run between
  // slices.
  if (findings_filled_ < done.findings.size() && !fill_queued_) {
    fill_queued_ = true;
    // With this as the context object, Qt drops the call if the section is destroyed first.
    QTimer::singleShot(0, this, [this] { fill_more_findings(); });
  }
}

void PreflightSection::fill_more_findings() {
  // Cleared before the filling, or fill_findings would take the turn as still pending and the list
  // would stop growing.
  fill_queued_ = false;
  const TabState& tab = viewer_.current();
  const auto* done = tab.document != nullptr && tab.preflight
                         ? std::get_if<preflight_state::Done>(&*tab.preflight)
                         : nullptr;
  // A newer sync has started over, or the findings are gone.
  if (done == nullptr || done->findings.data() != filling_ ||
      done->findings.size() != filling_count_ || !fill_theme_)
    return;
  // Uses the theme and language stored by sync, so later slices match the first one.
  fill_findings(*fill_theme_, fill_language_, *done);
  // The list has just grown, so the height of the scroll area is worked out again.
  fit_scroll_height(*scroll_, 360);
}

void PreflightSection::sync(const Theme& theme, Language language) {
  const TabState& tab = viewer_.current();
  // Collects what the section shows as numbers. The preflight state is stored plus one, so that 0
  // means there is none. Lists count by address and size, as their contents would be costly to
  // compare.
  SyncKey key{theme.background,
              static_cast<std::uint64_t>(language),
              static_cast<std::uint64_t>(width()),
              viewer_.active_tab_id(),
              reinterpret_cast<std::uintptr_t>(tab.document.get()),
              viewer_.view().page_index,
              tab.preflight ? tab.preflight->index() + 1 : 0,
              reinterpret_cast<std::uintptr_t>(tab.page_warnings.data()),
              tab.page_warnings.size(),
              tab.rip_safe_export.index()};
  // The states with results of their own add them to the key: findings by address, messages and
  // the output path by hash. A second failure with another message is noticed this way, although
  // the state's index is the same.
  if (const auto* d =
          tab.preflight ? std::get_if<preflight_state::Done>(&*tab.preflight) : nullptr) {
    key.push_back(reinterpret_cast<std::uintptr_t>(d->findings.data()));
    key.push_back(d->findings.size());
  }
  if (const auto* f =
          tab.preflight ? std::get_if<preflight_state::Failed>(&*tab.preflight) : nullptr) {
    key.push_back(std::hash<std::string>{}(f->message));
  }
  if (const auto* failed = std::get_if<rip_safe::Failed>(&tab.rip_safe_export)) {
    key.push_back(std::hash<std::string>{}(failed->message));
  } else if (const auto* saved = std::get_if<rip_safe::Done>(&tab.rip_safe_export)) {
    key.push_back(std::hash<std::string>{}(saved->output.string()));
    key.push_back(saved->changes);
    key.push_back(saved->risk_left ? 1 : 0);
  }
  if (!changed(std::move(key))) return;
  const bool restyle = styled_ != theme.background;
  styled_ = theme.background;
  const QString muted = css_colour(theme.muted_foreground());
  if (restyle) {
    scroll_->setStyleSheet(
        QStringLiteral("QScrollArea,#preflight-body-content{background:transparent}"));
    const QString small_muted = QStringLiteral("font-size:12px;color:%1").arg(muted);
    no_file_->setStyleSheet(small_muted);
    profile_->setStyleSheet(small_muted);
    notes_heading_->setStyleSheet(
        QStringLiteral("font-size:12px;font-weight:500;color:%1;padding-top:6px").arg(muted));
  }
  const bool open = tab.document != nullptr && tab.preflight.has_value();
  // From here on, a null done with open set means that the check is still running or has failed.
  const auto* done = open ? std::get_if<preflight_state::Done>(&*tab.preflight) : nullptr;
  no_file_->setVisible(!open);
  no_file_->setText(ui_text(language, "No file is open."));
  state_->setVisible(open && done == nullptr);
  if (open && done == nullptr) {
    if (const auto* failed = std::get_if<preflight_state::Failed>(&*tab.preflight)) {
      state_->show_state(theme, Icon::TriangleAlert, theme.danger(),
                         ui_text(translate(language, "The check failed: {0}", {failed->message})));
    } else {
      state_->show_state(theme, Icon::Info, theme.info(),
                         ui_text(language, "Checking print faults…"));
    }
  }
  profiles_->setVisible(done != nullptr);
  profile_->setVisible(done != nullptr);
  verdict_->setVisible(done != nullptr);
  fix_row_->setVisible(done != nullptr && done->fix_advised);
  // The rows depend on the findings, the theme and the language only: a new page or width
  // keeps them, and the list where it was scrolled to.
  const bool refill = done == nullptr || done->findings.data() != filling_ ||
                      done->findings.size() != filling_count_ || !fill_theme_ ||
                      fill_theme_->background != theme.background || fill_language_ != language;
  // Hidden during the refill and shown again at its end, so the changes inside do not lay out the
  // visible section one by one.
  if (refill) findings_host_->setVisible(false);
  if (done != nullptr) {
    for (StyledButton* b : profile_buttons_) b->restyle(theme, false);
    profile_->setText(
        ui_text(translate(language, "Profile: {0}",
                          {std::string(lookup_translation(language, done->profile_name))})));
    // A risk outranks the advice to fix: with both set, the warning is shown while the fix button
    // stays available. The mildest text needs both to be false.
    if (done->at_risk) {
      verdict_->show_state(theme, Icon::TriangleAlert, theme.warning,
                           ui_text(language, "Check the findings before print."));
    } else if (!done->fix_advised) {
      verdict_->show_state(theme, Icon::CircleCheck, theme.success,
                           ui_text(language, "No print risk found."));
    } else {
      verdict_->show_state(theme, Icon::Info, theme.info(),
                           ui_text(language, "Transparency blends in RGB or gray."));
    }
    fix_->setText(ui_text(language, "Fix and save as…"));
    fix_->restyle(theme, false);
  }
  if (refill) {
    // Remembers which list the rows belong to. Both this function and the timer compare against
    // it, so it has to be set before fill_findings can queue a turn.
    filling_ = done != nullptr ? done->findings.data() : nullptr;
    filling_count_ = done != nullptr ? done->findings.size() : 0;
    fill_theme_ = theme;
    fill_language_ = language;
    // Starts again from the first row; existing rows get new texts rather than being made anew.
    findings_filled_ = 0;
    if (done != nullptr) fill_findings(theme, language, *done);
    // Rounds up to whole slices and hides those after them, left from an earlier list. With 5 or
    // 12 rows filled it starts at slice 1, with none at slice 0. Slices that are still needed
    // appear again as later turns fill them.
    for (std::size_t k = (findings_filled_ + kFindingsPerTurn - 1) / kFindingsPerTurn;
         k < findings_slices_.size(); ++k)
      findings_slices_[k]->setVisible(false);
    findings_host_->setVisible(done != nullptr);
  }

  const RipSafeExport& fix = tab.rip_safe_export;
  const auto* saved = std::get_if<rip_safe::Done>(&fix);
  // The export has its own state and can be shown while the check is running or has failed, as
  // long as a document is open.
  fix_state_->setVisible(open && !std::holds_alternative<rip_safe::None>(fix));
  open_fixed_->setVisible(open && saved != nullptr);
  if (open && std::holds_alternative<rip_safe::Running>(fix)) {
    fix_state_->show_state(theme, Icon::Info, theme.info(),
                           ui_text(language, "Saving the fixed file…"));
  } else if (const auto* failed = std::get_if<rip_safe::Failed>(&fix); open && failed) {
    fix_state_->show_state(theme, Icon::TriangleAlert, theme.danger(),
                           ui_text(translate(language, "The fix failed: {0}", {failed->message})));
  } else if (open && saved != nullptr) {
    // A path that ends in a separator has no file name, and the name is left empty then.
    const std::string name = saved->output.has_filename() ? saved->output.filename().string() : "";
    // The sentence about the risk is translated by itself and put into the message as {2}, so both
    // outcomes share one template.
    const std::string risk(lookup_translation(
        language, saved->risk_left ? "Some risk is left (see the list)." : "No risk is left."));
    const std::string text = translate(language, "Saved {0}. Changes: {1}. {2}",
                                       {name, std::to_string(saved->changes), risk});
    fix_state_->show_state(theme, saved->risk_left ? Icon::TriangleAlert : Icon::CircleCheck,
                           saved->risk_left ? theme.warning : theme.success, ui_text(text));
    open_fixed_->setText(ui_text(language, "Open the fixed file"));
    open_fixed_->restyle(theme, false);
  }

  const auto& notes = tab.page_warnings;
  notes_heading_->setVisible(open && !notes.empty());
  // Without an open document the count is zero, so the last loop hides the notes that remain from
  // before.
  std::size_t note_count = open ? notes.size() : 0;
  if (note_count > 0) {
    notes_heading_->setText(ui_text(translate(language, "Notes for page {0}",
                                              {std::to_string(viewer_.view().page_index + 1)})));
  }
  for (std::size_t i = 0; i < note_count; ++i) {
    QLabel* note = note_row(i);
    note->parentWidget()->setVisible(true);
    note->setText(ui_text(language, notes[i].second));
    set_css(note, QStringLiteral("font-size:12px;color:%1").arg(muted));
  }
  // Rows beyond the current count stay in the pool for a page with more notes.
  for (std::size_t i = note_count; i < notes_.size(); ++i)
    notes_[i]->parentWidget()->setVisible(false);
  // Comes after the texts and visibility are set, as they decide how tall the content is.
  fit_scroll_height(*scroll_, 360);
}

}  // namespace tunsel::app
