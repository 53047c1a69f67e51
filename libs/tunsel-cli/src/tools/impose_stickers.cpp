// The sticker packing tool. Its command is not in this build: the table advertises the
// tool's arguments and the dispatch answers "unavailable".
#include "tunsel-cli/tools/tool_catalogue.h"
#include "tunsel-cli/tools/tool_rows.h"

namespace tunsel::cli {
namespace {

constexpr TextChoice kShapes[] = {{"rectangle", "rectangle"},
                                  {"circle", "circle"},
                                  {"die-cut", "die-cut"},
                                  {"ready-sheet", "ready-sheet"}};
constexpr TextChoice kMirrorBleed[] = {{"auto", "auto"}, {"on", "on"}, {"off", "off"}};
constexpr TextChoice kPacking[] = {{"rows", "rows"}, {"grouped", "grouped"}};

constexpr ToolArgument kArguments[] = {
    {.name = "paths",
     .kind = ArgumentKind::TextList,
     .shown_at = 1,
     .type = "array",
     .description = "The source files (PDF, JPEG, PNG, TIFF or WebP), one per design. With "
                    "request, path N is source N - 1 (sourceFileIndex).",
     .required = true},
    path_row("out_dir", 2,
             "The folder for print/, cut/ (and print-cut/) and manifest.json. Not needed "
             "with dry_run."),
    {.name = "request",
     .kind = ArgumentKind::Request,
     .shown_at = 3,
     .type = "object",
     .description =
         "A full request, in the shape that Dunvey sends (items with widthMm, heightMm, "
         "quantity, cutShape, bleedMm, selectedPdfCutLineIds, sourceFileIndex; settings with "
         "mediaWidthMm, packingMode, oposMarksEnabled, ...; see docs/agents.md). When it is "
         "given, the sticker arguments below are not used."},
    {.name = "size_mm",
     .kind = ArgumentKind::SizePair,
     .shown_at = 4,
     .type = "array",
     .description = "The sticker size in mm: [width, height]. Default: the size of each source."},
    count_row("quantity", 5, "Stickers of each design. Default: 1."),
    {.name = "shape",
     .kind = ArgumentKind::Choice,
     .shown_at = 6,
     .type = "string",
     .description = "The cut shape. die-cut follows the suggested die line of a PDF (else a "
                    "rounded rectangle); ready-sheet is a finished sheet with one cut around it. "
                    "Default: rectangle.",
     .keywords = kShowEnum,
     .choices = kShapes},
    number_row("bleed_mm", 7, "The bleed in mm. Default: 2."),
    {.name = "mirror_bleed",
     .kind = ArgumentKind::Choice,
     .shown_at = 8,
     .type = "string",
     .description = "Where the bleed comes from. auto: the bleed of a PDF page that has one (art "
                    "around the trim box), else mirrored from the trim edges (images too). on: "
                    "always mirrored. off: never mirrored. Default: auto.",
     .keywords = kShowEnum,
     .choices = kMirrorBleed},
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
     .choices = kPacking},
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
};

}  // namespace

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
    .arguments = kArguments};

}  // namespace tunsel::cli
