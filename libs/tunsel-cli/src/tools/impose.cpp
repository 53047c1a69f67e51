/*
 * Places the pages of a PDF, or an image, on print sheets and writes the imposed file, with a
 * separate cut guide if asked. run_impose checks the paths, reads the source, and takes either the
 * caller's request text or one built from the options, where a missing item size is read from the
 * source. The imposition itself works from that text alone, so both routes meet there. The outcome
 * then feeds the cut guide, the writing and the report, in that order, since the report moves
 * parts out of it.
 */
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
#include "tunsel-cli/tools/command_frame.h"
#include "tunsel-cli/tools/output_rules.h"
#include "tunsel-cli/tools/tool_arm_support.h"
#include "tunsel-cli/tools/tool_catalogue.h"
#include "tunsel-cli/tools/tool_rows.h"
#include "tunsel-pdf/impose/cut_guide.h"
#include "tunsel-pdf/impose/image_source.h"
#include "tunsel-pdf/impose/imposed_document.h"
#include "tunsel/page_geometry.h"
#include "tunsel/source_document.h"

namespace tunsel::cli {
namespace {

namespace os = platform::os;

// A point is 1/72 inch and an inch is 25.4 mm, so 72 points make 25.4 mm.
constexpr double kMmPerPoint = 25.4 / 72;

// Scales up, rounds to a whole number and scales back: a page 595 points wide is 209.903 mm and
// becomes 209.9.
double round_tenth(double mm) { return std::round(mm * 10) / 10; }

// In this table and the two below, the first text is the spelling a caller gives and the second is
// the one the request JSON carries.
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

// Arguments that may be absent stay optional here, so that later steps can tell "not given" from a
// value. The bleed, bleed type and layout are dereferenced directly because their argument rows
// carry defaults.
ImposeOptions impose_options(const ToolArguments& arguments) {
  ImposeOptions options;
  options.request = arguments.text("request");
  options.cut_guide_out = arguments.text("cut_guide_out");
  // The gap and the mark position are read only together with a mode; without one, the request
  // gets no finishing plan.
  if (auto mode = arguments.text("finishing")) {
    options.finishing = ImposeFinishing{std::move(*mode), arguments.number("crosscut_gap_mm"),
                                        arguments.number("cut_mark_position_mm")};
  }
  options.sheet_mm = arguments.size("sheet_mm");
  options.item_mm = arguments.size("item_mm");
  options.columns = arguments.count("columns");
  options.rows = arguments.count("rows");
  options.spacing = arguments.text("spacing_mm");
  options.bleed_mm = *arguments.number("bleed_mm");
  options.bleed_type = *arguments.text("bleed_type");
  options.crop_marks = arguments.flag("crop_marks");
  options.layout = *arguments.text("layout");
  options.rotate_items = arguments.flag("rotate_items");
  options.rgb_marks = arguments.flag("rgb_marks");
  options.no_document_settings = arguments.flag("no_document_settings");
  options.convert_images = arguments.flag("convert_images");
  // Left empty when the argument is absent, which is different from a list without entries.
  if (auto sheets = arguments.numbers("sheets"))
    options.sheets.emplace(sheets->begin(), sheets->end());
  options.dry_run = arguments.flag("dry_run");
  return options;
}

// A missing key and a value of another type, such as null or a string, both give nullopt, so
// callers can fall through to their next source and the conversion is never tried on a wrong type.
std::optional<double> number_member(const Json& facts, const char* name) {
  const auto found = facts.find(name);
  if (found == facts.end() || !found->is_number()) return std::nullopt;
  return found->get<double>();
}

// Stated millimetres, else pixels at 300 ppi, else 0.
double image_side_mm(const Json& facts, const char* mm_key, const char* px_key) {
  if (auto mm = number_member(facts, mm_key)) return *mm;
  // For example, 1200 pixels give 1200 / 300 * 25.4 = 101.6 mm.
  if (auto px = number_member(facts, px_key)) return *px / 300 * 25.4;
  return 0;
}

}  // namespace

// Finds the size of one item in millimetres, rounded to tenths. A PDF is measured by the boxes of
// its first page, an image by the facts its decoder reports. The bleed_mm argument matters only
// for a PDF, where it decides bleed_included; for an image that field keeps its initial value.
std::expected<SourceItemSize, CliError> read_imposition_source(const std::string& path,
                                                               std::span<const std::uint8_t> bytes,
                                                               double bleed_mm) {
  const std::optional<std::string> kind = pdf::impose::source_content_type(bytes);
  // Bytes of no recognized type are tried as a PDF too, so they end in the invalid PDF error
  // rather than an image error.
  if (!kind || *kind == "application/pdf") {
    // The bytes come in as a view that owns nothing, while the document takes a shared buffer, so
    // they are copied.
    auto shared = std::make_shared<std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    auto document = open_document(shared);
    if (!document) return std::unexpected(invalid_pdf_error(path, document.error()));
    const std::optional<TrimBleedBoxes> boxes = read_trim_and_bleed_boxes(*document, 0);
    if (!boxes) return std::unexpected(tool_failure("no-pages", path + ": the file has no pages"));
    // Each box falls back to the whole page on its own. A page with a trim box but no bleed box is
    // therefore taken to have bleed out to the page edge, and one with neither has margins of
    // zero.
    const Box trim = boxes->trim.value_or(boxes->page);
    const Box bleed = boxes->bleed.value_or(boxes->page);
    SourceItemSize size;
    size.width_mm = round_tenth(trim.width * kMmPerPoint);
    size.height_mm = round_tenth(trim.height * kMmPerPoint);
    // Page space runs downwards: the top margin is the trim's top less the bleed's.
    const double d = (bleed_mm - 0.1) / kMmPerPoint;
    // With 3 mm asked, d is 2.9 mm or about 8.22 points, so a margin of 3 mm (8.50 points) passes
    // and the 0.1 mm of slack absorbs small rounding in the boxes. All four sides must reach it.
    // Margins of zero pass only when bleed_mm is 0.1 or less.
    size.bleed_included =
        trim.y - bleed.y >= d && (bleed.x + bleed.width) - (trim.x + trim.width) >= d &&
        (bleed.y + bleed.height) - (trim.y + trim.height) >= d && trim.x - bleed.x >= d;
    return size;
  }
  auto described = pdf::impose::describe_imposition_sources(bytes, *kind);
  if (!described)
    return std::unexpected(tool_failure("unreadable-image", path + ": " + described.error()));
  // Parsed with exceptions turned off: malformed text comes back as a discarded value, which the
  // next test turns into an error.
  Json facts = Json::parse(*described, nullptr, false);
  if (facts.is_discarded())
    return std::unexpected(
        tool_failure("unreadable-image", path + ": the image facts do not read"));
  // Only the first entry of a list gives the size. It is copied before the assignment releases the
  // list that holds it.
  if (facts.is_array() && !facts.empty()) facts = facts.front();
  // Facts of any other shape, an empty list included, become an empty object. Both sides then come
  // out as 0 instead of failing here.
  if (!facts.is_object()) facts = Json::object();
  SourceItemSize size;
  size.width_mm = round_tenth(image_side_mm(facts, "widthMm", "widthPx"));
  size.height_mm = round_tenth(image_side_mm(facts, "heightMm", "heightPx"));
  return size;
}

// Builds the request that stands in for a caller's own. The sheet size must be set, since it is
// dereferenced without a test; run_impose makes sure of that first. The item size comes separately
// because it may have been read from the source instead of the options.
Json built_imposition_request(const ImposeOptions& options, double item_width_mm,
                              double item_height_mm) {
  Json request = Json::object();
  request["customSheetSizeWidth"] = options.sheet_mm->first;
  request["customSheetSizeHeight"] = options.sheet_mm->second;
  request["customItemSizeWidth"] = item_width_mm;
  request["customItemSizeHeight"] = item_height_mm;
  // A count that was not given is sent as 1 with its automatic flag true. Four columns and no rows
  // give 4 and false across, 1 and true down, so the number and the flag must always be set as a
  // pair.
  request["numItemsHorizontal"] = options.columns.value_or(1);
  request["numItemsVertical"] = options.rows.value_or(1);
  request["automaticNumberOfHorizontalItems"] = !options.columns.has_value();
  request["automaticNumberOfVerticalItems"] = !options.rows.has_value();
  request["automaticItemOrientation"] = options.rotate_items;
  // Kept as text because it may be one gap or a list such as "4,6,4". The same text serves both
  // directions.
  const std::string spacing = options.spacing.value_or("0");
  request["spacingHorizontal"] = spacing;
  request["spacingVertical"] = spacing;
  request["bleed"] = options.bleed_mm;
  request["bleedType"] = options.bleed_type;
  request["cropMarks"] = options.crop_marks;
  request["layout"] = options.layout;
  // The plan is added only when a finishing mode was given; otherwise the request has neither a
  // finishing member nor automatic sheet orientation.
  if (options.finishing) {
    const ImposeFinishing& finishing = *options.finishing;
    Json plan = Json::object();
    plan["mode"] = finishing.mode;
    plan["allowRotation"] = true;
    // An override that was not given is written as null, so the key is present either way. A given
    // zero stays a number and is not confused with it.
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

// Writes a pair of files so that a failure reported here does not leave just one of them under its
// final name, as far as the cleanup succeeds. Each error names the target path it concerns, not
// the temporary file.
std::expected<void, CliError> write_two_new_files(const std::string& first,
                                                  std::span<const std::uint8_t> first_bytes,
                                                  const std::string& second,
                                                  std::span<const std::uint8_t> second_bytes) {
  // Both temporaries are complete before either takes its name, and neither move replaces a
  // file; a temporary that is not moved is removed when its file goes out of scope.
  auto a = create_temp_file(first, os::ExistingTarget::Refuse);
  if (!a) return std::unexpected(tool_write_failed_system_error(first, a.error().error_number));
  auto b = create_temp_file(second, os::ExistingTarget::Refuse);
  if (!b) return std::unexpected(tool_write_failed_system_error(second, b.error().error_number));
  if (auto w = a->write(std::as_bytes(first_bytes)); !w)
    return std::unexpected(tool_write_failed_system_error(first, w.error().error_number));
  if (auto w = b->write(std::as_bytes(second_bytes)); !w)
    return std::unexpected(tool_write_failed_system_error(second, w.error().error_number));
  if (auto c = persist_temp_file(*a); !c)
    return std::unexpected(tool_write_failed_system_error(first, c.error().error_number));
  // The first file already has its name at this point, so it is removed again. It can only be the
  // one made by this call, because the move before would have refused an existing target. A
  // failure to remove it is ignored, and the caller gets the error that caused the rollback.
  if (auto c = persist_temp_file(*b); !c) {
    std::error_code ignored;
    std::filesystem::remove(first, ignored);
    return std::unexpected(tool_write_failed_system_error(second, c.error().error_number));
  }
  return {};
}

// Takes the outcome by reference and moves its layout and source into the report, so it has to be
// the last user of the outcome.
ImposeReport imposition_report(pdf::impose::ImpositionOutcome& outcome, const std::string& file,
                               const std::optional<std::string>& out,
                               const std::optional<std::string>& cut_guide_out, bool dry_run,
                               bool written, std::string_view request_text,
                               const pdf::impose::ImposeFlags& flags) {
  ImposeReport report;
  // The entry is present whenever a cut guide was asked for. In a dry run it has no path and
  // written is false, which sets it apart from a run without a guide.
  if (cut_guide_out)
    report.cut_guide = CutGuideOutput{written ? cut_guide_out : std::nullopt, written};
  report.file = file;
  // An output path given along with a dry run is not reported, since no file exists there.
  report.out = written ? out : std::nullopt;
  report.dry_run = dry_run;
  report.written = written;
  report.request = reported_request(request_text);
  report.sheet_pages = outcome.sheet_pages;
  // Takes the whole outcome, so it runs before the layout and source are moved out of it below.
  report.findings = pdf::impose::imposition_warning_text(outcome);
  report.layout = std::move(outcome.layout);
  report.source = std::move(outcome.source);
  report.registration_marks = flags.registration_marks;
  report.keep_document_settings = flags.keep_document_settings;
  report.original_images = flags.original_images;
  return report;
}

// Nothing is written until the imposition and any cut guide have both succeeded in memory, so an
// error in either leaves the disk as it was. The path rules come first, before the source is read.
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
  // The guide is always compared with the source, but with the imposed file only when an output
  // path was given, as a dry run may lack one.
  if (options.cut_guide_out && (paths_refer_to_same_file(*options.cut_guide_out, path) ||
                                (out && paths_refer_to_same_file(*options.cut_guide_out, *out))))
    return std::unexpected(tool_failure(
        "invalid-option", "the cut guide must differ from the source and the imposed PDF"));
  auto source = read_tool_input(path);
  if (!source) return std::unexpected(source.error());

  std::string request_text;
  // A given request is used as it stands: the sheet size is not demanded, the item size is not
  // looked up, and the layout options have no effect on it.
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
      // Only the size is wanted, so the bleed is passed as 0 and bleed_included is not looked at.
      auto found = read_imposition_source(path, *source, 0);
      if (!found) return std::unexpected(found.error());
      item = {found->width_mm, found->height_mm};
    }
    request_text =
        platform::json::write_compact(built_imposition_request(options, item.first, item.second));
  }

  pdf::impose::ImposeWriteOptions write;
  write.sheets = options.sheets;
  // The options name departures from the default and the flags name the default behavior, so each
  // one is negated: with no option given, all three flags are true.
  write.flags = {!options.rgb_marks, !options.no_document_settings, !options.convert_images};
  auto outcome = pdf::impose::run_imposition(*source, request_text, write);
  if (!outcome)
    return std::unexpected(
        tool_failure(outcome.error().code, path + ": " + outcome.error().message));
  // The source is not needed after the imposition. Clearing alone would keep the capacity, so
  // shrink_to_fit asks for the memory back before the guide is built and the files are written.
  source->clear();
  source->shrink_to_fit();
  std::optional<std::vector<std::uint8_t>> guide;
  // Built in a dry run as well, so a layout that cannot have a guide fails while planning. It
  // reads the layout, which the report later moves away.
  if (options.cut_guide_out) {
    auto built = pdf::impose::build_cut_guide(outcome->layout);
    if (!built) return std::unexpected(tool_failure(built.error().code, built.error().message));
    guide = std::move(*built);
  }
  // When this is true the output path is set, because the first check refused a run with neither a
  // path nor dry_run. That is what permits the plain dereferences below.
  const bool writes = !options.dry_run;
  // With a guide, both targets must be new files and are put in place as a pair. Without one, the
  // imposed file goes through write_replacing, which has no such demand.
  if (writes && guide) {
    if (auto done = write_two_new_files(*out, outcome->pdf, *options.cut_guide_out, *guide); !done)
      return std::unexpected(done.error());
  } else if (writes) {
    if (auto done = write_replacing(*out, outcome->pdf); !done)
      return std::unexpected(done.error());
  }

  // A failed write has already returned, so here writes also tells whether the files exist.
  return imposition_report(*outcome, path, out, options.cut_guide_out, options.dry_run, writes,
                           request_text, write.flags);
}

namespace {

Json call_impose(const ToolArguments& arguments) {
  return command_tool_result(
      run_impose(*arguments.text("path"), arguments.text("out"), impose_options(arguments)),
      serialize_impose_report);
}

// Defaults and expected texts use the caller's spelling, "included" rather than "BLEED_INCLUDED",
// so a changed choice has to be changed in the choice table, the default and the expected text
// together. The rows with a default are the ones impose_options dereferences without a test;
// dropping a default there would leave it reading an empty optional.
constexpr ToolArgument kArguments[] = {
    {.name = "request",
     .kind = ArgumentKind::Request,
     .shown_at = 3,
     .type = "object",
     .description =
         "A full request, in the shape that Dunvey sends (customSheetSizeWidth, "
         "customItemSizeWidth, numItemsHorizontal, bleedType, layout, duplexMode, ...; see "
         "docs/agents.md). Automatic AeroCut finishing: finishing: {mode: AEROCUT_ONLY or "
         "AEROCUT_GUILLOTINE}. Reports include yield, blocks and cut coordinates. The report of "
         "any call returns the request it used. When it is given, the layout arguments below are "
         "not used."},
    path_row("cut_guide_out", 7,
             "Separate cut guide PDF. Requires automatic finishing; both output paths "
             "must be new. dry_run writes neither file."),
    {.name = "finishing",
     .kind = ArgumentKind::Choice,
     .shown_at = 5,
     .type = "string",
     .description = "free, aerocut-only or aerocut-guillotine. Without request, selects "
                    "automatic finishing.",
     .choices = kFinishingModes,
     .expected = "free, aerocut-only or aerocut-guillotine"},
    {.name = "crosscut_gap_mm",
     .kind = ArgumentKind::Number,
     .shown_at = 6,
     .type = "number",
     .description = "Crosscut gutter override. Default: the format's matching gap. Zero or at "
                    "least 2 mm.",
     .only_with = "finishing"},
    {.name = "cut_mark_position_mm",
     .kind = ArgumentKind::Number,
     .shown_at = 8,
     .type = "number",
     .description = "Cut-mark Position (G): mm from the sensor mark's leading edge to the first "
                    "cut. Omit for Auto. Requires automatic finishing.",
     .only_with = "finishing"},
    {.name = "sheet_mm",
     .kind = ArgumentKind::SizePair,
     .shown_at = 4,
     .type = "array",
     .description = "The sheet size in mm: [width, height]. Needed without request."},
    {.name = "item_mm",
     .kind = ArgumentKind::SizePair,
     .shown_at = 9,
     .type = "array",
     .description = "The item (trim) size in mm: [width, height]. Default: the trim size of the "
                    "first page, or the size of the image."},
    count_row("columns", 10, "Items across. Default: as many as fit."),
    count_row("rows", 11, "Items down. Default: as many as fit."),
    {.name = "spacing_mm",
     .kind = ArgumentKind::Spacing,
     .shown_at = 12,
     .type = "string",
     .description = "The gap between items in mm: one number, or one per gap (\"4,6,4\"). "
                    "Default: 0."},
    number_row("bleed_mm", 13, "The bleed in mm. Default: 3.", 3),
    {.name = "bleed_type",
     .kind = ArgumentKind::Choice,
     .shown_at = 14,
     .type = "string",
     .description = "Where the bleed comes from: the file (included), none, 1.5 mm by scaling, "
                    "2 mm by mirroring the artwork, or made from the edges of an image "
                    "(content-aware). Default: included.",
     .text_default = "included",
     .keywords = kShowEnum,
     .choices = kBleedTypes,
     .expected = "included, none, scale, mirror or content-aware"},
    flag_row("crop_marks", 15, "Draw crop marks. Default: false."),
    {.name = "layout",
     .kind = ArgumentKind::Choice,
     .shown_at = 16,
     .type = "string",
     .description = "The order of pages on the sheets. step-and-repeat fills a sheet with one "
                    "page; n-up puts pages in order. Default: step-and-repeat.",
     .text_default = "step-and-repeat",
     .keywords = kShowEnum,
     .choices = kLayouts,
     .expected = "step-and-repeat, n-up, booklet, cut-stack, shuffle or dutch-cut"},
    flag_row("rotate_items", 17,
             "Turn items by 90° when more of them fit that way. Default: false."),
    flag_row("rgb_marks", 18,
             "Crop marks in RGB black (as Dunvey draws them), not in the registration "
             "color. Default: false."),
    flag_row("no_document_settings", 19,
             "Do not copy the source's layers and output intents. Default: false."),
    flag_row("convert_images", 20,
             "Place an image as 8-bit RGB or gray pixels without its ICC profile, as "
             "Dunvey does. Default: false (the image as it is; CMYK stays CMYK)."),
    {.name = "sheets",
     .kind = ArgumentKind::SheetList,
     .shown_at = 21,
     .type = "array",
     .description = "Write only these sheet pages (1-based). Default: all."},
    shared_dry_run(22, "Report the layout, but write nothing. Default: false."),
    shared_out(2, "The imposed PDF file. Must differ from path. Not needed with dry_run."),
    {.name = "path",
     .kind = ArgumentKind::Path,
     .shown_at = 1,
     .type = "string",
     .description = "The PDF file, or an image (JPEG, PNG, TIFF or WebP).",
     .required = true},
};

}  // namespace

constexpr ToolTable impose_tool{
    .name = "impose",
    .title = "Impose pages on sheets",
    .description =
        "Places the pages of a PDF file on print sheets (imposition): step and repeat, n-up, "
        "booklet, cut stack and more, with bleed and crop marks in the registration color. "
        "Writes a new file; the input is not changed. Returns the layout (sheet, items, which "
        "page is in which slot) and the request it used. Use dry_run to plan, then "
        "render_preview on the output to check it.",
    .read_only = false,
    .arguments = kArguments,
    .run = call_impose};

}  // namespace tunsel::cli
