// The impose_stickers command: a sticker request taken from the client or built from the
// tool's arguments (one item per source), the sticker job run on the sources, its files
// written below the output folder (nothing on a dry run), and the report
// "tunsel.stickers/1".
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/json/json.h"
#include "tunsel-cli/report.h"
#include "tunsel-cli/reports/stickers_report.h"

namespace tunsel::cli {

enum class MirrorBleed : std::uint8_t { Auto, On, Off };

struct StickerToolOptions {
  std::optional<std::pair<double, double>> size_mm;
  std::string shape = "rectangle";  // request form: rectangle, circle, die_cut, ready_sheet
  std::string packing_mode = "single_cut_rows";
  std::optional<std::string> request;
  std::uint64_t quantity = 1;
  double bleed_mm = 2;
  double cut_offset_mm = 0;
  double media_width_mm = 1000;
  double spacing_mm = 4;
  MirrorBleed mirror_bleed = MirrorBleed::Auto;
  bool opos_marks = false;
  bool manual_cut_marks = false;
  bool fill_rows = false;
  bool print_and_cut = false;
  bool no_document_settings = false;
  bool convert_images = false;
  bool dry_run = false;
};

// The target of an output file below `out_dir`, or "write-failed" for a relative name that is
// absolute or steps out of the folder ("..").
std::expected<std::string, CliError> sticker_output_target(const std::string& out_dir,
                                                           const std::string& relative);

std::expected<StickersReport, CliError> run_impose_stickers(
    std::span<const std::string> paths, const std::optional<std::string>& out_dir,
    const StickerToolOptions& options);

}  // namespace tunsel::cli
