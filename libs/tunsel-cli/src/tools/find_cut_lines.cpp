// The die-line search tool. Its command is not in this build: the table advertises the
// tool's argument and the dispatch answers "unavailable".
#include "tunsel-cli/tools/tool_catalogue.h"

namespace tunsel::cli {
namespace {

constexpr ToolArgument kArguments[] = {
    {.name = "path",
     .kind = ArgumentKind::Path,
     .shown_at = 1,
     .type = "string",
     .description = "The PDF file (or an EPS file, for the length only).",
     .required = true},
};

}  // namespace

constexpr ToolTable find_cut_lines_tool{
    .name = "find_cut_lines",
    .title = "Find die lines",
    .description =
        "Lists the stroked paths of a PDF file that can be die lines (cut contours), with their "
        "bounds in mm and the suggested ones (paths in a spot color or layer named like "
        "CutContour, cut or die), and the length of all stroked paths in mm.",
    .read_only = true,
    .arguments = kArguments};

}  // namespace tunsel::cli
