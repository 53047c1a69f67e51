/*
 * Supplies the parts the sidebar sections are made of: the clickable header, the body that opens
 * beneath it, and small layout helpers. SidebarSection::sync() reads the viewer's open sections,
 * chooses between the body and a notice, and syncs only the one on show. Widgets remember what
 * they were last drawn for and skip work when it is unchanged. Controls marked with a property are
 * gathered by reported_controls(), which returns their names, their texts and the part of each
 * that is really on screen.
 */
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "tunsel-app-ui/assets.h"
#include "tunsel-app-ui/imposition_section.h"
#include "tunsel-app-ui/sidebar_sections.h"

namespace tunsel::app {
namespace {

// The dynamic property that mark_reported_control() sets and reported_controls() looks for.
const char* const kReported = "reportedControl";

struct SectionLook {
  const char* title;
  Icon icon;
};

// Indexed by section id.
constexpr std::array<SectionLook, 4> kSections{{{"Imposition", Icon::Files},
                                                {"Inks", Icon::Layers},
                                                {"Output Preview", Icon::Eye},
                                                {"Preflight", Icon::ShieldCheck}}};

}  // namespace

QString ui_text(Language language, std::string_view english) {
  const std::string_view text = lookup_translation(language, english);
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString ui_text(const std::string& text) { return QString::fromStdString(text); }

void set_css(QWidget* widget, const QString& css) {
  // Qt works the styles out again even for an identical sheet, so equal text is filtered out here.
  if (widget->styleSheet() != css) widget->setStyleSheet(css);
}

void mark_reported_control(QWidget* control) { control->setProperty(kReported, true); }

namespace {

QString control_text(const QWidget& control) {
  if (const auto* button = qobject_cast<const QAbstractButton*>(&control)) return button->text();
  // Asked before the QLabel test, so that the full text is reported and not a shortened one.
  if (const auto* label = dynamic_cast<const ElidedLabel*>(&control)) return label->full_text();
  if (const auto* label = qobject_cast<const QLabel*>(&control)) return label->text();
  QStringList parts;
  // A composite control is described by its visible labels, joined with bars. Labels that hold a
  // picture are left out, so a section header with icon, title and chevron yields just its title.
  for (const QLabel* label : control.findChildren<QLabel*>()) {
    if (!label->isVisibleTo(&control) || !label->pixmap().isNull()) continue;
    parts << control_text(*label);
  }
  return parts.join(QStringLiteral(" | "));
}

}  // namespace

// Starts from the control's rectangle in global coordinates and cuts it by the viewport of each
// scroll area on the way up to the root. A control from y 90 to 130 in a viewport that ends at 100
// keeps 10 pixels of height. The walk ends early once nothing is left.
QRect shown_rect(const QWidget& control, const QWidget& root) {
  QRect shown(control.mapToGlobal(QPoint(0, 0)), control.size());
  for (QWidget* up = control.parentWidget(); up != nullptr && shown.isValid();
       up = up->parentWidget()) {
    if (auto* area = qobject_cast<QAbstractScrollArea*>(up)) {
      const QWidget* port = area->viewport();
      shown &= QRect(port->mapToGlobal(QPoint(0, 0)), port->size());
    }
    // Tested after the clipping, so a root that is itself a scroll area still counts.
    if (up == &root) break;
  }
  return shown;
}

std::vector<ShownControl> reported_controls(const QWidget& root) {
  std::vector<ShownControl> out;
  for (QWidget* control : root.findChildren<QWidget*>()) {
    // isVisibleTo() asks whether the control would show if the window did, so the root's real
    // visibility is tested as well.
    if (!control->property(kReported).toBool() || !control->isVisibleTo(root.window()) ||
        !root.isVisible()) {
      continue;
    }
    const QRect shown = shown_rect(*control, root);
    if (shown.isEmpty()) continue;
    out.push_back({control->objectName(), shown, control_text(*control)});
  }
  return out;
}

QWidget* bare_column(QWidget* parent, int spacing) {
  auto* host = new QWidget(parent);
  auto* layout = new QVBoxLayout(host);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  return host;
}

// Gives the body its only layout, so it must not have one yet. The caller receives the scroll area
// as the result and the layout to fill through column.
QScrollArea* scrolling_body(QWidget* body, const QString& id, int spacing, QVBoxLayout** column) {
  auto* outer = new QVBoxLayout(body);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(body);
  scroll->setObjectName(id);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget(scroll);
  content->setObjectName(id + QStringLiteral("-content"));
  *column = new QVBoxLayout(content);
  (*column)->setContentsMargins(14, 0, 14, 12);
  (*column)->setSpacing(spacing);
  scroll->setWidget(content);
  outer->addWidget(scroll);
  return scroll;
}

// Makes the area as tall as its content, up to max_height, which must not be negative: content of
// 120 with a limit of 300 gives 120, content of 500 gives 300. Wrapped text needs the real width
// for this, so the size hint serves until the viewport has one.
void fit_scroll_height(QScrollArea& scroll, int max_height) {
  QWidget* content = scroll.widget();
  const int width = scroll.viewport()->width();
  int height = content->hasHeightForWidth() && width > 0 ? content->heightForWidth(width)
                                                         : content->sizeHint().height();
  height = std::clamp(height, 0, max_height);
  if (scroll.height() != height) scroll.setFixedHeight(height);
}

// Compares and stores in one step: a second call with the same key returns false, so the caller
// must do its update when it gets true.
bool SectionBody::changed(SyncKey key) {
  if (key == synced_) return false;
  synced_ = std::move(key);
  return true;
}

ClickRow::ClickRow(const QString& id, QWidget* parent) : QWidget(parent) {
  setObjectName(id);
  setAttribute(Qt::WA_StyledBackground);
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::PointingHandCursor);
  mark_reported_control(this);
}

// The cached pair does not include clickable, yet the hover rule depends on it. A change of
// clickable therefore clears the cache to force a new style sheet.
void ClickRow::set_look(const Theme& theme, bool selected, bool clickable) {
  if (clickable != clickable_) {
    clickable_ = clickable;
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    styled_.reset();
  }
  if (styled_ == std::pair{theme.background, selected}) return;
  styled_ = std::pair{theme.background, selected};
  const QString fill = css_colour(theme.hover());
  QString css = QStringLiteral("#%1{border-radius:12px;background:%2}")
                    .arg(objectName(), selected ? fill : QStringLiteral("transparent"));
  if (clickable_) css += QStringLiteral("#%1:hover{background:%2}").arg(objectName(), fill);
  setStyleSheet(css);
}

// Acts on release inside the row, so a user can cancel a click by dragging off the row before
// letting go.
void ClickRow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
      clickable_ && on_click) {
    on_click();
  }
}

StatusLine::StatusLine(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
}

void StatusLine::show_state(const Theme& theme, Icon icon, Rgb colour, const QString& text) {
  auto key = std::tuple{theme.background, icon, colour, text};
  if (shown_ == key) return;
  shown_ = std::move(key);
  // Deleting the widget also removes it from the layout, so the new line takes its place instead
  // of being added below it.
  delete line_;
  line_ = panel_section_header(theme, icon, colour, text, this);
  layout()->addWidget(line_);
}

SidebarSection::SidebarSection(Viewer& viewer, std::uint8_t id, SectionBody* body, QWidget* parent)
    : QWidget(parent), viewer_(viewer), id_(id), body_(body) {
  setObjectName(QStringLiteral("sidebar-section-%1").arg(id));
  setAttribute(Qt::WA_StyledBackground);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  header_ = new ClickRow(QStringLiteral("section-%1").arg(id), this);
  header_->setFixedHeight(40);
  auto* row = new QHBoxLayout(header_);
  row->setContentsMargins(14, 0, 14, 0);
  row->setSpacing(8);
  icon_ = new QLabel(header_);
  icon_->setFixedSize(16, 16);
  icon_->setTextFormat(Qt::PlainText);
  title_ = new QLabel(header_);
  title_->setTextFormat(Qt::PlainText);
  title_->setStyleSheet(QStringLiteral("font-weight:600"));
  chevron_ = new QLabel(header_);
  chevron_->setFixedSize(14, 14);
  chevron_->setTextFormat(Qt::PlainText);
  row->addWidget(icon_);
  row->addWidget(title_, 1);
  row->addWidget(chevron_);
  header_->on_click = [this] { viewer_.toggle_sidebar_section(id_); };
  column->addWidget(header_);
  // The body was created with another parent; from here on the section owns it.
  body_->setParent(this);
  column->addWidget(body_);
  // Section 0, Imposition, gets no notice and keeps its body in the imposition view as well.
  if (id != 0) {
    notice_ = new SheetPreviewNotice(viewer, this);
    column->addWidget(notice_);
  }
}

void SidebarSection::sync(const Theme& theme, Language language) {
  const bool open = std::find(viewer_.open_sections.begin(), viewer_.open_sections.end(), id_) !=
                    viewer_.open_sections.end();
  title_->setText(ui_text(language, kSections[id_].title));
  header_->set_look(theme, false);
  // The pixmaps and the border depend on the theme and the open state only, so they are not
  // redrawn on each sync.
  if (styled_ != std::pair{theme.background, open}) {
    styled_ = std::pair{theme.background, open};
    const qreal dpr = devicePixelRatioF();
    icon_->setPixmap(icon_pixmap(kSections[id_].icon, 16, theme.muted_foreground(), dpr));
    chevron_->setPixmap(icon_pixmap(open ? Icon::ChevronDown : Icon::ChevronRight, 14,
                                    theme.muted_foreground(), dpr));
    setStyleSheet(QStringLiteral("#%1{border-bottom:1px solid %2}")
                      .arg(objectName(), css_colour(theme.border)));
  }
  // A closed section is fixed at the height of its header, while an open one may grow and shrink
  // with the column.
  setSizePolicy(QSizePolicy::Preferred, open ? QSizePolicy::Preferred : QSizePolicy::Fixed);
  // While the imposition view is on, the other sections show the notice instead of their own
  // content.
  const bool notice = notice_ != nullptr && viewer_.imposition.imposition_view;
  body_->setVisible(open && !notice);
  if (notice_) notice_->setVisible(open && notice);
  // The cast gives both branches the type SectionBody*. A body that is not on show is not synced
  // and catches up when it next appears.
  if (open) (notice ? static_cast<SectionBody*>(notice_) : body_)->sync(theme, language);
}

SheetPreviewNotice::SheetPreviewNotice(Viewer& viewer, QWidget* parent) : SectionBody(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(14, 14, 14, 14);
  column->setSpacing(8);
  text_ = new QLabel(this);
  text_->setTextFormat(Qt::PlainText);
  text_->setWordWrap(true);
  // Created without a label; sync() sets the text in the current language.
  inspect_ = small_button(QStringLiteral("impose-inspect-tool"), QString(), Icon::Eye,
                          light_theme(), this);
  mark_reported_control(inspect_);
  Viewer* v = &viewer;
  connect(inspect_, &QPushButton::clicked, this, [v] { v->inspect_imposed_result(); });
  column->addWidget(text_);
  column->addWidget(inspect_, 0, Qt::AlignLeft);
  setVisible(false);
}

void SheetPreviewNotice::sync(const Theme& theme, Language language) {
  // The texts depend on nothing but language and theme, so these two make up the whole key.
  if (!changed({static_cast<std::uint64_t>(language), theme.background})) return;
  text_->setText(
      ui_text(language, "Open the imposed PDF in a new tab to inspect its inks and preflight."));
  set_css(text_,
          QStringLiteral("font-size:12px;color:%1").arg(css_colour(theme.muted_foreground())));
  inspect_->setText(ui_text(language, "Inspect result"));
  inspect_->restyle(theme, false);
}

}  // namespace tunsel::app

namespace tunsel::app {

ImpositionSectionBody::ImpositionSectionBody(Viewer& viewer, QWidget* parent)
    : SectionBody(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  // One panel a window; a collapsed section hides it with its body, which the choice menu
  // reads to keep form 0's list open only while it shows.
  panel_ = render_imposition_section(viewer, this);
  column->addWidget(panel_, 1);
}

void ImpositionSectionBody::sync(const Theme& theme, Language language) {
  // Passed on without a changed() test, so the panel is called on each sync of the open section.
  panel_->sync(theme, language);
}

}  // namespace tunsel::app
