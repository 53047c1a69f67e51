/*
 * Turns the visible state of the imposition controls into JSON. One function adds a rectangle for
 * each reported control that shows, keyed by its object name. The other gathers the view's texts,
 * the localized status and the captions on screen. Both find widgets by object name or property,
 * so renaming a widget where it is built changes the report.
 */
#include "tunsel-app-ui/imposition_report.h"

#include <QLabel>
#include <array>
#include <string_view>

#include "tunsel-app-ui/sidebar_sections.h"

namespace tunsel::app {
namespace {

// "imposition" needs its own entry because "impose" is not a prefix of it: the two differ at the
// sixth letter.
constexpr std::array<std::string_view, 5> kReportedPrefixes{"impose", "imposition", "preset-",
                                                            "aerocut-detach", "uchida-"};

bool reported(const QString& id) {
  const std::string name = id.toStdString();
  for (std::string_view prefix : kReportedPrefixes)
    if (name.starts_with(prefix)) return true;
  return false;
}

}  // namespace

void report_imposition_controls(const QWidget& window, platform::json::Json& controls) {
  for (const QWidget* control : window.findChildren<QWidget*>()) {
    const QString id = control->objectName();
    if (id.isEmpty() || !reported(id) || !control->isVisible()) continue;
    // A control scrolled out of its section does not show.
    const QRect shown = shown_rect(*control, window);
    if (shown.isEmpty()) continue;
    // The value is x, y, width, height; if two visible controls share a name, the later one
    // replaces the earlier.
    controls[id.toStdString()] = {shown.x(), shown.y(), shown.width(), shown.height()};
  }
}

platform::json::Json imposition_report(const QWidget& window, const Viewer& viewer,
                                       const std::optional<ImpositionViewTexts>& texts,
                                       Language language) {
  namespace json = platform::json;
  json::Json report = json::Json::object();
  // Without texts the three keys are still written, with null values.
  report["title"] = texts ? json::Json(texts->title) : json::Json();
  report["sheet_page"] = texts ? json::Json(texts->sheet_page) : json::Json();
  report["footer"] = texts ? json::Json(texts->footer) : json::Json();
  const auto& status = viewer.imposition.imposition_status;
  report["status"] = status ? json::Json(localize_message(*status, language)) : json::Json();
  json::Json captions = json::Json::array();
  for (const QLabel* label : window.findChildren<QLabel*>()) {
    if (label->property(kImpositionCaptionProperty).toBool() && label->isVisible())
      captions.push_back(label->text().toStdString());
  }
  report["captions"] = std::move(captions);
  return report;
}

}  // namespace tunsel::app
