// The sticker packing tool. Its command is not in this build: the table advertises the
// tool's arguments and the dispatch answers "unavailable".
#include "tunsel-cli/tools/tool_catalogue.h"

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
    {.name = "out_dir",
     .kind = ArgumentKind::Path,
     .shown_at = 2,
     .type = "string",
     .description = "The folder for print/, cut/ (and print-cut/) and manifest.json. Not needed "
                    "with dry_run."},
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
    {.name = "quantity",
     .kind = ArgumentKind::Count,
     .shown_at = 5,
     .type = "integer",
     .description = "Stickers of each design. Default: 1."},
    {.name = "shape",
     .kind = ArgumentKind::Choice,
     .shown_at = 6,
     .type = "string",
     .description = "The cut shape. die-cut follows the suggested die line of a PDF (else a "
                    "rounded rectangle); ready-sheet is a finished sheet with one cut around it. "
                    "Default: rectangle.",
     .keywords = kShowEnum,
     .choices = kShapes},
    {.name = "bleed_mm",
     .kind = ArgumentKind::Number,
     .shown_at = 7,
     .type = "number",
     .description = "The bleed in mm. Default: 2."},
    {.name = "mirror_bleed",
     .kind = ArgumentKind::Choice,
     .shown_at = 8,
     .type = "string",
     .description = "Where the bleed comes from. auto: the bleed of a PDF page that has one (art "
                    "around the trim box), else mirrored from the trim edges (images too). on: "
                    "always mirrored. off: never mirrored. Default: auto.",
     .keywords = kShowEnum,
     .choices = kMirrorBleed},
    {.name = "cut_offset_mm",
     .kind = ArgumentKind::Number,
     .shown_at = 9,
     .type = "number",
     .description = "How far the cut lies outside the sticker edge, in mm. Default: 0."},
    {.name = "media_width_mm",
     .kind = ArgumentKind::Number,
     .shown_at = 10,
     .type = "number",
     .description = "The width of the media (roll) in mm. Default: 1000."},
    {.name = "spacing_mm",
     .kind = ArgumentKind::Number,
     .shown_at = 11,
     .type = "number",
     .description = "The smallest gap between stickers in mm. Default: 4."},
    {.name = "packing",
     .kind = ArgumentKind::Choice,
     .shown_at = 12,
     .type = "string",
     .description = "rows: each sticker cut on its own; grouped: parts of several designs, cut "
                    "apart first. Default: rows.",
     .keywords = kShowEnum,
     .choices = kPacking},
    {.name = "opos_marks",
     .kind = ArgumentKind::Flag,
     .shown_at = 13,
     .type = "boolean",
     .description = "OPOS marks for contour cutters (Summa). Default: false."},
    {.name = "manual_cut_marks",
     .kind = ArgumentKind::Flag,
     .shown_at = 14,
     .type = "boolean",
     .description = "Short marks at the sheet edges for cutting by hand. Default: false."},
    {.name = "fill_rows",
     .kind = ArgumentKind::Flag,
     .shown_at = 15,
     .type = "boolean",
     .description = "Fill the last row with more stickers. Default: false (exactly quantity of "
                    "each design)."},
    {.name = "print_and_cut",
     .kind = ArgumentKind::Flag,
     .shown_at = 16,
     .type = "boolean",
     .description = "Also write print-cut/NAME.pdf: the print file with the cut paths in a "
                    "CutContour spot color that overprints, for print-and-cut RIPs. Default: "
                    "false."},
    {.name = "no_document_settings",
     .kind = ArgumentKind::Flag,
     .shown_at = 17,
     .type = "boolean",
     .description = "Do not copy the layers and output intents of PDF sources. Default: false."},
    {.name = "convert_images",
     .kind = ArgumentKind::Flag,
     .shown_at = 18,
     .type = "boolean",
     .description = "Place images as 8-bit RGB or gray pixels without their ICC profile, as "
                    "Dunvey does. Default: false."},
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
