#include "tunsel-cli/tools/find_cut_lines.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <memory>

#include "platform/os/input_file.h"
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
  // Read, not mapped: a file another program cuts short while it is mapped stops the process
  // when the missing pages are touched, and the tool runs inside the long-running server too.
  auto file = platform::os::InputFile::open(path, cli::limits::kMaxToolInputBytes);
  if (!file) return std::unexpected(read_file_error(path, file.error()));
  std::array<std::uint8_t, 4> head{};
  auto head_read = file->read(head);
  if (!head_read) return std::unexpected(read_file_error(path, head_read.error()));
  const std::span<const std::uint8_t> head_bytes(head.data(), *head_read);
  CutLinesReport report;
  report.file = path;
  if (is_eps_source(path, head_bytes)) {
    // A line-art EPS of many megabytes is read a piece at a time into the scanner's own
    // buffers while the pieces before are scanned: neither a buffer for the whole file nor
    // the time to fill it before the scan starts.
    std::size_t head_left = head_bytes.size();
    int failure = 0;
    auto length = pdf::impose::read_eps_cut_line_source([&](std::uint8_t* data, std::size_t size) {
      if (head_left > 0) {
        const std::size_t n = std::min(size, head_left);
        std::memcpy(data, head_bytes.data() + (head_bytes.size() - head_left), n);
        head_left -= n;
        return n;
      }
      auto n = file->read({data, size});
      if (!n) failure = n.error();
      return n.value_or(0);
    });
    if (failure != 0) return std::unexpected(read_file_error(path, failure));
    if (length) report.stroked_length_mm = *length;
    return report;
  }
  // The whole file, in a buffer that is not cleared before it is filled.
  const std::size_t size = file->size();
  std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[std::max<std::size_t>(size, 1)]);
  std::memcpy(buffer.get(), head_bytes.data(), head_bytes.size());
  auto rest = file->read({buffer.get() + head_bytes.size(), size - head_bytes.size()});
  if (!rest) return std::unexpected(read_file_error(path, rest.error()));
  const std::span<const std::uint8_t> bytes(buffer.get(), head_bytes.size() + *rest);
  auto candidates = pdf::impose::collect_pdf_cut_paths_checked(bytes);
  if (!candidates) {
    return std::unexpected(
        CliError{candidates.error().code, path + ": " + candidates.error().message, {}});
  }
  for (const auto& candidate : *candidates) {
    report.cut_lines.push_back(cut_line(candidate));
    if (candidate.suggested) report.suggested.push_back(candidate.id);
  }
  if (auto length = pdf::impose::read_cut_line_source(bytes, "pdf")) {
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
