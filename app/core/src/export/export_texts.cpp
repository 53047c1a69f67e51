// The export's texts: kind titles and descriptions, the proposed names, per-page file names
// and the saved and cancelled outcomes.
#include <charconv>
#include <cmath>
#include <limits>

#include "tunsel-app/export/run_export_job.h"

namespace tunsel::app {

// The switch has no default, so a compiler can warn when a new kind lacks a name. The empty text
// after it serves values outside the enum.
std::string_view export_kind_name(ExportKind kind) {
  switch (kind) {
    case ExportKind::Separations: return "Separations";
    case ExportKind::CompositeTiff: return "Composite TIFF";
    case ExportKind::ProofImage: return "Proof image";
    case ExportKind::InkCoverage: return "Ink coverage";
    case ExportKind::RipSafePdf: return "RIP-safe PDF";
    case ExportKind::TextToCurves: return "Text to curves";
    case ExportKind::FlattenPdf: return "Flatten PDF";
    case ExportKind::MinimumLineWidth: return "Minimum line width";
  }
  return "";
}

std::string_view export_kind_card_text(ExportKind kind) {
  switch (kind) {
    case ExportKind::Separations: return "One TIFF per ink, as films for the plates.";
    case ExportKind::CompositeTiff:
      return "One CMYK TIFF per page. Spot colors use their CMYK equivalents.";
    case ExportKind::ProofImage: return "A PNG of the simulated print, to send for approval.";
    case ExportKind::InkCoverage: return "The ink coverage of each ink, per page.";
    case ExportKind::RipSafePdf: return "The transparency fix: blending spaces set to CMYK.";
    case ExportKind::TextToCurves:
      return "Text becomes vector artwork. It is no longer searchable.";
    case ExportKind::FlattenPdf:
      return "Opaque raster pages at print DPI. CMYK and spot plates stay separate.";
    case ExportKind::MinimumLineWidth:
      return "Widen thin strokes and hairlines to a physical minimum.";
  }
  return "";
}

// Returns the complete proposed name, stem included: "report" gives "report-coverage.csv" for ink
// coverage. Separations get no extension because their output is a folder.
std::string export_default_suffix(ExportKind kind, bool coverage_json, std::string_view stem) {
  const std::string s(stem);
  switch (kind) {
    case ExportKind::Separations: return s + "-separations";
    case ExportKind::CompositeTiff: return s + ".tif";
    case ExportKind::ProofImage: return s + ".png";
    case ExportKind::InkCoverage: return s + "-coverage." + (coverage_json ? "json" : "csv");
    case ExportKind::RipSafePdf: return s + "-fixed.pdf";
    case ExportKind::TextToCurves: return s + "-curves.pdf";
    case ExportKind::FlattenPdf: return s + "-flat.pdf";
    case ExportKind::MinimumLineWidth: return s + "-lines.pdf";
  }
  return s;
}

UiMessage export_kind_description(const ExportSettings& settings, std::uint64_t page_count) {
  switch (settings.kind) {
    case ExportKind::Separations:
      return UiMessage::key(
          "A new folder with a page-1 folder per page: one TIFF per ink and manifest.json, as "
          "tunsel render writes.");
    case ExportKind::CompositeTiff:
    case ExportKind::ProofImage:
      // Needs both the all-pages setting and a second page, because page_output_path adds no
      // number to the name of a single file.
      if (settings.all_pages && page_count >= 2) {
        return UiMessage::key("One file per page: -p1, -p2 and so on are added to the name.");
      }
      return UiMessage::key("One file.");
    case ExportKind::InkCoverage:
      if (settings.coverage_json) {
        return UiMessage::key("The report of tunsel coverage --json (tunsel.coverage/1).");
      }
      return UiMessage::templ("One row per page and ink, measured at {0} dpi.",
                              std::vector<std::string>{"150"});
    case ExportKind::RipSafePdf:
      return UiMessage::key("A new PDF file. The open file does not change.");
    case ExportKind::TextToCurves:
    case ExportKind::FlattenPdf:
    case ExportKind::MinimumLineWidth:
      return UiMessage::key(
          "A new PDF with the selected pages changed. Other pages stay in the file.");
  }
  return UiMessage::text("");
}

// The number goes between stem and extension, and only the last extension counts: "out/a.b.png"
// for page 3 becomes "out/a.b-p3.png". proof_images passes the page number in the document, not
// the position in the selection, so pages 4 and 7 give -p4 and -p7.
std::filesystem::path page_output_path(const std::filesystem::path& output,
                                       std::uint64_t page_number, bool several) {
  if (!several) return output;
  std::string name = output.stem().string() + "-p" + std::to_string(page_number);
  if (output.has_extension()) name += output.extension().string();
  return output.parent_path() / name;
}

// A path that ends in a slash has no last component; the whole path is shown then, so the message
// never has an empty name where the path itself has text.
std::string export_file_name(const std::filesystem::path& path) {
  const std::filesystem::path name = path.filename();
  return name.empty() ? path.string() : name.string();
}

UiMessage export_pages_text(std::uint64_t count) {
  return UiMessage::templ("Pages: {0}", std::vector<std::string>{std::to_string(count)});
}

// One file is named directly. For more, the count is followed by the first and last names, which
// relies on the list being in the order of writing.
UiMessage export_saved_message(std::span<const std::filesystem::path> written) {
  if (written.empty()) return UiMessage::key("Nothing was saved.");
  if (written.size() == 1) {
    return UiMessage::templ("Saved {0}.", std::vector<std::string>{export_file_name(written[0])});
  }
  return UiMessage::templ(
      "Saved files: {0}. {1} – {2}.",
      std::vector<std::string>{std::to_string(written.size()), export_file_name(written.front()),
                               export_file_name(written.back())});
}

// Files written before the cancel stay on disk, and their count is set against the number of
// requested pages. With nothing written, the path to reveal keeps its default.
ExportOutcome cancelled_outcome(const ExportRequest& request,
                                std::span<const std::filesystem::path> written) {
  export_outcome::Cancelled cancelled;
  cancelled.completed = written.size();
  cancelled.total = request.pages.size();
  if (!written.empty()) {
    // Separations lie in folders below the output, so the output folder is revealed; the other
    // kinds reveal their first file.
    cancelled.reveal_path =
        request.settings.kind == ExportKind::Separations ? request.output : written.front();
  }
  return cancelled;
}

// Reads a width typed with either decimal sign, independent of the locale: " 0,25 " gives 0.25.
// Empty text, "+1" and "1.5pt" give NaN, which the start check refuses. A comma is always the
// decimal sign, so "1,000" reads as 1. Negative numbers are parsed as they stand; the range is for
// the caller to check.
double parse_min_width_text(std::string_view text) {
  constexpr double kUnreadable = std::numeric_limits<double>::quiet_NaN();
  // Plain comparisons cover the ASCII white space and avoid std::isspace, whose behavior is
  // undefined for negative char values such as UTF-8 bytes.
  const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  std::string number(text);
  for (char& c : number) {
    if (c == ',') c = '.';
  }
  if (number.empty() || number.front() == '+') return kUnreadable;
  double value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  // from_chars stops at the first character it cannot use and still reports success, so the end
  // position has to be compared to reject trailing text.
  if (error != std::errc{} || end != number.data() + number.size()) return kUnreadable;
  return value;
}

}  // namespace tunsel::app
