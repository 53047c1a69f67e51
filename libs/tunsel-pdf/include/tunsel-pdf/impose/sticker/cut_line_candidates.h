// Die-line candidates: the stroked paths of a PDF rated as possible cut contours, those in a
// layer or form named like a cut line first. Lengths in mm, to three decimals, in a frame whose
// origin is the top left of the page box.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tunsel-pdf/impose/error_codes.h"
#include "tunsel-pdf/impose/sticker/stroked_paths.h"

namespace tunsel::pdf::impose {

struct CutLineCandidate {
  std::string id;
  std::uint32_t page = 0;
  bool suggested = false;
  std::string confidence;  // "high" when suggested, else "possible"
  double x_mm = 0;         // from the left edge of the page box
  double y_mm = 0;         // from the top edge of the page box, downwards
  double width_mm = 0;
  double height_mm = 0;
  std::optional<double> stroke_width_mm;
  std::vector<std::string> layer_names;
  std::vector<std::string> form_names;
  std::string path_data;  // SVG-style, mm, origin at the top left of the box
  double box_width_mm = 0;
  double box_height_mm = 0;
  std::size_t operation_index = 0;
};

// True when the name, ASCII letters lower-cased, holds "cut", "kiss", "trim", "contour", "die"
// or "sticker".
bool classify_cut_line_name(std::string_view name);
// Points to mm, to three decimals, halves away from zero.
double mm_of_points(double points);
std::vector<CutLineCandidate> rate_cut_line_candidates(std::span<const StrokedPath> paths);
// Every page's candidates, suggested first, at most limits::kMaxCutLineCandidatesPerPage a
// page; or the first failing page's error text.
std::expected<std::vector<CutLineCandidate>, std::string> collect_pdf_cut_paths(
    std::span<const std::uint8_t> bytes);
// The same with the failure mapped to the imposition code and message.
std::expected<std::vector<CutLineCandidate>, ImpositionError> collect_pdf_cut_paths_checked(
    std::span<const std::uint8_t> bytes);

}  // namespace tunsel::pdf::impose
