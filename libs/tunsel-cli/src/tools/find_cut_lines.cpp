#include "tunsel-cli/tools/find_cut_lines.h"

#include <algorithm>
#include <filesystem>

#include "platform/os/file_bytes.h"
#include "tunsel-cli/tools/command_frame.h"
#include "tunsel-cli/tools/limits.h"
#include "tunsel-cli/tools/tool_arm_support.h"
#include "tunsel-cli/tools/tool_catalogue.h"
#include "tunsel-pdf/impose/sticker/stroked_length.h"

namespace tunsel::cli {

bool is_eps_source(std::string_view path, std::span<const std::uint8_t> bytes) {
  static constexpr std::uint8_t kText[] = {'%', '!', 'P', 'S'};
  static constexpr std::uint8_t kBinary[] = {0xC5, 0xD0, 0xD3, 0xC6};
  if (bytes.size() >= 4 && (std::equal(kText, kText + 4, bytes.begin()) ||
                            std::equal(kBinary, kBinary + 4, bytes.begin()))) {
    return true;
  }
  const std::string name = std::filesystem::path(std::string(path)).filename().string();
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  const std::string_view extension = std::string_view(name).substr(dot + 1);
  if (extension.size() != 3) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return lower(extension[0]) == 'e' && lower(extension[1]) == 'p' && lower(extension[2]) == 's';
}

std::expected<CutLinesReport, CliError> run_find_cut_lines(const std::string& path) {
  // Read into a buffer that is not cleared first: a line-art EPS of many megabytes is scanned
  // once, and clearing the buffer before the copy would cost about as much as the scan. A copy
  // rather than a mapping, so that a file another program cuts short meanwhile cannot stop the
  // process (the tool runs inside the long-running server too).
  auto file = platform::os::FileBytes::read(path, cli::limits::kMaxToolInputBytes);
  if (!file) return std::unexpected(read_file_error(path, file.error()));
  const std::span<const std::uint8_t> bytes = file->bytes();
  const bool eps = is_eps_source(path, bytes);
  CutLinesReport report;
  report.file = path;
  if (!eps) {
    auto candidates = pdf::impose::collect_pdf_cut_paths_checked(bytes);
    if (!candidates) {
      return std::unexpected(
          CliError{candidates.error().code, path + ": " + candidates.error().message, {}});
    }
    for (const auto& candidate : *candidates) {
      report.cut_lines.push_back(cut_line(candidate));
      if (candidate.suggested) report.suggested.push_back(candidate.id);
    }
  }
  if (auto length = pdf::impose::read_cut_line_source(bytes, eps ? "eps" : "pdf")) {
    report.stroked_length_mm = *length;
  }
  return report;
}

namespace {

Json call_find_cut_lines(const ToolArguments& arguments) {
  return command_tool_result(run_find_cut_lines(*arguments.text("path")),
                             serialize_cut_lines_report);
}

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
    .arguments = kArguments,
    .run = call_find_cut_lines};

}  // namespace tunsel::cli
