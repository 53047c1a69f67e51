#include "tunsel-app-ui/main_window.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeySequence>
#include <QMimeData>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <fstream>
#include <iterator>

#include "platform/json/json.h"
#include "platform/json/writer.h"
#include "platform/os/atomic_file.h"
#include "platform/os/user_folders.h"
#include "tunsel-app-ui/file_dialogs.h"
#include "tunsel-app/self_test.h"

namespace tunsel::app {
namespace {

constexpr std::string_view kEmptyState = "Open a PDF file (Ctrl+O), or drop one here.";

QString qt_text(const std::string& text) { return QString::fromStdString(text); }

// The document of `path`, or the reason it cannot be shown.
std::expected<std::shared_ptr<const SourceDocument>, std::string> read_document(
    const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected("cannot read the file");
  auto bytes = std::make_shared<std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                           std::istreambuf_iterator<char>());
  if (in.bad()) return std::unexpected("cannot read the file");
  auto document = open_document(std::move(bytes));
  if (!document) return std::unexpected(document.error().message());
  return std::make_shared<const SourceDocument>(std::move(*document));
}

}  // namespace

MainWindow::MainWindow(SharedIccProfile cmyk_profile) : cmyk_profile_(std::move(cmyk_profile)) {
  setWindowTitle(QStringLiteral("Tunsel"));
  setAcceptDrops(true);
  auto* layout = new QVBoxLayout(this);
  tabs_ = new QTabBar(this);
  tabs_->setVisible(false);
  text_ = new QLabel(this);
  text_->setAlignment(Qt::AlignCenter);
  text_->setWordWrap(true);
  status_ = new QLabel(this);
  layout->addWidget(tabs_);
  layout->addWidget(text_, 1);
  layout->addWidget(status_);
  connect(tabs_, &QTabBar::currentChanged, this, [this](int) { refresh(); });
  auto* open = new QShortcut(QKeySequence::Open, this);
  connect(open, &QShortcut::activated, this, [this] {
    ask_open_paths(this, qt_text(std::string(lookup_translation(language(), "Open PDF"))),
                   [](QWidget& window, const QStringList& paths) {
                     auto& self = static_cast<MainWindow&>(window);
                     for (const QString& p : paths) self.open_path(p.toStdString());
                   });
  });
  refresh();
}

MainWindow::~MainWindow() = default;

void MainWindow::set_settings(const Settings& settings, std::optional<std::filesystem::path> path,
                              std::optional<UiMessage> message) {
  settings_ = settings;
  settings_path_ = std::move(path);
  settings_message_ = std::move(message);
  refresh();
}

void MainWindow::open_path(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) absolute = path;
  absolute = absolute.lexically_normal();
  for (std::size_t i = 0; i < documents_.size(); ++i) {
    if (documents_[i].path == absolute) {
      tabs_->setCurrentIndex(static_cast<int>(i));
      refresh();
      return;
    }
  }
  auto document = read_document(absolute);
  if (!document) {
    error_message_ = UiMessage::templ("Cannot open {0}: {1}", {UiMessage::text(absolute.string()),
                                                               UiMessage::text(document.error())});
    refresh();
    return;
  }
  error_message_.reset();
  documents_.push_back({absolute, std::move(*document)});
  tabs_->addTab(qt_text(absolute.filename().string()));
  tabs_->setCurrentIndex(tabs_->count() - 1);
  refresh();
}

void MainWindow::bring_forward() {
  ++activations_;
  setFocus();
  raise();
  activateWindow();
  refresh();
}

void MainWindow::set_zoom(FitMode fit, double zoom) {
  fit_ = fit;
  zoom_ = zoom;
  refresh();
}

void MainWindow::start_self_test() {
  self_test_ = std::make_unique<SelfTestRun>(this, this);
  // A hidden window may not be painted before it changes again: look once now.
  QTimer::singleShot(0, this, [this] { self_test_->on_frame(); });
}

QString MainWindow::shown_text() const { return text_->text(); }

QString MainWindow::settings_line() const {
  if (settings_message_) return qt_text(localize_message(*settings_message_, language()));
  if (!settings_path_) {
    return qt_text(std::string(lookup_translation(language(), "Not saved: no settings file.")));
  }
  const std::string path = settings_path_->string();
  return qt_text(translate(language(), "Saved in {0}", std::span(&path, 1)));
}

void MainWindow::refresh() {
  tabs_->setVisible(!documents_.empty());
  if (error_message_) {
    text_->setText(qt_text(localize_message(*error_message_, language())));
  } else if (documents_.empty()) {
    text_->setText(qt_text(std::string(lookup_translation(language(), kEmptyState))));
  } else {
    const int current = std::max(tabs_->currentIndex(), 0);
    text_->setText(qt_text(documents_[static_cast<std::size_t>(current)].path.string()));
  }
  status_->setText(settings_line());
  update();
  write_report();
}

void MainWindow::paintEvent(QPaintEvent* event) {
  const auto start = std::chrono::steady_clock::now();
  QWidget::paintEvent(event);
  SelfTestCounters& counters = self_test_counters();
  counters.draw_count.fetch_add(1);
  counters.view_build_nanos.fetch_add(static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
          .count()));
  if (self_test_) QTimer::singleShot(0, this, [this] { self_test_->on_frame(); });
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile()) open_path(url.toLocalFile().toStdString());
  }
}

void MainWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ActivationChange) write_report();
}

std::optional<std::string> MainWindow::self_test_error() const {
  if (!error_message_) return std::nullopt;
  return localize_message(*error_message_, language());
}

// The page view (with its overview image and tiles) is what a sharp frame shows; this window
// has none yet, so the run waits for its guard.
bool MainWindow::frame_is_sharp() const { return false; }

std::string MainWindow::self_test_report(double) const { return {}; }

void MainWindow::pan_by(int dx, int dy) {
  scroll_x_ += dx;
  scroll_y_ += dy;
  update();
}

// Test seam: with TUNSEL_WINDOW_REPORT naming a file, the window writes what it shows there
// after every change, so that scripts can follow a running window without a screen reader.
void MainWindow::write_report() const {
  static const std::optional<std::string> target =
      platform::os::environment_value("TUNSEL_WINDOW_REPORT");
  if (!target || target->empty()) return;
  platform::json::Json report = platform::json::Json::object();
  report["title"] = windowTitle().toStdString();
  report["shown_on_screen"] = isVisible() && !testAttribute(Qt::WA_DontShowOnScreen);
  report["text"] = text_->text().toStdString();
  report["status"] = status_->text().toStdString();
  platform::json::Json tabs = platform::json::Json::array();
  for (const auto& d : documents_) tabs.push_back(d.path.string());
  report["tabs"] = std::move(tabs);
  report["current_tab"] = tabs_->currentIndex();
  report["fit"] = fit_ == FitMode::Free ? "free" : fit_ == FitMode::FitWidth ? "width" : "page";
  report["zoom"] = zoom_;
  report["activations"] = activations_;
  report["language"] = std::string(language_code(settings_.language));
  const std::string text = platform::json::write_pretty(report) + "\n";
  (void)platform::os::write_file_atomically(*target, std::as_bytes(std::span(text)));
}

}  // namespace tunsel::app
