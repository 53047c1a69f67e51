/*
 * Makes output files by filling a temporary and then moving it to the output's name, and prepares
 * scan options and errors for the transparency tools. The public writers differ in two choices:
 * whether an existing target is replaced or refused, and whether the content is a span of bytes or
 * comes from a callback. They all end in one helper, which creates, fills and moves in that order
 * and stops at the first failure.
 */
#include "tools/tool_files.h"

#include "tunsel-cli/tools/command_frame.h"
#include "tunsel-cli/tools/output_rules.h"

namespace tunsel::cli {
namespace {

namespace os = platform::os;

// `out` made by `write`, which is handed the open temporary.
std::expected<void, CliError> write_through_temporary(
    const std::string& out, os::ExistingTarget existing,
    const std::function<std::expected<void, CliError>(os::AtomicFile&)>& write) {
  // The rule for an existing target is given when the temporary is created; the move below takes
  // only the file object.
  auto file = create_temp_file(out, existing);
  if (!file) return std::unexpected(tool_write_failed_system_error(out, file.error().error_number));
  // Returning before the move leaves `out` untouched, and the writer's own error is passed on
  // without rewording.
  if (auto written = write(*file); !written) return written;
  // Flushed to the disk before the move; a failed move deletes the temporary.
  if (auto moved = persist_temp_file(*file); !moved)
    return std::unexpected(output_create_error(out, moved.error()));
  return {};
}

std::expected<void, CliError> write_bytes_through_temporary(const std::string& out,
                                                            std::span<const std::uint8_t> bytes,
                                                            os::ExistingTarget existing) {
  return write_through_temporary(
      out, existing, [&](os::AtomicFile& file) -> std::expected<void, CliError> {
        if (auto written = file.write(std::as_bytes(bytes)); !written)
          return std::unexpected(tool_write_failed_system_error(out, written.error().error_number));
        return {};
      });
}

}  // namespace

std::expected<void, CliError> write_replacing(const std::string& out,
                                              std::span<const std::uint8_t> bytes) {
  return write_bytes_through_temporary(out, bytes, os::ExistingTarget::Replace);
}

std::expected<void, CliError> write_new_file(const std::string& out,
                                             std::span<const std::uint8_t> bytes) {
  return write_bytes_through_temporary(out, bytes, os::ExistingTarget::Refuse);
}

std::expected<void, CliError> write_new_file_with(const std::string& out,
                                                  const TemporaryWriter& write) {
  return write_through_temporary(out, os::ExistingTarget::Refuse, [&](os::AtomicFile& file) {
    // The callback gets a path rather than the open file, for writers that open their output
    // themselves. It must not move the file away, since the move to `out` comes afterwards.
    return write(file.temporary_path());
  });
}

pdf::TransparencyScanOptions transparency_scan_options(const RecordOptions& colors,
                                                       double sample_dpi) {
  pdf::TransparencyScanOptions options;
  options.sample_dpi = sample_dpi;
  options.cmyk_profile = colors.cmyk_profile;
  options.rgb_profile = colors.rgb_profile;
  options.annotation_mode = colors.annotation_mode;
  options.black_point_compensation = colors.black_point_compensation;
  options.convert_spots = colors.convert_spots;
  // Set for every caller, unlike the fields above, which are copied from the recording options or
  // the parameter.
  options.use_output_intent = true;
  return options;
}

CliError transparency_failure_error(const std::string& path,
                                    const pdf::FixTransparencyError& failure) {
  using Kind = pdf::FixTransparencyError::Kind;
  switch (failure.kind) {
    case Kind::Encrypted:
      return CliError{"encrypted", path + ": the PDF file is encrypted",
                      "Remove the password protection, then try again."};
    case Kind::Write: return CliError{"write-failed", path + ": " + failure.text, std::nullopt};
    // Leaves the switch for the return below, so a file that cannot be read is reported as
    // "invalid-pdf".
    case Kind::Read: break;
  }
  return CliError{"invalid-pdf", path + ": " + failure.text, std::nullopt};
}

}  // namespace tunsel::cli
