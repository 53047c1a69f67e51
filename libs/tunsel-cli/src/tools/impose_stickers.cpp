/*
 * Turns a list of source files into packed sticker sheets on roll media and, outside a dry run,
 * writes the resulting files below an output folder. A tool call is first mapped to options; the
 * run then reads the bytes of each source, takes the caller's request text or builds one from the
 * options, and hands text and bytes to the imposition job. The job returns its files in memory, so
 * sheet summaries, packing figures and findings are reported whether or not anything is written.
 * Sources and request items are tied by position: the index in the path list is the source index
 * in the request.
 */
#include "tunsel-cli/tools/impose_stickers.h"

#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "platform/json/writer.h"
#include "platform/os/atomic_file.h"
#include "tools/writing_arguments.h"
#include "tunsel-cli/tools/argument_readers.h"
#include "tunsel-cli/tools/command_frame.h"
#include "tunsel-cli/tools/impose.h"
#include "tunsel-cli/tools/output_rules.h"
#include "tunsel-cli/tools/tool_arm_support.h"
#include "tunsel-cli/tools/tool_catalogue.h"
#include "tunsel-cli/tools/tool_rows.h"
#include "tunsel-pdf/impose/layout_report.h"
#include "tunsel-pdf/impose/sticker/cut_line_candidates.h"

namespace tunsel::cli {

namespace {

namespace fs = std::filesystem;
using pdf::impose::StickerOutputOptions;

// The last component of the path, or "source-{n}" when the path ends in a parent step or is a
// root.
std::string source_filename(const std::string& path, std::size_t i) {
  // filename() is empty for a path that ends in a separator, so art/ as the second source gives
  // source-2, while art/a.pdf gives a.pdf.
  const std::string name = fs::path(path).filename().string();
  if (name.empty() || name == "." || name == "..") return fmt::format("source-{}", i + 1);
  return name;
}

// Builds the request as compact JSON with one item per path and one settings object. The two spans
// must run in parallel, since bytes[i] is taken as the content of paths[i] without a length check.
// The first source that cannot be examined ends the build with its error.
std::expected<std::string, CliError> built_request(std::span<const std::string> paths,
                                                   std::span<const std::vector<std::uint8_t>> bytes,
                                                   const StickerToolOptions& o) {
  Json items = Json::array();
  for (std::size_t i = 0; i < paths.size(); ++i) {
    double width = 0, height = 0;
    bool bleed_included = false;
    // A source is examined only when something depends on it: its size when none was given, or its
    // own bleed when mirroring is automatic. With a given size and mirroring set to on or off, its
    // facts are not read at all.
    const bool examine = !o.size_mm || o.mirror_bleed == MirrorBleed::Auto;
    if (examine) {
      auto facts = read_imposition_source(paths[i], bytes[i], o.bleed_mm);
      if (!facts) return std::unexpected(facts.error());
      width = facts->width_mm;
      height = facts->height_mm;
      bleed_included = facts->bleed_included;
    }
    // A given size replaces the measured one, even where the source was examined for its bleed: a
    // 90 x 50 source with the size 80 x 40 goes into the request as 80 x 40.
    if (o.size_mm) std::tie(width, height) = *o.size_mm;
    // Automatic mirroring is the inverse of the bleed found: a source with its own bleed gives
    // false, one without gives true. The Auto case implies examine, so bleed_included has been
    // read by then and is not just its initial false.
    const bool mirror = o.mirror_bleed == MirrorBleed::On    ? true
                        : o.mirror_bleed == MirrorBleed::Off ? false
                                                             : !bleed_included;
    Json item = Json::object();
    item["id"] = fmt::format("item-{}", i + 1);
    item["filename"] = source_filename(paths[i], i);
    item["pageNumber"] = 1;
    // Counts from 0, unlike the id: the first path becomes item-1 with the source index 0. It must
    // equal the index that run_impose_stickers gives to the same bytes.
    item["sourceFileIndex"] = i;
    item["widthMm"] = width;
    item["heightMm"] = height;
    item["quantity"] = o.quantity;
    item["cutShape"] = o.shape;
    item["cutOffsetMm"] = o.cut_offset_mm;
    item["bleedMm"] = o.bleed_mm;
    item["mirrorBleedEnabled"] = mirror;
    // The kind of source is judged from its bytes, not from its file name. For any other kind, or
    // a PDF without candidates, the item goes out without selectedPdfCutLineIds.
    if (o.shape == "die_cut" && pdf::impose::source_content_type(bytes[i]) == "application/pdf") {
      // A die line that cannot be read is no failure: the job cuts the fallback shape.
      if (auto candidates = pdf::impose::collect_pdf_cut_paths_checked(bytes[i]);
          candidates && !candidates->empty()) {
        // The first suggested candidate wins. With none suggested the first of the list is taken,
        // which exists because an empty list does not get here. Of three candidates with only the
        // third suggested, the third one's id is sent.
        auto chosen = std::ranges::find_if(*candidates, [](const auto& c) { return c.suggested; });
        if (chosen == candidates->end()) chosen = candidates->begin();
        item["selectedPdfCutLineIds"] = Json::array({chosen->id});
      }
    }
    items.push_back(std::move(item));
  }
  // The settings hold for the whole job. Quantity, shape, offset and bleed sit in each item
  // instead, repeated because the options carry one value for all designs.
  Json settings = Json::object();
  settings["mediaWidthMm"] = o.media_width_mm;
  settings["minSpacingMm"] = o.spacing_mm;
  settings["packingMode"] = o.packing_mode;
  settings["oposMarksEnabled"] = o.opos_marks;
  settings["manualCutMarksEnabled"] = o.manual_cut_marks;
  settings["fillRows"] = o.fill_rows;
  Json request = Json::object();
  request["items"] = std::move(items);
  request["settings"] = std::move(settings);
  return platform::json::write_compact(request);
}

}  // namespace

// Joins a file name from the job to the output folder and refuses one that points elsewhere. With
// the folder out, print/a.pdf gives out/print/a.pdf, while /a.pdf, ../a.pdf and an empty name
// return write-failed.
std::expected<std::string, CliError> sticker_output_target(const std::string& out_dir,
                                                           const std::string& relative) {
  const fs::path name(relative);
  // Joining with / drops the folder when the right side is absolute. On Windows a root name or a
  // root directory alone is enough to drop some or all of it, so the three are asked separately.
  bool escapes = name.is_absolute() || name.has_root_name() || name.has_root_directory();
  // A parent step anywhere refuses the name, even one that would stay inside the folder:
  // cut/../a.pdf is refused too, because the parts are compared one by one and not resolved.
  for (const fs::path& part : name) escapes = escapes || part == "..";
  // An empty name would join to the folder itself, which is no file to write.
  if (escapes || relative.empty()) {
    return std::unexpected(CliError{
        "write-failed", fmt::format("{}: the output name leaves the output folder", relative), {}});
  }
  return (fs::path(out_dir) / name).string();
}

// Runs the whole command: read, request, job, then the target checks and the writes. Each step
// returns its error at once, so nothing is written before all sources are read and the job has
// succeeded. An error while writing ends the run without a report, and files written up to then
// stay on disk.
std::expected<StickersReport, CliError> run_impose_stickers(
    std::span<const std::string> paths, const std::optional<std::string>& out_dir,
    const StickerToolOptions& options) {
  // Tested before any source is read, so a call that has nowhere to put its files fails without
  // doing the work.
  if (!out_dir && !options.dry_run) {
    return std::unexpected(CliError{"invalid-option", "give --out-dir <folder>, or use --dry-run",
                                    "the folder gets print/, cut/ and manifest.json"});
  }
  // Keeps the content of each source in path order until the function returns; the request builder
  // and the job's source list both index into it.
  std::vector<std::vector<std::uint8_t>> bytes;
  bytes.reserve(paths.size());
  for (const std::string& path : paths) {
    auto read = read_tool_input(path);
    if (!read) return std::unexpected(read.error());
    bytes.push_back(std::move(*read));
  }
  std::string request_text;
  // A request given by the caller replaces the built one whole, so the size, quantity, shape,
  // bleed and packing options are not looked at. The paths are read all the same, because the job
  // needs their bytes.
  if (options.request) {
    request_text = *options.request;
  } else {
    auto built = built_request(paths, bytes, options);
    if (!built) return std::unexpected(built.error());
    request_text = std::move(*built);
  }
  std::vector<pdf::impose::StickerSourceFile> sources;
  // Sources are listed in path order with none left out, so that index i means the same file here
  // as sourceFileIndex does in the request.
  for (std::size_t i = 0; i < bytes.size(); ++i) sources.push_back({i, bytes[i]});
  // The first two options are opt-outs and the job's flags are opt-ins, so both are inverted: with
  // neither option set, document settings and original images are kept. The flags apply to a
  // caller's own request as well.
  const StickerOutputOptions flags{!options.no_document_settings, !options.convert_images,
                                   options.print_and_cut};
  // A dry run goes through the job too and skips only the writing below, so a request that the job
  // refuses fails there as well.
  auto job = pdf::impose::run_sticker_job(request_text, sources, flags);
  if (!job) return std::unexpected(CliError{job.error().code, job.error().message, {}});

  StickersReport report;
  report.sheets = sticker_sheet_summaries(job->files);
  // dry_run wins over a given folder: the report's out_dir is then not set and no written file is
  // listed.
  const bool write = out_dir && !options.dry_run;
  if (write) {
    // Every target is checked before the first file is written.
    std::vector<std::string> targets;
    // One refused name therefore leaves the folder untouched. targets keeps the order of
    // job->files, which lets the write loop pair the two by index.
    for (const auto& file : job->files) {
      auto target = sticker_output_target(*out_dir, file.path);
      if (!target) return std::unexpected(target.error());
      targets.push_back(std::move(*target));
    }
    for (std::size_t i = 0; i < targets.size(); ++i) {
      const fs::path target(targets[i]);
      if (target.has_parent_path()) {
        std::error_code error;
        // A folder that exists already is no error, so several files in print/ can each ask for
        // it. With the error_code form a file system failure comes back as a returned error
        // instead of an exception.
        fs::create_directories(target.parent_path(), error);
        if (error)
          return std::unexpected(
              tool_write_failed_system_error(target.parent_path().string(), error.value()));
      }
      const auto& data = job->files[i].bytes;
      auto written = platform::os::write_file_atomically(
          target, std::as_bytes(std::span(data.data(), data.size())));
      if (!written)
        return std::unexpected(
            tool_write_failed_system_error(targets[i], written.error().error_number));
      // Added only after the write succeeded, so the list holds no file that was merely planned.
      report.written.push_back(targets[i]);
    }
    report.out_dir = *out_dir;
  }
  report.files.assign(paths.begin(), paths.end());
  report.dry_run = options.dry_run;
  // Taken from the text that the job ran on, whether it was built here or given by the caller.
  report.request = reported_request(request_text);
  report.item_count = job->packing.placement_count;
  report.media_width_mm = job->packing.media_width_mm;
  report.sheet_count = job->packing.sheet_count;
  report.used_area_mm2 = job->packing.used_area_mm2;
  report.total_area_mm2 = job->packing.total_area_mm2;
  report.findings = std::move(job->findings);
  report.keep_document_settings = flags.keep_document_settings;
  report.original_images = flags.original_images;
  report.print_and_cut = flags.print_and_cut;
  return report;
}

namespace {

// Serves as the check of the quantity row. Zero is a valid unsigned integer, so it has to be
// refused separately; a value that holds another type gets no error from this check.
std::optional<CliError> positive_quantity(const ArgumentValue& value) {
  if (const auto* n = std::get_if<std::uint64_t>(&value); n && *n == 0) {
    return invalid_argument_error("quantity", "a positive integer");
  }
  return std::nullopt;
}

// Maps the tool arguments to options and fills in defaults. Texts are handled in the request's
// forms, not in those a caller types: rows arrives as single_cut_rows and die-cut as die_cut, by
// way of the choice tables below.
StickerToolOptions sticker_options(const ToolArguments& a) {
  StickerToolOptions o;
  o.size_mm = a.size("size_mm");
  o.shape = a.text("shape").value_or("rectangle");
  o.packing_mode = a.text("packing").value_or("single_cut_rows");
  o.request = a.text("request");
  o.quantity = a.count("quantity").value_or(1);
  // The defaults from here on are also told in the argument descriptions below, so a change to one
  // needs a change to the other.
  o.bleed_mm = a.number("bleed_mm").value_or(2);
  o.cut_offset_mm = a.number("cut_offset_mm").value_or(0);
  o.media_width_mm = a.number("media_width_mm").value_or(1000);
  o.spacing_mm = a.number("spacing_mm").value_or(4);
  const std::string mirror = a.text("mirror_bleed").value_or("auto");
  o.mirror_bleed = mirror == "on"    ? MirrorBleed::On
                   : mirror == "off" ? MirrorBleed::Off
                                     : MirrorBleed::Auto;
  o.opos_marks = a.flag("opos_marks");
  o.manual_cut_marks = a.flag("manual_cut_marks");
  o.fill_rows = a.flag("fill_rows");
  o.print_and_cut = a.flag("print_and_cut");
  o.no_document_settings = a.flag("no_document_settings");
  o.convert_images = a.flag("convert_images");
  o.dry_run = a.flag("dry_run");
  return o;
}

// Missing paths become an empty list, so the run always has a list to walk through.
Json call_impose_stickers(const ToolArguments& arguments) {
  const std::vector<std::string> paths =
      arguments.texts("paths").value_or(std::vector<std::string>{});
  return command_tool_result(
      run_impose_stickers(paths, arguments.text("out_dir"), sticker_options(arguments)),
      serialize_stickers_report);
}

// The given texts and the request's own forms.
constexpr TextChoice kShapes[] = {{"rectangle", "rectangle"},
                                  {"circle", "circle"},
                                  {"die-cut", "die_cut"},
                                  {"ready-sheet", "ready_sheet"}};
// Both forms are equal because this text is not sent on: sticker_options turns it into an enum,
// and the request carries only the resulting true or false.
constexpr TextChoice kMirrorBleed[] = {{"auto", "auto"}, {"on", "on"}, {"off", "off"}};
// rows maps to the same text that sticker_options falls back to, so leaving packing out and giving
// rows lead to the same request.
constexpr TextChoice kPacking[] = {{"rows", "single_cut_rows"}, {"grouped", "grouped_parts"}};

// count_row makes the plain row and the check is added afterwards, which an entry in the table
// could not do in place. Being constexpr, it still lets the table be built at compile time.
constexpr ToolArgument quantity_row() {
  ToolArgument row = count_row("quantity", 5, "Stickers of each design. Default: 1.");
  row.check = positive_quantity;
  return row;
}

// In the order the tool reads them.
constexpr ToolArgument kArguments[] = {
    {.name = "request",
     .kind = ArgumentKind::Request,
     .shown_at = 3,
     .type = "object",
     .description =
         "A full request, in the shape that Dunvey sends (items with widthMm, heightMm, "
         "quantity, cutShape, bleedMm, selectedPdfCutLineIds, sourceFileIndex; settings with "
         "mediaWidthMm, packingMode, oposMarksEnabled, ...; see docs/agents.md). When it is "
         "given, the sticker arguments below are not used."},
    {.name = "paths",
     .kind = ArgumentKind::PathList,
     .shown_at = 1,
     .type = "array",
     .description = "The source files (PDF, JPEG, PNG, TIFF or WebP), one per design. With "
                    "request, path N is source N - 1 (sourceFileIndex).",
     .required = true},
    {.name = "size_mm",
     .kind = ArgumentKind::SizePair,
     .shown_at = 4,
     .type = "array",
     .description = "The sticker size in mm: [width, height]. Default: the size of each source."},
    quantity_row(),
    {.name = "shape",
     .kind = ArgumentKind::Choice,
     .shown_at = 6,
     .type = "string",
     .description = "The cut shape. die-cut follows the suggested die line of a PDF (else a "
                    "rounded rectangle); ready-sheet is a finished sheet with one cut around it. "
                    "Default: rectangle.",
     .keywords = kShowEnum,
     .choices = kShapes,
     .expected = "rectangle, circle, die-cut or ready-sheet"},
    number_row("bleed_mm", 7, "The bleed in mm. Default: 2."),
    {.name = "mirror_bleed",
     .kind = ArgumentKind::Choice,
     .shown_at = 8,
     .type = "string",
     .description = "Where the bleed comes from. auto: the bleed of a PDF page that has one (art "
                    "around the trim box), else mirrored from the trim edges (images too). on: "
                    "always mirrored. off: never mirrored. Default: auto.",
     .keywords = kShowEnum,
     .choices = kMirrorBleed,
     .expected = "auto, on or off"},
    number_row("cut_offset_mm", 9,
               "How far the cut lies outside the sticker edge, in mm. Default: 0."),
    number_row("media_width_mm", 10, "The width of the media (roll) in mm. Default: 1000."),
    number_row("spacing_mm", 11, "The smallest gap between stickers in mm. Default: 4."),
    {.name = "packing",
     .kind = ArgumentKind::Choice,
     .shown_at = 12,
     .type = "string",
     .description = "rows: each sticker cut on its own; grouped: parts of several designs, cut "
                    "apart first. Default: rows.",
     .keywords = kShowEnum,
     .choices = kPacking,
     .expected = "rows or grouped"},
    flag_row("opos_marks", 13, "OPOS marks for contour cutters (Summa). Default: false."),
    flag_row("manual_cut_marks", 14,
             "Short marks at the sheet edges for cutting by hand. Default: false."),
    flag_row("fill_rows", 15,
             "Fill the last row with more stickers. Default: false (exactly quantity of "
             "each design)."),
    flag_row("print_and_cut", 16,
             "Also write print-cut/NAME.pdf: the print file with the cut paths in a "
             "CutContour spot color that overprints, for print-and-cut RIPs. Default: "
             "false."),
    flag_row("no_document_settings", 17,
             "Do not copy the layers and output intents of PDF sources. Default: false."),
    flag_row("convert_images", 18,
             "Place images as 8-bit RGB or gray pixels without their ICC profile, as "
             "Dunvey does. Default: false."),
    shared_dry_run(19, "Report the plan, but write nothing. Default: false."),
    path_row("out_dir", 2,
             "The folder for print/, cut/ (and print-cut/) and manifest.json. Not needed "
             "with dry_run."),
};

}  // namespace

// read_only describes the tool as a whole: it is false because a call without dry_run writes
// files.
constexpr ToolTable impose_stickers_tool{
    .name = "impose_stickers",
    .title = "Pack stickers on roll media",
    .description =
        "Packs stickers of one or more designs (PDF, JPEG, PNG, TIFF, WebP) on roll media and "
        "writes print/, cut/ and manifest.json into out_dir: the print files, the cut files "
        "(rectangles, circles or the die line of a PDF) and OPOS marks for contour cutters. Image "
        "colors and ICC profiles are kept. Returns the sheets, how often each one prints, and "
        "findings. Use dry_run to plan, find_cut_lines to choose a die line, and render_preview "
        "on a print file to check it.",
    .read_only = false,
    .arguments = kArguments,
    .run = call_impose_stickers};

}  // namespace tunsel::cli
