#include "tunsel-cli/tools/pdf_fix.h"

#include <utility>

#include "tools/tool_files.h"
#include "tunsel-cli/tools/command_frame.h"
#include "tunsel-cli/tools/output_rules.h"
#include "tunsel-cli/tools/tool_arm_support.h"
#include "tunsel-cli/tools/tool_catalogue.h"
#include "tunsel-cli/tools/tool_rows.h"
#include "tunsel-pdf/fix/prepress_edit.h"

namespace tunsel::cli {
namespace {

bool is_dry_run(const PdfFixRequest& request) {
  return std::visit([](const auto& edit) { return edit.dry_run; }, request);
}

pdf::EditResult<pdf::PdfFixOutcome> run_edit(std::span<const std::uint8_t> bytes,
                                             const PdfFixRequest& request,
                                             const RecordOptions& colors) {
  if (const auto* widths = std::get_if<FixLineWidthsRequest>(&request))
    return pdf::fix_line_widths_pdf(bytes, widths->pages, widths->min_width_pt, widths->dry_run);
  if (const auto* curves = std::get_if<TextToCurvesRequest>(&request))
    return pdf::text_to_curves_pdf(bytes, curves->pages, curves->dry_run);
  return pdf::flatten_pdf_report_job(bytes, std::get<pdf::FlattenOptions>(request), colors);
}

}  // namespace

std::expected<PdfFixReport, CliError> run_fix_line_widths(const std::string& path,
                                                          const std::optional<std::string>& out,
                                                          const PdfFixRequest& request,
                                                          const CommonOptions& common) {
  if (!out && !is_dry_run(request))
    return std::unexpected(
        CliError{"invalid-option", "Give --out <file.pdf>, or use --dry-run.", std::nullopt});
  if (out && paths_refer_to_same_file(path, *out))
    return std::unexpected(CliError{
        "invalid-option", "The output file must differ from the input file.", std::nullopt});
  auto bytes = read_tool_input(path);
  if (!bytes) return std::unexpected(bytes.error());
  RecordOptions colors;
  if (std::holds_alternative<pdf::FlattenOptions>(request)) {
    auto loaded = load_icc_profile(common);
    if (!loaded) return std::unexpected(loaded.error());
    colors = std::move(*loaded);
  }
  auto outcome = run_edit(*bytes, request, colors);
  if (!outcome)
    return std::unexpected(CliError{outcome.error().code, outcome.error().message, std::nullopt});
  bytes->clear();
  bytes->shrink_to_fit();

  PdfFixReport report;
  report.head = ReportHead::of(outcome->schema);
  report.file = path;
  if (out && outcome->bytes) {
    if (auto written = write_replacing(*out, *outcome->bytes); !written)
      return std::unexpected(written.error());
    report.out = out;
    report.written = true;
  }
  report.summary = std::move(outcome->summary);
  return report;
}

namespace {

Json call_pdf_fix(const PdfFixRequest& request, const ToolArguments& arguments) {
  return command_tool_result(run_fix_line_widths(*arguments.text("path"), arguments.text("out"),
                                                 request, arguments.common()),
                             serialize_pdf_fix_report);
}

std::vector<std::uint64_t> fix_pages(const ToolArguments& arguments) {
  return arguments.numbers("pages").value_or(std::vector<std::uint64_t>{});
}

Json call_text_to_curves(const ToolArguments& arguments) {
  return call_pdf_fix(TextToCurvesRequest{fix_pages(arguments), arguments.flag("dry_run")},
                      arguments);
}

Json call_flatten_pdf(const ToolArguments& arguments) {
  pdf::FlattenOptions flatten;
  flatten.pages = fix_pages(arguments);
  flatten.dry_run = arguments.flag("dry_run");
  flatten.dpi = *arguments.number("dpi");
  flatten.max_pixels = *arguments.count("max_pixels");
  return call_pdf_fix(std::move(flatten), arguments);
}

Json call_fix_line_widths(const ToolArguments& arguments) {
  return call_pdf_fix(FixLineWidthsRequest{fix_pages(arguments), *arguments.number("min_width_pt"),
                                           arguments.flag("dry_run")},
                      arguments);
}

// The four arguments the three fixes share, with the same texts in each.
constexpr ToolArgument kPages{
    .name = "pages",
    .kind = ArgumentKind::PageList,
    .shown_at = 4,
    .type = "array",
    .description = "Pages to change (1-based). Empty or omitted: all. Other pages stay in the PDF.",
    .keywords = kShowItems | kShowItemsMinimum,
    .minimum = 1,
    .items_type = "integer"};
constexpr ToolArgument kDryRun =
    shared_dry_run(3, "Analyze without writing a file. Default: false.");
constexpr ToolArgument kPath{.name = "path",
                             .kind = ArgumentKind::Path,
                             .shown_at = 1,
                             .type = "string",
                             .description = "The input PDF.",
                             .required = true};
constexpr ToolArgument kOut =
    shared_out(2, "A new PDF path. Must differ from path. Omit for dry_run.");

// The fixes but flatten_pdf read the profiles and the range for their types alone.
constexpr std::array kOutputAndRange{
    kPath,
    kOut,
    shared_dpi(300, 0),
    shared_first_page(0),
    shared_last_page(0),
    shared_cmyk_profile(0),
    shared_rgb_profile(0),
};

constexpr auto kTextToCurves = join_rows(std::array{kPages, kDryRun}, kOutputAndRange);

constexpr ToolArgument kFlattenPdf[] = {
    kPages,
    kDryRun,
    {.name = "dpi",
     .kind = ArgumentKind::Dpi,
     .shown_at = 5,
     .type = "number",
     .description = "Raster resolution. Default: 300 DPI.",
     .number_default = 300},
    count_row("max_pixels", 6, "Maximum pixels per page. Default: 64000000.", 64000000),
    kPath,
    kOut,
    shared_first_page(0),
    shared_last_page(0),
    path_row("cmyk_profile", 7, "CMYK ICC profile path. Default: the PDF output intent."),
    path_row("rgb_profile", 8, "Source DeviceRGB ICC profile path. Default: sRGB."),
};

constexpr auto kFixLineWidths =
    join_rows(std::array{kPages, kDryRun,
                         number_row("min_width_pt", 5,
                                    "Minimum physical stroke width in points. "
                                    "Default: 0.25. Must be greater than zero.",
                                    0.25)},
              kOutputAndRange);

}  // namespace

constexpr ToolTable text_to_curves_tool{
    .name = "text_to_curves",
    .title = "Convert text to curves",
    .description =
        "Writes glyph outlines as vector artwork in a new PDF. Text is no longer "
        "searchable. Preserves original inks, clips, overprint and transparency. "
        "Missing nonstandard fonts fail instead of being substituted.",
    .read_only = false,
    .arguments = kTextToCurves,
    .run = call_text_to_curves};

constexpr ToolTable flatten_pdf_tool{
    .name = "flatten_pdf",
    .title = "Flatten PDF pages",
    .description =
        "Rasterizes complete selected pages at print DPI, including transparency, "
        "overprint and printable annotations. Keeps CMYK and spot plates and page "
        "boxes. Writes a new PDF; dry_run reports without writing.",
    .read_only = false,
    .arguments = kFlattenPdf,
    .run = call_flatten_pdf};

constexpr ToolTable fix_line_widths_tool{
    .name = "fix_line_widths",
    .title = "Fix minimum line width",
    .description =
        "Widens hairlines and strokes below min_width_pt in a new PDF. Accounts for "
        "transforms and UserUnit. Includes stroked text; filled shapes and image "
        "pixels stay unchanged. Supports dry_run.",
    .read_only = false,
    .arguments = kFixLineWidths,
    .run = call_fix_line_widths};

}  // namespace tunsel::cli
