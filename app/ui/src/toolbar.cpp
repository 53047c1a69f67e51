/*
 * Lays out the main controls and mirrors the viewer's state in them. The constructor creates the
 * buttons with a provisional theme and without texts, then ties each one to a viewer call; sync
 * has to run before they show their labels and the real colours. A click does not change the
 * button itself: the viewer changes, and the next sync reads its flags, page and zoom to set the
 * highlights and figures. Style sheet, logo and labels are renewed when their input has changed,
 * the button styles on each sync.
 */
#include "tunsel-app-ui/toolbar.h"

#include <QHBoxLayout>
#include <QMouseEvent>

#include "tunsel-app-ui/assets.h"

namespace tunsel::app {
namespace {

QString tr_text(Language language, std::string_view english) {
  return QString::fromStdString(std::string(lookup_translation(language, english)));
}

// The zoom figure: clicking it shows the page at actual size.
class ZoomValue final : public QLabel {
 public:
  ZoomValue(Viewer& viewer, QWidget* parent) : QLabel(parent), viewer_(viewer) {
    setObjectName(QStringLiteral("zoom-value"));
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    // Keeps the neighbouring buttons from shifting as the figure gains or loses a digit.
    setMinimumWidth(56);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) viewer_.actual_size();
  }

 private:
  Viewer& viewer_;
};

QWidget* separator(QWidget* parent) {
  auto* rule = new QWidget(parent);
  // The separators share this name, so a single rule in the toolbar's style sheet colours them
  // together.
  rule->setObjectName(QStringLiteral("toolbar-separator"));
  rule->setFixedSize(1, 20);
  rule->setAttribute(Qt::WA_StyledBackground);
  return rule;
}

}  // namespace

Toolbar::Toolbar(Viewer& viewer, QWidget* parent) : QWidget(parent), viewer_(viewer) {
  // The button factories need some theme at this point; sync restyles the buttons with the one in
  // use.
  const Theme t = light_theme();
  setObjectName(QStringLiteral("toolbar"));
  setFixedHeight(static_cast<int>(kToolbarHeight));
  setAttribute(Qt::WA_StyledBackground);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 0, 12, 0);
  row->setSpacing(4);
  // The three labelled buttons start with empty text, which sync fills in for the current
  // language.
  open_ = text_button(QStringLiteral("open"), QString(), Icon::FolderOpen, t, this);
  export_ = small_button(QStringLiteral("export"), QString(), Icon::Download, t, this);
  impose_ = small_button(QStringLiteral("impose"), QString(), Icon::Files, t, this);
  sidebar_ = icon_button(QStringLiteral("sidebar"), Icon::PanelLeft, t, true, this);
  brand_ = brand_logo(t, 26, this);
  prev_ = icon_button(QStringLiteral("prev"), Icon::ChevronLeft, t, false, this);
  page_ = new QLabel(this);
  page_->setTextFormat(Qt::PlainText);
  page_->setObjectName(QStringLiteral("page-indicator"));
  page_->setAlignment(Qt::AlignCenter);
  // Leaves the arrows in place while short page numbers change.
  page_->setMinimumWidth(64);
  next_ = icon_button(QStringLiteral("next"), Icon::ChevronRight, t, false, this);
  zoom_out_ = icon_button(QStringLiteral("zoom-out"), Icon::ZoomOut, t, false, this);
  zoom_value_ = new ZoomValue(viewer_, this);
  zoom_in_ = icon_button(QStringLiteral("zoom-in"), Icon::ZoomIn, t, false, this);
  fit_page_ = icon_button(QStringLiteral("fit-page"), Icon::Maximize, t, true, this);
  fit_width_ = icon_button(QStringLiteral("fit-width"), Icon::MoveHorizontal, t, false, this);
  pages_ = icon_button(QStringLiteral("pages"), Icon::Files, t, true, this);
  settings_ = icon_button(QStringLiteral("settings"), Icon::Settings, t, false, this);

  row->addWidget(open_);
  row->addWidget(export_);
  row->addWidget(separator(this));
  row->addWidget(impose_);
  row->addWidget(sidebar_);
  // The logo gets a parent and layout of its own. Adding it to that layout also moves it under
  // this group, and sync relies on that when it looks up the logo's parent to swap it.
  auto* brand_group = new QWidget(this);
  auto* brand_row = new QHBoxLayout(brand_group);
  brand_row->setContentsMargins(6, 0, 0, 0);
  brand_row->addWidget(brand_);
  row->addWidget(brand_group);
  // Takes up the free space, so the groups after it sit against the right edge.
  row->addStretch(1);
  row->addWidget(prev_);
  row->addWidget(page_);
  row->addWidget(next_);
  row->addWidget(separator(this));
  row->addWidget(zoom_out_);
  row->addWidget(zoom_value_);
  row->addWidget(zoom_in_);
  row->addWidget(fit_page_);
  row->addWidget(fit_width_);
  row->addWidget(separator(this));
  row->addWidget(pages_);
  row->addWidget(settings_);

  // The handlers capture the viewer as a bare pointer, so it has to outlive the toolbar. They make
  // no change to the buttons here; highlights follow in sync.
  Viewer* v = &viewer_;
  connect(open_, &QPushButton::clicked, this, [v] { v->open_file_dialog(); });
  connect(export_, &QPushButton::clicked, this, [v] { v->toggle_export(); });
  connect(impose_, &QPushButton::clicked, this, [v] { v->toggle_imposition_view(); });
  connect(sidebar_, &QPushButton::clicked, this, [v] { v->toggle_sidebar(); });
  connect(prev_, &QPushButton::clicked, this, [v] { v->prev_page(); });
  connect(next_, &QPushButton::clicked, this, [v] { v->next_page(); });
  connect(zoom_out_, &QPushButton::clicked, this, [v] { v->zoom_out(); });
  connect(zoom_in_, &QPushButton::clicked, this, [v] { v->zoom_in(); });
  connect(fit_page_, &QPushButton::clicked, this, [v] { v->fit_page(); });
  connect(fit_width_, &QPushButton::clicked, this, [v] { v->fit_width(); });
  connect(pages_, &QPushButton::clicked, this, [v] { v->toggle_pages(); });
  connect(settings_, &QPushButton::clicked, this, [v] { v->toggle_settings(); });
}

void Toolbar::sync(const Theme& theme, Language language) {
  // The background colour stands for the theme, which saves parsing the same sheet on each sync.
  if (styled_background_ != theme.background) {
    styled_background_ = theme.background;
    // %2, the border colour, is used twice: for the line under the toolbar and for the separators.
    setStyleSheet(
        QStringLiteral("#toolbar{background:%1;border-bottom:1px solid %2}"
                       "#toolbar-separator{background:%2;margin:0 4px}"
                       "#page-indicator,#zoom-value{font-family:'Geist Mono';"
                       "font-size:12px;color:%3}")
            .arg(css_colour(theme.surface), css_colour(theme.border), css_colour(theme.text)));
  }
  // The logo is created for a given theme and is exchanged as a whole, but just when switching
  // between light and dark.
  if (brand_dark_ != theme.dark) {
    auto* replacement = brand_logo(theme, 26, brand_->parentWidget());
    // The new logo takes over the old one's place in the layout before the old one is deleted.
    // Deleting first would lose the parent that this line still asks for.
    brand_->parentWidget()->layout()->replaceWidget(brand_, replacement);
    delete brand_;
    brand_ = replacement;
    brand_dark_ = theme.dark;
  }
  // Labels depend on the language alone, so a theme change leaves them as they are.
  if (labelled_in_ != language) {
    labelled_in_ = language;
    open_->setText(tr_text(language, "Open"));
    export_->setText(tr_text(language, "Export"));
    impose_->setText(tr_text(language, "Impose"));
  }
  // Read once for the two fit buttons below. At most one of them can be lit, and neither is when
  // the view is in another mode.
  const FitMode fit = viewer_.active_view().fit_mode;
  // Runs on each sync, because the second argument, which marks a button as active, follows viewer
  // flags that can change without a new theme or language. Buttons that just trigger an action
  // pass false.
  open_->restyle(theme, false);
  export_->restyle(theme, viewer_.export_card_open);
  impose_->restyle(theme, viewer_.imposition.imposition_view);
  sidebar_->restyle(theme, viewer_.sidebar_shown);
  prev_->restyle(theme, false);
  next_->restyle(theme, false);
  zoom_out_->restyle(theme, false);
  zoom_in_->restyle(theme, false);
  fit_page_->restyle(theme, fit == FitMode::FitPage);
  fit_width_->restyle(theme, fit == FitMode::FitWidth);
  pages_->restyle(theme, viewer_.pages_strip_shown);
  settings_->restyle(theme, viewer_.settings_card_open);
  const QString page = QString::fromStdString(page_indicator_text(viewer_));
  // An unchanged text is left alone, since setting it would make the label lay itself out and
  // repaint.
  if (page_->text() != page) page_->setText(page);
  const QString zoom = QString::fromStdString(zoom_text(viewer_.active_view().zoom));
  if (zoom_value_->text() != zoom) zoom_value_->setText(zoom);
}

}  // namespace tunsel::app
