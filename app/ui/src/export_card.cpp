/*
 * Shows the export settings as a card over a backdrop that fills the window. The viewer owns the
 * settings: controls write to them and announce the change, and sync() then compares a text key of
 * the shown state with the key of the last build. A different key rebuilds the whole content,
 * while the hint and the start button are refreshed on each sync of an open card. The input for
 * the minimum width is the one control that outlives a rebuild, so it is moved between parents and
 * never recreated.
 */
#include "tunsel-app-ui/export_card.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "tunsel-app/export/export_card.h"
#include "tunsel-app/export/run_export_job.h"

namespace tunsel::app {
namespace {

// The size is passed along because a string view need not end in a null character.
QString qt_text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The order here is the order of the rows, and the position also becomes the number in the object
// name: the first row is "export-format-0". Moving an entry renames the rows after it.
constexpr ExportKind kKinds[] = {
    ExportKind::Separations, ExportKind::CompositeTiff,    ExportKind::ProofImage,
    ExportKind::InkCoverage, ExportKind::RipSafePdf,       ExportKind::TextToCurves,
    ExportKind::FlattenPdf,  ExportKind::MinimumLineWidth,
};

// A press inside the card stays with the card and never reaches the backdrop.
// The row of one kind: a press selects it.
class KindRow final : public QWidget {
 public:
  std::function<void()> on_press;

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    event->accept();
    // Other buttons do nothing here, but their press has already been accepted above.
    if (event->button() == Qt::LeftButton && on_press) on_press();
  }
};

// A rounded track of chips on `hover`, as the settings card's groups.
QWidget* segmented_track(const Theme& theme, QWidget* parent) {
  auto* group = new QWidget(parent);
  group->setAttribute(Qt::WA_StyledBackground);
  group->setObjectName(QStringLiteral("export-track"));
  group->setStyleSheet(QStringLiteral("#export-track{background:%1;border-radius:15px}")
                           .arg(css_colour(theme.hover())));
  auto* row = new QHBoxLayout(group);
  row->setContentsMargins(3, 3, 3, 3);
  row->setSpacing(2);
  return group;
}

// Only draws the state it is given. It has no click handling of its own, as the whole row around
// it takes the press.
QWidget* radio_mark(bool selected, const Theme& theme, QWidget* parent) {
  auto* mark = new QLabel(parent);
  mark->setFixedSize(16, 16);
  const Rgb ring = selected ? theme.primary() : theme.muted_foreground();
  // The dot is a radial fill: 8 px of `primary` inside the 1 px ring.
  const QString fill = selected ? QStringLiteral(
                                      "qradialgradient(cx:0.5,cy:0.5,radius:0.5,fx:0.5,fy:0.5,"
                                      "stop:0 %1,stop:0.57 %1,stop:0.58 transparent)")
                                      .arg(css_colour(theme.primary()))
                                : QStringLiteral("transparent");
  mark->setStyleSheet(QStringLiteral("border:1px solid %1;border-radius:8px;background:%2")
                          .arg(css_colour(ring), fill));
  return mark;
}

}  // namespace

ExportOverlay::ExportOverlay(Viewer& viewer, QWidget* window) : QWidget(window), viewer_(viewer) {
  setObjectName(QStringLiteral("export-backdrop"));
  setAttribute(Qt::WA_NoSystemBackground);
  card_ = overlay_card(QStringLiteral("export"), this);
  // Made once and parked, hidden, under the overlay. rebuild() lends it to the row for the minimum
  // width and takes it back when another kind is selected.
  min_width_ = new TextInput("pt", "0.25", this);
  min_width_->setObjectName(QStringLiteral("export-min-width"));
  min_width_->hide();
  // Typing updates the setting and the footer straight away, in the language of the last sync().
  // The card is not rebuilt for it, so the field stays in place under the cursor.
  min_width_->changed = [this] {
    viewer_.export_settings.min_width_pt = parse_min_width_text(min_width_->text());
    update_footer(language_);
    viewer_.export_settings_changed();
  };
  hide();
}

// A press that reaches the backdrop was outside the card and closes it. Extra mouse buttons do not
// close it, but they are accepted too, so no press goes on to the window below.
void ExportOverlay::mousePressEvent(QMouseEvent* event) {
  const auto button = event->button();
  if (button == Qt::LeftButton || button == Qt::MiddleButton || button == Qt::RightButton) {
    viewer_.close_export_card();
  }
  event->accept();
}

// Builds the key that decides whether the card is rebuilt. A new setting that changes what
// rebuild() draws must be added here, or the old controls stay up after it changes. The minimum
// width is left out because its own field shows it and update_footer() covers the rest. On the
// first of 12 pages with a document open, the key ends in "0|12|1".
QString ExportOverlay::shown_state(const Theme& theme, Language language) const {
  const ExportSettings& s = viewer_.export_settings;
  const TabState& tab = viewer_.current();
  return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9")
      .arg(static_cast<int>(language))
      .arg(theme.background)
      .arg(static_cast<int>(s.kind))
      .arg(s.all_pages)
      .arg(export_kind_dpi(s))
      .arg(s.coverage_json)
      .arg(s.preblend)
      .arg(tab.view.page_index)
      .arg(QStringLiteral("%1|%2").arg(tab.view.page_count).arg(tab.document ? 1 : 0));
}

// Brings the card in line with the viewer and returns true only when the content was built anew.
// Closing hides the card but keeps the content and its key, so opening it again in the same state
// shows the same widgets.
bool ExportOverlay::sync(const Theme& theme, Language language) {
  if (!viewer_.export_card_open) {
    if (isVisible()) hide();
    return false;
  }
  QWidget* window = parentWidget();
  setGeometry(0, 0, window->width(), window->height());
  // The card starts 86 px down and may fill the window to near its lower edge: a height of 900
  // allows 792 px, which ends at 878. Below a window height of 308 the floor of 200 px takes over.
  const int max_height = std::max(window->height() - 92 - 16, 200);
  const QString state = shown_state(theme, language);
  const bool rebuilt = state != built_for_;
  if (rebuilt) {
    built_for_ = state;
    rebuild(theme, language);
  }
  language_ = language;
  // Must follow rebuild(), which leaves the new hint empty, and come before the height is
  // measured, because the wrapped hint text adds to it.
  update_footer(language);
  const int content = card_->widget() ? card_->widget()->sizeHint().height() : max_height;
  card_->setGeometry(12, 86, 360, std::min(content, max_height));
  if (!isVisible()) {
    show();
    raise();
  }
  return rebuilt;
}

// Runs from sync() and on each edit of the minimum width. It returns early as long as rebuild()
// has not yet made the two widgets.
void ExportOverlay::update_footer(Language language) {
  if (hint_ == nullptr || start_ == nullptr) return;
  hint_->setText(qt_text(localize_message(export_hint(viewer_), language)));
  const bool enabled = export_start_enabled(viewer_);
  start_->setEnabled(enabled);
  start_->setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
  // The cast relies on rebuild() giving the button this very type of effect. The fading is done
  // here because a disabled button is to look like the enabled one at 40 percent.
  auto* opacity = static_cast<QGraphicsOpacityEffect*>(start_->graphicsEffect());
  if (opacity != nullptr) opacity->setOpacity(enabled ? 1.0 : 0.4);
}

// Builds a complete new content tree from the current settings and swaps it in at the end. The old
// controls are never updated in place. Handlers made here run long after this call, so they
// capture the viewer's address and plain values, not references to locals.
void ExportOverlay::rebuild(const Theme& theme, Language language) {
  // Two ways to a translated text: this one looks up a fixed English string, the next one also
  // fills in the values that a message carries.
  auto tr = [language](std::string_view english) {
    return qt_text(lookup_translation(language, english));
  };
  auto text = [language](const UiMessage& message) {
    return qt_text(localize_message(message, language));
  };
  card_->setStyleSheet(QStringLiteral("#export{background:%1;border:1px solid %2;"
                                      "border-radius:12px}#export-content{background:%1}")
                           .arg(css_colour(theme.surface), css_colour(theme.border)));
  auto* content = new CardContent();
  content->setObjectName(QStringLiteral("export-content"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(14);
  Viewer* viewer = &viewer_;
  ExportSettings& settings = viewer_.export_settings;
  const TabState& tab = viewer_.current();
  const auto changed = [viewer] { viewer->export_settings_changed(); };

  // Header.
  auto* header = new QWidget(content);
  auto* header_row = new QHBoxLayout(header);
  header_row->setContentsMargins(0, 0, 0, 0);
  auto* title = new QLabel(tr("Export"), header);
  title->setTextFormat(Qt::PlainText);
  title->setStyleSheet(QStringLiteral("font-weight:600"));
  header_row->addWidget(title);
  header_row->addStretch();
  auto* close = icon_button(QStringLiteral("export-close"), Icon::X, theme, false, header);
  QObject::connect(close, &QPushButton::clicked, [viewer] { viewer->close_export_card(); });
  header_row->addWidget(close);
  column->addWidget(header);

  // The kinds.
  auto* kinds = new QWidget(content);
  auto* kind_column = new QVBoxLayout(kinds);
  kind_column->setContentsMargins(0, 0, 0, 0);
  kind_column->setSpacing(2);
  for (std::size_t i = 0; i < std::size(kKinds); ++i) {
    const ExportKind kind = kKinds[i];
    const bool selected = settings.kind == kind;
    auto* row = new KindRow();
    row->setParent(kinds);
    row->setObjectName(QStringLiteral("export-format-%1").arg(i));
    row->setAttribute(Qt::WA_StyledBackground);
    row->setCursor(Qt::PointingHandCursor);
    // The rule names the row by its id, so the labels inside do not take on the background and the
    // rounded corners.
    row->setStyleSheet(
        QStringLiteral("#export-format-%1{border-radius:12px;background:%2}")
            .arg(i)
            .arg(selected ? css_colour(theme.hover()) : QStringLiteral("transparent")));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(10, 7, 10, 7);
    line->setSpacing(10);
    auto* mark_box = new QWidget(row);
    auto* mark_layout = new QVBoxLayout(mark_box);
    mark_layout->setContentsMargins(0, 2, 0, 0);
    mark_layout->addWidget(radio_mark(selected, theme, mark_box));
    mark_layout->addStretch();
    line->addWidget(mark_box, 0, Qt::AlignTop);
    auto* words = new QWidget(row);
    words->setMinimumWidth(0);
    auto* words_column = new QVBoxLayout(words);
    words_column->setContentsMargins(0, 0, 0, 0);
    words_column->setSpacing(2);
    auto* name = new QLabel(tr(export_kind_name(kind)), words);
    name->setTextFormat(Qt::PlainText);
    name->setStyleSheet(QStringLiteral("font-weight:500"));
    words_column->addWidget(name);
    // Only the selected kind explains itself, so selecting another kind changes the height of the
    // card as well as the marks.
    if (selected) {
      auto* about = new QLabel(tr(export_kind_card_text(kind)), words);
      about->setTextFormat(Qt::PlainText);
      about->setWordWrap(true);
      about->setStyleSheet(
          QStringLiteral("font-size:12px;color:%1").arg(css_colour(theme.muted_foreground())));
      words_column->addWidget(about);
    }
    line->addWidget(words, 1);
    // The row does not redraw itself. The new kind changes the key, so the next sync() builds the
    // card with the mark and the options of that kind.
    row->on_press = [viewer, kind] {
      viewer->export_settings.kind = kind;
      viewer->export_settings_changed();
    };
    kind_column->addWidget(row);
  }
  column->addWidget(kinds);

  // The options of the selected kind.
  auto* options = new QWidget(content);
  auto* option_column = new QVBoxLayout(options);
  option_column->setContentsMargins(0, 0, 0, 0);
  option_column->setSpacing(14);
  // RipSafePdf is the one kind without a choice of pages; its option is the pre-blend switch
  // further down.
  if (settings.kind != ExportKind::RipSafePdf) {
    QWidget* pages =
        settings_choice_row(tr("Pages"), tr("The page that shows, or all."), theme, options);
    QWidget* track = segmented_track(theme, pages);
    const std::uint64_t count = tab.view.page_count;
    auto* current = choice_chip(QStringLiteral("export-pages-current"),
                                text(export_current_page_label(tab.view.page_index, count)),
                                !settings.all_pages, theme, track);
    QObject::connect(current, &QPushButton::clicked, [viewer, changed] {
      viewer->export_settings.all_pages = false;
      changed();
    });
    auto* all = choice_chip(QStringLiteral("export-pages-all"), text(export_all_pages_label(count)),
                            settings.all_pages, theme, track);
    QObject::connect(all, &QPushButton::clicked, [viewer, changed] {
      viewer->export_settings.all_pages = true;
      changed();
    });
    track->layout()->addWidget(current);
    track->layout()->addWidget(all);
    pages->layout()->addWidget(track);
    option_column->addWidget(pages);
  }
  // A kind with no resolutions to choose from gives an empty list and gets no row.
  if (const auto dpis = export_dpi_choices(settings.kind); !dpis.empty()) {
    // Stays empty without a document or without facts for the page, and the estimate text is then
    // made without a page size.
    std::optional<std::pair<double, double>> size;
    if (tab.document) {
      if (const PageFacts* facts = viewer_.page_facts(tab.view.page_index)) {
        size = std::pair(facts->width_pt, facts->height_pt);
      }
    }
    // The page index counts from 0 and the estimate takes a page number from 1, so index 4 is
    // passed as 5.
    QWidget* resolution = settings_choice_row(
        tr("Resolution (dpi)"), text(export_size_estimate(settings, tab.view.page_index + 1, size)),
        theme, options);
    QWidget* track = segmented_track(theme, resolution);
    // Each chip keeps its own copy of the value, and the one equal to the resolution of the
    // current kind is marked as chosen.
    for (std::uint32_t d : dpis) {
      auto* chip = choice_chip(QStringLiteral("export-dpi-%1").arg(d), QString::number(d),
                               export_kind_dpi(settings) == d, theme, track);
      QObject::connect(chip, &QPushButton::clicked, [viewer, d, changed] {
        set_export_kind_dpi(viewer->export_settings, d);
        changed();
      });
      track->layout()->addWidget(chip);
    }
    resolution->layout()->addWidget(track);
    option_column->addWidget(resolution);
  }
  if (settings.kind == ExportKind::InkCoverage) {
    QWidget* type =
        settings_choice_row(tr("File type"),
                            text(UiMessage::templ("Ink coverage is measured at {0} dpi.",
                                                  std::vector<std::string>{"150"})),
                            theme, options);
    QWidget* track = segmented_track(theme, type);
    // The loop value is the setting itself: false makes the CSV chip, which comes first, and true
    // the JSON chip.
    for (const bool json : {false, true}) {
      auto* chip = choice_chip(
          json ? QStringLiteral("export-coverage-json") : QStringLiteral("export-coverage-csv"),
          json ? QStringLiteral("JSON") : QStringLiteral("CSV"), settings.coverage_json == json,
          theme, track);
      QObject::connect(chip, &QPushButton::clicked, [viewer, json, changed] {
        viewer->export_settings.coverage_json = json;
        changed();
      });
      track->layout()->addWidget(chip);
    }
    type->layout()->addWidget(track);
    option_column->addWidget(type);
  }
  if (settings.kind == ExportKind::MinimumLineWidth) {
    QWidget* width = settings_choice_row(
        tr("Minimum width (pt)"),
        tr("72 points = one inch. Includes hairlines and stroked text. Filled shapes and image "
           "pixels stay unchanged."),
        theme, options);
    // Moving the field also takes it out of the old content before that is deleted. setParent()
    // hides a widget, hence the show() below.
    min_width_->setParent(width);
    min_width_->sync_theme(theme, language);
    min_width_->show();
    width->layout()->addWidget(min_width_);
    option_column->addWidget(width);
  } else {
    // Takes the field back from the old content. Left there, it would be deleted together with
    // that content and min_width_ would point to freed memory.
    min_width_->setParent(this);
    min_width_->hide();
  }
  if (settings.kind == ExportKind::RipSafePdf) {
    auto* row = new QWidget(options);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    auto* toggle = toggle_switch(QStringLiteral("export-preblend"), settings.preblend, theme, row);
    // Flips the value the setting has at the time of the click, not the one it had when the switch
    // was built.
    toggle->on_click = [viewer, changed] {
      viewer->export_settings.preblend = !viewer->export_settings.preblend;
      changed();
    };
    line->addWidget(toggle, 0, Qt::AlignVCenter);
    QWidget* words = settings_choice_row(
        tr("Pre-blend transparent images"),
        tr("Images on solid backgrounds become opaque CMYK images. RGB images need a CMYK "
           "profile: the file's output intent or --cmyk-profile."),
        theme, row);
    // The long explanation must not widen the card: its preferred width is ignored, and it gets
    // what the switch leaves over.
    words->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    line->addWidget(words, 1);
    option_column->addWidget(row);
  }
  column->addWidget(options);

  // Footer: the hint and "Export…".
  auto* footer = new QWidget(content);
  footer->setObjectName(QStringLiteral("export-footer"));
  footer->setAttribute(Qt::WA_StyledBackground);
  footer->setStyleSheet(
      QStringLiteral("#export-footer{border-top:1px solid %1}").arg(css_colour(theme.border)));
  auto* footer_column = new QVBoxLayout(footer);
  footer_column->setContentsMargins(0, 12, 0, 0);
  footer_column->setSpacing(10);
  // Created without text; update_footer() fills it. From here on hint_, and start_ below, point
  // into the new content instead of the old one.
  hint_ = new QLabel(footer);
  hint_->setObjectName(QStringLiteral("export-hint"));
  hint_->setTextFormat(Qt::PlainText);
  hint_->setWordWrap(true);
  hint_->setStyleSheet(
      QStringLiteral("font-size:12px;color:%1").arg(css_colour(theme.muted_foreground())));
  footer_column->addWidget(hint_);
  auto* button_row = new QHBoxLayout();
  button_row->addStretch();
  start_ =
      text_button(QStringLiteral("export-start"), tr("Export…"), Icon::Download, theme, footer);
  // The button owns the effect, and update_footer() reaches it through the button to fade it.
  start_->setGraphicsEffect(new QGraphicsOpacityEffect(start_));
  QObject::connect(start_, &QPushButton::clicked, [viewer] {
    // Asked again at the click, since the answer can have changed after the last footer update.
    if (!export_start_enabled(*viewer)) return;
    viewer->choose_export_path(viewer->export_settings);
  });
  button_row->addWidget(start_);
  footer_column->addLayout(button_row);
  column->addWidget(footer);
  column->addStretch();

  // The old content is taken out first because setWidget() on a scroll area would delete it at
  // once. deleteLater() waits for the event loop, so a click handler of an old control can still
  // finish if it led to this rebuild.
  if (QWidget* old = card_->takeWidget()) old->deleteLater();
  card_->setWidget(content);
}

}  // namespace tunsel::app
