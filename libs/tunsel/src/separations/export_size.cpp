/*
 * Works out how many bytes of samples a page's separations need, one byte per pixel and plane, and
 * refuses the export when that passes the fixed limit per page or the free space. The fixed limit
 * is tested first, so the file system is not asked about a page that is too large anyway.
 */
#include "export_size.h"

#include <sys/statvfs.h>
#include <system_error>

#include <fmt/format.h>

#include "tunsel/limits.h"

namespace tunsel::separations {
namespace {

std::optional<std::uint64_t> checked_product(std::uint64_t a, std::uint64_t b) {
  std::uint64_t out = 0;
  // Overflow gives none instead of a wrapped, deceptively small number.
  if (__builtin_mul_overflow(a, b, &out)) return std::nullopt;
  return out;
}

// Bytes free for an unprivileged writer on the file system of `folder` or of its nearest
// existing ancestor; none when it cannot be asked.
std::optional<std::uint64_t> free_space_at(const std::filesystem::path& folder) {
  std::filesystem::path probe = folder.empty() ? std::filesystem::path(".") : folder;
  std::error_code error;
  // The export folder may not exist yet, so the search climbs until something does.
  while (!std::filesystem::exists(probe, error)) {
    // A root path is its own parent; without this test the loop would not end there.
    if (!probe.has_parent_path() || probe.parent_path() == probe) return std::nullopt;
    probe = probe.parent_path();
  }
  struct statvfs facts {};
  if (::statvfs(probe.c_str(), &facts) != 0) return std::nullopt;
  // A product too large for 64 bits counts as the largest value, so it does not hold back an
  // export.
  return checked_product(facts.f_bavail, facts.f_frsize).value_or(UINT64_MAX);
}

// 1610612736 gives "1610612736 bytes (1.5 GiB)".
std::string gib(std::uint64_t bytes) {
  return fmt::format("{} bytes ({:.1f} GiB)", bytes,
                     static_cast<double>(bytes) / (1024.0 * 1024.0 * 1024.0));
}

}  // namespace

std::optional<std::uint64_t> export_sample_bytes(PixelSize size, std::uint64_t single_ink_files,
                                                 bool composite) {
  const auto plane = checked_product(size.width, size.height);
  if (!plane) return std::nullopt;
  // The composite adds four planes: 1000 by 2000 pixels with five single-ink files and a composite
  // make nine planes, 18,000,000 bytes.
  const std::uint64_t planes = single_ink_files + (composite ? 4 : 0);
  return checked_product(*plane, planes);
}

std::expected<void, CoreError> check_export_size(PixelSize size, std::uint64_t single_ink_files,
                                                 bool composite,
                                                 const std::filesystem::path& folder,
                                                 std::optional<std::uint64_t> free_bytes) {
  const std::optional<std::uint64_t> bytes = export_sample_bytes(size, single_ink_files, composite);
  const std::string what = fmt::format("{} × {} pixels", size.width, size.height);
  // An overflowed size is refused here too, which is what lets the code below read `*bytes`
  // unchecked.
  if (!bytes || *bytes > limits::kMaxExportBytesPerPage) {
    const std::string amount = bytes ? gib(*bytes) : "more than 2^64 bytes";
    return std::unexpected(CoreError{CoreError::Inner{fmt::format(
        "the page's separations would take {} at {}, more than the {:.0f} GiB one page may write",
        amount, what, static_cast<double>(limits::kMaxExportBytesPerPage) / (1 << 30))}});
  }
  // A figure given by the caller takes precedence over asking the file system.
  if (!free_bytes) free_bytes = free_space_at(folder);
  // Unknown free space lets the export go ahead, and a size exactly equal to the free space fits.
  if (free_bytes && *bytes > *free_bytes) {
    return std::unexpected(CoreError{CoreError::Inner{
        fmt::format("the page's separations would take {} at {}, but only {} are free in {}",
                    gib(*bytes), what, gib(*free_bytes), folder.string())}});
  }
  return {};
}

}  // namespace tunsel::separations
