// The rows tools declare their arguments with: one line for a plain argument, the arguments
// many tools share (one row each, whatever tool reads them), and runs of rows joined.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include "tunsel-cli/tools/limits.h"
#include "tunsel-cli/tools/tool_table.h"

namespace tunsel::cli {

// Rows of the plain kinds: an argument, its place in the properties (0: not advertised), its
// text and, for numbers, its default.
constexpr ToolArgument flag_row(std::string_view name, int at, std::string_view description) {
  return {.name = name,
          .kind = ArgumentKind::Flag,
          .shown_at = at,
          .type = "boolean",
          .description = description};
}
constexpr ToolArgument number_row(std::string_view name, int at, std::string_view description,
                                  double fallback = kNoDefault) {
  return {.name = name,
          .kind = ArgumentKind::Number,
          .shown_at = at,
          .type = "number",
          .description = description,
          .number_default = fallback};
}
constexpr ToolArgument count_row(std::string_view name, int at, std::string_view description,
                                 double fallback = kNoDefault) {
  return {.name = name,
          .kind = ArgumentKind::Count,
          .shown_at = at,
          .type = "integer",
          .description = description,
          .number_default = fallback};
}
constexpr ToolArgument path_row(std::string_view name, int at, std::string_view description) {
  return {.name = name,
          .kind = ArgumentKind::Path,
          .shown_at = at,
          .type = "string",
          .description = description};
}
constexpr ToolArgument text_row(std::string_view name, int at, std::string_view description) {
  return {.name = name,
          .kind = ArgumentKind::Text,
          .shown_at = at,
          .type = "string",
          .description = description};
}

// The rows of several runs, in order, for tools that share a run of rows.
template <std::size_t... N>
constexpr std::array<ToolArgument, (N + ...)> join_rows(
    const std::array<ToolArgument, N>&... runs) {
  std::array<ToolArgument, (N + ...)> rows{};
  std::size_t at = 0;
  ((std::ranges::copy(runs, rows.begin() + at), at += N), ...);
  return rows;
}

// The shared arguments, the same row for every tool that has them: `at` is the place in the
// tool's properties (0: read but not advertised).
constexpr ToolArgument shared_path(int at) {
  ToolArgument row = path_row("path", at, "The PDF file.");
  row.required = true;
  return row;
}
constexpr ToolArgument shared_first_page(int at) {
  return count_row("first_page", at, "The first page (1-based). Default: 1.");
}
constexpr ToolArgument shared_last_page(int at) {
  return count_row("last_page", at, "The last page (1-based). Default: the last page.");
}
constexpr ToolArgument shared_dpi(double fallback, int at) {
  return {.name = "dpi",
          .kind = ArgumentKind::Dpi,
          .shown_at = at,
          .type = "number",
          .description = "Resolution in dots per inch. Default: {0}.",
          .number_default = fallback};
}
// The same for a tool whose work only the resolution bounds.
constexpr ToolArgument shared_bounded_dpi(double fallback, int at) {
  ToolArgument row = shared_dpi(fallback, at);
  row.dpi_limit = limits::kMaxBoundedDpi;
  return row;
}
constexpr ToolArgument shared_cmyk_profile(int at) {
  return path_row("cmyk_profile", at,
                  "Path of the output CMYK ICC profile. RGB colors are converted with it. Without "
                  "it, a simple formula is used.");
}
constexpr ToolArgument shared_rgb_profile(int at) {
  return path_row("rgb_profile", at,
                  "Path of the RGB ICC profile of DeviceRGB colors. Default: sRGB.");
}
// The one page of the tools that look at a single page.
constexpr ToolArgument shared_page(int at) {
  return count_row("page", at, "The page (1-based). Default: 1.", 1);
}
constexpr ToolArgument shared_overprint(int at) {
  ToolArgument row = flag_row("overprint", at,
                              "Simulate overprint, as a press does. false: every object knocks "
                              "out the inks under it, as in a viewer without overprint preview. "
                              "Default: true.");
  row.flag_default = true;
  return row;
}
constexpr ToolArgument shared_dry_run(int at, std::string_view description) {
  return flag_row("dry_run", at, description);
}
constexpr ToolArgument shared_out(int at, std::string_view description) {
  return path_row("out", at, description);
}

}  // namespace tunsel::cli
