/*
 * Shows the open select field's options as a list laid over the window. What is open, highlighted
 * and scrolled to lives in the viewer's select state; sync turns that state into widgets, so a
 * change there is not visible until sync runs. It rebuilds the rows only when their content or
 * theme changed, then updates the highlight and places the menu by its trigger. A left press on a
 * row hands the option's code to the viewer, and an application-wide event filter closes the menu
 * on a press elsewhere.
 */
#include "tunsel-app-ui/choice_menu.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "tunsel-app-ui/assets.h"
#include "tunsel-app-ui/imposition_select.h"
#include "tunsel-app-ui/imposition_widgets.h"
#include "tunsel-app-ui/widgets.h"

namespace tunsel::app {
namespace {

QString menu_id(const OpenSelect& open) {
  // Form 1 with kind value 2 gives "1-2". The trigger's object name ends in the same id, which is
  // how sync and eventFilter find it, so both names must change together.
  return QStringLiteral("%1-%2").arg(open.form).arg(static_cast<int>(open.kind));
}

// One option: a press chooses it.
class ChoiceRow final : public QWidget {
 public:
  ChoiceRow(Viewer& viewer, OpenSelect open, std::string code, QWidget* parent)
      : QWidget(parent), viewer_(viewer), open_(open), code_(std::move(code)) {
    setAttribute(Qt::WA_StyledBackground);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(static_cast<int>(kSelectRowHeight));
  }
  void set_look(bool highlighted, Rgb fill) {
    if (highlighted == highlighted_ && fill == fill_) return;
    highlighted_ = highlighted;
    fill_ = fill;
    update();
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    // Accepted for every button, so a right press does not travel on to the widgets behind the
    // row.
    event->accept();
    if (event->button() == Qt::LeftButton)
      viewer_.apply_select_choice(open_.form, open_.kind, code_);
  }

 private:
  Viewer& viewer_;
  OpenSelect open_;
  std::string code_;
  bool highlighted_ = false;
  Rgb fill_ = 0;
};

}  // namespace

ChoiceMenu::ChoiceMenu(Viewer& viewer, QWidget* window) : QWidget(window), viewer_(viewer) {
  // A QWidget subclass paints its style sheet background and border only with this attribute.
  setAttribute(Qt::WA_StyledBackground);
  auto* layout = new QVBoxLayout(this);
  // Leaves room for the 1 px border set in sync, which the scroll area would otherwise cover.
  layout->setContentsMargins(1, 1, 1, 1);
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  layout->addWidget(scroll_);
  hide();
  // Presses outside the menu go to other widgets, so they can only be noticed at the application.
  qApp->installEventFilter(this);
}

ChoiceMenu::~ChoiceMenu() { qApp->removeEventFilter(this); }

void ChoiceMenu::sync(const Theme& theme, Language language, bool card_form_shown) {
  // Runs before the state is read, because it may close the menu that would otherwise be shown.
  viewer_.close_hidden_select_menu(card_form_shown);
  const auto& state = viewer_.imposition.select;
  const SelectTrigger* trigger = state.open
                                     ? parentWidget()->findChild<SelectTrigger*>(
                                           QStringLiteral("impose-select-") + menu_id(*state.open))
                                     : nullptr;
  // Without a visible trigger there is nothing to place the menu by. Forgetting built_for_ makes
  // the next opening build its rows afresh.
  if (!state.open || trigger == nullptr || !trigger->isVisible()) {
    setVisible(false);
    built_for_.reset();
    return;
  }
  const Setup& setup = viewer_.imposition.forms.at(state.open->form).setup;
  std::vector<SelectOption> options = enum_option_labels(setup, state.open->kind, language);
  const std::string current = field_text_for(setup, state.open->kind);
  // The sizes are compared before std::equal, which reads options_ for as many entries as options
  // has. Labels are compared too, so a language switch that changes them rebuilds the rows.
  if (built_for_ != state.open || options_.size() != options.size() || built_current_ != current ||
      styled_background_ != theme.background ||
      !std::equal(options.begin(), options.end(), options_.begin(),
                  [](const SelectOption& a, const SelectOption& b) {
                    return a.code == b.code && a.label == b.label;
                  })) {
    built_for_ = state.open;
    // The local list is empty from here on; the code below must use options_.
    options_ = std::move(options);
    built_current_ = current;
    styled_background_ = theme.background;
    // No row has this index, so the new rows get their look from the highlight step below even if
    // the highlight did not move.
    shown_highlight_ = SIZE_MAX;
    // The name comes before the style sheet, whose selector uses it to keep the border and
    // background off the child widgets.
    setObjectName(QStringLiteral("impose-menu-") + menu_id(*state.open));
    setStyleSheet(QStringLiteral("#%1{background:%2;border:1px solid %3;border-radius:7px}")
                      .arg(objectName(), css_colour(theme.surface), css_colour(theme.border)));
    rows_ = new QWidget();
    fill_with_surface(*rows_, theme);
    auto* column = new QVBoxLayout(rows_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    row_widgets_.clear();
    for (const SelectOption& option : options_) {
      const QString id =
          menu_id(*state.open) + QStringLiteral("-") + QString::fromStdString(option.code);
      auto* row = new ChoiceRow(viewer_, *state.open, option.code, rows_);
      row->setObjectName(QStringLiteral("impose-choice-") + id);
      auto* line = new QHBoxLayout(row);
      line->setContentsMargins(8, 0, 8, 0);
      line->setSpacing(6);
      auto* label = new QLabel(row);
      label->setTextFormat(Qt::PlainText);
      label->setObjectName(QStringLiteral("impose-choice-label-") + id);
      label->setText(QString::fromStdString(option.label));
      label->setStyleSheet(QStringLiteral("font-size:12px;color:%1;background:transparent")
                               .arg(css_colour(theme.text)));
      label->setMinimumWidth(0);
      line->addWidget(label, 1);
      auto* check = new QLabel(row);
      check->setFixedSize(14, 14);
      // The label keeps its 14 px on the other rows as well, so the texts have the same width
      // everywhere.
      if (option.code == current)
        check->setPixmap(icon_pixmap(Icon::CircleCheck, 14, theme.text, devicePixelRatioF()));
      line->addWidget(check);
      column->addWidget(row);
      row_widgets_.push_back(row);
    }
    column->addStretch(1);
    // The scroll area takes ownership and deletes the previous content with its rows, which is why
    // row_widgets_ was refilled. The layout has to be in place before this call for the content to
    // be sized.
    scroll_->setWidget(rows_);
  }
  if (shown_highlight_ != state.highlight) {
    shown_highlight_ = state.highlight;
    for (std::size_t i = 0; i < row_widgets_.size(); ++i)
      static_cast<ChoiceRow*>(row_widgets_[i])->set_look(i == state.highlight, theme.fill);
  }
  const float height = select_menu_height(options_.size());
  // The menu is a child of the window and not a window of its own, so the trigger's corner is
  // needed in the parent's coordinates.
  const QPoint at = trigger->mapTo(parentWidget(), QPoint(0, 0));
  const Box menu = imposition_menu_placement(
      Box{double(at.x()), double(at.y()), double(trigger->width()), double(trigger->height())},
      static_cast<float>(parentWidget()->width()), static_cast<float>(parentWidget()->height()),
      height);
  setGeometry(static_cast<int>(menu.x), static_cast<int>(menu.y), static_cast<int>(menu.width),
              static_cast<int>(menu.height));
  // The 2 stands for the menu's top and bottom margins of 1 px. The bar is allowed only when the
  // rows need more than the height the menu was given.
  scroll_->setVerticalScrollBarPolicy(options_.size() * kSelectRowHeight + 2 > height
                                          ? Qt::ScrollBarAsNeeded
                                          : Qt::ScrollBarAlwaysOff);
  // Applied only when the viewer's value or handle changed; otherwise each sync would undo the
  // user's own scrolling.
  if (scroll_handle_ != state.scroll_handle || shown_scroll_ != state.scroll) {
    scroll_handle_ = state.scroll_handle;
    shown_scroll_ = state.scroll;
    scroll_->verticalScrollBar()->setValue(static_cast<int>(state.scroll));
  }
  setVisible(true);
  raise();
}

bool ChoiceMenu::eventFilter(QObject* watched, QEvent* event) {
  // Qt also passes a press through the native window object, which is not a widget; skipping that
  // one leaves the decision to the widget's event.
  if (event->type() != QEvent::MouseButtonPress || !isVisible() || !watched->isWidgetType())
    return false;
  // The watched widget can be anywhere in the application, so the global position is mapped into
  // the menu and the trigger.
  const QPointF global = static_cast<QMouseEvent*>(event)->globalPosition();
  const QPoint inside = mapFromGlobal(global.toPoint());
  if (rect().contains(inside)) return false;
  // A press on the trigger is the trigger's own to handle.
  const auto& open = viewer_.imposition.select.open;
  if (open) {
    // The filter runs before the trigger's handler; closing here would make the trigger find its
    // menu already closed.
    if (const auto* trigger = parentWidget()->findChild<SelectTrigger*>(
            QStringLiteral("impose-select-") + menu_id(*open))) {
      if (trigger->rect().contains(trigger->mapFromGlobal(global.toPoint()))) return false;
    }
  }
  viewer_.close_select_menu();
  // The press is not swallowed: the control under it still reacts while the menu closes.
  return false;
}

// Stops a wheel turn at either end of the list from scrolling what lies behind the menu.
void ChoiceMenu::wheelEvent(QWheelEvent* event) { event->accept(); }

}  // namespace tunsel::app
