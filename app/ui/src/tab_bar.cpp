/*
 * Shows the viewer's open tabs as a row of clickable widgets with a button for opening a file.
 * Sync takes a snapshot of ids, titles and flags, compares it with the one last shown, and has the
 * strip rebuilt from scratch when anything differs. Clicks go to the viewer by tab id and change
 * nothing here directly; their effect appears with the next sync.
 */
#include "tunsel-app-ui/tab_bar.h"

#include <QLabel>
#include <QMouseEvent>

#include "tunsel-app-ui/assets.h"
#include "tunsel-app-ui/elided_label.h"

namespace tunsel::app {
namespace {

// One tab: a click activates it, a middle-button release closes it.
class TabWidget final : public QWidget {
 public:
  TabWidget(Viewer& viewer, std::uint64_t id, QWidget* parent)
      : QWidget(parent), viewer_(viewer), id_(id) {
    setObjectName(QStringLiteral("tab%1").arg(id));
    setAttribute(Qt::WA_StyledBackground);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Qt sends the release to the widget that was pressed, even if the pointer has left it.
    // Ignoring a release outside lets the user call off a click by dragging away.
    if (!rect().contains(event->position().toPoint())) return;
    if (event->button() == Qt::LeftButton) {
      viewer_.click_tab(id_);
    } else if (event->button() == Qt::MiddleButton) {
      viewer_.close_tab_by_id(id_);
    }
  }

 private:
  Viewer& viewer_;
  // An id rather than a position, because positions shift when another tab closes.
  std::uint64_t id_;
};

}  // namespace

TabBar::TabBar(Viewer& viewer, QWidget* parent) : QWidget(parent), viewer_(viewer) {
  setObjectName(QStringLiteral("tab-bar"));
  setFixedHeight(static_cast<int>(kTabBarHeight));
  setAttribute(Qt::WA_StyledBackground);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 0, 8, 0);
  row->setSpacing(4);
  strip_ = new QWidget(this);
  strip_->setObjectName(QStringLiteral("tab-strip"));
  strip_->setMinimumWidth(0);
  // Ignored takes the tabs' combined width out of the size calculation, so many open tabs don't
  // force the window wider.
  strip_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  strip_layout_ = new QHBoxLayout(strip_);
  strip_layout_->setContentsMargins(0, 0, 0, 0);
  strip_layout_->setSpacing(2);
  strip_layout_->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
  row->addWidget(strip_, 1, Qt::AlignBottom);
  new_tab_ = icon_button(QStringLiteral("new-tab"), Icon::Plus, light_theme(), false, this);
  row->addWidget(new_tab_, 0, Qt::AlignBottom);
  row->setAlignment(new_tab_, Qt::AlignBottom);
  connect(new_tab_, &QPushButton::clicked, this, [this] { viewer_.open_file_dialog(); });
}

void TabBar::sync(const Theme& theme) {
  std::vector<Shown> now;
  const auto& tabs = viewer_.tabs();
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    const bool active = i == viewer_.active_tab();
    // Document and message are read from the current tab, so the check applies to the active one.
    // A failed tab goes back to the plain file icon when another is activated.
    const bool warning =
        active && !viewer_.current().document && viewer_.current().status_message.has_value();
    now.push_back({tabs[i].id, tabs[i].title, active, warning});
  }
  // Stands before the early return, so the button is restyled even when the tabs are unchanged.
  new_tab_->restyle(theme, false);
  // Leaving an equal strip alone keeps its widgets, and with them a hover or a press in progress.
  // One changed title is enough to rebuild all tabs.
  if (now == shown_ && styled_background_ == theme.background) return;
  shown_ = std::move(now);
  styled_background_ = theme.background;
  setStyleSheet(QStringLiteral("#tab-bar{background:%1}").arg(css_colour(theme.canvas)));
  rebuild(theme);
}

void TabBar::rebuild(const Theme& theme) {
  while (QLayoutItem* item = strip_layout_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // The widget is hidden at once but deleted from the event loop. A rebuild reached from a
      // tab's own mouse handler would otherwise destroy the object whose code is still running.
      w->hide();
      w->deleteLater();
    }
    // takeAt hands over the layout item, and deleting it does not delete the widget it held.
    delete item;
  }
  for (const Shown& tab : shown_) {
    auto* widget = new TabWidget(viewer_, tab.id, strip_);
    widget->setFixedHeight(34);
    widget->setMinimumWidth(72);
    widget->setMaximumWidth(220);
    widget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The id goes into each %1 first, so tab 7 gets the selector #tab7, and the two colours then
    // fill %2 and %3. Naming the id keeps the background off the children, while the QLabel rule
    // is meant to reach them.
    widget->setStyleSheet(
        tab.active
            ? QStringLiteral("#tab%1{background:%2;border-top-left-radius:10px;"
                             "border-top-right-radius:10px}QLabel{color:%3;font-weight:500}")
                  .arg(tab.id)
                  .arg(css_colour(theme.surface), css_colour(theme.text))
            : QStringLiteral("#tab%1{border-top-left-radius:10px;border-top-right-radius:10px}"
                             "#tab%1:hover{background:%2}QLabel{color:%3}")
                  .arg(tab.id)
                  .arg(css_colour(theme.fill), css_colour(theme.muted)));
    auto* row = new QHBoxLayout(widget);
    row->setContentsMargins(12, 0, 6, 0);
    row->setSpacing(8);
    row->addWidget(tab.warning ? icon_element(Icon::TriangleAlert, 14, theme.error, widget)
                               : icon_element(Icon::File, 14, theme.muted, widget));
    const QString text = QString::fromStdString(tab.title);
    auto* title = new ElidedLabel(text, widget);
    title->setObjectName(QStringLiteral("tab-title%1").arg(tab.id));
    // Tool tips treat text that looks like markup as rich text; escaping makes a title such as
    // <b>x</b> show its brackets.
    title->setToolTip(text.toHtmlEscaped());
    title->setStyleSheet(QStringLiteral("font-size:12px"));
    row->addWidget(title, 1);
    auto* close =
        new StyledButton(StyledButton::Kind::Icon, QStringLiteral("tab-close%1").arg(tab.id),
                         QString(), Icon::X, widget);
    close->setFixedSize(20, 20);
    close->setIconSize(QSize(12, 12));
    close->restyle(theme, false);
    // Edits the sheet the button holds at this point, so it has to come after restyle.
    close->setStyleSheet(
        close->styleSheet().replace(QStringLiteral("16px"), QStringLiteral("10px")));
    // Copied because the loop variable refers into shown_, which a later sync replaces while this
    // handler may still exist.
    const std::uint64_t id = tab.id;
    connect(close, &QPushButton::clicked, widget, [this, id] { viewer_.close_tab_by_id(id); });
    row->addWidget(close);
    // Equal stretch divides the strip evenly, within the 72 to 220 pixels set above.
    strip_layout_->addWidget(widget, 1);
  }
}

}  // namespace tunsel::app
