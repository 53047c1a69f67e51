/*
 * Builds the status bar's texts: the ink readout at a point, the main label, rendering figures and
 * export progress. The functions only read the viewer, sample or progress they are given and
 * return new text. Page positions come in points, 72 to the inch, and are converted to the chosen
 * unit for display.
 */
#include "tunsel-app/status_bar_text.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "tunsel-app/viewer/viewer.h"

namespace tunsel::app {
namespace {

// Expects the untranslated name. Any other name comes back as a view of the caller's text, which
// has to outlive it.
std::string_view process_letter(std::string_view name) {
  if (name == "Cyan") return "C";
  if (name == "Magenta") return "M";
  if (name == "Yellow") return "Y";
  if (name == "Black") return "K";
  return name;
}

}  // namespace

// Rounds to the nearest percent in integers: 1 gives 227 / 255 = 0, 2 gives 327 / 255 = 1, and 255
// gives 100.
std::uint32_t ink_percent(std::uint8_t value) { return (value * 100U + 127U) / 255U; }

std::string ink_readout_text(const InkSample& sample, const std::vector<ViewInk>& inks,
                             LengthUnit unit, Language language) {
  double x = sample.page_x, y = sample.page_y;
  int decimals = 1;
  switch (unit) {
    case LengthUnit::Millimetres:
      x = x / 72 * 25.4;
      y = y / 72 * 25.4;
      break;
    case LengthUnit::Centimetres:
      x = x / 72 * 2.54;
      y = y / 72 * 2.54;
      decimals = 2;
      break;
    case LengthUnit::Inches:
      x /= 72;
      y /= 72;
      decimals = 2;
      break;
    case LengthUnit::Points: break;
  }
  std::string text = fmt::format("{:.{}f}, {:.{}f} {}", x, decimals, y, decimals, unit_code(unit));
  std::uint32_t total = 0;
  // The sample and the ink list may differ in length; only inks present in both are shown.
  const std::size_t n = std::min(inks.size(), sample.inks.size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t percent = ink_percent(sample.inks[i]);
    // Adds the rounded figures, so the total agrees with the ones shown. It can pass 100: four
    // full inks give 400.
    total += percent;
    const std::string_view label =
        inks[i].spot ? std::string_view(inks[i].name) : process_letter(inks[i].name);
    text += "  ";
    text += translate(language, "{0} {1}%", {label, std::to_string(percent)});
  }
  text += "  ";
  text += translate(language, "total {0}%", {std::to_string(total)});
  return text;
}

// The first case that applies wins: an error hides everything else, then comes the hint to open a
// file, then the composite view, and last the name of the single ink shown.
std::string status_main_label(const Viewer& viewer, Language language) {
  const TabState& tab = viewer.current();
  if (tab.status_message) return translate(language, "Error: {0}", {*tab.status_message});
  if (!tab.document) {
    return std::string(lookup_translation(language, "Open a PDF file (Ctrl+O), or drop one here."));
  }
  const DocumentView& v = tab.view;
  if (!v.plane) {
    return std::string(lookup_translation(
        language, v.hidden_inks == 0 ? "Composite" : "Composite (some inks hidden)"));
  }
  // The plane is an index into the tab's inks; one beyond the list gives an empty label.
  if (*v.plane < tab.inks.size()) {
    const ViewInk& ink = tab.inks[*v.plane];
    return ink.spot ? ink.name : std::string(lookup_translation(language, ink.name));
  }
  return {};
}

// Each part appears only when there is something to report, so the text may be empty. The time is
// the sum of recording and rendering the overview.
std::string render_statistics_text(const Viewer& viewer, double view_dpi, Language language) {
  std::string text;
  if (const auto& o = viewer.current().overview) {
    text = translate(language, "render {0} ms · {1} × {2} px",
                     {fmt::format("{:.0f}", o->record_ms + o->render_ms), std::to_string(o->width),
                      std::to_string(o->height)});
  }
  if (viewer.tiles_needed() > 0) {
    text += translate(language, " · tiles {0}/{1} at {2} dpi",
                      {std::to_string(viewer.tiles_ready()), std::to_string(viewer.tiles_needed()),
                       fmt::format("{:.0f}", view_dpi)});
  }
  if (viewer.render_in_flight()) text += lookup_translation(language, " · rendering…");
  return text;
}

// Progress is counted in millionths: 250000 gives 0.25. The cap holds the share at 1 if the count
// runs over.
double export_done_share(const ExportProgress& progress) {
  return std::min(static_cast<double>(progress.fraction.load(std::memory_order_relaxed)) / 1e6,
                  1.0);
}

std::string running_export_text(ExportKind kind, const ExportProgress& progress,
                                Language language) {
  std::string text =
      translate(language, "Exporting {0}", {lookup_translation(language, export_kind_name(kind))});
  // The counters are loaded one by one with relaxed order, so page and percentage may stem from
  // slightly different moments; that is enough for display.
  const std::uint64_t total = progress.page_total.load(std::memory_order_relaxed);
  // An export of a single page shows only the percentage.
  if (total > 1) {
    text += translate(language, " · page {0} of {1}",
                      {std::to_string(progress.current_page.load(std::memory_order_relaxed)),
                       std::to_string(total)});
  }
  // Rounded down, so 99.9% shows as 99 and 100 appears only when the share reaches 1.
  fmt::format_to(std::back_inserter(text), " · {}%",
                 static_cast<int>(std::floor(export_done_share(progress) * 100)));
  return text;
}

}  // namespace tunsel::app
