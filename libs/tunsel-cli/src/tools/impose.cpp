#include "tunsel-cli/tools/impose.h"

#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/json/writer.h"
#include "platform/os/atomic_file.h"
#include "tools/tool_files.h"
#include "tools/writing_arguments.h"
#include "tunsel-cli/tools/argument_readers.h"
#include "tunsel-cli/tools/command_frame.h"
#include "tunsel-cli/tools/output_rules.h"
#include "tunsel-cli/tools/tool_arm_support.h"
#include "tunsel-cli/tools/tool_arms.h"
#include "tunsel-pdf/impose/cut_guide.h"
#include "tunsel-pdf/impose/image_source.h"
#include "tunsel-pdf/impose/imposed_document.h"
#include "tunsel/page_geometry.h"
#include "tunsel/source_document.h"

namespace tunsel::cli {
namespace {

namespace os = platform::os;

constexpr double kMmPerPoint = 25.4 / 72;

double round_tenth(double mm) { return std::round(mm * 10) / 10; }

constexpr TextChoice kFinishingModes[] = {{"free", "FREE"},
                                          {"aerocut-only", "AEROCUT_ONLY"},
                                          {"aerocut-guillotine", "AEROCUT_GUILLOTINE"}};
constexpr TextChoice kBleedTypes[] = {{"included", "BLEED_INCLUDED"},
                                      {"none", "NO_BLEED"},
                                      {"scale", "ONE_POINT_FIVE_MM_SCALE"},
                                      {"mirror", "TWO_MM_MIRROR"},
                                      {"content-aware", "CONTENT_AWARE_FAST"}};
constexpr TextChoice kLayouts[] = {{"step-and-repeat", "STEP_AND_REPEAT"},
                                   {"n-up", "N_UP"},
                                   {"booklet", "BOOKLET"},
                                   {"cut-stack", "CUT_STACK"},
                                   {"shuffle", "SHUFFLE"},
                                   {"dutch-cut", "DUTCH_CUT"}};

std::expected<std::optional<ImposeFinishing>, CliError> finishing_argument(const Json& arguments) {
  auto mode = choice_argument(arguments, "finishing", kFinishingModes,
                              "free, aerocut-only or aerocut-guillotine");
  if (!mode) return std::unexpected(mode.error());
  if (!*mode) return std::optional<ImposeFinishing>{};
  ImposeFinishing finishing;
  finishing.mode = std::move(**mode);
  auto gap = number_argument(arguments, "crosscut_gap_mm");
  if (!gap) return std::unexpected(gap.error());
  finishing.crosscut_gap_mm = *gap;
  auto position = number_argument(arguments, "cut_mark_position_mm");
  if (!position) return std::unexpected(position.error());
  finishing.cut_mark_position_mm = *position;
  return std::optional<ImposeFinishing>(std::move(finishing));
}

std::expected<ImposeOptions, CliError> read_impose_arguments(const Json& arguments) {
  ImposeOptions options;
  auto request = request_text_argument(arguments);
  if (!request) return std::unexpected(request.error());
  options.request = std::move(*request);
  auto guide = path_argument(arguments, "cut_guide_out");
  if (!guide) return std::unexpected(guide.error());
  options.cut_guide_out = std::move(*guide);
  auto finishing = finishing_argument(arguments);
  if (!finishing) return std::unexpected(finishing.error());
  options.finishing = std::move(*finishing);
  auto sheet = size_pair_argument(arguments, "sheet_mm");
  if (!sheet) return std::unexpected(sheet.error());
  options.sheet_mm = *sheet;
  auto item = size_pair_argument(arguments, "item_mm");
  if (!item) return std::unexpected(item.error());
  options.item_mm = *item;
  auto columns = positive_integer_argument(arguments, "columns");
  if (!columns) return std::unexpected(columns.error());
  options.columns = *columns;
  auto rows = positive_integer_argument(arguments, "rows");
  if (!rows) return std::unexpected(rows.error());
  options.rows = *rows;
  auto spacing = spacing_argument(arguments);
  if (!spacing) return std::unexpected(spacing.error());
  options.spacing = std::move(*spacing);
  auto bleed = number_argument(arguments, "bleed_mm");
  if (!bleed) return std::unexpected(bleed.error());
  options.bleed_mm = bleed->value_or(3);
  auto bleed_type = choice_argument(arguments, "bleed_type", kBleedTypes,
                                    "included, none, scale, mirror or content-aware");
  if (!bleed_type) return std::unexpected(bleed_type.error());
  if (*bleed_type) options.bleed_type = std::move(**bleed_type);
  auto crop_marks = bool_argument(arguments, "crop_marks");
  if (!crop_marks) return std::unexpected(crop_marks.error());
  options.crop_marks = *crop_marks;
  auto layout = choice_argument(arguments, "layout", kLayouts,
                                "step-and-repeat, n-up, booklet, cut-stack, shuffle or dutch-cut");
  if (!layout) return std::unexpected(layout.error());
  if (*layout) options.layout = std::move(**layout);
  const std::array<std::pair<const char*, bool*>, 4> switches{{
      {"rotate_items", &options.rotate_items},
      {"rgb_marks", &options.rgb_marks},
      {"no_document_settings", &options.no_document_settings},
      {"convert_images", &options.convert_images},
  }};
  for (const auto& [name, target] : switches) {
    auto value = bool_argument(arguments, name);
    if (!value) return std::unexpected(value.error());
    *target = *value;
  }
  auto sheets = page_list_argument(arguments);
  if (!sheets) return std::unexpected(sheets.error());
  if (*sheets) options.sheets.emplace((*sheets)->begin(), (*sheets)->end());
  auto dry_run = bool_argument(arguments, "dry_run");
  if (!dry_run) return std::unexpected(dry_run.error());
  options.dry_run = *dry_run;
  return options;
}

std::string system_text(int error_number) {
  return std::error_code(error_number, std::generic_category()).message();
}

CliError write_failed(const std::string& path, int error_number) {
  return tool_failure("write-failed", path + ": " + system_text(error_number));
}

std::optional<double> number_member(const Json& facts, const char* name) {
  const auto found = facts.find(name);
  if (found == facts.end() || !found->is_number()) return std::nullopt;
  return found->get<double>();
}

// Stated millimetres, else pixels at 300 ppi, else 0.
double image_side_mm(const Json& facts, const char* mm_key, const char* px_key) {
  if (auto mm = number_member(facts, mm_key)) return *mm;
  if (auto px = number_member(facts, px_key)) return *px / 300 * 25.4;
  return 0;
}

}  // namespace

std::expected<SourceItemSize, CliError> read_imposition_source(const std::string& path,
                                                               std::span<const std::uint8_t> bytes,
                                                               double bleed_mm) {
  const std::optional<std::string> kind = pdf::impose::source_content_type(bytes);
  if (!kind || *kind == "application/pdf") {
    auto shared = std::make_shared<std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    auto document = open_document(shared);
    if (!document) return std::unexpected(invalid_pdf_error(path, document.error()));
    const std::optional<TrimBleedBoxes> boxes = read_trim_and_bleed_boxes(*document, 0);
    if (!boxes) return std::unexpected(tool_failure("no-pages", path + ": the file has no pages"));
    const Box trim = boxes->trim.value_or(boxes->page);
    const Box bleed = boxes->bleed.value_or(boxes->page);
    SourceItemSize size;
    size.width_mm = round_tenth(trim.width * kMmPerPoint);
    size.height_mm = round_tenth(trim.height * kMmPerPoint);
    // Page space runs downwards: the top margin is the trim's top less the bleed's.
    const double d = (bleed_mm - 0.1) / kMmPerPoint;
    size.bleed_included =
        trim.y - bleed.y >= d && (bleed.x + bleed.width) - (trim.x + trim.width) >= d &&
        (bleed.y + bleed.height) - (trim.y + trim.height) >= d && trim.x - bleed.x >= d;
    return size;
  }
  auto described = pdf::impose::describe_imposition_sources(bytes, *kind);
  if (!described)
    return std::unexpected(tool_failure("unreadable-image", path + ": " + described.error()));
  Json facts = Json::parse(*described, nullptr, false);
  if (facts.is_discarded())
    return std::unexpected(
        tool_failure("unreadable-image", path + ": the image facts do not read"));
  if (facts.is_array() && !facts.empty()) facts = facts.front();
  if (!facts.is_object()) facts = Json::object();
  SourceItemSize size;
  size.width_mm = round_tenth(image_side_mm(facts, "widthMm", "widthPx"));
  size.height_mm = round_tenth(image_side_mm(facts, "heightMm", "heightPx"));
  return size;
}

Json built_imposition_request(const ImposeOptions& options, double item_width_mm,
                              double item_height_mm) {
  Json request = Json::object();
  request["customSheetSizeWidth"] = options.sheet_mm->first;
  request["customSheetSizeHeight"] = options.sheet_mm->second;
  request["customItemSizeWidth"] = item_width_mm;
  request["customItemSizeHeight"] = item_height_mm;
  request["numItemsHorizontal"] = options.columns.value_or(1);
  request["numItemsVertical"] = options.rows.value_or(1);
  request["automaticNumberOfHorizontalItems"] = !options.columns.has_value();
  request["automaticNumberOfVerticalItems"] = !options.rows.has_value();
  request["automaticItemOrientation"] = options.rotate_items;
  const std::string spacing = options.spacing.value_or("0");
  request["spacingHorizontal"] = spacing;
  request["spacingVertical"] = spacing;
  request["bleed"] = options.bleed_mm;
  request["bleedType"] = options.bleed_type;
  request["cropMarks"] = options.crop_marks;
  request["layout"] = options.layout;
  if (options.finishing) {
    const ImposeFinishing& finishing = *options.finishing;
    Json plan = Json::object();
    plan["mode"] = finishing.mode;
    plan["allowRotation"] = true;
    plan["crosscutGapMm"] =
        finishing.crosscut_gap_mm ? Json(*finishing.crosscut_gap_mm) : Json(nullptr);
    plan["cutMark"] = true;
    plan["cutMarkPositionMm"] =
        finishing.cut_mark_position_mm ? Json(*finishing.cut_mark_position_mm) : Json(nullptr);
    request["finishing"] = std::move(plan);
    request["automaticSheetOrientation"] = true;
  }
  return request;
}

std::expected<void, CliError> write_two_new_files(const std::string& first,
                                                  std::span<const std::uint8_t> first_bytes,
                                                  const std::string& second,
                                                  std::span<const std::uint8_t> second_bytes) {
  // Both temporaries are complete before either takes its name, and neither move replaces a
  // file; a temporary that is not moved is removed when its file goes out of scope.
  auto a = create_temp_file(first, os::ExistingTarget::Refuse);
  if (!a) return std::unexpected(write_failed(first, a.error().error_number));
  auto b = create_temp_file(second, os::ExistingTarget::Refuse);
  if (!b) return std::unexpected(write_failed(second, b.error().error_number));
  if (auto w = a->write(std::as_bytes(first_bytes)); !w)
    return std::unexpected(write_failed(first, w.error().error_number));
  if (auto w = b->write(std::as_bytes(second_bytes)); !w)
    return std::unexpected(write_failed(second, w.error().error_number));
  if (auto c = persist_temp_file(*a); !c)
    return std::unexpected(write_failed(first, c.error().error_number));
  if (auto c = persist_temp_file(*b); !c) {
    std::error_code ignored;
    std::filesystem::remove(first, ignored);
    return std::unexpected(write_failed(second, c.error().error_number));
  }
  return {};
}

std::expected<ImposeReport, CliError> run_impose(const std::string& path,
                                                 const std::optional<std::string>& out,
                                                 const ImposeOptions& options) {
  if (!out && !options.dry_run)
    return std::unexpected(
        CliError{"invalid-option", "give --out <file.pdf>, or use --dry-run",
                 "for example --out " + default_output_path(path, "imposed").string()});
  if (out && paths_refer_to_same_file(path, *out))
    return std::unexpected(
        tool_failure("invalid-option", "the output file must differ from the input file"));
  if (options.cut_guide_out && (paths_refer_to_same_file(*options.cut_guide_out, path) ||
                                (out && paths_refer_to_same_file(*options.cut_guide_out, *out))))
    return std::unexpected(tool_failure(
        "invalid-option", "the cut guide must differ from the source and the imposed PDF"));
  auto source = read_tool_input(path);
  if (!source) return std::unexpected(source.error());

  std::string request_text;
  if (options.request) {
    request_text = *options.request;
  } else {
    if (!options.sheet_mm)
      return std::unexpected(
          CliError{"invalid-option", "give --sheet <width>x<height> (mm), or --request <file.json>",
                   "for example --sheet 320x450"});
    std::pair<double, double> item;
    if (options.item_mm) {
      item = *options.item_mm;
    } else {
      auto found = read_imposition_source(path, *source, 0);
      if (!found) return std::unexpected(found.error());
      item = {found->width_mm, found->height_mm};
    }
    request_text =
        platform::json::write_compact(built_imposition_request(options, item.first, item.second));
  }

  pdf::impose::ImposeWriteOptions write;
  write.sheets = options.sheets;
  write.flags = {!options.rgb_marks, !options.no_document_settings, !options.convert_images};
  auto outcome = pdf::impose::run_imposition(*source, request_text, write);
  if (!outcome)
    return std::unexpected(
        tool_failure(outcome.error().code, path + ": " + outcome.error().message));
  source->clear();
  source->shrink_to_fit();
  std::optional<std::vector<std::uint8_t>> guide;
  if (options.cut_guide_out) {
    auto built = pdf::impose::build_cut_guide(outcome->layout);
    if (!built) return std::unexpected(tool_failure(built.error().code, built.error().message));
    guide = std::move(*built);
  }
  const bool writes = !options.dry_run;
  if (writes && guide) {
    if (auto done = write_two_new_files(*out, outcome->pdf, *options.cut_guide_out, *guide); !done)
      return std::unexpected(done.error());
  } else if (writes) {
    if (auto done = write_replacing(*out, outcome->pdf); !done)
      return std::unexpected(done.error());
  }

  ImposeReport report;
  if (options.cut_guide_out)
    report.cut_guide = CutGuideOutput{writes ? options.cut_guide_out : std::nullopt, writes};
  report.file = path;
  report.out = writes ? out : std::nullopt;
  report.dry_run = options.dry_run;
  report.written = writes;
  report.request = Json::parse(request_text, nullptr, false);
  if (report.request.is_discarded()) report.request = nullptr;
  report.sheet_pages = outcome->sheet_pages;
  report.findings = pdf::impose::imposition_warning_text(*outcome);
  report.layout = std::move(outcome->layout);
  report.source = std::move(outcome->source);
  report.registration_marks = write.flags.registration_marks;
  report.keep_document_settings = write.flags.keep_document_settings;
  report.original_images = write.flags.original_images;
  return report;
}

Json impose_arm(const Json& arguments) {
  auto options = read_impose_arguments(arguments);
  if (!options) return tool_error_result(options.error());
  auto out = path_argument(arguments, "out");
  if (!out) return tool_error_result(out.error());
  auto path = required_path_argument(arguments);
  if (!path) return tool_error_result(path.error());
  return command_tool_result(run_impose(*path, *out, *options), serialize_impose_report);
}

}  // namespace tunsel::cli
