/*
 * Builds the viewer's window and keeps its regions in step with the state in viewer_. Actions,
 * pointer events and drops go into viewer_, while changes of size or palette ask for a new pass
 * through notify(), which queues one sync(). That pass picks the theme, runs the viewer's upkeep,
 * decides which regions show, hands the theme down to the widgets and ends with write_report().
 * The constructor must make every widget before its first sync(), because the pass uses them
 * without null checks.
 */
#include "tunsel-app-ui/main_window.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <chrono>
#include <cmath>

#include <fmt/format.h>

#include "platform/json/json.h"
#include "platform/json/writer.h"
#include "platform/os/atomic_file.h"
#include "platform/os/user_folders.h"
#include "tunsel-app-ui/export_card.h"
#include "tunsel-app-ui/file_dialogs.h"
#include "tunsel-app-ui/imposition_report.h"
#include "tunsel-app-ui/imposition_section.h"
#include "tunsel-app-ui/page_canvas.h"
#include "tunsel-app-ui/pages_strip.h"
#include "tunsel-app-ui/settings_card.h"
#include "tunsel-app-ui/sidebar_column.h"
#include "tunsel-app-ui/status_bar.h"
#include "tunsel-app-ui/tab_bar.h"
#include "tunsel-app-ui/toolbar.h"
#include "tunsel-app-ui/widgets.h"
#include "tunsel-app/export/export_card.h"
#include "tunsel-app/export/run_export_job.h"
#include "tunsel-app/self_test.h"

namespace tunsel::app {
namespace {

QString qt_text(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

MainWindow::MainWindow(SharedIccProfile cmyk_profile)
    : services_(this, cmyk_profile), viewer_(services_, cmyk_profile), theme_(light_theme()) {
  setWindowTitle(QStringLiteral("Tunsel"));
  viewer_.export_job = run_export_job;
  setObjectName(QStringLiteral("viewer"));
  setProperty("keyContext", QStringLiteral("Viewer"));
  setFocusPolicy(Qt::StrongFocus);
  setAcceptDrops(true);
  QFont font(QStringLiteral("Geist"));
  font.setPixelSize(14);
  setFont(font);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  tab_bar_ = new TabBar(viewer_, this);
  toolbar_ = new Toolbar(viewer_, this);
  auto* body = new QWidget(this);
  body->setObjectName(QStringLiteral("body"));
  auto* row = new QHBoxLayout(body);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  sidebar_ = new SidebarColumn(viewer_, body);
  rail_ = new Rail(viewer_, body);
  canvas_ = new PageCanvas(viewer_, body);
  pages_ = new PagesStrip(viewer_, body);
  row->addWidget(sidebar_);
  row->addWidget(rail_);
  row->addWidget(canvas_, 1);
  row->addWidget(pages_);
  // The imposition view takes the places of the canvas, the pages strip and the status bar.
  imposition_area_ = new ImpositionArea(viewer_, body);
  sheets_strip_ = new ImpositionSheetsStrip(viewer_, body);
  // The area goes in right after the canvas, ahead of the pages strip: sidebar 0, rail 1, canvas
  // 2, area 3. Both have stretch 1, but sync() shows only one of the two, so that one gets the
  // free width.
  row->insertWidget(row->indexOf(canvas_) + 1, imposition_area_, 1);
  row->addWidget(sheets_strip_);
  status_bar_ = new StatusBar(viewer_, this);
  imposition_footer_ = new ImpositionFooter(this);
  root->addWidget(tab_bar_);
  root->addWidget(toolbar_);
  root->addWidget(body, 1);
  root->addWidget(status_bar_);
  root->addWidget(imposition_footer_);
  // Above every region, outside the layout.
  settings_card_ = new SettingsOverlay(viewer_, this);
  export_card_ = new ExportOverlay(viewer_, this);
  preset_browser_ = new PresetBrowser(viewer_, this);
  save_dialog_ = new PresetSaveDialog(viewer_, this);
  // Qt stacks later children above earlier siblings, so the order in which the overlays are made
  // is also their order on screen.
  choice_menu_ = new ChoiceMenu(viewer_, this);
  // Showing or hiding regions inside sync() can itself change these bounds. Going through notify()
  // queues another pass in place of nesting one in the pass that runs.
  canvas_->on_bounds_changed = [this] { notify(); };
  imposition_area_->viewport().on_bounds_changed = [this] { notify(); };
  // Scrolling moves the controls but changes no viewer state, so the report alone is renewed.
  sidebar_->on_scrolled = [this] { write_report(); };

  // Qt calls the filter installed last first, so this window's filter sees an event before the key
  // dispatcher does. It returns false throughout, and the dispatcher still gets its keys.
  KeyDispatcher::install();
  qApp->installEventFilter(this);
  sync();
}

// Taken out before the members and child widgets are destroyed, since events sent during that time
// would still come to this filter.
MainWindow::~MainWindow() { qApp->removeEventFilter(this); }

void MainWindow::set_settings(const Settings& settings, std::optional<std::filesystem::path> path,
                              std::optional<UiMessage> message) {
  viewer_.set_settings_folder(settings, std::move(path), std::move(message));
  sync();
}

void MainWindow::open_path(const std::filesystem::path& path) {
  viewer_.open_path(path);
  sync();
}

void MainWindow::bring_forward() {
  ++activations_;
  setFocus();
  raise();
  activateWindow();
  sync();
}

// The zoom value counts only in the Free mode; the two fit modes ignore it.
void MainWindow::set_zoom(FitMode fit, double zoom) {
  if (fit == FitMode::Free) {
    viewer_.set_free_zoom(static_cast<float>(zoom));
  } else if (fit == FitMode::FitPage) {
    viewer_.fit_page();
  } else {
    viewer_.fit_width();
  }
  sync();
}

void MainWindow::start_self_test() {
  // From here on sync() and paintEvent() also schedule on_frame(), because both test this pointer.
  self_test_ = std::make_unique<SelfTestRun>(this, this);
  // A hidden window may not be painted before it changes again: look once now.
  QTimer::singleShot(0, this, [this] { self_test_->on_frame(); });
}

void MainWindow::result_stored() {
  if (self_test_) self_test_->result_stored();
}

void MainWindow::open_file_dialog() {
  ask_open_paths(this, qt_text(std::string(lookup_translation(language(), "Open PDF"))),
                 [](QWidget& window, const QStringList& paths) {
                   auto& self = static_cast<MainWindow&>(window);
                   // Each path gets its own open and its own sync().
                   for (const QString& p : paths) self.open_path(p.toStdString());
                 });
}

// Merges requests: three calls before the event loop runs again lead to one sync(). The flag is
// cleared before that sync() and not after it, so that a request made during the pass queues
// another one and is not lost.
void MainWindow::notify() {
  if (sync_queued_) return;
  sync_queued_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        sync_queued_ = false;
        sync();
      },
      Qt::QueuedConnection);
}

bool MainWindow::window_looks_light() const {
  // The system's palette: the window's own follows the chosen theme.
  return QApplication::palette().color(QPalette::Window).lightness() >= 128;
}

void MainWindow::sync() {
  const auto start = std::chrono::steady_clock::now();
  SelfTestCounters& counters = self_test_counters();
  counters.draw_count.fetch_add(1);

  theme_ = choose_theme(viewer_.settings.appearance, window_looks_light());
  FrameInput input;
  input.window_width = static_cast<float>(width());
  input.window_height = static_cast<float>(height());
  input.scale = devicePixelRatioF();
  input.self_test = self_test_ != nullptr;
  // Runs ahead of the widgets' own sync calls, so that they read the state it leaves behind.
  viewer_.upkeep(input);

  // A new style sheet makes Qt restyle the whole widget tree, so this is done only when the
  // background colour differs. The palette change comes back through changeEvent() as one more
  // queued pass, which finds the colours equal and skips this block.
  if (styled_background_ != theme_.background) {
    styled_background_ = theme_.background;
    setPalette(widget_palette(theme_));
    setStyleSheet(QStringLiteral("#viewer{background:%1;color:%2}QLabel{color:%2}"
                                 "#status-bar{background:%3;border-top:1px solid %4}")
                      .arg(css_colour(theme_.background), css_colour(theme_.text),
                           css_colour(theme_.surface), css_colour(theme_.border)));
  }
  // The rail takes the sidebar's place, so exactly one of them is shown, in the imposition view as
  // well.
  sidebar_->setVisible(viewer_.sidebar_shown);
  rail_->setVisible(!viewer_.sidebar_shown);
  const bool imposing = viewer_.imposition.imposition_view;
  // The pages strip setting governs both strips: when it is on, the view decides between pages and
  // sheets; when it is off, neither shows.
  pages_->setVisible(viewer_.pages_strip_shown && !imposing);
  canvas_->setVisible(!imposing);
  status_bar_->setVisible(!imposing);
  imposition_area_->setVisible(imposing);
  sheets_strip_->setVisible(viewer_.pages_strip_shown && imposing);
  imposition_footer_->setVisible(imposing);
  // Cleared first so that outside the imposition view write_report() passes on no texts from an
  // earlier pass.
  imposition_texts_.reset();
  if (imposing) {
    imposition_texts_ = imposition_view_texts(viewer_, imposition_plan_.plan(viewer_));
    imposition_area_->sync(theme_, language(), *imposition_texts_);
    sheets_strip_->sync(theme_, language(), *imposition_texts_);
    imposition_footer_->sync(theme_, *imposition_texts_);
  }
  sidebar_->sync(theme_, language());
  rail_->sync(theme_);
  tab_bar_->sync(theme_);
  toolbar_->sync(theme_, language());
  canvas_->sync(theme_, language());
  pages_->sync(theme_, language());
  pages_->report_visible_pages();
  const auto request = viewer_.current_request();
  status_bar_->sync(theme_, language(), request ? request->dpi : 0.0);
  // Called on its own line because the || below stops at the first true: with both calls inside
  // the condition, one card's sync could be skipped whenever the other had been built.
  const bool export_card_built = export_card_->sync(theme_, language());
  if (settings_card_->sync(theme_, language()) || export_card_built) {
    // The test report gives the card's controls where they land once laid out.
    QTimer::singleShot(50, this, [this] { write_report(); });
  }
  preset_browser_->sync(theme_, language());
  save_dialog_->sync(theme_, language());
  // The choice list is the topmost overlay; form 0's needs the sidebar's card on screen.
  const auto* section = findChild<ImpositionSection*>();
  choice_menu_->sync(theme_, language(), section != nullptr && section->isVisible());
  // While the preset browser or its save dialog is open only escape acts.
  const QString context = viewer_.preset_browser_modal() ? QStringLiteral("Viewer PresetBrowser")
                                                         : QStringLiteral("Viewer");
  // The key dispatcher reads this property from the widgets at each key press, so a new context
  // holds from the next key on.
  if (property("keyContext").toString() != context) setProperty("keyContext", context);
  if (viewer_.sidebar_resizing()) {
    setCursor(Qt::SizeHorCursor);
  } else {
    unsetCursor();
  }
  // The time is taken before write_report(), so writing the report file does not count as view
  // building.
  counters.view_build_nanos.fetch_add(static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
          .count()));
  write_report();
  if (self_test_) QTimer::singleShot(0, this, [this] { self_test_->on_frame(); });
}

std::size_t MainWindow::tab_count() const {
  // The active tab's document is read from current(), the others' from their saved state. Three
  // tabs with a document each give 1 + 2. This relies on the active tab holding no saved document,
  // which would be counted twice.
  std::size_t count = viewer_.current().document ? 1 : 0;
  for (const auto& tab : viewer_.tabs()) {
    if (tab.saved && tab.saved->document) ++count;
  }
  return count;
}

QString MainWindow::shown_text() const { return canvas_->empty_text(); }

void MainWindow::run_action(Action action) {
  // Each case returns, so only an action without a case gets past the switch and on to the focused
  // control.
  switch (action) {
    case Action::Open: return open_file_dialog();
    case Action::CloseTab: return viewer_.close_active_tab();
    case Action::NextTab: return viewer_.next_tab();
    case Action::PrevTab: return viewer_.prev_tab();
    case Action::ZoomIn: return viewer_.zoom_in();
    case Action::ZoomOut: return viewer_.zoom_out();
    case Action::FitPage: return viewer_.fit_page();
    case Action::FitWidth: return viewer_.fit_width();
    case Action::ActualSize: return viewer_.actual_size();
    case Action::FirstPage: return viewer_.first_page();
    case Action::LastPage: return viewer_.last_page();
    case Action::NextPage: return viewer_.next_page();
    case Action::PrevPage: return viewer_.prev_page();
    case Action::NextPlane: return viewer_.next_plane();
    case Action::ShowComposite: return viewer_.show_composite();
    case Action::ToggleSidebar: return viewer_.toggle_sidebar();
    case Action::TogglePages: return viewer_.toggle_pages();
    case Action::ToggleSettings: return viewer_.toggle_settings();
    case Action::ToggleExport: return viewer_.toggle_export();
    case Action::CloseCards: return viewer_.close_cards();
    default: break;
  }
  // The text field's and the select's actions belong to the focused control.
  if (auto* target = dynamic_cast<ActionTarget*>(QApplication::focusWidget())) {
    target->run_action(action);
  }
}

void MainWindow::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  // A timed redraw paints without a sync: the self-test looks at that frame too.
  if (self_test_) QTimer::singleShot(0, this, [this] { self_test_->on_frame(); });
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  notify();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // The filter sits on the application and sees the events of every object. Mouse events reach the
  // native window before Qt hands them to a child widget, so watching that one object covers the
  // whole window and sees each event once. The handle is null until the native window exists.
  if (watched != windowHandle() || windowHandle() == nullptr) return false;
  switch (event->type()) {
    case QEvent::MouseMove: {
      // The settings card's backdrop keeps the pointer from everything beneath it.
      if (viewer_.settings_card_open) break;
      auto* e = static_cast<QMouseEvent*>(event);
      viewer_.pointer_move(pointer_event(*this, e->globalPosition(), e->buttons(), e->modifiers()));
      break;
    }
    case QEvent::Leave: viewer_.pointer_left(); break;
    case QEvent::MouseButtonPress:
      // The press goes on to the widget under it after this, so a control that takes focus on a
      // click still gets it. A click elsewhere takes the focus out of a text field.
      if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) setFocus();
      break;
    case QEvent::MouseButtonRelease: {
      const auto button = static_cast<QMouseEvent*>(event)->button();
      // Unlike moves, releases pass even while the settings card is open, so the viewer still
      // hears of the end of a press that began earlier.
      if (button == Qt::LeftButton || button == Qt::MiddleButton) viewer_.pointer_release();
      break;
    }
    default: break;
  }
  return false;
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  // Any URL is accepted at this point; dropEvent() opens just those that name local files.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile()) viewer_.open_path(url.toLocalFile().toStdString());
  }
}

void MainWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Gaining or losing activation changes no viewer state, so it needs no sync(). A palette or
  // theme change does, since the system's colours can decide which theme is chosen.
  if (event->type() == QEvent::ActivationChange) write_report();
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ThemeChange) notify();
}

std::optional<std::string> MainWindow::self_test_error() const {
  return viewer_.current().status_message;
}

bool MainWindow::frame_is_sharp() const { return viewer_.frame_is_sharp(); }

std::string MainWindow::self_test_report(double sharp_after_ms) const {
  // Call this only when the current tab has an overview: the optional is read without a check.
  const Overview& o = *viewer_.current().overview;
  const double dpi = o.request.dpi;
  // The cache figure takes 4 bytes per pixel and divides by 1048576, so 262144 pixels are reported
  // as 1.0 MB.
  return fmt::format(
      "hidden window, view {:.0f} x {:.0f} px (simulated), sharp after {:.0f} ms: overview {} x "
      "{} px at {:.0f} dpi (record {:.0f} ms, render {:.0f} ms), {} tiles at {:.0f} dpi, {} tiles "
      "rendered, {:.1f} MB in the tile cache",
      kSelfTestViewWidth, kSelfTestViewHeight, sharp_after_ms, o.width, o.height, o.dpi,
      o.record_ms, o.render_ms, viewer_.tiles_needed(), dpi, viewer_.tiles_rendered(),
      static_cast<double>(viewer_.tile_cache().total_pixels()) * 4 / 1048576.0);
}

void MainWindow::pan_by(int dx, int dy) {
  viewer_.pan_unclamped(static_cast<float>(dx), static_cast<float>(dy));
  sync();
}

// The dearest export the window runs: the separations of every page at 1200 dpi.
bool MainWindow::start_background_export(const std::filesystem::path& folder) {
  ExportSettings settings;
  settings.kind = ExportKind::Separations;
  settings.all_pages = true;
  settings.separations_dpi = 1200;
  std::optional<ExportRequest> request = viewer_.export_request(settings);
  // Without a request there is nothing to start. Past this point the result tells whether the
  // export is running after the start.
  if (!request) return false;
  request->output = folder;
  viewer_.start_export(std::move(*request));
  return viewer_.export_running();
}

bool MainWindow::end_background_export() {
  // Read before the cancel, so the result tells whether an export was still running when the call
  // came.
  const bool running = viewer_.export_running();
  viewer_.cancel_export();
  return running;
}

// Test seam: with TUNSEL_WINDOW_REPORT naming a file, the window writes what it shows there
// after every change, so that scripts can follow a running window without a screen reader.
void MainWindow::write_report() const {
  // Read once, at the first call; a later change of the variable has no effect. Unset or empty
  // ends the method here, which keeps it cheap for the many callers.
  static const std::optional<std::string> target =
      platform::os::environment_value("TUNSEL_WINDOW_REPORT");
  if (!target || target->empty()) return;
  namespace json = platform::json;
  const DocumentView& v = viewer_.view();
  json::Json report = json::Json::object();
  report["title"] = windowTitle().toStdString();
  // A widget with this attribute counts as visible to Qt although nothing appears on the screen,
  // so both are tested.
  report["shown_on_screen"] = isVisible() && !testAttribute(Qt::WA_DontShowOnScreen);
  report["text"] = shown_text().toStdString();
  report["status"] = status_bar_->main_text().toStdString();
  report["page_caption"] = status_bar_->caption_text().toStdString();
  report["ink_readout"] = status_bar_->readout_text().toStdString();
  report["render_stats"] = status_bar_->statistics_text().toStdString();
  report["export"] = status_bar_->export_text().toStdString();
  report["settings_open"] = viewer_.settings_card_open;
  json::Json controls = json::Json::object();
  for (const char* id : {"settings-close", "page-boxes", "mcp-enabled", "mcp-copy", "mcp-retry",
                         "settings-card", "pdf-register", "pdf-default", "pdf-unregister"}) {
    // The settings card is the one entry whose report id differs from its object name, which is
    // "settings".
    const QWidget* control = std::string_view(id) == "settings-card"
                                 ? findChild<QScrollArea*>(QStringLiteral("settings"))
                                 : findChild<QWidget*>(QString::fromLatin1(id));
    // Hidden controls are left out, so a missing id means that the control is not shown. Each
    // entry is x, y, width and height, with the position in screen coordinates.
    if (control == nullptr || !control->isVisible()) continue;
    const QPoint at_screen = control->mapToGlobal(QPoint(0, 0));
    controls[id] = {at_screen.x(), at_screen.y(), control->width(), control->height()};
  }
  // The export card's and the status row's controls, by element id ("export-format-3").
  for (const QWidget* control : findChildren<QWidget*>()) {
    const QString id = control->objectName();
    // The dash is part of the prefix, so a name that merely begins with "export" does not match.
    if (id != QStringLiteral("export") && !id.startsWith(QStringLiteral("export-"))) continue;
    if (!control->isVisible()) continue;
    const QPoint at_screen = control->mapToGlobal(QPoint(0, 0));
    controls[id.toStdString()] = {at_screen.x(), at_screen.y(), control->width(),
                                  control->height()};
  }
  report["export_open"] = viewer_.export_card_open;
  report["export_start_enabled"] = export_start_enabled(viewer_);
  auto sidebar_controls = sidebar_->shown_controls();
  auto strip_controls = pages_->shown_controls();
  sidebar_controls.insert(sidebar_controls.end(), strip_controls.begin(), strip_controls.end());
  json::Json texts = json::Json::object();
  for (const ShownControl& c : sidebar_controls) {
    controls[c.id.toStdString()] = {c.rect.x(), c.rect.y(), c.rect.width(), c.rect.height()};
    texts[c.id.toStdString()] = c.text.toStdString();
  }
  report["control_texts"] = std::move(texts);
  report_imposition_controls(*this, controls);
  // Moved only here, after the last step that adds to it; controls must not be filled any further
  // below.
  report["controls"] = std::move(controls);
  report["page_boxes"] = viewer_.settings.page_boxes;
  report["imposition"] = imposition_report(*this, viewer_, imposition_texts_, language());
  report["mcp_url"] = viewer_.mcp_server ? json::Json(viewer_.mcp_server->url()) : json::Json();
  report["mcp_error"] = viewer_.mcp_error
                            ? json::Json(localize_message(*viewer_.mcp_error, language()))
                            : json::Json();
  json::Json tabs = json::Json::array();
  // A tab without a path still gets an entry, an empty string, so that current_tab stays a valid
  // index into this list.
  for (const auto& tab : viewer_.tabs()) tabs.push_back(tab.path ? tab.path->string() : "");
  report["tabs"] = std::move(tabs);
  report["current_tab"] = viewer_.tabs().empty() ? -1 : static_cast<int>(viewer_.active_tab());
  report["fit"] = v.view.fit_mode == FitMode::Free       ? "free"
                  : v.view.fit_mode == FitMode::FitWidth ? "width"
                                                         : "page";
  report["zoom"] = v.view.zoom;
  report["activations"] = activations_;
  report["language"] = std::string(language_code(viewer_.settings.language));
  report["page"] = v.page_index;
  report["page_count"] = v.page_count;
  report["plane"] = v.plane ? json::Json(*v.plane) : json::Json();
  // The bound guards the lookup: plane 4 with only 4 inks is also written as "composite". To tell
  // whether a single plane is chosen, read "plane", which is null without one.
  report["plane_name"] = v.plane && *v.plane < viewer_.current().inks.size()
                             ? viewer_.current().inks[*v.plane].name
                             : std::string("composite");
  // "canvas" and "page_rect" are relative to the window; add this point to place them on the
  // screen. With the window at 100, 50, a canvas at 240, 80 begins at 340, 130.
  const QPoint at = mapToGlobal(QPoint(0, 0));
  report["window_at"] = {at.x(), at.y()};
  report["width"] = width();
  report["height"] = height();
  report["sidebar_shown"] = viewer_.sidebar_shown;
  report["open_sections"] = viewer_.open_sections;
  report["hidden_inks"] = v.hidden_inks;
  report["pages_strip_shown"] = viewer_.pages_strip_shown;
  report["shows_page"] = canvas_->shows_page();
  report["sharp"] = viewer_.frame_is_sharp();
  const QPoint canvas_at = canvas_->mapTo(this, QPoint(0, 0));
  QRectF page;
  // The origin is rounded to whole device pixels and then turned back into logical ones: 10.3 at
  // scale 1.5 is 15.45, rounds to 15 and gives 10. The page size is read unchecked, so it must be
  // known whenever an origin is.
  if (auto origin = viewer_.page_origin_in_canvas()) {
    const double scale = devicePixelRatioF();
    const auto size = *viewer_.page_size();
    page = QRectF(std::round(origin->first * scale) / scale,
                  std::round(origin->second * scale) / scale, size.width * v.view.zoom,
                  size.height * v.view.zoom);
  }
  report["canvas"] = {canvas_at.x(), canvas_at.y(), canvas_->width(), canvas_->height()};
  // Without a page the rectangle is still written, with no size and at the canvas's corner.
  report["page_rect"] = {page.x() + canvas_at.x(), page.y() + canvas_at.y(), page.width(),
                         page.height()};
  // The result of the write is dropped, so a failure goes unnoticed here and the next report
  // simply tries again.
  const std::string text = json::write_pretty(report) + "\n";
  (void)platform::os::write_file_atomically(*target, std::as_bytes(std::span(text)));
}

}  // namespace tunsel::app
