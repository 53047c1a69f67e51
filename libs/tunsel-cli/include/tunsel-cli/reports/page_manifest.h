// The page record of the render and coverage reports, which is also each page folder's
// "manifest.json": size, colorants with their files, coverage, total ink, warnings and times.
// Keys stand in this order: page, dpi, width_px, height_px, width_pt, height_pt, dir,
// composite, colorants, coverage, max_total_ink, total_ink_limit, area_over_limit, overprint,
// warnings, timings_ms ("dir" and "composite" left out when absent).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/json/json.h"
#include "tunsel/colorant.h"
#include "tunsel/coverage.h"
#include "tunsel/record_warning.h"

namespace tunsel::cli {

using platform::json::Json;

// {name, file, kind, cmyk}; "file" left out when no TIFF was written for the colorant.
struct ColorantJson {
  std::string name;
  std::optional<std::string> file;
  bool spot = false;  // "kind": "spot", else "process"
  std::array<float, 4> cmyk{};
};

// {code, message}: the fixed texts of one warning.
struct WarningJson {
  std::string code;
  std::string message;
};

// Milliseconds; "render" includes writing the page's TIFF files where there are any.
struct Timings {
  double record = 0;
  double render = 0;
};

struct PageManifest {
  std::uint64_t page = 1;  // from 1
  double dpi = 0;
  std::uint32_t width_px = 1;
  std::uint32_t height_px = 1;
  double width_pt = 0;
  double height_pt = 0;
  std::optional<std::string> dir;        // the page folder; never in a "manifest.json"
  std::optional<std::string> composite;  // "composite.tif" when written
  std::vector<ColorantJson> colorants;
  std::vector<CoverageJson> coverage;
  double max_total_ink = 0;
  double total_ink_limit = 0;
  double area_over_limit = 0;
  bool overprint = true;
  std::vector<WarningJson> warnings;
  Timings timings_ms;
};

// The colorants of a page in plane order, without files.
std::vector<ColorantJson> colorant_records(const ColorantTable& colorants);
// One record per code, in code order.
std::vector<WarningJson> warning_records(const RecordWarningSet& warnings);

// How single-precision fields are written: widened to double in a report's value tree, or
// with the fewest digits that read back to the float in a file.
enum class SingleForm : std::uint8_t { Widened, Shortest };

Json serialize_page_manifest(const PageManifest& page, SingleForm singles = SingleForm::Widened);
Json serialize_colorant_json(const ColorantJson& colorant,
                             SingleForm singles = SingleForm::Widened);
Json serialize_coverage_json(const CoverageJson& coverage);
Json serialize_warning_json(const WarningJson& warning);
Json serialize_timings(const Timings& timings);
Json serialize_warnings(const std::vector<WarningJson>& warnings);

}  // namespace tunsel::cli
