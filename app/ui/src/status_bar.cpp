/*
 * Keeps the status strip in step with the viewer by pulling state on each sync call and writing to
 * the labels what differs from last time. The constructor builds the widgets once and leaves the
 * spare width to the ink readout; sync then restyles on a theme change, fills the texts and passes
 * theme and language on to the export element. That element turns the variant export state into an
 * icon, a text, a colour and a set of visible controls, while its buttons call straight into the
 * viewer. No viewer signal is connected here, so a change shows after the next sync.
 */
#include "tunsel-app-ui/status_bar.h"

#include <QHBoxLayout>
#include <QPainter>
#include <cmath>

#include "tunsel-app-ui/assets.h"
#include "tunsel-app/status_bar_text.h"
#include "tunsel-app/unit_format.h"

namespace tunsel::app {
namespace {

constexpr int kIconSize = 14;

QString qt_text(const std::string& text) { return QString::fromStdString(text); }

// Sync runs over the labels whether or not anything changed, so equal text is dropped here to
// spare the label a new layout and repaint.
void set_text(QLabel* label, const QString& text) {
  if (label->text() != text) label->setText(text);
}

QLabel* plain_label(QWidget* parent, bool mono) {
  auto* label = new QLabel(parent);
  // Without this, QLabel guesses the format and would render a message that contains something
  // like <b> as markup.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(false);
  QFont font(mono ? QStringLiteral("Geist Mono") : QStringLiteral("Geist"));
  font.setPixelSize(12);
  label->setFont(font);
  return label;
}

// The 64 × 4 track with its fill.
class ProgressTrack final : public QWidget {
 public:
  explicit ProgressTrack(QWidget* parent) : QWidget(parent) { setFixedSize(64, 4); }
  // The three values form the whole picture, so a call that repeats them schedules no repaint.
  void set(double share, Rgb track, Rgb fill) {
    if (share == share_ && track == track_ && fill == fill_) return;
    share_ = share;
    track_ = track;
    fill_ = fill;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgb(track_));
    p.drawRoundedRect(rect(), 2, 2);
    p.setBrush(QColor::fromRgb(fill_));
    // The share is a fraction of the full track: 0.25 gives a fill 16 pixels wide out of 64. The
    // fill is drawn after the track so that it lies on top.
    p.drawRoundedRect(QRectF(0, 0, share_ * 64.0, 4), 2, 2);
  }

 private:
  // Stands for "nothing set yet", so a first share of 0 still differs and gets painted.
  double share_ = -1;
  Rgb track_ = 0, fill_ = 0;
};

}  // namespace

// The export element: icon, text, progress bar, "Cancel" or "Cancelling…", "Show in folder",
// and the dismiss control once the export has ended.
class ExportBar final : public QWidget {
 public:
  // The children are created with this widget as parent, so Qt deletes them with it. The viewer is
  // held by reference and has to outlive the bar.
  ExportBar(Viewer& viewer, QWidget* parent) : QWidget(parent), viewer_(viewer) {
    setObjectName(QStringLiteral("export-status"));
    setMaximumWidth(560);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    icon_ = new QLabel(this);
    icon_->setTextFormat(Qt::PlainText);
    icon_->setFixedSize(kIconSize, kIconSize);
    text_ = plain_label(this, false);
    text_->setObjectName(QStringLiteral("export-text"));
    track_ = new ProgressTrack(this);
    cancel_ = status_button(QStringLiteral("export-cancel"), [this] { viewer_.cancel_export(); });
    cancelling_ = plain_label(this, false);
    reveal_ = status_button(QStringLiteral("export-reveal"), [this] { viewer_.reveal_export(); });
    dismiss_ = new StyledButton(StyledButton::Kind::Icon, QStringLiteral("export-dismiss"),
                                QString(), Icon::X, this);
    dismiss_->setFixedSize(20, 20);
    dismiss_->setIconSize(QSize(12, 12));
    QObject::connect(dismiss_, &QPushButton::clicked, this, [this] { viewer_.dismiss_export(); });
    // The casts give the braced list one element type, which its deduction needs. The order here
    // is the order on screen.
    for (QWidget* w :
         {static_cast<QWidget*>(icon_), static_cast<QWidget*>(text_), static_cast<QWidget*>(track_),
          static_cast<QWidget*>(cancel_), static_cast<QWidget*>(cancelling_),
          static_cast<QWidget*>(reveal_), static_cast<QWidget*>(dismiss_)}) {
      row->addWidget(w, 0, Qt::AlignVCenter);
    }
  }

  // Works out the full picture from the state on each call instead of tracking transitions. The
  // locals start at the values of a plain, finished element, and each branch changes what its
  // state needs.
  void sync(const Theme& theme, Language language) {
    const ExportState& state = viewer_.export_state();
    setVisible(!std::holds_alternative<export_state::Idle>(state));
    // isVisibleTo looks at this widget's own flag, so the work also goes on before the window is
    // on screen. When idle, labels keep their old content; the cached values below notice the
    // difference once an export is shown again.
    if (!isVisibleTo(parentWidget())) return;
    std::optional<std::pair<Icon, Rgb>> icon;
    bool running = false, cancelling = false, reveal = false;
    Rgb text_colour = theme.muted;
    QString text;
    if (const auto* r = std::get_if<export_state::Running>(&state)) {
      running = true;
      // The flag is read by itself and no other data is published through it, so relaxed order is
      // enough. A request seen late merely leaves "Cancel" up until the next sync.
      cancelling = r->progress->cancel_requested.load(std::memory_order_relaxed);
      text = qt_text(running_export_text(r->kind, *r->progress, language));
      // The track is fed while running and hidden in the other states, so a leftover share from an
      // earlier export is not seen.
      track_->set(export_done_share(*r->progress), theme.border, theme.strong);
    } else if (const auto* d = std::get_if<export_state::Done>(&state)) {
      icon = {Icon::CircleCheck, theme.success};
      text = qt_text(localize_message(d->message, language));
      reveal = true;
    } else if (const auto* c = std::get_if<export_state::Cancelled>(&state)) {
      icon = {Icon::Info, theme.accent};
      text = qt_text(localize_message(c->message, language));
      // A cancelled export offers its folder just when the state carries an output.
      reveal = c->output.has_value();
    } else if (const auto* f = std::get_if<export_state::Failed>(&state)) {
      icon = {Icon::TriangleAlert, theme.error};
      text = qt_text(translate(language, "Export failed: {0}", {f->message}));
      text_colour = theme.error;
    }
    // Icon and colour together are the key, so a theme that changes the success colour also
    // renders the tick anew. Going from done to running stores "no icon", and the pixmap is
    // rendered again for the next result.
    if (icon != icon_shown_) {
      icon_shown_ = icon;
      if (icon)
        icon_->setPixmap(icon_pixmap(icon->first, kIconSize, icon->second, devicePixelRatioF()));
    }
    icon_->setVisible(icon.has_value());
    set_text(text_, text);
    // The cached colour starts empty, which differs from any colour, so the first visible sync
    // writes the style sheet. Later calls skip it, since setting a sheet makes Qt parse and polish
    // again.
    if (text_colour != text_colour_) {
      text_colour_ = text_colour;
      text_->setStyleSheet(QStringLiteral("color:%1").arg(css_colour(text_colour)));
    }
    track_->setVisible(running);
    // "Cancel" and "Cancelling…" take turns in the same spot: the button goes as soon as the
    // request is seen, so it can't be pressed twice from then on. The dismiss control appears when
    // the run is over.
    cancel_->setVisible(running && !cancelling);
    cancelling_->setVisible(running && cancelling);
    reveal_->setVisible(reveal);
    dismiss_->setVisible(!running);
    // The background colour serves as the mark of a theme, so a theme switch is noticed by that
    // one value. Both cached values start empty, which makes the first visible sync fill in the
    // button texts that the constructor left blank.
    if (language != language_ || theme.background != background_) {
      language_ = language;
      background_ = theme.background;
      cancel_->setText(qt_text(std::string(lookup_translation(language, "Cancel"))));
      reveal_->setText(qt_text(std::string(lookup_translation(language, "Show in folder"))));
      cancelling_->setText(qt_text(std::string(lookup_translation(language, "Cancelling…"))));
      cancelling_->setStyleSheet(QStringLiteral("color:%1").arg(css_colour(theme.muted)));
      dismiss_->restyle(theme, false);
      for (auto* b : {cancel_, reveal_}) {
        b->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;color:%1;"
                                        "font-size:12px;font-weight:500;padding:0 4px}"
                                        "QPushButton:hover{text-decoration:underline}")
                             .arg(css_colour(theme.text)));
      }
    }
  }

  // The label keeps its last text while the bar is hidden, so visibility decides whether that text
  // counts.
  QString text() const { return isVisibleTo(parentWidget()) ? text_->text() : QString(); }

 private:
  // Builds a link-like button. It takes no focus, so a click leaves the keyboard where it was, and
  // its handler is bound to this widget and is disconnected with it.
  QPushButton* status_button(const QString& id, std::function<void()> click) {
    auto* button = new QPushButton(this);
    button->setObjectName(id);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    QObject::connect(button, &QPushButton::clicked, this, std::move(click));
    return button;
  }

  Viewer& viewer_;
  QLabel* icon_;
  QLabel* text_;
  ProgressTrack* track_;
  QPushButton* cancel_;
  QLabel* cancelling_;
  QPushButton* reveal_;
  StyledButton* dismiss_;
  // What was last applied to the widgets. Empty means not applied yet and compares unequal to any
  // real value.
  std::optional<std::pair<Icon, Rgb>> icon_shown_;
  std::optional<Rgb> text_colour_;
  std::optional<Language> language_;
  std::optional<Rgb> background_;
};

StatusBar::StatusBar(Viewer& viewer, QWidget* parent) : QWidget(parent), viewer_(viewer) {
  setObjectName(QStringLiteral("status-bar"));
  setFixedHeight(static_cast<int>(kStatusBarHeight));
  // A QWidget subclass paints the background from a style sheet when this attribute is set.
  setAttribute(Qt::WA_StyledBackground);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 0, 12, 0);
  row->setSpacing(16);
  // Ruler icon and caption share a parent so that one setVisible call hides both, along with the
  // gap between them.
  caption_group_ = new QWidget(this);
  auto* group = new QHBoxLayout(caption_group_);
  group->setContentsMargins(0, 0, 0, 0);
  group->setSpacing(6);
  ruler_ = new QLabel(caption_group_);
  ruler_->setTextFormat(Qt::PlainText);
  ruler_->setFixedSize(kIconSize, kIconSize);
  caption_ = plain_label(caption_group_, true);
  caption_->setObjectName(QStringLiteral("page-caption"));
  group->addWidget(ruler_);
  group->addWidget(caption_);
  main_ = plain_label(this, false);
  main_->setObjectName(QStringLiteral("status-label"));
  // Fixed holds the label at the width of its text, so a lack of room is taken from the readout
  // instead.
  main_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  readout_ = plain_label(this, true);
  readout_->setObjectName(QStringLiteral("ink-readout"));
  // Takes the free width and clips what does not fit.
  readout_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  readout_->setMinimumWidth(0);
  export_ = new ExportBar(viewer_, this);
  statistics_ = plain_label(this, true);
  statistics_->setObjectName(QStringLiteral("render-stats"));
  statistics_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  row->addWidget(caption_group_);
  row->addWidget(main_);
  row->addWidget(readout_, 1);
  row->addWidget(export_);
  row->addWidget(statistics_);
}

// Refreshes the whole strip. Styles come first and depend on the theme alone; the texts are
// computed on each call and filtered by set_text. The resolution is used just for the render
// statistics.
void StatusBar::sync(const Theme& theme, Language language, double view_dpi) {
  // As in the export element, the background colour identifies the theme. The ruler is a pixmap
  // with its colour baked in, so it has to be rendered again here.
  if (styled_text_ != theme.background) {
    styled_text_ = theme.background;
    ruler_->setPixmap(
        icon_pixmap(Icon::RulerDimensionLine, kIconSize, theme.muted, devicePixelRatioF()));
    main_->setStyleSheet(QStringLiteral("color:%1").arg(css_colour(theme.muted)));
    statistics_->setStyleSheet(QStringLiteral("color:%1").arg(css_colour(theme.muted)));
    caption_->setStyleSheet(QStringLiteral("color:%1").arg(css_colour(theme.text)));
    readout_->setStyleSheet(QStringLiteral("color:%1").arg(css_colour(theme.text)));
  }
  const TabState& tab = viewer_.current();
  // Without a document no facts are asked for, and a null result hides the caption in the same
  // way.
  const PageFacts* facts = tab.document ? viewer_.page_facts(tab.view.page_index) : nullptr;
  // A status message on the tab suppresses the page caption even when the facts are known.
  const bool caption = facts != nullptr && !tab.status_message;
  caption_group_->setVisible(caption);
  if (caption)
    set_text(caption_, qt_text(page_bleed_labels(facts->boxes, viewer_.settings.unit, language)));
  set_text(main_, qt_text(status_main_label(viewer_, language)));
  const auto& sample = viewer_.ink_sample();
  // With no sample the readout becomes empty but stays in the row, so its stretch still keeps the
  // right-hand elements at the edge.
  set_text(readout_,
           sample ? qt_text(ink_readout_text(*sample, tab.inks, viewer_.settings.unit, language))
                  : QString());
  set_text(statistics_, qt_text(render_statistics_text(viewer_, view_dpi, language)));
  export_->sync(theme, language);
}

// Asks for visibility relative to this bar, so the answer doesn't depend on the window being
// shown. A hidden caption still holds old text and is reported as empty.
QString StatusBar::caption_text() const {
  return caption_group_->isVisibleTo(this) ? caption_->text() : QString();
}

QString StatusBar::export_text() const { return export_->text(); }

}  // namespace tunsel::app
